#pragma once
// A track's voice: what the track plays in the current block. The renderer sets it at the
// start of every block from the playback sequence; the track strip reads it.

#include <cstdint>
#include <span>

#include "buffer/chunk_cursor.h"
#include "buffer/chunked_lpcm_buffer.h"
#include "signals/direct_read.h"
#include "signals/resampler.h"
#include "signals/stereo_frame.h"
#include "sync/shared.h"

namespace vesk {

// Times in seconds.
struct Voice {
  double offset = 0.0;               // how far into the block the clip starts; 0 once running
  Shared<ChunkedLpcmBuffer> buffer;  // empty: the track is silent
  double source_position = 0.0;      // source time at the first frame the clip sounds
  double block_time = 0.0;           // playhead time of the block's first frame
  double clip_start = 0.0;
  double clip_end = 0.0;
  double fade_in = 0.0;
  double fade_out = 0.0;

  // The chunk the voice read last, kept from block to block (see ChunkCursor); belongs to
  // the thread that reads the voice.
  ChunkCursor cursor;

  // No buffer and all times 0; the buffer and chunk handles are released (deferred
  // reclamation).
  void clear() noexcept { *this = Voice{}; }
};

// Fills every frame of `out` from the voice: silence without a buffer; otherwise the
// source read at the strip's rate (`strip_sample_rate`) or, when the source's rate
// differs, through the resampler. Reads through the voice's cursor: a chunk is acquired
// only when the read moves to it or it was replaced since the last block.
void read_voice(Voice& voice, std::uint32_t strip_sample_rate, const VoiceScratch& scratch, const Resampler& resampler,
                std::span<StereoFrame> out) noexcept;

}  // namespace vesk
