#pragma once
// Waveform summaries: min/max points of a source's first channel at block sizes of 64, 128,
// 256, ... frames.

#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "buffer/chunk_memory.h"

namespace vesk {

// One waveform point: the smallest and the largest sample of a block. Crosses the flat
// interface by value: 8 bytes, `min` then `max`.
struct DecimatedSample {
  float min;
  float max;
  friend constexpr bool operator==(const DecimatedSample&, const DecimatedSample&) = default;
};
static_assert(sizeof(DecimatedSample) == 8 && std::is_standard_layout_v<DecimatedSample> &&
              std::is_trivially_copyable_v<DecimatedSample>);

// Running values that a min/max fold starts from (the largest finite float). A block that
// holds only NaNs keeps them.
inline constexpr float kFoldStartMin = 3.4028235e38f;
inline constexpr float kFoldStartMax = -3.4028235e38f;
inline constexpr DecimatedSample kFoldStart{kFoldStartMin, kFoldStartMax};

// The smallest level (frames per point).
inline constexpr std::uint64_t kSmallestDecimationLevel = 64;

// Folds `value` into a running min/max; NaN never replaces a running value.
inline void fold_into(DecimatedSample& acc, float value_min, float value_max) noexcept {
  if (value_min < acc.min) acc.min = value_min;
  if (value_max > acc.max) acc.max = value_max;
}

// The summary levels of n samples: for every level L = 64 * 2^k <= n (source frames per
// point) there are ceil(n / L) points, point k covering frames [k * L, min((k + 1) * L, n)).
// The points of all levels lie in one block, smallest level first: for a chunk that is one
// summary block (chunk_memory.h).
class DecimationLevels {
 public:
  using Points = std::vector<DecimatedSample, SummaryAllocator<DecimatedSample>>;

  DecimationLevels() = default;

  // Builds every level from `samples` (none when fewer than 64).
  static DecimationLevels from_samples(std::span<const float> samples);

  // The points of `level`; empty when there is no such level.
  std::span<const DecimatedSample> find(std::uint64_t level) const noexcept;

  // Every level with its points, the smallest first.
  std::vector<std::pair<std::uint64_t, std::span<const DecimatedSample>>> levels() const;
  bool empty() const noexcept { return points_.empty(); }
  // The number of levels.
  std::size_t size() const noexcept;

 private:
  Points points_;
  std::uint64_t samples_ = 0;  // n
};

}  // namespace vesk
