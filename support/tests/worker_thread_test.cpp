/*
 * start_worker returns a joinable std::thread that runs the function under a given OS thread name.
 * A name longer than Linux's 15-byte limit is cut to its first 15 bytes, as the second case shows.
 */
#include "corvane/worker_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

TEST(WorkerThread, RunsJoinablyUnderAShortOsName) {
  struct Case {
    const char* given;
    const char* os_name;
  };
  for (const Case c : {Case{"vesk-decode", "vesk-decode"},
                       Case{"Vesk Audio File Decoding Worker Thread", "Vesk Audio File"}}) {
    std::string seen;
    std::thread worker = corvane::start_worker(c.given, [&seen] {
      char name[32] = {};
      pthread_getname_np(pthread_self(), name, sizeof name);
      seen = name;
    });
    ASSERT_TRUE(worker.joinable());
    worker.join();
    EXPECT_EQ(seen, c.os_name);
  }
}
