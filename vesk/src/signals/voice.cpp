#include "signals/voice.h"

#include <algorithm>

#include "buffer/chunk_cursor.h"

namespace vesk {

void read_voice(const Voice& voice, std::uint32_t strip_sample_rate, VoiceScratch scratch,
                const Resampler& resampler, std::span<StereoFrame> out) noexcept {
  if (!voice.buffer) {
    std::fill(out.begin(), out.end(), StereoFrame{});
    return;
  }
  const ChunkedLpcmBuffer& buffer = *voice.buffer;
  ChunkCursor cursor(buffer);
  const SourceReadPosition at{voice.offset, voice.source_position};
  if (buffer.sample_rate() != strip_sample_rate)
    resampler.read(cursor, buffer.sample_rate(), at, out);
  else
    read_at_device_rate(cursor, strip_sample_rate, at, scratch, out);
}

}  // namespace vesk
