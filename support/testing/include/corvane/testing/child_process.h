#pragma once
// A program under test started as a child process: an argument vector (no shell, no PATH
// search), an environment made from the test's own with some variables changed or removed,
// standard input from /dev/null and standard output and error into files of a temporary folder
// that the test reads while the child runs. The child is stopped by its process id only: the
// destructor sends SIGTERM, SIGKILL after a deadline, and reaps it, so a failed assertion never
// leaves it running.
//
// Threads: the thread that made it (waitpid).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corvane/testing/test_files.h"

extern char** environ;

namespace corvane::testing {

// Variables to set (a value) or to remove (std::nullopt) in the child's environment.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

class ChildProcess {
 public:
  ChildProcess(std::vector<std::string> argv, const EnvironmentChanges& changes = {}) : argv_(std::move(argv)) {
    Start(changes);
  }
  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The process id while it runs, -1 when it did not start or has been reaped.
  pid_t pid() const { return pid_; }
  std::string standard_output() const { return read_bytes(folder_ / "stdout"); }
  std::string standard_error() const { return read_bytes(folder_ / "stderr"); }
  // Both streams, for a failure message.
  std::string output() const {
    return "--- standard output of " + argv_.front() + " ---\n" + standard_output() + "--- standard error ---\n" +
           standard_error() + "--- end ---\n";
  }

  // Sends `signal` to the child's process id.
  void Signal(int signal) const {
    if (pid_ > 0) ::kill(pid_, signal);
  }

  // Waits up to `deadline` for the child's end and reaps it: its wait status, or nullopt when it
  // still runs.
  std::optional<int> Wait(std::chrono::milliseconds deadline) {
    if (pid_ <= 0) return status_;
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
      int status = 0;
      const pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
      if (reaped == pid_) {
        pid_ = -1;
        status_ = status;
        return status_;
      }
      if (reaped < 0 && errno != EINTR) return std::nullopt;
      if (std::chrono::steady_clock::now() >= end) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // SIGTERM, SIGKILL when it has not ended after `deadline`, reaped. Safe to call twice.
  void Stop(std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    if (pid_ <= 0) return;
    Signal(SIGTERM);
    if (Wait(deadline)) return;
    Signal(SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    status_ = status;
  }

  // Polls `condition` every 50 ms until it holds or `deadline` has passed; false when it never
  // held or the child ended first without it holding.
  bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
      if (condition()) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      if (pid_ <= 0 || Wait(std::chrono::milliseconds(0))) return condition();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

 private:
  void Start(const EnvironmentChanges& changes) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      const std::string name = text.substr(0, text.find('='));
      if (changes.find(name) == changes.end()) environment.push_back(text);
    }
    for (const auto& [name, value] : changes)
      if (value) environment.push_back(name + "=" + *value);
    std::vector<char*> env;
    for (std::string& text : environment) env.push_back(text.data());
    env.push_back(nullptr);
    std::vector<char*> args;
    for (std::string& arg : argv_) args.push_back(arg.data());
    args.push_back(nullptr);

    const std::string out = folder_ / "stdout";
    const std::string err = folder_ / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int spawned = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      pid_ = -1;
      ADD_FAILURE() << "could not start " << argv_.front() << ": " << std::strerror(spawned);
    }
  }

  std::vector<std::string> argv_;
  TempFolder folder_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Runs the program to its end (killed after `deadline`) and returns its wait status, with its
// two streams in `out` and `err`.
inline int run_to_end(const std::vector<std::string>& argv, const EnvironmentChanges& changes, std::string* out,
                      std::string* err, std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
  ChildProcess child(argv, changes);
  std::optional<int> status = child.Wait(deadline);
  if (!status) {
    ADD_FAILURE() << argv.front() << " did not end within " << deadline.count() << " ms\n" << child.output();
    child.Stop();
    status = -1;
  }
  if (out != nullptr) *out = child.standard_output();
  if (err != nullptr) *err = child.standard_error();
  return *status;
}

}  // namespace corvane::testing
