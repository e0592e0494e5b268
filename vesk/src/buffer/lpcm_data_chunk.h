#pragma once
// One chunk of a buffer: up to 16384 frames of 32-bit float samples per channel with the
// waveform summary of its first channel.

#include <cstdint>
#include <utility>
#include <vector>

#include "buffer/chunk_memory.h"
#include "buffer/decimated_sample.h"
#include "engine_constants.h"

namespace vesk {

// The largest level that reads use: one point per chunk.
inline constexpr std::uint64_t kLargestReadLevel = kChunkFrames;

// One channel of a chunk; a channel of 16384 samples lives in a chunk slab (chunk_memory.h).
using ChunkSamples = std::vector<float, ChunkAllocator<float>>;

struct LpcmDataChunk {
  // One vector per channel. A decoded chunk has 16384 samples per channel (the last chunk of
  // a file is padded with zeros).
  std::vector<ChunkSamples> channels;
  // Summary of channels[0].
  DecimationLevels levels;

  // A chunk of the given channels with the summary of the first one (empty without channels).
  static LpcmDataChunk from_channels(std::vector<ChunkSamples> channels) {
    LpcmDataChunk chunk;
    chunk.channels = std::move(channels);
    if (!chunk.channels.empty()) chunk.levels = DecimationLevels::from_samples(chunk.channels[0]);
    return chunk;
  }

  // The same from plain vectors (copied).
  static LpcmDataChunk from_channels(const std::vector<std::vector<float>>& channels) {
    std::vector<ChunkSamples> copies;
    copies.reserve(channels.size());
    for (const std::vector<float>& channel : channels) copies.emplace_back(channel.begin(), channel.end());
    return from_channels(std::move(copies));
  }

  // One channel of 16384 zeros with its summary (the in-place write path starts from it).
  static LpcmDataChunk silent_mono() {
    std::vector<ChunkSamples> channels;
    channels.emplace_back(kChunkFrames, 0.0f);
    return from_channels(std::move(channels));
  }
};

}  // namespace vesk
