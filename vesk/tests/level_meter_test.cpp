// Level meters: smoothing of block means, the peak over the window, window lengths and
// the decibel read-outs.

#include "signals/moving_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using vesk::level_to_db;
using vesk::moving_window_length;
using vesk::StereoFrame;
using vesk::StereoLevelMeter;

namespace {

std::vector<StereoFrame> square_block(std::size_t n) {
  std::vector<StereoFrame> block(n);
  for (std::size_t i = 0; i < n; ++i) block[i] = i % 2 ? StereoFrame{1.0f, -1.0f} : StereoFrame{-1.0f, 1.0f};
  return block;
}

}  // namespace

TEST(LevelMeter, ReadOutsInDecibels) {
  struct Case {
    float level;
    float db;
  };
  for (const Case& c : {Case{0.0f, -60.0f}, Case{-0.0f, -60.0f}, Case{1.0f, 0.0f}, Case{0.001f, -60.0f},
                        Case{0.0001f, -80.0f}, Case{10.0f, 20.0f}, Case{1e-6f, -120.0f}}) {
    EXPECT_NEAR(level_to_db(c.level), c.db, 1e-4) << c.level;
  }
}

TEST(LevelMeter, WindowLengths) {
  EXPECT_EQ(moving_window_length(44100, 256), 69u);
  EXPECT_EQ(moving_window_length(48000, 512), 38u);  // ceil(37.5)
  EXPECT_EQ(moving_window_length(44100, 512), 35u);  // ceil(34.45): rounding would give 34
  EXPECT_EQ(moving_window_length(48000, 32), 600u);
  StereoLevelMeter meter(44100, 256);
  EXPECT_EQ(meter.left.length(), 69u);
  EXPECT_EQ(meter.right.length(), 69u);
}

TEST(LevelMeter, FullScaleSquareThenSilence) {
  StereoLevelMeter meter(44100, 256);  // 69 entries
  const auto square = square_block(32);
  const std::vector<StereoFrame> silence(32);

  // Reference in double: average_k = 1 - 0.99^k; the window's largest entry is the newest
  // while the average rises, so peak_k = 0.99 peak_{k-1} + 0.01 average_k.
  double average = 0.0, peak = 0.0;
  for (int k = 0; k < 100; ++k) {
    meter.update(square);
    average = 0.01 + 0.99 * average;
    peak = 0.99 * peak + 0.01 * average;
  }
  EXPECT_NEAR(average, 1.0 - std::pow(0.99, 100), 1e-12);
  EXPECT_NEAR(meter.left.published_average(), 0.633968, 1e-5);
  EXPECT_NEAR(meter.right.published_average(), 0.633968, 1e-5);
  EXPECT_NEAR(meter.left.published_peak(), peak, 1e-5);
  EXPECT_NEAR(meter.average_levels().left_db, -3.96, 0.01);

  // Silence: the average decays by 0.99 per block; the peak keeps being fed the loudest
  // average while it is still inside the 69-entry window, then the oldest one left in it.
  const float top = meter.left.published_average();
  float previous_peak = meter.left.published_peak();
  for (int j = 1; j <= 70; ++j) {
    const float previous_average = meter.left.published_average();
    meter.update(silence);
    EXPECT_FLOAT_EQ(meter.left.published_average(), 0.99f * previous_average) << j;
    const float fed = meter.left.published_peak() - 0.99f * previous_peak;
    const float expected = j < 69 ? top : top * std::pow(0.99f, static_cast<float>(j - 68));
    EXPECT_NEAR(fed, 0.01f * expected, 2e-7) << j;
    previous_peak = meter.left.published_peak();
  }
}

TEST(LevelMeter, LeftAndRightAreMeteredApart) {
  StereoLevelMeter meter(48000, 512);
  std::vector<StereoFrame> block(32, StereoFrame{0.5f, 0.0f});
  meter.update(block);
  EXPECT_FLOAT_EQ(meter.left.published_average(), 0.005f);
  EXPECT_EQ(meter.right.published_average(), 0.0f);
  EXPECT_EQ(meter.average_levels().right_db, -60.0f);
  EXPECT_NEAR(meter.peak_levels().left_db, 20.0 * std::log10(0.00005), 1e-3);
}

TEST(LevelMeter, EmptyBlockLeavesTheMeterAlone) {
  StereoLevelMeter meter(44100, 256);
  meter.update(std::vector<StereoFrame>(8, StereoFrame{1.0f, 1.0f}));
  const float before = meter.left.published_average();
  meter.update({});
  EXPECT_EQ(meter.left.published_average(), before);
  EXPECT_FALSE(std::isnan(meter.left.published_peak()));
}

// A block's mean magnitude is summed in eight lanes, value j into lane j mod 8 in value
// order (even lanes left, odd lanes right), whatever vector unit runs it: checked exactly,
// with values of very different sizes so that another order would round differently, for a
// whole block and shorter ones, scaled and not.
TEST(LevelMeter, BlockMeansSumInEightLanesInValueOrder) {
  std::uint32_t x = 99;
  const auto next_unit = [&x] {
    x = x * 1664525u + 1013904223u;
    return static_cast<float>(x >> 8) / 16777216.0f;
  };
  for (const std::size_t n : {std::size_t{32}, std::size_t{29}, std::size_t{3}}) {
    SCOPED_TRACE(n);
    // Many blocks of values spread over eleven decades, so that any other order of the
    // additions rounds differently in some of them.
    for (int trial = 0; trial < 200; ++trial) {
      std::vector<StereoFrame> block(n);
      for (StereoFrame& frame : block)
        for (float* v : {&frame.left, &frame.right})
          *v = (next_unit() - 0.5f) * std::pow(10.0f, std::floor(next_unit() * 11.0f) - 3.0f);
      const float gain = trial % 2 == 0 ? 1.0f : 0.7f;

      const float* values = reinterpret_cast<const float*>(block.data());
      float lanes[8] = {};
      for (std::size_t i = 0; i < 2 * n; ++i) lanes[i % 8] += std::fabs(values[i] * gain);
      const float left = ((lanes[0] + lanes[2]) + (lanes[4] + lanes[6])) / static_cast<float>(n);
      const float right = ((lanes[1] + lanes[3]) + (lanes[5] + lanes[7])) / static_cast<float>(n);

      StereoLevelMeter meter(44100, 256);
      std::vector<StereoFrame> out(n);
      if (gain == 1.0f)
        meter.update(block);
      else
        meter.scale_and_update(gain, block, out.data());
      ASSERT_EQ(meter.left.published_average(), vesk::kMeterNewShare * left + vesk::kMeterKeptShare * 0.0f) << trial;
      ASSERT_EQ(meter.right.published_average(), vesk::kMeterNewShare * right + vesk::kMeterKeptShare * 0.0f) << trial;
      if (gain != 1.0f)
        for (std::size_t i = 0; i < n; ++i) {
          ASSERT_EQ(out[i].left, block[i].left * gain) << i;
          ASSERT_EQ(out[i].right, block[i].right * gain) << i;
        }
    }
  }
}

// The peak follows the largest of the last n block averages, NaN skipped: checked against
// a plain model that scans the whole window after every block, through rising, steady,
// decaying, silent and NaN stretches, on a short window and on the lengths real devices
// give (the rescan reads the window in runs of 16 and 4 entries, then one by one).
TEST(LevelMeter, PeakMatchesAFullScanOfTheWindow) {
  struct Case {
    std::uint32_t sample_rate;
    std::uint32_t buffer_size;
    std::size_t length;
  };
  for (const Case& c : {Case{48000, 4096, 5}, Case{44100, 256, 69}, Case{48000, 512, 38}, Case{48000, 600, 32},
                        Case{44100, 128, 138}}) {
    SCOPED_TRACE(std::to_string(c.sample_rate) + " Hz, " + std::to_string(c.buffer_size) + " frames");
    vesk::MovingWindow meter(c.sample_rate, c.buffer_size);
    const std::size_t n = meter.length();
    ASSERT_EQ(n, c.length);
    std::vector<float> window(n, 0.0f);
    std::size_t position = 0;
    float average = 0.0f;
    float peak = 0.0f;
    std::uint32_t x = 7;
    for (int block = 0; block < 4000; ++block) {
      float mean;
      const int phase = (block / 200) % 5;
      x = x * 1664525u + 1013904223u;
      const float noise = static_cast<float>(x >> 8) / 16777216.0f;
      if (phase == 0)
        mean = static_cast<float>(block % 200) / 200.0f;  // rising
      else if (phase == 1)
        mean = 0.5f + 0.01f * noise;  // steady, jittering
      else if (phase == 2)
        mean = 0.0f;  // decaying to silence
      else if (phase == 3)
        mean = noise;  // wild
      else
        mean = 1.0f - static_cast<float>(block % 200) / 200.0f;  // falling
      meter.push_block_mean(mean);

      average = 0.01f * mean + 0.99f * average;
      window[position] = average;
      position = (position + 1) % n;
      float largest = 0.0f;
      for (const float w : window) largest = w > largest ? w : largest;
      peak = 0.99f * peak + 0.01f * largest;
      ASSERT_EQ(meter.published_peak(), peak) << "block " << block;
      ASSERT_EQ(meter.published_average(), average) << "block " << block;
    }
  }

  // A NaN block poisons the average for good; NaN window entries never count as largest.
  vesk::MovingWindow poisoned(48000, 4096);
  poisoned.push_block_mean(1.0f);
  const float before = poisoned.published_peak();
  poisoned.push_block_mean(std::nanf(""));
  EXPECT_TRUE(std::isnan(poisoned.published_average()));
  EXPECT_FALSE(std::isnan(poisoned.published_peak()));
  EXPECT_GT(poisoned.published_peak(), before * 0.99f);
}
