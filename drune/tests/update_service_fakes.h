#pragma once
// Test stand-ins for the update service: a fake transport that answers with a set reply
// (optionally held back behind a gate) and records the requests, a checker built on it,
// polling until a query is answered, and a scoped environment variable.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "controllers/network_task.h"
#include "controllers/update_checker.h"
#include "corvane/testing/scoped_env.h"
#include "corvane/testing/stdout_capture.h"

namespace drune::testing {

using corvane::testing::StdoutCapture;
using namespace std::chrono_literals;

inline constexpr const char* kBaseUrl = "https://updates.test.invalid";

// Answers every request with the reply set last, once the gate is open, and records the
// requests.
class FakeService {
 public:
  void reply(HttpResult r) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(r);
  }
  void reply_body(std::string body) { reply(HttpResult(std::move(body))); }
  void set_gate(bool open) {
    {
      std::lock_guard lock(mutex_);
      open_ = open;
    }
    changed_.notify_all();
  }
  std::vector<HttpRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  HttpResult handle(const HttpRequest& request) {
    std::unique_lock lock(mutex_);
    requests_.push_back(request);
    changed_.wait(lock, [&] { return open_; });
    return reply_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<HttpRequest> requests_;
  HttpResult reply_ = corvane::fail("no reply set");
  bool open_ = true;
};

inline UpdateChecker make_checker(const std::shared_ptr<FakeService>& service) {
  auto network = NetworkTask::start([service](const HttpRequest& r) { return service->handle(r); });
  if (!network) throw std::runtime_error(network.error());
  return UpdateChecker(std::move(*network), kBaseUrl);
}

// What was printed, less the exit lines of network workers (of this test or an earlier one
// in the same process), which come whenever those threads get to them.
inline std::string logged(const StdoutCapture& out) {
  std::string text = out.text();
  const std::string exit_line = "[DEBUG] exit the network task thread\n";
  for (auto at = text.find(exit_line); at != std::string::npos; at = text.find(exit_line, at))
    text.erase(at, exit_line.size());
  return text;
}

// Polls (as the application does every few milliseconds) until the query is answered.
inline void poll_until_answered(UpdateChecker& checker) {
  for (int i = 0; i < 3000 && checker.is_pending(); ++i) {
    checker.poll();
    if (checker.is_pending()) std::this_thread::sleep_for(5ms);
  }
  ASSERT_FALSE(checker.is_pending()) << "no reply";
}

using corvane::testing::ScopedEnv;


}  // namespace drune::testing
