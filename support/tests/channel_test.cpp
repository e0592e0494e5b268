#include "corvane/channel.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

using corvane::make_channel;
using corvane::RecvError;

TEST(Channel, DeliversInOrderThenDisconnectsWhenSendersGo) {
  auto [tx, rx] = make_channel<std::unique_ptr<int>>();
  auto tx2 = tx;
  EXPECT_FALSE(tx.send(std::make_unique<int>(1)));
  EXPECT_FALSE(tx2.send(std::make_unique<int>(2)));
  tx.reset();
  EXPECT_EQ(*std::get<0>(rx.try_recv()), 1);
  EXPECT_EQ(*std::get<0>(rx.recv()), 2);
  EXPECT_EQ(std::get<1>(rx.try_recv()), RecvError::Empty);  // tx2 still alive
  tx2.reset();
  EXPECT_EQ(std::get<1>(rx.recv()), RecvError::Disconnected);
  EXPECT_EQ(std::get<1>(rx.try_recv()), RecvError::Disconnected);
}

TEST(Channel, SendFailsAndReturnsValueOnceReceiverClosedOrGone) {
  auto [tx, rx] = make_channel<int>();
  EXPECT_FALSE(tx.send(1));
  rx.close();
  EXPECT_TRUE(tx.is_closed());
  auto back = tx.send(7);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, 7);
  EXPECT_EQ(std::get<0>(rx.try_recv()), 1);  // queued before close stays readable

  auto [tx2, rx2] = make_channel<int>();
  { auto gone = std::move(rx2); }
  EXPECT_TRUE(tx2.send(3));
  EXPECT_STREQ(corvane::kChannelClosedMessage, "sending on a closed channel");
}

TEST(Channel, RecvTimeoutAndManyProducers) {
  auto [tx, rx] = make_channel<int>();
  EXPECT_EQ(std::get<1>(rx.recv_timeout(std::chrono::milliseconds(5))), RecvError::Timeout);
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p)
    producers.emplace_back([s = tx, p]() mutable {
      for (int i = 0; i < 1000; ++i) s.send(p * 1000 + i);
    });
  tx.reset();
  long sum = 0;
  int count = 0;
  for (;;) {
    auto r = rx.recv();
    if (r.index() == 1) break;
    sum += std::get<0>(r);
    ++count;
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(count, 4000);
  EXPECT_EQ(sum, 3999L * 4000 / 2);
}

namespace {

// Waits, with a generous bound, until thread `tid` of this process sleeps in the kernel, as
// a thread blocked on a condition variable does. False when it was never seen asleep.
bool seen_asleep(pid_t tid) {
  const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream stat(path);
    std::string text;
    std::getline(stat, text);
    // "tid (name) S ...": the state follows the last parenthesis.
    const auto name_end = text.rfind(')');
    if (name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] == 'S') return true;
    std::this_thread::yield();
  }
  return false;
}

}  // namespace

// A receiver blocked in recv or in a long recv_timeout wakes as soon as the last sender
// goes, with Disconnected; the workers' shutdown relies on it instead of waiting out a
// timeout.
TEST(Channel, BlockedReceiversWakeWhenTheLastSenderGoes) {
  // Shared with the receiving thread, so that a thread never woken keeps what it uses.
  struct Waiter {
    corvane::Receiver<int> rx;
    std::promise<std::variant<int, RecvError>> result;
    std::atomic<pid_t> tid{0};
  };
  for (const bool with_timeout : {false, true}) {
    SCOPED_TRACE(with_timeout ? "recv_timeout" : "recv");
    auto [tx, rx] = make_channel<int>();
    auto tx2 = tx;
    const auto waiter = std::make_shared<Waiter>();
    waiter->rx = std::move(rx);
    auto got = waiter->result.get_future();
    std::thread receiver([waiter, with_timeout] {
      waiter->tid.store(gettid());
      waiter->result.set_value(with_timeout ? waiter->rx.recv_timeout(std::chrono::hours(1)) : waiter->rx.recv());
    });
    tx.reset();
    while (waiter->tid.load() == 0) std::this_thread::yield();
    // Drop the last sender only once the receiver waits, so that only the wake-up can end
    // its wait.
    EXPECT_TRUE(seen_asleep(waiter->tid.load()));
    tx2.reset();
    // Bounds the wait only: a receiver that is never woken fails here instead of hanging.
    const bool woken = got.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(woken);
    if (!woken) {
      receiver.detach();
      continue;
    }
    receiver.join();
    const auto r = got.get();
    ASSERT_EQ(r.index(), 1u);
    EXPECT_EQ(std::get<1>(r), RecvError::Disconnected);
  }
}
