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

  std::vector<DecimatedSample> level;
  level.reserve((n + kSmallestDecimationLevel - 1) / kSmallestDecimationLevel);
  for (std::uint64_t start = 0; start < n; start += kSmallestDecimationLevel) {
    const std::uint64_t count = std::min(kSmallestDecimationLevel, n - start);
    level.push_back(count == kSmallestDecimationLevel ? fold_block(samples.data() + start)
                                                      : fold_samples(samples.data() + start, count));
  }

  std::uint64_t size = kSmallestDecimationLevel;
  for (;;) {
    auto& placed = out.map_.emplace(size, std::move(level)).first->second;
    if (size > n / 2) break;  // the next level, 2 * size, would exceed n
    size *= 2;
    level.clear();
    level.reserve((placed.size() + 1) / 2);
    for (std::size_t i = 0; i < placed.size(); i += 2) {
      DecimatedSample acc = kFoldStart;
      fold_into(acc, placed[i].min, placed[i].max);
      if (i + 1 < placed.size()) fold_into(acc, placed[i + 1].min, placed[i + 1].max);
      level.push_back(acc);
    }
  }
  return out;
}

}  // namespace vesk
