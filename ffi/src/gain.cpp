// Gain and level conversions: the program's -60 dB laws, shared by meters, faders,
// waveform drawing, fades and the built-in effects.

#include <cmath>

#include "ffi_support.h"
#include "playback/fade_gain.h"
#include "signals/gain_law.h"

extern "C" {

CORVANE_API float gain_db_to_linear(float db) { return vesk::db_to_gain(db); }

CORVANE_API float gain_linear_to_db(float gain) {
  if (gain == 0.0f) return -60.0f;
  return 20.0f * std::log10(gain);
}

CORVANE_API float gain_db_to_meter(float db) {
  // Written by hand so that NaN passes through unchanged.
  const float position = (db + 60.0f) / 60.0f;
  if (position < 0.0f) return 0.0f;
  if (position > 1.0f) return 1.0f;
  return position;
}

CORVANE_API double gain_clip_fade(double position, double clip_start, double clip_end,
                                  double fade_in_end, double fade_out_start) {
  return vesk::fade_gain(position, clip_start, clip_end, fade_in_end, fade_out_start);
}

}  // extern "C"
