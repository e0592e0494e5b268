/*
 * Implements the buffer's reads and writes on cells of shared nodes. Reads (sample, acquire_chunk,
 * min_max) acquire a cell's current node and never change it. Writes install fresh nodes, and
 * replaced ones go to the collector. write and rebuild_levels first swap a temporary empty node
 * into the cell, then change the taken node in place if nothing else holds it, or a copy if
 * something does, and put the result back with replace. decimated_samples makes each waveform
 * point with one min_max call, and min_max reads either raw samples of channel 0 or the chunks'
 * summary levels.
 */
#include "buffer/chunked_lpcm_buffer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "corvane/saturating.h"
#include "recording/recording_controller.h"
#include "sync/invariant.h"

namespace vesk {

namespace {

// Chunks needed to cover `frames` frames, rounding up. With 16384-frame chunks, 0 gives 0, 16384
// gives 1 and 16385 gives 2.
constexpr std::uint64_t ceil_chunks(std::uint64_t frames) noexcept {
  return (frames >> kChunkShift) + ((frames & kChunkMask) != 0 ? 1 : 0);
}

}  // namespace

ChunkedLpcmBuffer::ChunkedLpcmBuffer(const CollectorHandle& collector, AudioBufferId id, std::uint16_t channel_count,
                                     std::uint32_t sample_rate, std::uint64_t frames)
    : id_(std::move(id)), frames_(frames), sample_rate_(sample_rate), channel_count_(channel_count) {
  // A buffer of 0 frames has no cells at all, so every read of it returns silence through the
  // frame check.
  const std::uint64_t count = ceil_chunks(frames);
  for (std::uint64_t i = 0; i < count; ++i) chunks_.emplace_back(Shared<ChunkSlot>::make(collector));
}

ChunkedLpcmBuffer ChunkedLpcmBuffer::from_recording(const CollectorHandle& collector,
                                                    const ActiveRecording& recording) {
  return ChunkedLpcmBuffer(collector, AudioBufferId(recording.path), recording.channels, recording.sample_rate,
                           recording.frames);
}

float ChunkedLpcmBuffer::sample(std::uint16_t channel, std::uint64_t frame) const noexcept {
  if (frame >= frames_) return 0.0f;
  const std::uint64_t index = frame >> kChunkShift;
  if (index >= chunks_.size()) broken_invariant("buffer chunk index out of range");
  // The local handle keeps the node alive until the read is done. A replace that happens meanwhile
  // leaves this read on the old node.
  const Shared<ChunkSlot> node = chunks_[index].acquire();
  const ChunkSlot& slot = *node;
  if (!slot) return 0.0f;
  if (channel >= slot->channels.size()) broken_invariant("buffer channel out of range");
  const ChunkSamples& samples = slot->channels[channel];
  const std::uint64_t offset = frame & kChunkMask;
  if (offset >= samples.size()) broken_invariant("buffer chunk offset out of range");
  return samples[offset];
}

Shared<ChunkSlot> ChunkedLpcmBuffer::acquire_chunk(std::size_t index) const noexcept {
  if (index >= chunks_.size()) broken_invariant("buffer chunk index out of range");
  return chunks_[index].acquire();
}

void ChunkedLpcmBuffer::replace_chunk(std::size_t index, LpcmDataChunk chunk, const CollectorHandle& collector) {
  if (index >= chunks_.size()) broken_invariant("buffer chunk index out of range");
  chunks_[index].replace(Shared<ChunkSlot>::make(collector, std::move(chunk)));
}

std::vector<std::size_t> ChunkedLpcmBuffer::write(std::uint16_t channel, std::uint64_t start,
                                                  std::span<const float> samples, const CollectorHandle& collector) {
  std::vector<std::size_t> touched;
  if (samples.empty()) return touched;
  // Rejects a span whose end frame would overflow uint64 before the frame count is extended.
  if (start > std::numeric_limits<std::uint64_t>::max() - samples.size())
    broken_invariant("buffer write past the largest frame");
  const std::uint64_t end = start + samples.size();
  // frames_ only ever grows here. New empty cells are appended to the deque, which leaves existing
  // cells where they are for readers.
  if (frames_ < end) {
    const std::uint64_t count = ceil_chunks(end);
    while (chunks_.size() < count) chunks_.emplace_back(Shared<ChunkSlot>::make(collector));
    frames_ = end;
  }

  const std::uint64_t last = ceil_chunks(end);
  // Visits every chunk from the one holding `start` to the one holding `end - 1`. With start 16000
  // and 1000 samples, end is 17000: chunk 0 gets frames [16000, 16384) and chunk 1 gets [16384,
  // 17000).
  for (std::uint64_t i = start >> kChunkShift; i < last; ++i) {
    // Take the chunk out of its cell so that no reader can see it while it changes.
    Shared<ChunkSlot> held = chunks_[i].exchange(Shared<ChunkSlot>::make(collector));
    Shared<ChunkSlot> target;
    // get_mut gives a pointer only when this handle is the sole holder. A node that was never
    // filled first receives a silent mono chunk.
    if (ChunkSlot* own = held.get_mut()) {
      if (!*own) own->emplace(LpcmDataChunk::silent_mono());
      target = std::move(held);
    } else {
      // Someone else still holds it: write into a copy that replaces it.
      const ChunkSlot& shared = *std::as_const(held);
      target =
          Shared<ChunkSlot>::make(collector, shared ? ChunkSlot(*shared) : ChunkSlot(LpcmDataChunk::silent_mono()));
    }
    LpcmDataChunk& chunk = **target.get_mut();
    if (channel >= chunk.channels.size()) broken_invariant("buffer write channel out of range");
    ChunkSamples& dst = chunk.channels[channel];
    const std::uint64_t base = i << kChunkShift;
    const std::uint64_t lo = std::max(start, base);
    const std::uint64_t hi = std::min(end, base + kChunkFrames);
    // The chunk's channel must already be long enough for the last written frame. The copy never
    // resizes it.
    if (hi - base > dst.size()) broken_invariant("buffer write past the end of a chunk");
    std::copy(samples.begin() + static_cast<std::ptrdiff_t>(lo - start),
              samples.begin() + static_cast<std::ptrdiff_t>(hi - start),
              dst.begin() + static_cast<std::ptrdiff_t>(lo - base));
    chunks_[i].replace(std::move(target));  // releases the temporary empty node
    touched.push_back(static_cast<std::size_t>(i));
  }
  return touched;
}

void ChunkedLpcmBuffer::rebuild_levels(std::size_t index, const CollectorHandle& collector) {
  if (index >= chunks_.size()) broken_invariant("buffer chunk index out of range");
  Shared<ChunkSlot> held = chunks_[index].exchange(Shared<ChunkSlot>::make(collector));
  // An empty chunk has no samples to summarise. The temporary empty node left in the cell reads
  // the same as the one taken out.
  if (!*std::as_const(held)) return;  // the cell keeps the temporary empty node: nothing changes
  // A node held elsewhere is copied so that its holder still sees the old levels.
  Shared<ChunkSlot> target =
      held.is_unique() ? std::move(held) : Shared<ChunkSlot>::make(collector, **std::as_const(held));
  LpcmDataChunk& chunk = **target.get_mut();
  if (chunk.channels.empty()) broken_invariant("buffer chunk without channels");
  chunk.levels = DecimationLevels::from_samples(chunk.channels[0]);
  chunks_[index].replace(std::move(target));
}

DecimatedSample ChunkedLpcmBuffer::min_max(std::uint64_t start, std::uint64_t end) const noexcept {
  // The loop runs from start until it reaches end, so a wrapped n only takes the level path.
  const std::uint64_t n = end - start;  // wraps when end < start, like an unsigned difference
  // Short ranges fold raw samples of channel 0, starting from kFoldStart.
  if (n < kSmallestDecimationLevel) {
    DecimatedSample acc = kFoldStart;
    for (std::uint64_t f = start; f != end; ++f) {
      const float s = sample(0, f);
      fold_into(acc, s, s);
    }
    return acc;
  }

  // The largest power of two strictly below n, within [64, 16384].
  const std::uint64_t level = std::clamp(std::bit_floor(n - 1), kSmallestDecimationLevel, kLargestReadLevel);
  // For start 100, end 300 and level 128, lo is 0 and hi is 384. hi saturates instead of wrapping
  // near the top of the range.
  const std::uint64_t lo = start - start % level;
  std::uint64_t hi = end;
  if (const std::uint64_t r = end % level; r != 0) {
    hi = end - r > std::numeric_limits<std::uint64_t>::max() - level ? std::numeric_limits<std::uint64_t>::max()
                                                                     : end - r + level;
  }

  const std::uint64_t first = lo >> kChunkShift;
  // Frames past the last cell have no summary and are left out.
  const std::uint64_t last = std::min<std::uint64_t>(ceil_chunks(hi), chunks_.size());
  DecimatedSample acc{0.0f, 0.0f};  // a level read always includes zero
  for (std::uint64_t i = first; i < last; ++i) {
    const Shared<ChunkSlot> node = chunks_[i].acquire();
    // Chunks that are not decoded yet, or lack this level, add nothing; the (0, 0) start stands
    // for them.
    if (!*node) continue;
    const std::span<const DecimatedSample> points = (*node)->levels.find(level);
    if (points.empty()) continue;
    const std::uint64_t base = i << kChunkShift;
    // Converts the chunk-relative part of [lo, hi) to point indices at this level, capped by the
    // points the level holds.
    const std::uint64_t from = (lo > base ? lo - base : 0) / level;
    const std::uint64_t to =
        std::min<std::uint64_t>((std::min(hi, base + kChunkFrames) - base) / level, points.size());
    for (std::uint64_t k = from; k < to; ++k) fold_into(acc, points[k].min, points[k].max);
  }
  return acc;
}

std::vector<DecimatedSample> ChunkedLpcmBuffer::decimated_samples(double from, double to,
                                                                  double points_per_second) const {
  std::vector<DecimatedSample> out;
  if (!std::isfinite(from) || !std::isfinite(to) || !std::isfinite(points_per_second)) return out;
  if (!(to > from) || !(points_per_second > 0.0)) return out;
  // A huge or overflowing product saturates and is then capped at kMaxDecimatedPoints.
  const std::uint64_t count = std::min(
      corvane::saturating_cast<std::uint64_t>(std::ceil((to - from) * points_per_second)), kMaxDecimatedPoints);
  const double rate = static_cast<double>(sample_rate_);
  const double frames_per_point = rate / points_per_second;
  const double origin = from * rate;
  out.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    // Point i covers frames [floor(x), ceil(x + frames_per_point)). At 48000 Hz, 100 points per
    // second and from = 1.0, point 0 covers frames [48000, 48480).
    const double x = origin + static_cast<double>(i) * frames_per_point;
    out.push_back(min_max(corvane::saturating_cast<std::uint64_t>(std::floor(x)),
                          corvane::saturating_cast<std::uint64_t>(std::ceil(x + frames_per_point))));
  }
  return out;
}

}  // namespace vesk
