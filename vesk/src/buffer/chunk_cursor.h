#pragma once
// Reads a buffer sample by sample like `ChunkedLpcmBuffer::sample`, but keeps the chunk it
// reads from instead of acquiring and releasing it for every sample.
//
// A read starts with `begin_read`. Within a read the cursor holds one chunk at a time and
// moves to another chunk when a frame needs it. From one read to the next it keeps the
// chunk it holds, and before it uses that chunk again it checks with one load that the
// buffer's cell still holds the very same node: a chunk that was replaced meanwhile is
// acquired afresh. Every read therefore sees exactly what acquiring the chunk at that
// moment would give, as the per-sample read does. A voice keeps one cursor and starts one
// read per block.
//
// Audio-thread safe: no allocation, no lock; letting go of a chunk queues it for deferred
// reclamation when it was the last handle.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "buffer/chunked_lpcm_buffer.h"
#include "sync/invariant.h"
#include "sync/shared.h"

namespace vesk {

// Frames [first, first + count) of two channels, readable straight from `left` and
// `right` while the cursor stays on the chunk they belong to.
struct SampleRun {
  const float* left = nullptr;
  const float* right = nullptr;
  std::uint64_t first = 0;
  std::uint64_t count = 0;
};

class ChunkCursor {
 public:
  ChunkCursor() noexcept = default;
  explicit ChunkCursor(const ChunkedLpcmBuffer& buffer) noexcept { begin_read(buffer); }

  // A copy starts empty: the chunk a cursor holds is its own.
  ChunkCursor(const ChunkCursor&) noexcept {}
  ChunkCursor& operator=(const ChunkCursor&) noexcept {
    release();
    return *this;
  }
  // Moving hands the held chunk over and leaves the source released, with no pointer into
  // a chunk it no longer holds.
  ChunkCursor(ChunkCursor&& other) noexcept
      : buffer_(other.buffer_),
        frames_(other.frames_),
        index_(other.index_),
        verified_(other.verified_),
        chunk_(std::move(other.chunk_)),
        chunk_data_(other.chunk_data_),
        samples_{other.samples_[0], other.samples_[1]},
        sizes_{other.sizes_[0], other.sizes_[1]} {
    other.release();
  }
  ChunkCursor& operator=(ChunkCursor&& other) noexcept {
    if (this != &other) {
      buffer_ = other.buffer_;
      frames_ = other.frames_;
      index_ = other.index_;
      verified_ = other.verified_;
      chunk_ = std::move(other.chunk_);
      chunk_data_ = other.chunk_data_;
      for (std::size_t c = 0; c < kCachedChannels; ++c) {
        samples_[c] = other.samples_[c];
        sizes_[c] = other.sizes_[c];
      }
      other.release();
    }
    return *this;
  }

  // Starts a read of `buffer`. The buffer must stay alive until the read is over.
  void begin_read(const ChunkedLpcmBuffer& buffer) noexcept {
    if (&buffer != buffer_) {
      release();
      buffer_ = &buffer;
    }
    frames_ = buffer.frames();
    verified_ = false;
  }

  std::uint16_t channel_count() const noexcept { return buffer_->channel_count(); }
  std::uint32_t sample_rate() const noexcept { return buffer_->sample_rate(); }

  // The same value and the same broken invariants as ChunkedLpcmBuffer::sample.
  float sample(std::uint16_t channel, std::uint64_t frame) noexcept {
    if (frame >= frames_) return 0.0f;
    const std::uint64_t index = frame >> kChunkShift;
    if (index != index_ || !verified_) move_to(index);
    if (chunk_data_ == nullptr) return 0.0f;
    const std::uint64_t offset = frame & kChunkMask;
    if (channel < kCachedChannels) [[likely]] {
      if (samples_[channel] == nullptr) broken_invariant("buffer channel out of range");
      if (offset >= sizes_[channel]) broken_invariant("buffer chunk offset out of range");
      return samples_[channel][offset];
    }
    if (channel >= chunk_data_->channels.size()) broken_invariant("buffer channel out of range");
    const ChunkSamples& samples = chunk_data_->channels[channel];
    if (offset >= samples.size()) broken_invariant("buffer chunk offset out of range");
    return samples[offset];
  }

  // The run of frame `frame`'s chunk from its first frame on, for two channels below 2:
  // empty past the end of the buffer, for a chunk that is not decoded yet, or for a channel
  // the chunk does not have (sample() gives those answers). Valid until the next call of
  // sample(), run_at(), begin_read() or release().
  SampleRun run_at(std::uint16_t left_channel, std::uint16_t right_channel, std::uint64_t frame) noexcept {
    if (frame >= frames_ || left_channel >= kCachedChannels || right_channel >= kCachedChannels) return {};
    const std::uint64_t index = frame >> kChunkShift;
    if (index != index_ || !verified_) move_to(index);
    if (chunk_data_ == nullptr || samples_[left_channel] == nullptr || samples_[right_channel] == nullptr) return {};
    const std::uint64_t first = index << kChunkShift;
    std::uint64_t count = frames_ - first < kChunkFrames ? frames_ - first : kChunkFrames;
    if (sizes_[left_channel] < count) count = sizes_[left_channel];
    if (sizes_[right_channel] < count) count = sizes_[right_channel];
    return {samples_[left_channel], samples_[right_channel], first, count};
  }

  // Lets go of the held chunk and of the buffer.
  void release() noexcept {
    chunk_.reset();
    chunk_data_ = nullptr;
    samples_[0] = samples_[1] = nullptr;
    sizes_[0] = sizes_[1] = 0;
    buffer_ = nullptr;
    frames_ = 0;
    index_ = kNoChunk;
    verified_ = false;
  }

 private:
  static constexpr std::uint64_t kNoChunk = ~std::uint64_t{0};
  static constexpr std::size_t kCachedChannels = 2;

  void move_to(std::uint64_t index) noexcept {
    verified_ = true;
    // The chunk kept from an earlier read is still the cell's node: nothing to acquire.
    if (index == index_ && buffer_->chunk_is_current(static_cast<std::size_t>(index), chunk_)) return;
    chunk_ = buffer_->acquire_chunk(static_cast<std::size_t>(index));
    index_ = index;
    const ChunkSlot& slot = *chunk_;
    chunk_data_ = slot ? &*slot : nullptr;
    for (std::size_t c = 0; c < kCachedChannels; ++c) {
      const bool present = chunk_data_ != nullptr && c < chunk_data_->channels.size();
      samples_[c] = present ? chunk_data_->channels[c].data() : nullptr;
      sizes_[c] = present ? chunk_data_->channels[c].size() : 0;
    }
  }

  const ChunkedLpcmBuffer* buffer_ = nullptr;
  std::uint64_t frames_ = 0;
  std::uint64_t index_ = kNoChunk;
  bool verified_ = false;  // the held chunk was acquired or checked during this read
  Shared<ChunkSlot> chunk_;
  const LpcmDataChunk* chunk_data_ = nullptr;
  const float* samples_[kCachedChannels] = {nullptr, nullptr};
  std::size_t sizes_[kCachedChannels] = {0, 0};
};

}  // namespace vesk
