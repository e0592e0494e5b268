#include "buffer/chunked_lpcm_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

namespace {

using vesk::AudioBufferId;
using vesk::ChunkedLpcmBuffer;
using vesk::DecimatedSample;
using vesk::DecimationLevels;
using vesk::DeferredDropCollector;
using vesk::kChunkFrames;
using vesk::LpcmDataChunk;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr DecimatedSample kStart{3.4028235e38f, -3.4028235e38f};

std::vector<float> ramp(std::size_t n, float from = 0.0f) {
  std::vector<float> v(n);
  std::iota(v.begin(), v.end(), from);
  return v;
}

// Fills every chunk of `buffer` with one channel holding the frame number as value.
void fill_with_frame_numbers(ChunkedLpcmBuffer& buffer, DeferredDropCollector& collector) {
  for (std::size_t i = 0; i < buffer.chunk_count(); ++i)
    buffer.replace_chunk(i, LpcmDataChunk::from_channels({ramp(kChunkFrames, float(i * kChunkFrames))}), collector);
}

TEST(DecimationLevels, BuildTable) {
  struct Case {
    const char* name;
    std::vector<float> samples;
    std::map<std::uint64_t, std::vector<DecimatedSample>> expected;  // levels checked in full
    std::map<std::uint64_t, std::size_t> sizes;                      // levels checked by size
  };
  std::vector<float> nan_inside = ramp(64, 1.0f);
  nan_inside[10] = kNaN;
  nan_inside[0] = kNaN;
  std::vector<float> nan_block(128, kNaN);
  for (int i = 64; i < 128; ++i) nan_block[i] = -2.0f;
  const Case cases[] = {
      {"63 samples", ramp(63), {}, {}},
      {"64 samples", ramp(64), {{64, {{0, 63}}}}, {}},
      {"200 samples",
       ramp(200),
       {{64, {{0, 63}, {64, 127}, {128, 191}, {192, 199}}}, {128, {{0, 127}, {128, 199}}}},
       {}},
      {"16384 samples",
       ramp(16384),
       {{16384, {{0, 16383}}}},
       {{64, 256}, {128, 128}, {256, 64}, {512, 32}, {1024, 16}, {2048, 8}, {4096, 4}, {8192, 2}, {16384, 1}}},
      {"NaN inside a block", nan_inside, {{64, {{2, 64}}}}, {}},
      {"all-NaN block", nan_block, {{64, {kStart, {-2, -2}}}, {128, {{-2, -2}}}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto levels = DecimationLevels::from_samples(c.samples);
    if (!c.sizes.empty()) {
      EXPECT_EQ(levels.size(), c.sizes.size());
      for (const auto& [level, n] : c.sizes) {
        EXPECT_EQ(levels.find(level).size(), n) << level;
      }
    } else {
      EXPECT_EQ(levels.size(), c.expected.size());
    }
    for (const auto& [level, points] : c.expected) {
      const auto found = levels.find(level);
      EXPECT_EQ(std::vector<DecimatedSample>(found.begin(), found.end()), points) << level;
    }
  }
}

// The smallest level against an in-order fold, bit for bit, over random blocks that hold
// NaNs, infinities and zeros of both signs (which of two equal zeros a fold keeps shows in
// the sign), and a block where the first zero is negative and a later one positive.
TEST(DecimationLevels, SmallestLevelIsTheInOrderFoldBitForBit) {
  const float pool[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.25f, kNaN, std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity()};
  std::mt19937 random(7);
  std::vector<float> samples(64 * 400);
  for (float& s : samples) s = pool[random() % std::size(pool)];
  std::vector<float> zeros(64, 1.0f);
  zeros[1] = -0.0f;
  zeros[4] = 0.0f;
  samples.insert(samples.end(), zeros.begin(), zeros.end());

  const auto levels = DecimationLevels::from_samples(samples);
  const auto points = levels.find(64);
  ASSERT_EQ(points.size(), samples.size() / 64);
  for (std::size_t k = 0; k < points.size(); ++k) {
    DecimatedSample want = vesk::kFoldStart;
    for (std::size_t f = 64 * k; f < 64 * (k + 1); ++f) vesk::fold_into(want, samples[f], samples[f]);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(points[k].min), std::bit_cast<std::uint32_t>(want.min)) << "block " << k;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(points[k].max), std::bit_cast<std::uint32_t>(want.max)) << "block " << k;
  }
  EXPECT_TRUE(std::signbit(points.back().min));
}

TEST(ChunkMemory, ChannelsFillSlabsAndEverySlabButOneGoesBackWhenEmpty) {
  ASSERT_EQ(vesk::chunk_memory_use().blocks, 0u);  // nothing else of this program holds chunks
  const std::size_t slabs_before = vesk::chunk_memory_use().slabs;
  ASSERT_LE(slabs_before, 1u);
  constexpr std::size_t kPerSlab = vesk::kChunkSlabBytes / vesk::kChunkChannelBytes;
  {
    std::vector<vesk::ChunkSamples> channels;
    for (std::size_t i = 0; i < kPerSlab + 1; ++i) channels.emplace_back(kChunkFrames, float(i));
    const vesk::ChunkSamples other_size(kChunkFrames - 1, 1.0f);  // not from a slab
    const vesk::ChunkMemoryUse use = vesk::chunk_memory_use();
    EXPECT_EQ(use.blocks, kPerSlab + 1);
    EXPECT_EQ(use.slabs, 2u);
    for (std::size_t i = 0; i < channels.size(); ++i) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(channels[i].data()) % vesk::kChunkChannelBytes, 0u);
      EXPECT_EQ(channels[i].front(), float(i));
      EXPECT_EQ(channels[i].back(), float(i));
    }
    // A copy is a block of its own.
    const vesk::ChunkSamples copy = channels[3];
    EXPECT_NE(copy.data(), channels[3].data());
    EXPECT_EQ(vesk::chunk_memory_use().blocks, kPerSlab + 2);
  }
  EXPECT_EQ(vesk::chunk_memory_use().blocks, 0u);
  EXPECT_EQ(vesk::chunk_memory_use().slabs, 1u);  // one empty slab is kept for the next chunk

  // A chunk's summary, every level of it, is one summary block; a shorter one is not.
  ASSERT_EQ(vesk::summary_memory_use().blocks, 0u);
  {
    const auto whole = DecimationLevels::from_samples(ramp(kChunkFrames));
    const auto copy = whole;
    const auto short_one = DecimationLevels::from_samples(ramp(200));
    EXPECT_EQ(vesk::summary_memory_use().blocks, 2u);
    EXPECT_EQ(vesk::summary_memory_use().slabs, 1u);
    EXPECT_EQ(copy.find(16384).front(), (DecimatedSample{0.0f, 16383.0f}));
  }
  EXPECT_EQ(vesk::summary_memory_use().blocks, 0u);
}

TEST(ChunkedLpcmBuffer, ReadsAcrossChunksAndTreatsGapsAsSilence) {
  DeferredDropCollector collector;
  {
    ChunkedLpcmBuffer buffer(collector, AudioBufferId("/a.wav"), 2, 44100, kChunkFrames + 1);
    EXPECT_EQ(buffer.chunk_count(), 2u);
    EXPECT_EQ(buffer.frames(), kChunkFrames + 1);
    EXPECT_EQ(buffer.channel_count(), 2);
    EXPECT_EQ(buffer.sample_rate(), 44100u);
    EXPECT_DOUBLE_EQ(buffer.duration_seconds(), 16385.0 / 44100.0);
    EXPECT_EQ(buffer.sample(1, kChunkFrames), 0.0f) << "a chunk that is not decoded yet is silent";

    std::vector<float> tail(kChunkFrames, 0.0f);
    tail[0] = 7.0f;
    buffer.replace_chunk(1, LpcmDataChunk::from_channels({tail, std::vector<float>(kChunkFrames, -7.0f)}), collector);
    buffer.replace_chunk(
        0,
        LpcmDataChunk::from_channels({std::vector<float>(kChunkFrames, 1.0f), std::vector<float>(kChunkFrames, -1.0f)}),
        collector);
    EXPECT_EQ(buffer.sample(0, kChunkFrames - 1), 1.0f);
    EXPECT_EQ(buffer.sample(0, kChunkFrames), 7.0f) << "frame 16384 is frame 0 of chunk 1";
    EXPECT_EQ(buffer.sample(1, kChunkFrames), -7.0f);
    EXPECT_EQ(buffer.sample(0, kChunkFrames + 1), 0.0f) << "past the end, though the chunk is padded";
    EXPECT_EQ(buffer.sample(0, std::numeric_limits<std::uint64_t>::max()), 0.0f);
  }
  collector.collect_all();
  EXPECT_EQ(collector.allocation_count(), 0u);
}

TEST(ChunkedLpcmBuffer, EmptyBuffer) {
  DeferredDropCollector collector;
  ChunkedLpcmBuffer buffer(collector, AudioBufferId::master(), 1, 48000, 0);
  EXPECT_EQ(buffer.chunk_count(), 0u);
  EXPECT_EQ(buffer.sample(0, 0), 0.0f);
  const auto points = buffer.decimated_samples(0.0, 0.5, 10.0);
  ASSERT_EQ(points.size(), 5u);
  for (const auto& p : points) EXPECT_EQ(p, (DecimatedSample{0, 0}));
  EXPECT_EQ(buffer.min_max(10, 20), (DecimatedSample{0, 0})) << "short reads fold silence";
  EXPECT_EQ(buffer.min_max(5, 5), kStart) << "an empty range keeps the starting values";
  ChunkedLpcmBuffer no_rate(collector, AudioBufferId("/x"), 1, 0, 10);
  EXPECT_EQ(no_rate.duration_seconds(), 0.0);
}

TEST(ChunkedLpcmBuffer, MinMaxPicksTheLevelBelowTheSpan) {
  // Sample value = frame number, so a level read's maximum shows how far the chosen level
  // rounded the end up: ceil(end / level) * level - 1.
  DeferredDropCollector collector;
  ChunkedLpcmBuffer buffer(collector, AudioBufferId("/ramp"), 1, 44100, 8 * kChunkFrames);
  fill_with_frame_numbers(buffer, collector);
  struct Case {
    std::uint64_t start, end;
    std::uint64_t level;  // documents the expected level
    DecimatedSample expected;
  };
  const Case cases[] = {
      {70, 134, 64, {0, 191}},                  // 64 frames
      {70, 170, 64, {0, 191}},                  // 100 frames: level 128 would give 255
      {130, 259, 128, {0, 383}},                // 129 frames: 64 would give 319, 256 would give 511
      {128, 256, 64, {0, 255}},                 // 128 frames: 2^7 is not strictly below
      {130, 258, 64, {0, 319}},                 // 128 frames: level 128 would give 383
      {100, 100'100, 16384, {0, 114'687}},      // level 8192 would give 106495, 32768 131071
      {0, 1'000'000'000, 16384, {0, 131'071}},  // clamped to the chunks that exist
      {100, 110, 0, {100, 109}},                // under 64 frames: true minimum from samples
      {8 * kChunkFrames - 10, 8 * kChunkFrames + 20, 0, {0, 131'071}},  // past the end reads 0
  };
  for (const auto& c : cases) {
    EXPECT_EQ(buffer.min_max(c.start, c.end), c.expected) << "[" << c.start << ", " << c.end << ") level " << c.level;
  }
  // A level read over all-positive data includes zero; a short read gives the true minimum.
  EXPECT_EQ(buffer.min_max(5000, 5100).min, 0.0f);
  EXPECT_EQ(buffer.min_max(5000, 5063).min, 5000.0f);
  // An end before the start wraps to a huge span and finds no chunks.
  EXPECT_EQ(buffer.min_max(40'000, 100), (DecimatedSample{0, 0}));
}

TEST(ChunkedLpcmBuffer, MinMaxSkipsNaNsAndEmptyChunks) {
  DeferredDropCollector collector;
  ChunkedLpcmBuffer buffer(collector, AudioBufferId("/n"), 1, 44100, 3 * kChunkFrames);
  std::vector<float> samples(kChunkFrames, -0.5f);
  samples[3] = kNaN;
  samples[70] = 0.75f;
  buffer.replace_chunk(2, LpcmDataChunk::from_channels({samples}), collector);
  EXPECT_EQ(buffer.min_max(2 * kChunkFrames, 2 * kChunkFrames + 10), (DecimatedSample{-0.5f, -0.5f}));
  EXPECT_EQ(buffer.min_max(0, 3 * kChunkFrames), (DecimatedSample{-0.5f, 0.75f}));
  EXPECT_EQ(buffer.min_max(0, 2 * kChunkFrames), (DecimatedSample{0, 0})) << "chunks 0 and 1 are empty";
}

TEST(ChunkedLpcmBuffer, DecimatedSamples) {
  DeferredDropCollector collector;
  ChunkedLpcmBuffer buffer(collector, AudioBufferId("/ramp"), 1, 44100, 3 * kChunkFrames);
  fill_with_frame_numbers(buffer, collector);

  const auto points = buffer.decimated_samples(0.0, 1.0, 100.0);
  ASSERT_EQ(points.size(), 100u);
  for (std::uint64_t i = 0; i < 100; ++i) ASSERT_EQ(points[i], buffer.min_max(441 * i, 441 * i + 441)) << i;
  // 441-frame points read level 256: point 0 covers [0, 512).
  EXPECT_EQ(points[0], (DecimatedSample{0, 511}));

  // Fractional frames per point: bounds are floor(a + i f) and ceil(a + i f + f).
  const auto fine = buffer.decimated_samples(1.0, 1.0 + 3.0 / 4410.0, 4410.0);
  ASSERT_EQ(fine.size(), 3u);
  EXPECT_EQ(fine[0], (DecimatedSample{44100, 44109}));
  EXPECT_EQ(fine[2], (DecimatedSample{44120, 44129}));

  struct Empty {
    double from, to, pps;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const auto& e : {Empty{1, 0, 100}, Empty{nan, 1, 100}, Empty{0, nan, 100}, Empty{0, 1, nan}, Empty{0, 1, inf},
                        Empty{0, inf, 100}, Empty{-inf, 0, 100}, Empty{0, 1, 0}, Empty{1, 0, -100}, Empty{0, 0, 100}})
    EXPECT_TRUE(buffer.decimated_samples(e.from, e.to, e.pps).empty()) << e.from << " " << e.to << " " << e.pps;

  // Negative times saturate to frame 0: points wholly before it are empty ranges, a point
  // that straddles it reads from frame 0.
  const auto before = buffer.decimated_samples(-1.0, 0.5, 2.0);
  ASSERT_EQ(before.size(), 3u);
  EXPECT_EQ(before[0], kStart);
  EXPECT_EQ(before[1], kStart);
  EXPECT_EQ(before[2], buffer.min_max(0, 22050));
}

TEST(ChunkedLpcmBuffer, DecimatedSamplesAreCapped) {
  DeferredDropCollector collector;
  ChunkedLpcmBuffer buffer(collector, AudioBufferId("/empty"), 1, 44100, 0);
  // span x rate overflows to infinity, which saturates and is then capped
  EXPECT_EQ(buffer.decimated_samples(0.0, 1e300, 1e300).size(), vesk::kMaxDecimatedPoints);
}

TEST(GrowableLpcmBuffer, WriteGrowsAndRebuildLevelsRefreshesTheSummary) {
  DeferredDropCollector collector;
  {
    vesk::GrowableLpcmBuffer writer(collector, AudioBufferId::master(), 1, 44100, 0);
    const ChunkedLpcmBuffer& capture = writer.buffer();
    EXPECT_TRUE(writer.write(0, 0, {}, collector).empty());

    const std::vector<float> piece(300, 0.25f);
    auto touched = writer.write(0, kChunkFrames - 100, piece, collector);
    EXPECT_EQ(touched, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(capture.frames(), kChunkFrames + 200);
    EXPECT_EQ(capture.chunk_count(), 2u);
    EXPECT_EQ(capture.sample(0, kChunkFrames - 101), 0.0f);
    EXPECT_EQ(capture.sample(0, kChunkFrames - 100), 0.25f);
    EXPECT_EQ(capture.sample(0, kChunkFrames + 199), 0.25f);
    // The summary still shows the zeros it was created with...
    EXPECT_EQ(capture.min_max(kChunkFrames, kChunkFrames + 128), (DecimatedSample{0, 0}));
    for (auto i : touched) writer.rebuild_levels(i, collector);
    // ...until the levels are rebuilt.
    EXPECT_EQ(capture.min_max(kChunkFrames, kChunkFrames + 128), (DecimatedSample{0, 0.25f}));

    // Writing inside the current length does not grow it; overwriting keeps other samples.
    touched = writer.write(0, 10, std::vector<float>{-1.0f, -2.0f}, collector);
    EXPECT_EQ(touched, (std::vector<std::size_t>{0}));
    EXPECT_EQ(capture.frames(), kChunkFrames + 200);
    EXPECT_EQ(capture.sample(0, 11), -2.0f);
    EXPECT_EQ(capture.sample(0, kChunkFrames - 50), 0.25f);

    // A chunk that someone else still holds is copied: the holder keeps its view and no
    // written sample is lost.
    auto reader = capture.acquire_chunk(0);
    writer.write(0, 12, std::vector<float>{-3.0f}, collector);
    EXPECT_EQ((*reader)->channels[0][12], 0.0f);
    EXPECT_EQ(capture.sample(0, 11), -2.0f);
    EXPECT_EQ(capture.sample(0, 12), -3.0f);
    writer.rebuild_levels(0, collector);
    EXPECT_TRUE((*reader)->levels.find(64).front() == (DecimatedSample{0, 0}));
    EXPECT_EQ(capture.min_max(0, 64), (DecimatedSample{-3.0f, 0}));
    reader.reset();

    // Moving a buffer leaves the source empty.
    ChunkedLpcmBuffer source(collector, AudioBufferId::master(), 1, 48000, 5);
    ChunkedLpcmBuffer moved(std::move(source));
    EXPECT_EQ(source.frames(), 0u);
    EXPECT_EQ(source.sample(0, 0), 0.0f);
    EXPECT_EQ(moved.frames(), 5u);
    EXPECT_EQ(moved.chunk_count(), 1u);

    // Rebuilding an empty chunk leaves it empty.
    vesk::GrowableLpcmBuffer other(collector, AudioBufferId("/o"), 1, 44100, 10);
    other.rebuild_levels(0, collector);
    EXPECT_FALSE(*other.buffer().acquire_chunk(0));
  }
  collector.collect_all();
  EXPECT_EQ(collector.allocation_count(), 0u);
}

TEST(ChunkedLpcmBufferDeathTest, OutOfRangeIndicesStopTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  DeferredDropCollector collector;
  ChunkedLpcmBuffer buffer(collector, AudioBufferId("/d"), 1, 44100, 100);
  buffer.replace_chunk(0, LpcmDataChunk::silent_mono(), collector);
  EXPECT_DEATH(buffer.sample(1, 0), "broken invariant: buffer channel out of range");
  EXPECT_DEATH(buffer.replace_chunk(1, LpcmDataChunk{}, collector), "chunk index out of range");
  vesk::GrowableLpcmBuffer writer(collector, AudioBufferId::master(), 1, 44100, 0);
  EXPECT_DEATH(writer.write(3, 0, std::vector<float>{1.0f}, collector), "channel out of range");
  // Exactly the channel count is one past the last channel.
  EXPECT_DEATH(writer.write(1, 0, std::vector<float>{1.0f}, collector), "channel out of range");
}

TEST(ChunkedLpcmBuffer, ReadersSeeOldOrNewChunkWhileTheGuiThreadReplaces) {
  DeferredDropCollector collector;
  {
    ChunkedLpcmBuffer buffer(collector, AudioBufferId("/c"), 1, 44100, 2 * kChunkFrames);
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> bad{0};
    std::atomic<int> changes_seen{0};  // reads of chunk 0 that found a newer generation
    std::atomic<bool> started{false};
    std::thread reader([&] {
      std::uint64_t local_bad = 0, frame = 0;
      float last = 0.0f;
      started.store(true);
      while (!done.load(std::memory_order_acquire)) {
        frame = (frame + 4099) % (2 * kChunkFrames);
        const float v = buffer.sample(0, frame);
        // Chunk generation g holds the value g everywhere: never a torn or freed value,
        // never going back to an older generation of the same chunk.
        local_bad += v != std::floor(v) || v < 0.0f;
        if (frame < kChunkFrames) {
          local_bad += v < last;
          if (v > last) changes_seen.fetch_add(1, std::memory_order_relaxed);
          last = v;
        }
      }
      bad += local_bad;
    });
    while (!started.load()) std::this_thread::yield();
    // Replace until the reader has seen the chunk change many times, however the two
    // threads happen to be scheduled, so that reads did overlap the replacements (bounded,
    // so that a reader that never sees a change fails below instead of running on).
    for (int generation = 1; generation <= 300 || (changes_seen.load() < 50 && generation < 200'000); ++generation) {
      for (std::size_t i = 0; i < 2; ++i)
        buffer.replace_chunk(i, LpcmDataChunk{{vesk::ChunkSamples(kChunkFrames, float(generation))}, {}}, collector);
      collector.collect_all();
    }
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(bad.load(), 0u);
    EXPECT_GE(changes_seen.load(), 50);
  }
  collector.collect_all();
  EXPECT_EQ(collector.allocation_count(), 0u);
}

}  // namespace
