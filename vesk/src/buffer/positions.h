#pragma once
// The engine's small value types for positions in frames and seconds.

#include <compare>
#include <cstdint>
#include <string>

namespace vesk {

// A position or length in frames. Always made from a number of frames: no position
// stands for "none" or "the start" by default.
struct PositionInSamples {
  std::uint64_t value;

  constexpr explicit PositionInSamples(std::uint64_t v) noexcept : value(v) {}
  constexpr std::uint64_t as_u64() const noexcept { return value; }
  friend constexpr auto operator<=>(const PositionInSamples&, const PositionInSamples&) = default;

  // `PositionInSamples(123)`
  std::string debug_text() const { return "PositionInSamples(" + std::to_string(value) + ")"; }
};

// The engine's frame range [start, end). Not the project model's region in seconds.
struct AudioRegion {
  PositionInSamples start;
  PositionInSamples end;

  friend constexpr bool operator==(const AudioRegion&, const AudioRegion&) = default;

  // `AudioRegion { start: PositionInSamples(0), end: PositionInSamples(10) }`
  std::string debug_text() const {
    return "AudioRegion { start: " + start.debug_text() + ", end: " + end.debug_text() + " }";
  }
};

// A time in seconds (playhead, export progress).
struct PositionInSeconds {
  double value = 0.0;

  constexpr PositionInSeconds() = default;
  constexpr explicit PositionInSeconds(double v) noexcept : value(v) {}
  constexpr double as_f64() const noexcept { return value; }
  friend constexpr auto operator<=>(const PositionInSeconds&, const PositionInSeconds&) = default;
};

}  // namespace vesk
