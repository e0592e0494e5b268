#pragma once
// The network task's worker thread is detached and ends on its own after its task is
// dropped. Before a test program exits, wait until every such thread has ended, so that
// the leak checker never looks at a heap that a worker is still tearing down.
// Include this header from exactly one file of a test program.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "corvane/testing/threads.h"

namespace drune::testing {

using corvane::testing::threads_named;

// The network task worker's name as the OS keeps it (15 bytes).
inline const std::string kNetworkWorkerOsName = "Drune Network T";

class WaitForDetachedWorkers : public ::testing::Environment {
 public:
  void TearDown() override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (threads_named(kNetworkWorkerOsName) > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
};

inline ::testing::Environment* const kWaitForDetachedWorkers =
    ::testing::AddGlobalTestEnvironment(new WaitForDetachedWorkers);

}  // namespace drune::testing
