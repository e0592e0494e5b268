#include "corvane/channel.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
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
