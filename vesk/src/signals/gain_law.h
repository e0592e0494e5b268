#pragma once
// The program's gain laws: decibels to a linear gain with -60 dB as silence, and the fader
// law that the GUI's faders go through on their way to the strips' gains.

namespace vesk {

// 0 at or below -60 dB, else 10^(db / 20). NaN gives NaN.
float db_to_gain(float db) noexcept;

// A fader position 0..1 as a linear gain: db_to_gain(60 x - 60), so 1 gives 1.0, 0.5 about
// 0.0316 and 0 gives 0. The position is clamped to 0..1 first and NaN reads as 0, so that a
// hand-edited project can neither put +240 dB on the speakers nor turn the mix into NaN.
float fader_to_gain(float fader) noexcept;

}  // namespace vesk
