/*
 * Produces one block of a voice's audio: zeros when it has no buffer, a read through the resampler
 * when the buffer's rate differs from the strip's, otherwise a direct read at the strip's rate.
 */
#include "signals/voice.h"

#include <algorithm>

namespace vesk {

void read_voice(Voice& voice, std::uint32_t strip_sample_rate, const VoiceScratch& scratch, const Resampler& resampler,
                std::span<StereoFrame> out) noexcept {
  // With no buffer, the cursor is released and every frame is zeroed.
  if (!voice.buffer) {
    voice.cursor.release();
    std::fill(out.begin(), out.end(), StereoFrame{});
    return;
  }
  const ChunkedLpcmBuffer& buffer = *voice.buffer;
  ChunkCursor& cursor = voice.cursor;
  cursor.begin_read(buffer);
  const SourceReadPosition at{voice.offset, voice.source_position};
  if (buffer.sample_rate() != strip_sample_rate)
    resampler.read(cursor, buffer.sample_rate(), at, out);
  else
    read_at_device_rate(cursor, strip_sample_rate, at, scratch, out);
}

}  // namespace vesk
