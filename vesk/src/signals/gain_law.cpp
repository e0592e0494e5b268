#include "signals/gain_law.h"

#include <cmath>

namespace vesk {

float db_to_gain(float db) noexcept {
  if (db <= -60.0f) return 0.0f;
  return std::pow(10.0f, db / 20.0f);
}

float fader_to_gain(float fader) noexcept {
  // Written so that NaN fails both comparisons and ends at 0.
  const float position = fader > 1.0f ? 1.0f : (fader >= 0.0f ? fader : 0.0f);
  return db_to_gain(60.0f * position - 60.0f);
}

}  // namespace vesk
