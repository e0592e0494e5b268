#include "signals/moving_window.h"

#include <cmath>

#include "corvane/saturating.h"
#include "sync/invariant.h"

namespace vesk {

float level_to_db(float level) noexcept {
  if (level == 0.0f) return -60.0f;
  return 20.0f * std::log10(level);
}

std::size_t moving_window_length(std::uint32_t sample_rate, std::uint32_t buffer_size) noexcept {
  const double n = std::ceil(static_cast<double>(sample_rate) / static_cast<double>(buffer_size) * 0.4);
  return corvane::saturating_cast<std::size_t>(n);
}

MovingWindow::MovingWindow(std::uint32_t sample_rate, std::uint32_t buffer_size) {
  if (sample_rate == 0 || buffer_size == 0) broken_invariant("meter made for a sample rate or buffer size of 0");
  window_.assign(moving_window_length(sample_rate, buffer_size), 0.0f);
}

namespace {

// The largest entry, NaN entries skipped. Entries are never negative for finite input, so
// starting from 0 gives the same answer; four running maxima let the loop vectorise.
float window_max(const float* w, std::size_t n) noexcept {
  float m0 = 0.0f, m1 = 0.0f, m2 = 0.0f, m3 = 0.0f;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    m0 = w[i] > m0 ? w[i] : m0;
    m1 = w[i + 1] > m1 ? w[i + 1] : m1;
    m2 = w[i + 2] > m2 ? w[i + 2] : m2;
    m3 = w[i + 3] > m3 ? w[i + 3] : m3;
  }
  for (; i < n; ++i) m0 = w[i] > m0 ? w[i] : m0;
  m0 = m1 > m0 ? m1 : m0;
  m2 = m3 > m2 ? m3 : m2;
  return m2 > m0 ? m2 : m0;
}

}  // namespace

void MovingWindow::push_block_mean(float mean) noexcept {
  const float average = 0.01f * mean + 0.99f * average_.load(std::memory_order_relaxed);
  average_.store(average, std::memory_order_relaxed);
  window_[position_] = average;
  position_ = position_ + 1 == window_.size() ? 0 : position_ + 1;
  const float m = 0.01f * window_max(window_.data(), window_.size());
  const float peak = 0.99f * peak_.load(std::memory_order_relaxed) + m;
  peak_.store(peak, std::memory_order_relaxed);
  average_out_.store(average, std::memory_order_release);
  peak_out_.store(peak, std::memory_order_release);
}

void StereoLevelMeter::update(std::span<const StereoFrame> frames) noexcept {
  const std::size_t n = frames.size();
  if (n == 0) return;  // a mean over no frames would be NaN and stick in the smoothing
  float sum_left = 0.0f;
  float sum_right = 0.0f;
  for (const StereoFrame& f : frames) {
    sum_left += std::fabs(f.left);
    sum_right += std::fabs(f.right);
  }
  const float count = static_cast<float>(n);
  left.push_block_mean(sum_left / count);
  right.push_block_mean(sum_right / count);
}

}  // namespace vesk
