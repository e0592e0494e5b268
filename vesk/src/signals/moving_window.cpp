#include "signals/moving_window.h"

#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "corvane/saturating.h"
#include "engine_constants.h"
#include "sync/invariant.h"

namespace vesk {

float level_to_db(float level) noexcept {
  if (level == 0.0f) return -60.0f;
  return 20.0f * std::log10(level);
}

std::size_t moving_window_length(std::uint32_t sample_rate, std::uint32_t buffer_size) noexcept {
  const double n = std::ceil(static_cast<double>(sample_rate) / static_cast<double>(buffer_size) * kMeterWindowSeconds);
  return corvane::saturating_cast<std::size_t>(n);
}

namespace {

std::size_t checked_window_length(std::uint32_t sample_rate, std::uint32_t buffer_size) noexcept {
  if (sample_rate == 0 || buffer_size == 0) broken_invariant("meter made for a sample rate or buffer size of 0");
  const std::size_t n = moving_window_length(sample_rate, buffer_size);
  if (n > UINT32_MAX) broken_invariant("meter window too long");
  return n;
}

}  // namespace

MovingWindow::MovingWindow(std::uint32_t sample_rate, std::uint32_t buffer_size)
    : length_(checked_window_length(sample_rate, buffer_size)), window_(new float[length_]()) {}

namespace {

// The largest entry, NaN entries skipped. Entries are never negative for finite input, so
// starting from 0 gives the same answer. maxps(w, m) is exactly "w > m ? w : m" per lane
// (a NaN w keeps m); the compiler does not vectorise that reduction by itself.
float window_max(const float* w, std::size_t n) noexcept {
  std::size_t i = 0;
  float m = 0.0f;
#if defined(__SSE__)
  // Four independent running maxima keep the loop from waiting on each maxps.
  __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps(), c = _mm_setzero_ps(), d = _mm_setzero_ps();
  for (; i + 16 <= n; i += 16) {
    a = _mm_max_ps(_mm_loadu_ps(w + i), a);
    b = _mm_max_ps(_mm_loadu_ps(w + i + 4), b);
    c = _mm_max_ps(_mm_loadu_ps(w + i + 8), c);
    d = _mm_max_ps(_mm_loadu_ps(w + i + 12), d);
  }
  for (; i + 4 <= n; i += 4) a = _mm_max_ps(_mm_loadu_ps(w + i), a);
  const __m128 lanes = _mm_max_ps(_mm_max_ps(a, b), _mm_max_ps(c, d));
  float lane[4];
  _mm_storeu_ps(lane, lanes);
  for (float x : lane) m = x > m ? x : m;
#endif
  for (; i < n; ++i) m = w[i] > m ? w[i] : m;
  return m;
}

// The first slot holding `value`, or n when none does.
std::size_t first_slot_of(const float* w, std::size_t n, float value) noexcept {
  std::size_t i = 0;
#if defined(__SSE__)
  const __m128 wanted = _mm_set1_ps(value);
  for (; i + 4 <= n; i += 4) {
    const int hits = _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(w + i), wanted));
    if (hits != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
  }
#endif
  for (; i < n; ++i)
    if (w[i] == value) return i;
  return n;
}

}  // namespace

void MovingWindow::rescan() noexcept {
  largest_ = window_max(window_.get(), length_);
  largest_at_ = kNoSlot;
  if (largest_ > 0.0f) {
    const std::size_t at = first_slot_of(window_.get(), length_, largest_);
    if (at != length_) largest_at_ = at;
  }
}

namespace {

// Adds |value| of the interleaved values to eight running lanes (even lanes left, odd lanes
// right), eight values at a time so that the loop vectorises, after writing each value x
// `gain` to `out` when it is given; then publishes the block's two means. Every lane sums in
// value order, so the result does not depend on how wide the vector unit is. It stays with
// 16-byte loads: the block was usually written a moment ago in 16-byte stores (the silence of
// an idle voice, a same-rate read), and wider loads across two of them would wait for the
// stores to reach the cache instead of taking the values from them.
template <bool kScale>
void meter_values(StereoLevelMeter& meter, float gain, const float* values, float* out, std::size_t n) noexcept {
  const std::size_t count = 2 * n;
  float lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    float x[8];
    for (std::size_t j = 0; j < 8; ++j) x[j] = kScale ? values[i + j] * gain : values[i + j];
    if constexpr (kScale)
      for (std::size_t j = 0; j < 8; ++j) out[i + j] = x[j];
    for (std::size_t j = 0; j < 8; ++j) lanes[j] += std::fabs(x[j]);
  }
  for (std::size_t j = 0; i < count; ++i, ++j) {
    const float x = kScale ? values[i] * gain : values[i];
    if constexpr (kScale) out[i] = x;
    lanes[j] += std::fabs(x);
  }
  const float sum_left = (lanes[0] + lanes[2]) + (lanes[4] + lanes[6]);
  const float sum_right = (lanes[1] + lanes[3]) + (lanes[5] + lanes[7]);
  const float frame_count = static_cast<float>(n);
  meter.left.push_block_mean(sum_left / frame_count);
  meter.right.push_block_mean(sum_right / frame_count);
}

}  // namespace

void StereoLevelMeter::update(std::span<const StereoFrame> frames) noexcept {
  const std::size_t n = frames.size();
  if (n == 0) return;  // a mean over no frames would be NaN and stick in the smoothing
  meter_values<false>(*this, 1.0f, reinterpret_cast<const float*>(frames.data()), nullptr, n);
}

void StereoLevelMeter::scale_and_update(float gain, std::span<const StereoFrame> in, StereoFrame* out) noexcept {
  const std::size_t n = in.size();
  if (n == 0) return;
  meter_values<true>(*this, gain, reinterpret_cast<const float*>(in.data()), reinterpret_cast<float*>(out), n);
}

}  // namespace vesk
