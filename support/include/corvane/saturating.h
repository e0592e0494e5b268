#pragma once
// Conversions from floating point to integers "with saturation": NaN gives 0, values
// outside the target's range give the nearest bound, everything else is truncated
// towards zero. A plain cast would be undefined behaviour for those inputs.

#include <cmath>
#include <concepts>
#include <limits>

namespace corvane {

template <std::integral T, std::floating_point F>
constexpr T saturating_cast(F value) noexcept {
  if (value != value) return T{0};  // NaN
  constexpr T lo = std::numeric_limits<T>::min();
  constexpr T hi = std::numeric_limits<T>::max();
  if constexpr (std::numeric_limits<T>::digits <= std::numeric_limits<F>::digits) {
    // Both bounds are exact in F: compare there (cheap, and loops of it vectorise).
    if (value <= static_cast<F>(lo)) return lo;
    if (value >= static_cast<F>(hi)) return hi;
  } else {
    // Compare against the bounds in long double, exact for every 64-bit bound on x86-64.
    const long double v = static_cast<long double>(value);
    if (v <= static_cast<long double>(lo)) return lo;
    if (v >= static_cast<long double>(hi)) return hi;
  }
  return static_cast<T>(value);
}

template <std::integral T, std::floating_point F>
constexpr T saturating_round(F value) noexcept {
  return saturating_cast<T>(std::round(value));
}

}  // namespace corvane
