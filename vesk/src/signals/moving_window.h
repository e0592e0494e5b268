#pragma once
// Level meters. One `MovingWindow` meters one channel: it smooths the mean magnitude of
// each metered block into `average` and keeps the last n averages in a ring whose
// largest entry feeds a smoothed `peak`. The processing thread updates them; any thread
// reads the published values (`average_out`, `peak_out`) and turns them into decibels.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine_constants.h"
#include "signals/stereo_frame.h"

namespace vesk {

// A level pair in decibels, left then right.
struct StereoLevels {
  float left_db = 0.0f;
  float right_db = 0.0f;
};

// Decibels of a published level: -60 for exactly 0, else 20 log10(level), with no floor.
float level_to_db(float level) noexcept;

// Number of entries of a meter window: ceil(sample_rate / buffer_size * 0.4), saturated.
std::size_t moving_window_length(std::uint32_t sample_rate, std::uint32_t buffer_size) noexcept;

class MovingWindow {
 public:
  // The window holds moving_window_length(sample_rate, buffer_size) block means. The engine
  // meters every render block of kRenderBlockFrames (32) frames, so a full window spans
  // 0.4 x 32 / buffer_size seconds of audio (50 ms at 256 frames). A sample rate or buffer
  // size of 0 is a broken invariant.
  MovingWindow(std::uint32_t sample_rate, std::uint32_t buffer_size);

  MovingWindow(const MovingWindow&) = delete;
  MovingWindow& operator=(const MovingWindow&) = delete;

  // Folds in one block whose mean magnitude is `mean` and publishes the new values.
  // Processing thread only.
  void push_block_mean(float mean) noexcept;

  float published_average() const noexcept { return average_out_.load(std::memory_order_acquire); }
  float published_peak() const noexcept { return peak_out_.load(std::memory_order_acquire); }
  std::size_t length() const noexcept { return length_; }

 private:
  // Finds the largest window entry and its slot by scanning the whole window; kept out of
  // line so that push_block_mean stays small.
  [[gnu::noinline]] void rescan() noexcept;

  const std::size_t length_;
  const std::unique_ptr<float[]> window_;  // length_ entries
  std::size_t position_ = 0;
  // The largest window entry (NaN skipped, at least 0) and the slot holding it (none when
  // it is the floor), so that the window is scanned again only when that slot is written.
  float largest_ = 0.0f;
  std::size_t largest_at_ = kNoSlot;
  static constexpr std::size_t kNoSlot = ~std::size_t{0};
  std::atomic<float> average_out_{0.0f};
  std::atomic<float> average_{0.0f};
  std::atomic<float> peak_out_{0.0f};
  std::atomic<float> peak_{0.0f};
};

class StereoLevelMeter {
 public:
  StereoLevelMeter(std::uint32_t sample_rate, std::uint32_t buffer_size)
      : left(sample_rate, buffer_size), right(sample_rate, buffer_size) {}

  // Meters n >= 1 frames (an empty block leaves the meter alone).
  void update(std::span<const StereoFrame> frames) noexcept;

  // Writes every frame of `in` multiplied by `gain` to `out` (as long as `in`; it may be
  // `in` itself) and meters what it wrote, in one pass: the same values as multiplying
  // first and calling `update` on `out`.
  void scale_and_update(float gain, std::span<const StereoFrame> in, StereoFrame* out) noexcept;

  StereoLevels average_levels() const noexcept {
    return {level_to_db(left.published_average()), level_to_db(right.published_average())};
  }
  StereoLevels peak_levels() const noexcept {
    return {level_to_db(left.published_peak()), level_to_db(right.published_peak())};
  }

  MovingWindow left;
  MovingWindow right;
};

// Inline: it runs for both sides of 18 meters in every block.
inline void MovingWindow::push_block_mean(float mean) noexcept {
  const float average = kMeterNewShare * mean + kMeterKeptShare * average_.load(std::memory_order_relaxed);
  average_.store(average, std::memory_order_relaxed);

  const std::size_t slot = position_;
  window_[slot] = average;
  position_ = position_ + 1 == length_ ? 0 : position_ + 1;
  if (average >= largest_) {
    largest_ = average;
    largest_at_ = slot;
  } else if (largest_at_ == slot) {
    rescan();  // the largest entry was just overwritten by a smaller one
  }
  const float m = kMeterNewShare * largest_;
  const float peak = kMeterKeptShare * peak_.load(std::memory_order_relaxed) + m;
  peak_.store(peak, std::memory_order_relaxed);
  average_out_.store(average, std::memory_order_release);
  peak_out_.store(peak, std::memory_order_release);
}

static_assert(std::atomic<float>::is_always_lock_free);

}  // namespace vesk
