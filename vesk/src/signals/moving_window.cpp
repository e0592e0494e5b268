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
  const std::size_t n = moving_window_length(sample_rate, buffer_size);
  if (n > UINT32_MAX) broken_invariant("meter window too long");
  window_.assign(n, 0.0f);
  candidates_.assign(n, 0);
}

void MovingWindow::push_block_mean(float mean) noexcept {
  const float average = 0.01f * mean + 0.99f * average_.load(std::memory_order_relaxed);
  average_.store(average, std::memory_order_relaxed);

  // Locals, so that the compiler keeps them in registers while it writes the arrays.
  const std::size_t n = window_.size();
  float* const window = window_.data();
  std::uint32_t* const candidates = candidates_.data();
  std::size_t front = candidates_front_;
  std::size_t size = candidates_size_;
  const std::size_t position = position_;
  const auto slot = [n, &front](std::size_t k) {
    const std::size_t index = front + k;  // both below n
    return index >= n ? index - n : index;
  };
  // The entry about to be overwritten leaves the window.
  if (size != 0 && candidates[front] == position) {
    front = front + 1 == n ? 0 : front + 1;
    --size;
  }
  window[position] = average;
  if (average == average) {  // NaN entries are skipped
    while (size != 0 && window[candidates[slot(size - 1)]] <= average) --size;
    candidates[slot(size)] = static_cast<std::uint32_t>(position);
    ++size;
  }
  candidates_front_ = front;
  candidates_size_ = size;
  position_ = position + 1 == n ? 0 : position + 1;

  // The largest entry. Entries are never negative for finite input, and the window starts
  // as zeros, so an empty candidate list means 0.
  const float largest = size == 0 ? 0.0f : window[candidates[front]];
  const float m = 0.01f * largest;
  const float peak = 0.99f * peak_.load(std::memory_order_relaxed) + m;
  peak_.store(peak, std::memory_order_relaxed);
  average_out_.store(average, std::memory_order_release);
  peak_out_.store(peak, std::memory_order_release);
}

void StereoLevelMeter::update(std::span<const StereoFrame> frames) noexcept {
  const std::size_t n = frames.size();
  if (n == 0) return;  // a mean over no frames would be NaN and stick in the smoothing
  // Sums of magnitudes in eight running lanes over the interleaved values (even lanes
  // left, odd lanes right), so that the loop vectorises; then the lanes are added up.
  const float* values = reinterpret_cast<const float*>(frames.data());
  const std::size_t count = 2 * n;
  float lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8)
    for (std::size_t j = 0; j < 8; ++j) lanes[j] += std::fabs(values[i + j]);
  for (std::size_t j = 0; i < count; ++i, ++j) lanes[j] += std::fabs(values[i]);
  const float sum_left = (lanes[0] + lanes[2]) + (lanes[4] + lanes[6]);
  const float sum_right = (lanes[1] + lanes[3]) + (lanes[5] + lanes[7]);
  const float frame_count = static_cast<float>(n);
  left.push_block_mean(sum_left / frame_count);
  right.push_block_mean(sum_right / frame_count);
}

}  // namespace vesk
