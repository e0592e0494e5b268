#include "buffer/decimated_sample.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk {

namespace {

DecimatedSample fold_samples(const float* samples, std::uint64_t count) noexcept {
  DecimatedSample acc = kFoldStart;
  for (std::uint64_t f = 0; f < count; ++f) fold_into(acc, samples[f], samples[f]);
  return acc;
}

// The fold of one block of kSmallestDecimationLevel samples. Every decoded sample passes
// through here once, so four lanes fold side by side: _mm_min_ps(v, acc) is exactly
// "v < acc ? v : acc" (a NaN keeps the running value), as fold_into. Lanes change which of
// two equal values is kept, which shows only between -0.0 and +0.0: a block whose result is
// a zero is folded again in order.
DecimatedSample fold_block(const float* samples) noexcept {
#if defined(__SSE2__)
  __m128 low = _mm_set1_ps(kFoldStartMin);
  __m128 high = _mm_set1_ps(kFoldStartMax);
  for (std::uint64_t f = 0; f < kSmallestDecimationLevel; f += 4) {
    const __m128 v = _mm_loadu_ps(samples + f);
    low = _mm_min_ps(v, low);
    high = _mm_max_ps(v, high);
  }
  alignas(16) float lows[4];
  alignas(16) float highs[4];
  _mm_store_ps(lows, low);
  _mm_store_ps(highs, high);
  DecimatedSample acc = kFoldStart;
  for (int lane = 0; lane < 4; ++lane) fold_into(acc, lows[lane], highs[lane]);
  if (acc.min != 0.0f && acc.max != 0.0f) return acc;
#endif
  return fold_samples(samples, kSmallestDecimationLevel);
}

}  // namespace

DecimationLevels DecimationLevels::from_samples(std::span<const float> samples) {
  DecimationLevels out;
  const std::uint64_t n = samples.size();
  if (n < kSmallestDecimationLevel) return out;
  out.samples_ = n;

  std::uint64_t total = 0;
  for (std::uint64_t size = kSmallestDecimationLevel, count = (n + size - 1) / size;;
       size *= 2, count = (count + 1) / 2) {
    total += count;
    if (size > n / 2) break;  // the next level, 2 * size, would exceed n
  }
  out.points_.resize(total);  // left uninitialised: every point is written below
  DecimatedSample* level = out.points_.data();
  std::uint64_t count = 0;
  for (std::uint64_t start = 0; start < n; start += kSmallestDecimationLevel) {
    const std::uint64_t take = std::min(kSmallestDecimationLevel, n - start);
    level[count++] = take == kSmallestDecimationLevel ? fold_block(samples.data() + start)
                                                      : fold_samples(samples.data() + start, take);
  }

  for (std::uint64_t size = kSmallestDecimationLevel; size <= n / 2; size *= 2) {
    DecimatedSample* next = level + count;
    for (std::uint64_t i = 0; i < count; i += 2) {
      DecimatedSample acc = kFoldStart;
      fold_into(acc, level[i].min, level[i].max);
      if (i + 1 < count) fold_into(acc, level[i + 1].min, level[i + 1].max);
      next[i / 2] = acc;
    }
    level = next;
    count = (count + 1) / 2;
  }
  return out;
}

std::span<const DecimatedSample> DecimationLevels::find(std::uint64_t level) const noexcept {
  if (points_.empty()) return {};  // also what a move leaves behind
  std::uint64_t offset = 0;
  std::uint64_t count = (samples_ + kSmallestDecimationLevel - 1) / kSmallestDecimationLevel;
  for (std::uint64_t size = kSmallestDecimationLevel;; size *= 2) {
    if (size == level) return {points_.data() + offset, static_cast<std::size_t>(count)};
    if (size > level || size > samples_ / 2) return {};
    offset += count;
    count = (count + 1) / 2;
  }
}

std::vector<std::pair<std::uint64_t, std::span<const DecimatedSample>>> DecimationLevels::levels() const {
  std::vector<std::pair<std::uint64_t, std::span<const DecimatedSample>>> out;
  if (points_.empty()) return out;
  for (std::uint64_t size = kSmallestDecimationLevel;; size *= 2) {
    out.emplace_back(size, find(size));
    if (size > samples_ / 2) break;
  }
  return out;
}

std::size_t DecimationLevels::size() const noexcept {
  std::size_t n = 0;
  if (points_.empty()) return n;
  for (std::uint64_t size = kSmallestDecimationLevel;; size *= 2) {
    ++n;
    if (size > samples_ / 2) break;
  }
  return n;
}

}  // namespace vesk
