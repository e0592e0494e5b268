#pragma once
// One chunk of a buffer: up to 16384 frames of 32-bit float samples per channel with the
// waveform summary of its first channel.

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "buffer/decimated_sample.h"
#include "engine_constants.h"

namespace vesk {

// The largest level that reads use: one point per chunk.
inline constexpr std::uint64_t kLargestReadLevel = kChunkFrames;

// An allocator that leaves elements made without a value uninitialised, so that a vector
// of n samples can be made for a decoder to write rather than zero-filled first: decoded
// sources are hundreds of megabytes, and a second pass over fresh memory costs about as
// much as the decoding. Elements made with a value (`ChunkSamples(n, 0.0f)`) get it.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };

  UninitialisedAllocator() noexcept = default;
  template <class U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}

  template <class U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    std::construct_at(at, std::forward<Args>(args)...);
  }
};

// One channel of a chunk.
using ChunkSamples = std::vector<float, UninitialisedAllocator<float>>;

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
