#pragma once
// A private JACK server on the dummy driver, for tests that need a real audio device thread.
//
// The server is `jackd --no-realtime -n <name> -d dummy` started without a shell; its output
// goes to a log file in a temporary folder and is printed when the test fails. The constructor
// waits until a libjack client can connect; the destructor stops the server by its process id
// (SIGTERM, SIGKILL after a deadline) and reaps it, never by name. Names carry the process id
// and a counter, so ctest's parallel programs and the presets never meet.
//
// The server dies with the thread that made it, and so with the test program: it is started
// through setpriv with a parent-death signal (SIGTERM, so that JACK still clears its
// shared-memory registry entry). A test program that aborts or crashes without running
// destructors leaves no server behind (stale servers would soon make JACK refuse new ones:
// "Too many servers already active"). Make a server on a thread that outlives it.
//
// The constructor also points JACK_DEFAULT_SERVER at the server (clients that open the default
// server, JUCE's among them, find it): make the server before any other thread of the test
// reads the environment.
//
// The dummy driver logs xruns even when idle and runs some percent slow: never assert on xruns
// or on callback rates. Programs that include this header link libjack (corvane_test_jack).
//
// JACK names a client's socket after the client alone, not its server: clients of the same
// name in two programs disturb each other even on separate servers. Tests whose clients have
// fixed names (JUCE's) hold the ctest resource lock "jack".

#include <fcntl.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corvane/testing/test_files.h"

extern char** environ;

namespace corvane::testing {

struct JackDummySettings {
  int sample_rate = 48000;
  int period = 128;
  int capture_ports = 2;
  int playback_ports = 2;
};

class JackDummyServer {
 public:
  // A server under a fresh unique name.
  explicit JackDummyServer(JackDummySettings settings = {}) : JackDummyServer(settings, UniqueName()) {}

  // A server under the given name, e.g. that of a server that was stopped.
  JackDummyServer(JackDummySettings settings, std::string name) : settings_(settings), name_(std::move(name)) {
    ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    Start();
  }

  ~JackDummyServer() {
    Stop();
    if (::testing::Test::HasFailure()) std::fprintf(stderr, "--- jackd log (%s) ---\n%s--- end ---\n", name_.c_str(), log().c_str());
  }

  JackDummyServer(const JackDummyServer&) = delete;
  JackDummyServer& operator=(const JackDummyServer&) = delete;

  static std::string UniqueName() {
    static std::atomic<int> counter{0};
    return "corvane-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  }

  const std::string& name() const { return name_; }
  const JackDummySettings& settings() const { return settings_; }
  // The server's process id while it runs, -1 after Stop.
  pid_t pid() const { return pid_; }
  // True when the server answered a client after it started.
  bool ready() const { return ready_; }
  std::string log() const { return read_bytes(log_path()); }

  // SIGTERM to the server's process id, SIGKILL when it has not ended after the deadline;
  // then reaped. Safe to call twice.
  //
  // A server that ends on SIGTERM removes its own entries from /dev/shm. One that had to be
  // killed leaves its entry in JACK's registry (with eight such entries no new server starts)
  // and its files: a server started again under the same name takes that entry over, and
  // stopped with SIGTERM it removes them all.
  void Stop(std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const bool killed = !WaitForExit(deadline);
    if (killed) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    pid_ = -1;
    ready_ = false;
    if (killed && !reclaiming_) {
      reclaiming_ = true;
      Start();
      Stop(deadline);
      reclaiming_ = false;
    }
  }

  // Opens a client on this server without starting one; null when none answers.
  jack_client_t* OpenClient(const char* client_name) const {
    jack_status_t status{};
    return jack_client_open(client_name, static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                            name_.c_str());
  }

 private:
  std::string log_path() const { return folder_ / "jackd.log"; }

  void Start() {
    const std::string wait_us = std::to_string(static_cast<long long>(settings_.period) * 1000000LL / settings_.sample_rate);
    std::vector<std::string> args = {"/usr/bin/setpriv", "--pdeathsig", "TERM", "--",
                                     "/usr/bin/jackd", "--no-realtime", "-n", name_, "-d", "dummy",
                                     "-r", std::to_string(settings_.sample_rate),
                                     "-p", std::to_string(settings_.period),
                                     "-C", std::to_string(settings_.capture_ports),
                                     "-P", std::to_string(settings_.playback_ports),
                                     "-w", wait_us};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      if (!reclaiming_) ADD_FAILURE() << "could not start jackd: " << std::strerror(rc);
      return;
    }
    pid_ = pid;

    // Generous: a loaded machine under a sanitizer may take seconds to bring a server up.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      // A JACK client's socket is named after the client alone: a name of this process only.
      const std::string probe = "probe-" + std::to_string(::getpid());
      if (jack_client_t* client = OpenClient(probe.c_str())) {
        jack_client_close(client);
        ready_ = true;
        return;
      }
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        if (!reclaiming_) ADD_FAILURE() << "jackd " << name_ << " ended before a client could connect";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!reclaiming_) ADD_FAILURE() << "no client could connect to jackd " << name_;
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

  JackDummySettings settings_;
  std::string name_;
  TempFolder folder_;
  pid_t pid_ = -1;
  bool ready_ = false;
  bool reclaiming_ = false;  // starting and stopping a server only to clear a killed one's entries
};

}  // namespace corvane::testing
