#pragma once
// Writes small WAV files whose every sample a test knows: 16-bit PCM or 32-bit float, one or
// more channels, from a function of the frame and channel (a sine or a constant at a known
// level, or anything else). The header is the canonical 44-byte RIFF/WAVE one ("fmt " with
// format 1 or 3, then "data").

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>

namespace corvane::testing {

enum class WavSampleFormat { Pcm16, Float32 };

struct WavSpec {
  int sample_rate = 44100;
  int channels = 1;
  WavSampleFormat format = WavSampleFormat::Pcm16;
};

// The sample (full scale is ±1) of a frame and a channel.
using SampleFunction = std::function<double(std::size_t frame, int channel)>;

// A sine of `frequency` Hz at peak `amplitude` (the same on every channel).
inline SampleFunction sine_samples(double frequency, double amplitude, int sample_rate) {
  return [=](std::size_t frame, int) {
    return amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(frame) / sample_rate);
  };
}

// Every sample at `level`.
inline SampleFunction constant_samples(double level) {
  return [=](std::size_t, int) { return level; };
}

// The 16-bit value a sample becomes: ±1 scaled by 32767, rounded, limited to the type.
inline std::int16_t wav_pcm16_value(double sample) {
  const double scaled = std::round(sample * 32767.0);
  return static_cast<std::int16_t>(scaled > 32767.0 ? 32767.0 : scaled < -32768.0 ? -32768.0 : scaled);
}

// Writes `frames` frames; false when the file cannot be written.
inline bool write_wav(const std::string& path, const WavSpec& spec, std::size_t frames, const SampleFunction& sample) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  const bool is_float = spec.format == WavSampleFormat::Float32;
  const std::uint32_t bytes_per_sample = is_float ? 4 : 2;
  const std::uint32_t block_align = bytes_per_sample * static_cast<std::uint32_t>(spec.channels);
  const std::uint32_t data_size = static_cast<std::uint32_t>(frames) * block_align;
  const auto put = [&out](std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xff));
  };
  out.write("RIFF", 4);
  put(36 + data_size, 4);
  out.write("WAVEfmt ", 8);
  put(16, 4);
  put(is_float ? 3 : 1, 2);
  put(static_cast<std::uint32_t>(spec.channels), 2);
  put(static_cast<std::uint32_t>(spec.sample_rate), 4);
  put(static_cast<std::uint32_t>(spec.sample_rate) * block_align, 4);
  put(block_align, 2);
  put(bytes_per_sample * 8, 2);
  out.write("data", 4);
  put(data_size, 4);
  for (std::size_t frame = 0; frame < frames; ++frame) {
    for (int channel = 0; channel < spec.channels; ++channel) {
      const double value = sample(frame, channel);
      if (is_float) {
        put(std::bit_cast<std::uint32_t>(static_cast<float>(value)), 4);
      } else {
        put(static_cast<std::uint16_t>(wav_pcm16_value(value)), 2);
      }
    }
  }
  return static_cast<bool>(out.flush());
}

}  // namespace corvane::testing
