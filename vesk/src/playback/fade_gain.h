#pragma once

#include <cmath>

namespace vesk {

// A clip's fade gain at time t (all in seconds): s and e are the clip's start and end,
// i the end of the fade-in (s + fade-in length) and o the start of the fade-out
// (e - fade-out length). Linear ramps; where they overlap the lower one wins. Outside the
// clip, or when a comparison fails on NaN, the gain is 0. Inline: the track strips apply
// it to every frame of a fading block.
inline double fade_gain(double t, double s, double e, double i, double o) noexcept {
  if (!(t >= s && t <= e)) return 0.0;
  if (t >= i && t <= o) return 1.0;
  const double g_in = t < i ? std::fmin((t - s) / (i - s), 1.0) : 1.0;
  if (t > o) {
    const double g_out = 1.0 - (t - o) / (e - o);
    return std::fmin(g_in, g_out);  // a NaN side yields the other
  }
  return g_in;
}

}  // namespace vesk
