#pragma once
// A private X server in memory (Xvfb), for tests that open real X11 windows.
//
// The server is `Xvfb -displayfd <fd> -screen 0 <size> -nolisten tcp -noreset` started without a
// shell; it chooses a free display itself and writes its number to the pipe once clients can
// connect, so parallel test programs never collide. Its output goes to a log file in a
// temporary folder, printed when a test failed. The destructor stops the server by its process
// id (SIGTERM, SIGKILL after a deadline) and reaps it, never by name.
//
// The server dies with the thread that made it, and so with the test program: it is started
// through setpriv with a parent-death signal, so a test program that crashes leaves no server
// behind. Make it on a thread that outlives it (the main thread), before any other thread.
//
// Qt's xcb platform on this server reports 96 logical dots per inch and a device pixel ratio
// of 1.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "corvane/testing/test_files.h"

extern char** environ;

namespace corvane::testing {

class XvfbServer {
 public:
  // `screen` is Xvfb's WIDTHxHEIGHTxDEPTH of screen 0.
  explicit XvfbServer(std::string screen = "1280x800x24") : screen_(std::move(screen)) { Start(); }

  ~XvfbServer() {
    Stop();
    const bool failed = ::testing::Test::HasFailure() || ::testing::UnitTest::GetInstance()->Failed();
    if (failed || !error_.empty())
      std::fprintf(stderr, "--- Xvfb log (%s) ---\n%s--- end ---\n", display_.c_str(), log().c_str());
  }

  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N" once the server accepts clients; empty when it did not start (see error()).
  const std::string& display() const { return display_; }
  // Why the server did not start; empty when it did.
  const std::string& error() const { return error_; }
  const std::string& screen() const { return screen_; }
  // The server's process id while it runs, -1 after Stop.
  pid_t pid() const { return pid_; }
  std::string log() const { return read_bytes(log_path()); }

  // SIGTERM to the server's process id, SIGKILL when it has not ended after the deadline;
  // then reaped. Safe to call twice.
  void Stop(std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!WaitForExit(deadline)) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    pid_ = -1;
  }

 private:
  // The descriptor number the server writes its display number to.
  static constexpr int kDisplayFd = 3;

  std::string log_path() const { return folder_ / "xvfb.log"; }

  void Start() {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
      error_ = std::string("pipe: ") + std::strerror(errno);
      return;
    }
    std::vector<std::string> args = {"/usr/bin/setpriv", "--pdeathsig", "TERM", "--", "/usr/bin/Xvfb",
                                     "-displayfd", std::to_string(kDisplayFd), "-screen", "0", screen_,
                                     "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], kDisplayFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, kDisplayFd + 1);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (rc != 0) {
      ::close(pipe_fds[0]);
      error_ = std::string("could not start Xvfb: ") + std::strerror(rc);
      return;
    }
    pid_ = pid;

    // The number arrives, ended by a line feed, once the server listens. The pipe reads end of
    // file when the server ended first. Generous: a loaded machine may take seconds.
    std::string number;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (error_.empty() && number.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        error_ = "Xvfb wrote no display number in time";
        break;
      }
      pollfd readable{pipe_fds[0], POLLIN, 0};
      const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) continue;
      char buffer[32];
      const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (n > 0)
        number.append(buffer, static_cast<std::size_t>(n));
      else if (n == 0 || errno != EINTR)
        error_ = "Xvfb ended before it wrote a display number";
    }
    ::close(pipe_fds[0]);
    if (error_.empty()) {
      number.resize(number.find('\n'));
      if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        error_ = "Xvfb wrote no display number: '" + number + "'";
      else
        display_ = ":" + number;
    }
    if (!error_.empty()) Stop();
  }

  bool WaitForExit(std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (true) {
      int status = 0;
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_ || (r < 0 && errno == ECHILD)) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  std::string screen_;
  TempFolder folder_;
  std::string display_;
  std::string error_;
  pid_t pid_ = -1;
};

}  // namespace corvane::testing
