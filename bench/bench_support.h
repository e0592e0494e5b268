#pragma once
// Helpers shared by the benchmarks: timing an independent tool and printing a ratio.

#include <fcntl.h>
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

// Runs a command (standard output to /dev/null); its wall time in seconds, or a negative
// value when it failed.
inline double time_command(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto begin = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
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
