/*
 * Tests SpscRing: it holds exactly the capacity it was given, keeps first-in first-out order for
 * move-only elements as the indices wrap, and destroys elements still inside it. It also tests
 * push_slice and pop_slice, which copy only as much as fits, and a producer thread and consumer
 * thread that keep order across both rings.
 */
#include "sync/spsc_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

using vesk::SpscRing;

TEST(SpscRing, HoldsExactlyItsCapacity) {
  // The capacities include 1 and 88200, which are not powers of two, so the ring must not round
  // the capacity up.
  for (std::size_t capacity : {std::size_t{1}, std::size_t{8}, std::size_t{256}, std::size_t{88200}}) {
    SCOPED_TRACE(capacity);
    SpscRing<std::uint32_t> ring(capacity);
    EXPECT_EQ(ring.capacity(), capacity);
    for (std::size_t i = 0; i < capacity; ++i) ASSERT_TRUE(ring.try_push(static_cast<std::uint32_t>(i)));
    EXPECT_FALSE(ring.try_push(999u)) << "one push past the capacity must fail";
    EXPECT_EQ(ring.size(), capacity);
    EXPECT_EQ(ring.free_slots(), 0u);
    EXPECT_EQ(*ring.try_pop(), 0u);
    EXPECT_TRUE(ring.try_push(999u)) << "a pop makes room for exactly one";
    EXPECT_FALSE(ring.try_push(1000u));
  }
}

// Pushes batches of 1 to 8 and pops batches of 1 to 7 until a push fails or the ring is empty.
// Values must come out in the order they went in.
TEST(SpscRing, MoveOnlyElementsWrapAroundInOrder) {
  SpscRing<std::unique_ptr<int>> ring(8);
  EXPECT_FALSE(ring.try_pop());
  int next_in = 0, next_out = 0;
  // Uneven batches push the indices around the end of the storage many times.
  for (int round = 0; round < 40; ++round) {
    for (int k = 0; k < 1 + round % 8; ++k) {
      auto v = std::make_unique<int>(next_in);
      if (!ring.try_push(std::move(v))) {
        ASSERT_TRUE(v) << "a failed push leaves the value with the caller";
        break;
      }
      ++next_in;
    }
    for (int k = 0; k < 1 + (round * 3) % 7; ++k) {
      auto v = ring.try_pop();
      if (!v) break;
      EXPECT_EQ(**v, next_out++);
    }
  }
  while (auto v = ring.try_pop()) EXPECT_EQ(**v, next_out++);
  EXPECT_EQ(next_out, next_in);
  EXPECT_TRUE(ring.empty());
}

// The ring holds 4 copies, plus the tracker itself, for a use count of 5. The two failed pushes
// leave no extra owner behind, and the ring's destructor releases the 3 copies left inside.
TEST(SpscRing, DestroysElementsLeftInside) {
  auto tracker = std::make_shared<int>(0);
  {
    SpscRing<std::shared_ptr<int>> ring(4);
    for (int i = 0; i < 6; ++i) ring.try_push(tracker);  // the last two fail
    EXPECT_EQ(tracker.use_count(), 5);
    ring.try_pop();
    EXPECT_EQ(tracker.use_count(), 4);
  }
  EXPECT_EQ(tracker.use_count(), 1);
}

TEST(SpscRing, SlicesCopyWhatFits) {
  SpscRing<float> ring(5);
  const float in[] = {1, 2, 3, 4, 5, 6, 7};
  // Trace: push 1,2,3; pop 1,2; the slice of 7 fits only 4 (1,2,3,4) beside the remaining 3.
  // Popping then yields 3,1,2,3,4.
  EXPECT_EQ(ring.push_slice(std::span(in, 3)), 3u);
  float out[7] = {};
  EXPECT_EQ(ring.pop_slice(std::span(out, 2)), 2u);
  EXPECT_EQ(ring.push_slice(in), 4u);  // wraps: 1 left + 4 = capacity
  EXPECT_EQ(ring.pop_slice(out), 5u);
  const float expected[] = {3, 1, 2, 3, 4};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], expected[i]);
  EXPECT_EQ(ring.pop_slice(out), 0u);
}

// The producer pushes each i into an 8-slot ring, yielding while it is full. On every 16th i it
// also sends three copies of i through bulk, looping until all three fit. For the bulk values,
// element n belongs to group n / 3, whose value is group * 16.
TEST(SpscRing, ProducerAndConsumerThreadsKeepOrder) {
  constexpr std::uint64_t kItems = 200'000;
  SpscRing<std::unique_ptr<std::uint64_t>> ring(8);
  SpscRing<std::uint64_t> bulk(100);
  std::thread producer([&] {
    for (std::uint64_t i = 0; i < kItems; ++i) {
      auto v = std::make_unique<std::uint64_t>(i);
      while (!ring.try_push(std::move(v))) std::this_thread::yield();
      std::uint64_t chunk[3] = {i, i, i};
      std::size_t sent = 0;
      if (i % 16 == 0)
        while (sent < 3) sent += bulk.push_slice(std::span<const std::uint64_t>(chunk + sent, 3 - sent));
    }
  });
  std::uint64_t expected = 0, bad = 0, bulk_count = 0, bulk_bad = 0;
  std::uint64_t buf[7];
  while (expected < kItems) {
    if (auto v = ring.try_pop()) {
      bad += **v != expected++;
    } else {
      std::this_thread::yield();
    }
    for (std::size_t n = bulk.pop_slice(buf), k = 0; k < n; ++k, ++bulk_count)
      bulk_bad += buf[k] != (bulk_count / 3) * 16;
  }
  producer.join();
  // After join, drains what bulk still holds.
  for (std::size_t n; (n = bulk.pop_slice(buf)) != 0;)
    for (std::size_t k = 0; k < n; ++k, ++bulk_count) bulk_bad += buf[k] != (bulk_count / 3) * 16;
  EXPECT_EQ(bad, 0u);
  EXPECT_EQ(bulk_bad, 0u);
  // 200000 / 16 gives 12500 groups of three, i = 0, 16, ..., 199984, so 37500 values.
  EXPECT_EQ(bulk_count, 3 * ((kItems + 15) / 16));
}

}  // namespace
