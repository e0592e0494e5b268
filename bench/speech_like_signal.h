#pragma once
// The benchmarks' stand-in for speech: interleaved stereo at 48 kHz, a 440 Hz sine at
// -10 dBFS for 100 ms, then at -50 dBFS, and so on (both branches of every dynamics effect's
// gain computer); the right channel is the left at 0.7.

#include <cmath>
#include <cstddef>
#include <vector>

namespace corvane_bench {

inline std::vector<float> speech_like_stereo(int frames) {
  std::vector<float> s(static_cast<std::size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    const bool loud = (i / 4800) % 2 == 0;
    const float amplitude = std::pow(10.0f, (loud ? -10.0f : -50.0f) / 20.0f);
    const float x = amplitude * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(i) / 48000.0f);
    s[static_cast<std::size_t>(2 * i)] = x;
    s[static_cast<std::size_t>(2 * i + 1)] = 0.7f * x;
  }
  return s;
}

}  // namespace corvane_bench
