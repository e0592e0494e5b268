#pragma once
// Helpers shared by the benchmarks: timing an independent tool and printing a ratio.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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

// "<what>: 0.123 s vs 0.456 s, ratio 0.27<note>", or "<what>: not measured" when either time
// is missing (zero or negative).
inline void print_ratio(const char* what, double a_seconds, double b_seconds, const char* note = "") {
  if (a_seconds <= 0.0 || b_seconds <= 0.0) {
    std::printf("%s: not measured\n", what);
    return;
  }
  std::printf("%s: %.3f s vs %.3f s, ratio %.2f%s\n", what, a_seconds, b_seconds, a_seconds / b_seconds, note);
}

}  // namespace corvane_bench
