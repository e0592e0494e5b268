#include "buffer/decimated_sample.h"

#include <algorithm>

namespace vesk {

DecimationLevels DecimationLevels::from_samples(std::span<const float> samples) {
  DecimationLevels out;
  const std::uint64_t n = samples.size();
  if (n < kSmallestDecimationLevel) return out;

  std::vector<DecimatedSample> level;
  level.reserve((n + kSmallestDecimationLevel - 1) / kSmallestDecimationLevel);
  for (std::uint64_t start = 0; start < n; start += kSmallestDecimationLevel) {
    const std::uint64_t end = std::min(start + kSmallestDecimationLevel, n);
    DecimatedSample acc = kFoldStart;
    for (std::uint64_t f = start; f < end; ++f) fold_into(acc, samples[f], samples[f]);
    level.push_back(acc);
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
