#pragma once
// One chunk of a buffer: up to 16384 frames of 32-bit float samples per channel with the
// waveform summary of its first channel.

#include <cstdint>
#include <vector>

#include "buffer/decimated_sample.h"
#include "engine_constants.h"

namespace vesk {

// The largest level that reads use: one point per chunk.
inline constexpr std::uint64_t kLargestReadLevel = kChunkFrames;

struct LpcmDataChunk {
  // One vector per channel. A decoded chunk has 16384 samples per channel (the last chunk of
  // a file is padded with zeros).
  std::vector<std::vector<float>> channels;
  // Summary of channels[0].
  DecimationLevels levels;

  // A chunk of the given channels with the summary of the first one (empty without channels).
  static LpcmDataChunk from_channels(std::vector<std::vector<float>> channels) {
    LpcmDataChunk chunk;
    chunk.channels = std::move(channels);
    if (!chunk.channels.empty()) chunk.levels = DecimationLevels::from_samples(chunk.channels[0]);
    return chunk;
  }

  // One channel of 16384 zeros with its summary (the in-place write path starts from it).
  static LpcmDataChunk silent_mono() {
    return from_channels(std::vector<std::vector<float>>(1, std::vector<float>(kChunkFrames, 0.0f)));
  }
};

}  // namespace vesk
