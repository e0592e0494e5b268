#pragma once
// Source buffers for engine tests, filled chunk by chunk as the decoding worker would.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "buffer/chunked_lpcm_buffer.h"
#include "buffer/lpcm_data_chunk.h"
#include "sync/shared.h"

namespace vesk_test {

// A buffer of `frames` frames whose sample (channel c, frame f) is value(c, f); every chunk
// is installed (padded with zeros past the end).
inline vesk::Shared<vesk::ChunkedLpcmBuffer> make_filled_buffer(
    vesk::DeferredDropCollector& collector, const std::string& path, std::uint16_t channels, std::uint32_t sample_rate,
    std::uint64_t frames, const std::function<float(std::uint16_t, std::uint64_t)>& value) {
  auto buffer = vesk::Shared<vesk::ChunkedLpcmBuffer>::make(collector, collector, vesk::AudioBufferId(path), channels,
                                                            sample_rate, frames);
  for (std::size_t index = 0; index < buffer->chunk_count(); ++index) {
    std::vector<std::vector<float>> data(channels, std::vector<float>(vesk::kChunkFrames, 0.0f));
    for (std::uint16_t c = 0; c < channels; ++c)
      for (std::uint64_t k = 0; k < vesk::kChunkFrames; ++k) {
        const std::uint64_t f = index * vesk::kChunkFrames + k;
        if (f < frames) data[c][k] = value(c, f);
      }
    buffer->replace_chunk(index, vesk::LpcmDataChunk::from_channels(std::move(data)), collector);
  }
  return buffer;
}

// A buffer whose chunks are all still empty (not decoded yet).
inline vesk::Shared<vesk::ChunkedLpcmBuffer> make_empty_buffer(vesk::DeferredDropCollector& collector,
                                                               const std::string& path, std::uint16_t channels,
                                                               std::uint32_t sample_rate, std::uint64_t frames) {
  return vesk::Shared<vesk::ChunkedLpcmBuffer>::make(collector, collector, vesk::AudioBufferId(path), channels,
                                                     sample_rate, frames);
}

}  // namespace vesk_test
