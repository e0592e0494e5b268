/*
 * Tests two behaviours of the child-process helpers: a waitpid_retrying call keeps waiting when
 * signals interrupt it, and spawning with an argument that holds a NUL byte fails with EINVAL.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "calderwyn/child_process.h"

extern char** environ;

using namespace calderwyn;

namespace {
void on_signal(int) {}
}  // namespace

// A blocking wait that a signal interrupts must start again rather than report a failure.
TEST(ChildProcess, WaitStartsAgainWhenASignalInterruptsIt) {
  struct sigaction action{};
  action.sa_handler = on_signal;  // no SA_RESTART: waitpid returns EINTR
  sigemptyset(&action.sa_mask);
  struct sigaction previous{};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

  pid_t pid = -1;
  char program[] = "/bin/sleep";
  // At 0.3 seconds with a signal every 5 ms, the child lives through dozens of interruptions, well
  // above the 5 that the test expects.
  char seconds[] = "0.3";
  char* argv[] = {program, seconds, nullptr};
  ASSERT_EQ(posix_spawn(&pid, program, nullptr, nullptr, argv, environ), 0);

  std::atomic<bool> waiting{true};
  int status = -1;
  pid_t waited = 0;
  int wait_errno = 0;
  std::thread waiter([&] {
    waited = waitpid_retrying(pid, &status, 0);
    // errno is read on the waiter thread right after the call, because errno belongs to each
    // thread.
    wait_errno = errno;
    waiting = false;
  });
  int interruptions = 0;
  while (waiting) {
    // The signal goes to the waiter thread alone, so the interrupted call is the wait under test.
    pthread_kill(waiter.native_handle(), SIGUSR1);
    ++interruptions;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  waiter.join();
  sigaction(SIGUSR1, &previous, nullptr);

  EXPECT_GT(interruptions, 5);
  EXPECT_EQ(waited, pid) << "errno " << wait_errno;
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(exit_status_of(status), 0);
}

TEST(ChildProcess, TextWithANulInsideIsRefused) {
  // The length 3 keeps the NUL inside the string, where a C string would end.
  auto child = ChildProcess::spawn("/bin/true", {std::string("a\0b", 3)});
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error().code, EINVAL);
}
