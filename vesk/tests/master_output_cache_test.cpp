// The master-output capture: pieces captured on the audio thread, folded into the
// "cache:///master" buffer on the GUI thread, the pool and its losses, and the cap.

#include "engine/master_output_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "corvane/saturating.h"

using vesk::CaptureBuffer;
using vesk::kChunkFrames;
using vesk::kMaxMasterCacheFrames;
using vesk::MasterOutputCache;
using vesk::MasterOutputCapture;
using vesk::Shared;
using vesk::StereoFrame;

namespace {

std::vector<StereoFrame> piece_of(std::size_t n, float left) { return std::vector<StereoFrame>(n, {left, -9.0f}); }

}  // namespace

TEST(MasterOutputCache, RingsHoldTwoSecondsOfCallbacks) {
  EXPECT_EQ(vesk::capture_ring_capacity(44100, 256), 346u);
  EXPECT_EQ(vesk::capture_ring_capacity(48000, 512), 188u);  // 2 x ceil(93.75)
  EXPECT_EQ(vesk::capture_ring_capacity(48000, 480), 200u);
}

TEST(MasterOutputCache, PiecesAreWrittenWhereTheyWereCapturedAndTouchedChunksRebuiltOnce) {
  vesk::DeferredDropCollector collector;
  {
    MasterOutputCapture capture;
    MasterOutputCache cache(collector, 44100, 256, 5 * 44100, capture);
    EXPECT_EQ(cache.buffer().id(), vesk::AudioBufferId::master());
    EXPECT_EQ(cache.buffer().frames(), 5u * 44100);
    EXPECT_EQ(cache.buffer().channel_count(), 1u);
    EXPECT_FALSE(cache.drain(collector));  // nothing captured

    // A piece straddling frame 16384: both chunks are written and summarised.
    capture.capture(piece_of(256, 0.5f), kChunkFrames - 100);
    EXPECT_TRUE(cache.drain(collector));
    EXPECT_EQ(cache.buffer().sample(0, kChunkFrames - 101), 0.0f);
    EXPECT_EQ(cache.buffer().sample(0, kChunkFrames - 100), 0.5f);
    EXPECT_EQ(cache.buffer().sample(0, kChunkFrames + 155), 0.5f);
    EXPECT_EQ(cache.buffer().min_max(kChunkFrames - 128, kChunkFrames), (vesk::DecimatedSample{0.0f, 0.5f}));
    EXPECT_EQ(cache.buffer().min_max(kChunkFrames, kChunkFrames + 128), (vesk::DecimatedSample{0.0f, 0.5f}));

    // Playing from 10 s into a cache of 5 s grows it; 5 s to 10 s read 0.
    capture.capture(piece_of(100, -0.25f), 10 * 44100);
    EXPECT_TRUE(cache.drain(collector));
    EXPECT_EQ(cache.buffer().frames(), 10u * 44100 + 100);
    EXPECT_EQ(cache.buffer().sample(0, 7 * 44100), 0.0f);
    EXPECT_EQ(cache.buffer().sample(0, 10 * 44100 + 99), -0.25f);
    EXPECT_FALSE(cache.drain(collector));
  }
  collector.collect_all();
  EXPECT_EQ(collector.allocation_count(), 0u);
}

TEST(MasterOutputCache, AnEmptyPoolOrAFullFilledRingLosesPiecesSilently) {
  vesk::DeferredDropCollector collector;
  {
    MasterOutputCapture capture;
    MasterOutputCache cache(collector, 44100, 256, 0, capture);
    const std::size_t capacity = vesk::capture_ring_capacity(44100, 256);
    // Two more pieces than the rings hold: the pool runs dry and the last two are lost.
    for (std::size_t k = 0; k < capacity + 2; ++k) capture.capture(piece_of(256, 1.0f), k * 256);
    EXPECT_TRUE(cache.drain(collector));
    EXPECT_EQ(cache.buffer().frames(), capacity * 256);
    // The pool is full again after the drain.
    capture.capture(piece_of(10, 0.75f), 0);
    EXPECT_TRUE(cache.drain(collector));
    EXPECT_EQ(cache.buffer().sample(0, 9), 0.75f);
  }
  {
    // A filled ring that the GUI thread does not drain: pieces beyond it are lost, the pool
    // buffers they used are released (no leak).
    auto pool = vesk::SharedRing<Shared<CaptureBuffer>>::make(collector, 4);
    auto filled = vesk::SharedRing<Shared<CaptureBuffer>>::make(collector, 2);
    for (int k = 0; k < 4; ++k) {
      auto buffer = Shared<CaptureBuffer>::make(collector);
      buffer.get_mut()->samples.reserve(8);
      ASSERT_TRUE(pool.producer.try_push(std::move(buffer)));
    }
    MasterOutputCapture capture(std::move(pool.consumer), std::move(filled.producer));
    for (int k = 0; k < 4; ++k) capture.capture(piece_of(8, 1.0f), 0);
    EXPECT_EQ(filled.consumer.size(), 2u);
  }
  collector.collect_all();
  EXPECT_EQ(collector.allocation_count(), 0u);
}

TEST(MasterOutputCache, APoolBufferWithASecondHolderIsReleasedUnwrittenAndNothingIsWrittenPastItsRoom) {
  vesk::DeferredDropCollector collector;
  {
    auto pool = vesk::SharedRing<Shared<CaptureBuffer>>::make(collector, 4);
    auto filled = vesk::SharedRing<Shared<CaptureBuffer>>::make(collector, 4);
    auto held = Shared<CaptureBuffer>::make(collector);
    held.get_mut()->samples.reserve(8);
    ASSERT_TRUE(pool.producer.try_push(Shared<CaptureBuffer>(held)));  // a second handle stays here
    auto own = Shared<CaptureBuffer>::make(collector);
    own.get_mut()->samples.reserve(8);
    ASSERT_TRUE(pool.producer.try_push(std::move(own)));
    MasterOutputCapture capture(std::move(pool.consumer), std::move(filled.producer));

    capture.capture(piece_of(8, 1.0f), 5);
    EXPECT_EQ(filled.consumer.size(), 0u);
    EXPECT_TRUE(held->samples.empty());
    EXPECT_EQ(held.use_count(), 1u);  // the capture let its handle go

    capture.capture(piece_of(20, 0.5f), 7);  // longer than the room: only what fits
    const auto piece = filled.consumer.try_pop().value();
    EXPECT_EQ(piece->samples, std::vector<float>(8, 0.5f));
    EXPECT_EQ(piece->position, 7u);
  }
  collector.collect_all();
  EXPECT_EQ(collector.allocation_count(), 0u);
}

TEST(MasterOutputCache, NeverGrowsPastTheCap) {
  vesk::DeferredDropCollector collector;
  {
    MasterOutputCapture capture;
    MasterOutputCache huge(collector, 48000, 256, std::numeric_limits<std::uint64_t>::max(), capture);
    EXPECT_EQ(huge.buffer().frames(), kMaxMasterCacheFrames);
  }
  {
    MasterOutputCapture capture;
    MasterOutputCache cache(collector, 48000, 256, 100, capture);
    // A playhead of 1e300 s converts to the largest frame; a piece ending one frame past the
    // cap; both released unwritten, the cache unchanged.
    capture.capture(piece_of(256, 1.0f), corvane::saturating_round<std::uint64_t>(1e300 * 48000.0));
    capture.capture(piece_of(256, 1.0f), kMaxMasterCacheFrames - 255);
    EXPECT_FALSE(cache.drain(collector));
    EXPECT_EQ(cache.buffer().frames(), 100u);

    cache.reset(collector, 10);
    EXPECT_EQ(cache.buffer().frames(), 10u);
    EXPECT_EQ(cache.buffer().sample_rate(), 48000u);
  }
  collector.collect_all();
  EXPECT_EQ(collector.allocation_count(), 0u);
}
