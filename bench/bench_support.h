#pragma once
// Helpers shared by the benchmarks: timing an independent tool and printing a ratio.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace corvane_bench {

// What a child process cost: wall time from its start, processor time (user and system,
// all its threads) and its resident-set peak.
struct ChildUsage {
  double wall = -1.0;  // seconds; negative when the child failed
  double user = 0.0;   // seconds
  double system = 0.0;  // seconds
  long peak_kib = 0;   // resident-set peak in KiB (the kernel's, which is at least the forking process's)
  long minor_faults = 0;
  double cpu() const noexcept { return user + system; }
};

inline double seconds_of(const timeval& t) noexcept { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; }

// Runs a command with standard output on /dev/null and measures it until it exits, or
// returns a usage with a negative wall time when it failed.
inline ChildUsage measure_command(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ChildUsage usage;
  const auto begin = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage r{};
  if (pid < 0 || wait4(pid, &status, 0, &r) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return usage;
  usage.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  usage.user = seconds_of(r.ru_utime);
  usage.system = seconds_of(r.ru_stime);
  usage.peak_kib = r.ru_maxrss;
  usage.minor_faults = r.ru_minflt;
  return usage;
}

// Runs a command (standard output to /dev/null); its wall time in seconds, or a negative
// value when it failed.
inline double time_command(const std::vector<std::string>& argv) { return measure_command(argv).wall; }

// The median of `values` (0 when empty).
inline double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// "nproc 8, load average 0.42 3.55 6.21": the machine's state, printed before the figures.
inline void print_machine() {
  double loads[3] = {};
  if (getloadavg(loads, 3) < 0) loads[0] = -1.0;
  std::printf("nproc %ld, load average %.2f %.2f %.2f\n", sysconf(_SC_NPROCESSORS_ONLN), loads[0], loads[1], loads[2]);
}

// "<what>: 0.123 s vs 0.456 s, ratio 0.27<note>", or "<what>: not measured" when either time
// is missing (zero or negative).
inline void print_ratio(const char* what, double a_seconds, double b_seconds, const char* note = "") {
  if (a_seconds <= 0.0 || b_seconds <= 0.0) {
    std::printf("%s: not measured\n", what);
    return;
  }
  std::printf("%s: %.3f s vs %.3f s, ratio %.2f%s\n", what, a_seconds, b_seconds, a_seconds / b_seconds, note);
}

// The shortest of three runs of `run` (each returns seconds), or a negative value when any
// run failed.
template <class F>
double best_of_three(F&& run) {
  double best = -1.0;
  for (int i = 0; i < 3; ++i) {
    const double s = run();
    if (s < 0.0) return -1.0;
    best = best < 0.0 ? s : std::min(best, s);
  }
  return best;
}

// Reads the whole file once so that every timed run finds it in the page cache.
inline void warm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
  }
}

}  // namespace corvane_bench
