#pragma once
// Comparing decoded audio in engine tests: raw 32-bit float bytes as samples, ffmpeg's and
// sox's decoders and soxi as oracles, and the normalised cross-correlation of two signals.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "corvane/testing/tools.h"

namespace vesk_test {

inline std::vector<float> floats_of(const std::string& bytes) {
  std::vector<float> out(bytes.size() / sizeof(float));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  return out;
}

// What ffmpeg decodes from the file, interleaved 32-bit floats (gapless for an MP3 with an
// encoder tag frame).
inline std::vector<float> ffmpeg_decode(const std::string& path) {
  std::string out;
  EXPECT_TRUE(corvane::testing::run_tool({"ffmpeg", "-v", "error", "-i", path, "-f", "f32le", "-"}, &out));
  return floats_of(out);
}

struct Correlation {
  double peak = 0.0;  // normalised, at most 1
  int lag = 0;        // samples by which b lags a at the peak
};

// The largest normalised cross-correlation of two mono signals, b lagging a by 0 to
// `max_lag` samples (every fourth sample of a is enough to find it), and where it lies.
inline Correlation correlation_peak(const std::vector<float>& a, const std::vector<float>& b, int max_lag) {
  Correlation best;
  for (int lag = 0; lag <= max_lag; ++lag) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); i += 4) {
      const long j = static_cast<long>(i) + lag;
      if (j < 0 || j >= static_cast<long>(b.size())) continue;
      ab += a[i] * b[j];
      aa += a[i] * a[i];
      bb += b[j] * b[j];
    }
    if (aa > 0 && bb > 0 && ab / std::sqrt(aa * bb) > best.peak) best = {ab / std::sqrt(aa * bb), lag};
  }
  return best;
}

inline double best_correlation(const std::vector<float>& a, const std::vector<float>& b, int max_lag) {
  return correlation_peak(a, b, max_lag).peak;
}

// What sox decodes from the file, interleaved 32-bit floats.
inline std::vector<float> sox_decode(const std::string& path) {
  std::string out;
  EXPECT_TRUE(corvane::testing::run_tool({"sox", path, "-t", "f32", "-"}, &out));
  return floats_of(out);
}

// One fact soxi reports about the file (`option` as "-r", "-c", "-b", "-s", ...), without its
// line break.
inline std::string soxi(const std::string& option, const std::string& path) {
  std::string out;
  EXPECT_TRUE(corvane::testing::run_tool({"soxi", option, path}, &out));
  return out.substr(0, out.find('\n'));
}

// Every `stride`-th value from `first` on: one channel of interleaved frames.
inline std::vector<float> channel_of(const std::vector<float>& interleaved, std::size_t stride, std::size_t first) {
  std::vector<float> out;
  for (std::size_t i = first; i < interleaved.size(); i += stride) out.push_back(interleaved[i]);
  return out;
}

}  // namespace vesk_test
