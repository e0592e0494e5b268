#pragma once
// Runs the independent tools that tests use to make fixtures and to check results (sox,
// lame, ffmpeg, ffprobe, espeak-ng, ...): an argument vector, no shell, no PATH search (a
// bare name is looked up in /usr/bin), standard input from /dev/null. A tool that cannot be
// started or that fails records a test failure that shows its command line and its output.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace corvane::testing {

namespace detail {

// An anonymous temporary file that collects one output stream of the tool.
class CaptureFile {
 public:
  CaptureFile() {
    char name[] = "/tmp/corvane-tool-XXXXXX";
    fd_ = ::mkstemp(name);
    if (fd_ >= 0) ::unlink(name);
  }
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;
  ~CaptureFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  std::string contents() const {
    std::string out;
    char buf[65536];
    off_t offset = 0;
    for (;;) {
      const ssize_t n = ::pread(fd_, buf, sizeof buf, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
      offset += n;
    }
    return out;
  }

 private:
  int fd_ = -1;
};

inline std::string command_line(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& a : argv) line += (line.empty() ? "" : " ") + a;
  return line;
}

}  // namespace detail

// Runs the tool and waits for it. True when it ran and exited with 0; otherwise a failure is
// recorded (ADD_FAILURE) with the command line, the exit status and what it printed. Its
// standard output goes to `*out` when given (binary, untouched), else into the failure text.
inline bool run_tool(const std::vector<std::string>& argv, std::string* out = nullptr) {
  if (argv.empty()) {
    ADD_FAILURE() << "run_tool: no command";
    return false;
  }
  std::vector<std::string> args = argv;
  if (args[0].find('/') == std::string::npos) args[0] = "/usr/bin/" + args[0];
  std::vector<char*> raw;
  for (auto& a : args) raw.push_back(a.data());
  raw.push_back(nullptr);

  detail::CaptureFile stdout_file, stderr_file;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, stdout_file.fd(), 1);
  posix_spawn_file_actions_adddup2(&actions, stderr_file.fd(), 2);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << detail::command_line(args) << ": " << std::strerror(spawned);
    return false;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (ok) {
    if (out) *out = stdout_file.contents();
    return true;
  }
  ADD_FAILURE() << detail::command_line(args) << " failed ("
                << (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                      : "signal " + std::to_string(WTERMSIG(status)))
                << ")\n--- standard error ---\n"
                << stderr_file.contents()
                << (out ? std::string() : "--- standard output ---\n" + stdout_file.contents());
  return false;
}

}  // namespace corvane::testing
