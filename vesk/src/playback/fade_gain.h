#pragma once

namespace vesk {

// A clip's fade gain at time t (all in seconds): s and e are the clip's start and end,
// i the end of the fade-in (s + fade-in length) and o the start of the fade-out
// (e - fade-out length). Linear ramps; where they overlap the lower one wins. Outside the
// clip, or when a comparison fails on NaN, the gain is 0.
double fade_gain(double t, double s, double e, double i, double o) noexcept;

}  // namespace vesk
