// Reading sources: the linear-interpolation resampler and the read at the device's rate,
// over a plain in-memory source.

#include "signals/resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "buffer/chunk_cursor.h"
#include "engine_constants.h"
#include "signals/direct_read.h"
#include "support/test_buffers.h"

using vesk::Resampler;
using vesk::SourceReadPosition;
using vesk::StereoFrame;

namespace {

struct VectorSource {
  std::vector<std::vector<float>> channels;
  std::uint16_t channel_count() const { return static_cast<std::uint16_t>(channels.size()); }
  float sample(std::uint16_t c, std::uint64_t f) const { return f < channels[c].size() ? channels[c][f] : 0.0f; }
};

// channel 0 = k, channel 1 = -k (a mono source has channel 0 only)
VectorSource ramp_source(std::size_t frames, std::size_t channels) {
  VectorSource s;
  s.channels.resize(channels, std::vector<float>(frames));
  for (std::size_t k = 0; k < frames; ++k) {
    s.channels[0][k] = static_cast<float>(k);
    if (channels > 1) s.channels[1][k] = -static_cast<float>(k);
  }
  return s;
}

}  // namespace

TEST(Resampler, RampAt48kReadAt44k1IsExactToFloatRounding) {
  const auto source = ramp_source(200000, 2);
  Resampler resampler(44100, 2);
  const double ratio = 48000.0 / 44100.0;
  for (double source_position : {0.0, 0.5, 1.2345, 3.0}) {
    std::vector<StereoFrame> out(256);
    auto src = source;
    resampler.read(src, 48000, {0.0, source_position}, out);
    const double base = source_position * 48000.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const double v = static_cast<double>(i) * ratio + base;
      // Interpolating a ramp is exact in double precision; only the store rounds.
      EXPECT_EQ(out[i].left, static_cast<float>(v)) << i << " at " << source_position;
      EXPECT_EQ(out[i].right, -static_cast<float>(v)) << i;
    }
  }
}

// The vector forms (eight and four frames a step, chosen by the processor) against the
// scalar definition, bit for bit: every block length around the step sizes, steps too wide
// for one vector load (where the scalar loop takes over), whole and fractional positions,
// and samples that are not finite, on stereo and mono devices.
TEST(Resampler, VectorRunsMatchTheScalarDefinitionBitForBit) {
  constexpr std::uint64_t kFirst = 1000;
  constexpr std::size_t kCount = 4096;
  std::vector<float> left(kCount), right(kCount);
  std::uint32_t x = 7;
  for (std::size_t k = 0; k < kCount; ++k) {
    x = x * 1664525u + 1013904223u;
    left[k] = static_cast<float>(x >> 8) / 16777216.0f - 0.5f;
    right[k] = -left[k] * 0.75f;
  }
  left[37] = std::numeric_limits<float>::infinity();
  right[41] = std::numeric_limits<float>::quiet_NaN();
  const auto bits = [](float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
  };
  const auto scalar = [&](const std::vector<float>& s, double v) {
    const std::uint64_t lo = static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
    const double fraction = v - static_cast<double>(lo);
    const std::size_t k = static_cast<std::size_t>(lo - kFirst);
    const double s_lo = s[k];
    return fraction == 0.0 ? s[k] : static_cast<float>(s_lo + (s[k + 1] - s_lo) * fraction);
  };
  for (double ratio : {0.25, 0.5, 0.9, 1.0, 48000.0 / 44100.0, 1.5, 2.0, 3.5}) {
    for (double base : {1000.0, 1003.37, 1030.5, 1190.0}) {
      for (std::size_t n : {1u, 3u, 4u, 5u, 7u, 8u, 9u, 12u, 16u, 31u, 32u, 33u, 67u}) {
        for (bool stereo : {true, false}) {
          std::vector<StereoFrame> out(n, StereoFrame{9.0f, 9.0f});
          if (stereo)
            vesk::resampler_detail::interpolate_run<true>(left.data(), right.data(), kFirst, kCount, ratio, base, out);
          else
            vesk::resampler_detail::interpolate_run<false>(left.data(), right.data(), kFirst, kCount, ratio, base, out);
          for (std::size_t i = 0; i < n; ++i) {
            const double v = static_cast<double>(i) * ratio + base;
            ASSERT_EQ(bits(out[i].left), bits(scalar(left, v))) << ratio << " " << base << " " << n << " " << i;
            ASSERT_EQ(bits(out[i].right), bits(stereo ? scalar(right, v) : 0.0f))
                << ratio << " " << base << " " << n << " " << i << " " << stereo;
          }
        }
      }
    }
  }
}

// Each vector form on its own, as a processor without the wider one runs it: the frames it
// writes are the scalar definition's, bit for bit.
TEST(Resampler, EachVectorWidthMatchesTheScalarDefinition) {
  constexpr std::uint64_t kFirst = 1000;
  constexpr std::size_t kCount = 4096;
  std::vector<float> left(kCount), right(kCount);
  for (std::size_t k = 0; k < kCount; ++k) {
    left[k] = std::sin(0.013f * static_cast<float>(k)) * 0.8f;
    right[k] = std::cos(0.029f * static_cast<float>(k)) * 0.6f;
  }
  const std::size_t widest = vesk::resampler_detail::widest_vector_step();
  for (std::size_t width : {std::size_t{4}, std::size_t{8}}) {
    if (width > widest) continue;
    for (double ratio : {0.5, 48000.0 / 44100.0, 1.5}) {
      for (double base : {1000.0, 1003.37}) {
        for (bool stereo : {true, false}) {
          std::vector<StereoFrame> out(67, StereoFrame{9.0f, 9.0f});
          const std::size_t written = vesk::resampler_detail::interpolate_run_simd_up_to(
              width, left.data(), right.data(), stereo, kFirst, kCount, ratio, base, out);
          EXPECT_GE(written, 64u) << width << " " << ratio;
          for (std::size_t i = 0; i < written; ++i) {
            const double v = static_cast<double>(i) * ratio + base;
            const std::size_t k = static_cast<std::size_t>(static_cast<std::int64_t>(v)) - kFirst;
            const double fraction = v - static_cast<double>(k + kFirst);
            const auto at = [&](const std::vector<float>& s) {
              const double lo = s[k];
              return fraction == 0.0 ? s[k] : static_cast<float>(lo + (s[k + 1] - lo) * fraction);
            };
            ASSERT_EQ(out[i].left, at(left)) << width << " " << ratio << " " << base << " " << i;
            ASSERT_EQ(out[i].right, stereo ? at(right) : 0.0f) << width << " " << ratio << " " << base << " " << i;
          }
        }
      }
    }
  }
}

TEST(Resampler, LeadThenInterpolatedSource) {
  auto source = ramp_source(1000, 2);
  Resampler resampler(44100, 2);
  struct Case {
    double lead_frames;  // offset x R
    std::size_t lead;    // rounded to the nearest frame: truncation would give 10
  };
  for (const Case c : {Case{10.0, 10}, Case{10.6, 11}, Case{10.4, 10}}) {
    SCOPED_TRACE(c.lead_frames);
    std::vector<StereoFrame> out(32, StereoFrame{9.0f, 9.0f});
    resampler.read(source, 22050, {c.lead_frames / 44100.0, 0.01}, out);  // base 220.5
    for (std::size_t i = 0; i < c.lead; ++i) {
      EXPECT_EQ(out[i].left, 0.0f);
      EXPECT_EQ(out[i].right, 0.0f);
    }
    for (std::size_t i = c.lead; i < 32; ++i)
      EXPECT_EQ(out[i].left, 220.5f + 0.5f * static_cast<float>(i - c.lead)) << i;
  }
}

TEST(Resampler, ChannelRules) {
  struct Case {
    std::uint16_t device_channels;
    std::size_t source_channels;
    bool right_is_left;  // else right is 0 or -left, see below
  };
  for (const Case& c : {Case{2, 1, true}, Case{1, 2, false}, Case{6, 2, false}, Case{0, 2, false}}) {
    auto source = ramp_source(100, c.source_channels);
    Resampler resampler(44100, c.device_channels);
    std::vector<StereoFrame> out(16, StereoFrame{9.0f, 9.0f});
    resampler.read(source, 48000, {0.0, 0.0}, out);
    for (std::size_t i = 1; i < out.size(); ++i) {
      const float v = static_cast<float>(static_cast<double>(i) * 48000.0 / 44100.0);
      if (c.device_channels == 0) {  // nothing to process: silence
        EXPECT_EQ(out[i].left, 0.0f);
        EXPECT_EQ(out[i].right, 0.0f);
      } else if (c.right_is_left) {  // mono source on a stereo device
        EXPECT_FLOAT_EQ(out[i].left, v);
        EXPECT_EQ(out[i].right, out[i].left);
      } else if (c.device_channels == 1) {  // mono device: right stays 0
        EXPECT_FLOAT_EQ(out[i].left, v);
        EXPECT_EQ(out[i].right, 0.0f);
      } else {  // more device channels than two: the first two are processed
        EXPECT_FLOAT_EQ(out[i].left, v);
        EXPECT_FLOAT_EQ(out[i].right, -v);
      }
    }
  }
}

TEST(Resampler, PositionsOutsideTheSourceReadSilenceOrItsEdge) {
  auto source = ramp_source(100, 1);
  for (float& v : source.channels[0]) v += 1.0f;  // frame 0 holds 1, unlike silence
  Resampler resampler(44100, 2);
  std::vector<StereoFrame> out(8, StereoFrame{9.0f, 9.0f});
  resampler.read(source, 48000, {0.0, 1.0e9}, out);  // far past the end
  for (const auto& f : out) EXPECT_EQ(f.left, 0.0f);
  resampler.read(source, 48000, {0.0, -1.0}, out);  // before the start: frame 0 is read
  for (const auto& f : out) EXPECT_EQ(f.left, 1.0f);
  // A position that is not a number interpolates to not a number on both sides (and never
  // crashes); playback sequences drop clips whose source start is not a number, so none
  // reaches a voice.
  std::fill(out.begin(), out.end(), StereoFrame{9.0f, 9.0f});
  resampler.read(source, 48000, {0.0, std::nan("")}, out);
  for (const auto& f : out) {
    EXPECT_TRUE(std::isnan(f.left));
    EXPECT_TRUE(std::isnan(f.right));
  }
  resampler.read(source, 48000, {1.0, 0.0}, out);  // lead past the block
  for (const auto& f : out) EXPECT_EQ(f.left, 0.0f);
}

// A block read straight from a chunk must stop where the chunk stops: a block whose last
// frame lies between a chunk's last sample and the next chunk's first needs that next
// sample, which lies in the next chunk. Blocks ending at every position around the
// boundary read the ramp exactly, through a cursor over a real chunked buffer.
TEST(Resampler, ABlockEndingOnAChunksLastSampleReadsTheNextChunk) {
  vesk::DeferredDropCollector collector;
  {
    const auto buffer = vesk_test::make_filled_buffer(
        collector, "/ramp.wav", 2, 48000, 2 * vesk::kChunkFrames,
        [](std::uint16_t c, std::uint64_t f) { return c == 0 ? static_cast<float>(f) : -static_cast<float>(f); });
    Resampler resampler(44100, 2);
    const double ratio = 48000.0 / 44100.0;
    const double last_sample = static_cast<double>(vesk::kChunkFrames - 1);
    std::size_t wrong = 0;
    for (const double last : {last_sample - 0.5, last_sample, last_sample + 0.25, last_sample + 0.5,
                              last_sample + 0.999, last_sample + 1.0}) {
      for (std::size_t n : {1u, 8u, 32u}) {
        const double base = last - static_cast<double>(n - 1) * ratio;
        std::vector<StereoFrame> out(n, StereoFrame{9.0f, 9.0f});
        vesk::ChunkCursor cursor(*buffer);
        resampler.read(cursor, 48000, {0.0, base / 48000.0}, out);
        for (std::size_t i = 0; i < n; ++i) {
          // The position as the resampler computes it; interpolating a ramp is exact.
          const double v = static_cast<double>(i) * ratio + (base / 48000.0) * 48000.0;
          if (out[i].left != static_cast<float>(v) || out[i].right != -static_cast<float>(v)) {
            ++wrong;
            ADD_FAILURE() << "block of " << n << " ending at " << last << ", frame " << i << ": " << out[i].left
                          << " for " << v;
          }
        }
      }
    }
    EXPECT_EQ(wrong, 0u);
  }
  collector.collect_all();
}

TEST(DirectRead, LeadThenSourceFromItsPosition) {
  auto source = ramp_source(1000, 2);
  struct Case {
    double lead_frames, start_frames;  // offset x R and source_position x R
    std::size_t lead, start;           // rounded to the nearest frame, not truncated
  };
  for (const Case c : {Case{10.0, 100.0, 10, 100}, Case{10.6, 100.6, 11, 101}, Case{10.4, 100.4, 10, 100}}) {
    SCOPED_TRACE(c.lead_frames);
    std::vector<float> left(32), right(32);
    std::vector<StereoFrame> out(32, StereoFrame{9.0f, 9.0f});
    vesk::read_at_device_rate(source, 48000, {c.lead_frames / 48000.0, c.start_frames / 48000.0}, {left, right}, out);
    for (std::size_t i = 0; i < c.lead; ++i) EXPECT_EQ(out[i].left, 0.0f);
    for (std::size_t i = c.lead; i < 32; ++i) {
      EXPECT_EQ(out[i].left, static_cast<float>(c.start + i - c.lead)) << i;
      EXPECT_EQ(out[i].right, -static_cast<float>(c.start + i - c.lead)) << i;
    }
  }
}

TEST(DirectRead, MonoSourcePlaysOnBothSides) {
  auto source = ramp_source(100, 1);
  std::vector<float> left(8), right(8);
  std::vector<StereoFrame> out(8);
  vesk::read_at_device_rate(source, 44100, {0.0, 0.0}, {left, right}, out);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(out[i].left, static_cast<float>(i));
    EXPECT_EQ(out[i].right, static_cast<float>(i));
  }
}
