#pragma once
// A source's audio in memory: chunks of 16384 frames of 32-bit floats per channel, each in
// its own atomically replaceable cell, so that the GUI thread can install decoded chunks
// one by one while the audio thread and the waveform views read without locks. Chunks that
// are not filled yet read as silence.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "buffer/audio_buffer_id.h"
#include "buffer/decimated_sample.h"
#include "buffer/lpcm_data_chunk.h"
#include "sync/shared.h"

namespace vesk {

struct ActiveRecording;

// A cell's value: the chunk, or nothing while it is not decoded yet.
using ChunkSlot = std::optional<LpcmDataChunk>;
using ChunkCell = SharedCell<ChunkSlot>;

// Waveform requests never produce more points than this.
inline constexpr std::uint64_t kMaxDecimatedPoints = std::uint64_t{1} << 22;

class ChunkedLpcmBuffer {
 public:
  // A buffer of `frames` frames whose every chunk is empty (one new node per chunk, made
  // through `collector`).
  ChunkedLpcmBuffer(const CollectorHandle& collector, AudioBufferId id, std::uint16_t channel_count,
                    std::uint32_t sample_rate, std::uint64_t frames);

  // The buffer of a finished recording: its path as id, its channels, rate and frame count,
  // every chunk still empty until the decoding worker fills it from the file.
  static ChunkedLpcmBuffer from_recording(const CollectorHandle& collector, const ActiveRecording& recording);

  ChunkedLpcmBuffer(const ChunkedLpcmBuffer&) = delete;
  ChunkedLpcmBuffer& operator=(const ChunkedLpcmBuffer&) = delete;
  // Moving leaves the source an empty buffer of 0 frames.
  ChunkedLpcmBuffer(ChunkedLpcmBuffer&& other) noexcept
      : id_(std::move(other.id_)),
        frames_(std::exchange(other.frames_, 0)),
        chunks_(std::move(other.chunks_)),
        sample_rate_(other.sample_rate_),
        channel_count_(other.channel_count_) {
    other.chunks_.clear();
  }
  ChunkedLpcmBuffer& operator=(ChunkedLpcmBuffer&&) = delete;

  const AudioBufferId& id() const noexcept { return id_; }
  std::uint64_t frames() const noexcept { return frames_; }
  std::uint32_t sample_rate() const noexcept { return sample_rate_; }
  std::uint16_t channel_count() const noexcept { return channel_count_; }
  // frames / sample_rate, or 0 when the sample rate is 0.
  double duration_seconds() const noexcept {
    return sample_rate_ == 0 ? 0.0 : static_cast<double>(frames_) / sample_rate_;
  }
  std::size_t chunk_count() const noexcept { return chunks_.size(); }

  // One sample; 0.0 past the end or in a chunk that is not filled yet. A channel outside the
  // chunk is a broken invariant (callers keep channel < channel_count()). Audio-thread safe:
  // acquires and releases the chunk (no allocation, no lock).
  float sample(std::uint16_t channel, std::uint64_t frame) const noexcept;

  // A handle to chunk `index` (index < chunk_count()), for readers that take many samples
  // from one chunk. Audio-thread safe.
  Shared<ChunkSlot> acquire_chunk(std::size_t index) const noexcept;

  // Whether chunk `index` (< chunk_count()) is still the node `handle` refers to, so that a
  // reader holding it reads what acquire_chunk would give now. Audio-thread safe.
  bool chunk_is_current(std::size_t index, const Shared<ChunkSlot>& handle) const noexcept {
    return index < chunks_.size() && chunks_[index].holds(handle);
  }

  // Installs a decoded chunk at `index` (< chunk_count()); the old node goes to deferred
  // reclamation. GUI thread.
  void replace_chunk(std::size_t index, LpcmDataChunk chunk, const CollectorHandle& collector);

  // Extreme values over frames [start, end). Ranges of fewer than 64 frames fold samples
  // (an empty range gives kFoldStart); longer ranges read the summary level below the span,
  // starting from (0, 0).
  DecimatedSample min_max(std::uint64_t start, std::uint64_t end) const noexcept;

  // ceil((to - from) * points_per_second) waveform points from `from` to `to` seconds, at
  // most kMaxDecimatedPoints. Non-finite input, a negative span or a non-positive rate give
  // no points.
  std::vector<DecimatedSample> decimated_samples(double from, double to, double points_per_second) const;

 private:
  friend class GrowableLpcmBuffer;

  // The in-place write path; see GrowableLpcmBuffer, its only caller.
  std::vector<std::size_t> write(std::uint16_t channel, std::uint64_t start, std::span<const float> samples,
                                 const CollectorHandle& collector);
  void rebuild_levels(std::size_t index, const CollectorHandle& collector);

  AudioBufferId id_;
  std::uint64_t frames_ = 0;
  std::deque<ChunkCell> chunks_;  // a deque: cells never move when it grows
  const std::uint32_t sample_rate_;
  const std::uint16_t channel_count_;
};

// A buffer that is written in place and grows: the master-output capture. Writing may
// grow the chunk list, which no reader may see happen, so only the holder of this object
// writes, and it reads and writes on one thread (the GUI thread); another thread reads
// `buffer()` only while that thread waits for it. Not shared: it is a plain member of its
// holder, and every other buffer (decoded sources, recordings) is only ever filled chunk
// by chunk through replace_chunk.
class GrowableLpcmBuffer {
 public:
  // An empty-chunked buffer of `frames` frames, as ChunkedLpcmBuffer's constructor.
  GrowableLpcmBuffer(const CollectorHandle& collector, AudioBufferId id, std::uint16_t channel_count,
                     std::uint32_t sample_rate, std::uint64_t frames)
      : buffer_(collector, std::move(id), channel_count, sample_rate, frames) {}

  const ChunkedLpcmBuffer& buffer() const noexcept { return buffer_; }

  // Writes `samples` into `channel` from frame `start`, growing the buffer when needed, and
  // returns the indices of the chunks touched, ascending. Levels are not updated: call
  // rebuild_levels for each returned index. A chunk that someone still holds (a reader
  // between acquire and release) is copied, written and installed in place of the original,
  // so no written sample is lost and the holder keeps what it read.
  std::vector<std::size_t> write(std::uint16_t channel, std::uint64_t start, std::span<const float> samples,
                                 const CollectorHandle& collector) {
    return buffer_.write(channel, start, samples, collector);
  }

  // Rebuilds chunk `index`'s summary from its first channel. An empty chunk stays empty.
  void rebuild_levels(std::size_t index, const CollectorHandle& collector) { buffer_.rebuild_levels(index, collector); }

 private:
  ChunkedLpcmBuffer buffer_;
};

}  // namespace vesk
