#pragma once
// Waveform summaries: min/max points of a source's first channel at block sizes of 64, 128,
// 256, ... frames.

#include <cstdint>
#include <map>
#include <span>
#include <type_traits>
#include <vector>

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

// Ordered map from level L (source frames per point) to its points. For n samples there is
// a level for every L = 64 * 2^k <= n, with ceil(n / L) points; point k covers frames
// [k * L, min((k + 1) * L, n)).
class DecimationLevels {
 public:
  using Map = std::map<std::uint64_t, std::vector<DecimatedSample>>;

  DecimationLevels() = default;

  // Builds every level from `samples` (empty when fewer than 64).
  static DecimationLevels from_samples(std::span<const float> samples);

  // The points of `level`, or null when there is no such level.
  const std::vector<DecimatedSample>* find(std::uint64_t level) const noexcept {
    const auto it = map_.find(level);
    return it == map_.end() ? nullptr : &it->second;
  }

  const Map& levels() const noexcept { return map_; }
  bool empty() const noexcept { return map_.empty(); }
  std::size_t size() const noexcept { return map_.size(); }

 private:
  Map map_;
};

}  // namespace vesk
