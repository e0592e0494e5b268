/*
 * Computes a clip's linear fade gain at a time, where the lower ramp wins if the fade-in and
 * fade-out overlap.
 */
#include "playback/fade_gain.h"

#include <cmath>

namespace vesk {

double fade_gain(double t, double s, double e, double i, double o) noexcept {
  // Negated, so a NaN in t, s or e also yields 0.
  if (!(t >= s && t <= e)) return 0.0;
  if (t >= i && t <= o) return 1.0;
  const double g_in = t < i ? std::fmin((t - s) / (i - s), 1.0) : 1.0;
  if (t > o) {
    // With e 10 and o 8, t 9 gives 0.5.
    const double g_out = 1.0 - (t - o) / (e - o);
    return std::fmin(g_in, g_out);  // a NaN side yields the other
  }
  return g_in;
}

}  // namespace vesk
