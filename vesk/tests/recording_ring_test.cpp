/*
 * Tests for the recording ring. RecordingRingEnds::make builds a producer end and a consumer end
 * that share one ring holding two seconds of frames at the given rate, and the collector counts
 * that ring as one allocation. The tests check the capacity and that frames which do not fit are
 * dropped. They check that the producer, used as the audio end, neither allocates nor frees, even
 * when it is the last end to let go. They also check that frames cross threads in order. Each test
 * ends with collect_all, which is the point where the ring is actually freed.
 */
#include "recording/recording_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "support/allocation_counter.h"

namespace {

using vesk::DeferredDropCollector;
using vesk::RecordingRingEnds;
using vesk::StereoFrame;

// Frame i holds first + i on the left and its negation on the right, so a reader can check order
// and channel separation together; numbered_frames(5, 2) gives {5, -5}, {6, -6}.
std::vector<StereoFrame> numbered_frames(std::size_t first, std::size_t count) {
  std::vector<StereoFrame> frames(count);
  for (std::size_t i = 0; i < count; ++i)
    frames[i] = {static_cast<float>(first + i), -static_cast<float>(first + i)};
  return frames;
}

TEST(RecordingRing, HoldsExactlyTwoSecondsAndLosesTheRest) {
  // Rate 10 gives a 20-frame ring, the smallest case; the two device rates give rings of 88200 and
  // 96000 frames.
  for (std::uint32_t rate : {10u, 44100u, 48000u}) {
    SCOPED_TRACE(rate);
    DeferredDropCollector collector;
    {
      auto ends = RecordingRingEnds::make(collector, rate);
      EXPECT_EQ(ends.producer.capacity(), 2u * rate);
      EXPECT_EQ(ends.consumer.capacity(), 2u * rate);
      const auto input = numbered_frames(0, 2 * rate + 7);
      EXPECT_EQ(ends.producer.push(input), 2u * rate) << "frames that do not fit are lost";
      // The ring is full and nothing was popped, so a second push stores nothing.
      EXPECT_EQ(ends.producer.push(input), 0u);
      EXPECT_EQ(ends.consumer.size(), 2u * rate);

      std::vector<StereoFrame> out(2 * rate + 7);
      ASSERT_EQ(ends.consumer.pop(out), 2u * rate);
      for (std::size_t i = 0; i < 2u * rate; ++i) {
        ASSERT_EQ(out[i].left, static_cast<float>(i));
        ASSERT_EQ(out[i].right, -static_cast<float>(i));
      }
      EXPECT_EQ(ends.consumer.pop(out), 0u);
    }
    // Both ends were dropped at the end of the inner scope, which handed the ring to the
    // collector; a count of 0 afterwards shows collect_all freed it.
    collector.collect_all();
    EXPECT_EQ(collector.allocation_count(), 0u);
  }
}

TEST(RecordingRing, AudioEndNeverAllocatesNorFreesEvenWhenItLetsGoLast) {
  DeferredDropCollector collector;
  auto ends = RecordingRingEnds::make(collector, 48000);
  const auto block = numbered_frames(0, 256);
  std::vector<StereoFrame> out(256);
  {
    auto producer = std::move(ends.producer);
    { auto consumer = std::move(ends.consumer); }  // the controller goes first
    EXPECT_EQ(collector.allocation_count(), 1u) << "the audio end still holds the ring";

    // The counters are reset just before the audio-thread scope, so only the pushes and the drop
    // of the last end are counted.
    vesk_test::reset_audio_allocation_counts();
    vesk_test::AudioThreadScope audio;
    // 96000 / 256 = 375 pushes fill the ring, so most of the 1000 pushes run against a full ring.
    for (int i = 0; i < 1000; ++i) producer.push(block);
    { auto last = std::move(producer); }  // the audio end lets go of the ring last
    const auto counts = vesk_test::audio_allocation_counts();
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.frees, 0u);
  }
  EXPECT_EQ(collector.allocation_count(), 1u) << "the ring is only queued, not freed";
  // collect_all returns how many allocations it freed: the one queued ring.
  EXPECT_EQ(collector.collect_all(), 1u);
  EXPECT_EQ(collector.allocation_count(), 0u);
}

// One thread pushes as the audio thread does, the test thread drains: every frame that the
// producer reports stored arrives, in order.
TEST(RecordingRing, FramesCrossThreadsInOrder) {
  DeferredDropCollector collector;
  auto ends = RecordingRingEnds::make(collector, 100);  // 200 frames: the ring fills often
  constexpr std::size_t kTotal = 200000;
  // The producer is moved into the thread; mutable is needed because push changes it.
  std::thread audio([producer = std::move(ends.producer)]() mutable {
    std::size_t next = 0;
    while (next < kTotal) {
      const auto block = numbered_frames(next, std::min<std::size_t>(32, kTotal - next));
      // push may store fewer frames than offered; next advances only by the stored count, so the
      // next block starts at the first frame not stored and the sequence has no gap.
      next += producer.push(block);
    }
  });
  std::vector<StereoFrame> out(40);
  std::size_t expected = 0;
  while (expected < kTotal) {
    const std::size_t n = ends.consumer.pop(out);
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out[i].left, static_cast<float>(expected++));
    // An empty pop yields instead of spinning while the producer catches up.
    if (n == 0) std::this_thread::yield();
  }
  audio.join();
}

}  // namespace
