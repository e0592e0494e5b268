#pragma once
// The master track's waveform: what the engine played, captured on the audio thread and
// folded into a mono buffer ("cache:///master") on the GUI thread.
//
// Thread contract: capture buffers travel in a circle. The GUI thread makes them empty,
// with room for one device buffer, and pushes them into the pool ring; the audio thread
// (`MasterOutputCapture::capture`) takes one, fills it with the left channel of one piece of
// output and its timeline position, and pushes it into the filled ring; the GUI thread
// (`MasterOutputCache::drain`) writes it into the cache and lets it go (to deferred
// reclamation, not back to the pool), then refills the pool. The audio thread never
// allocates, frees or waits here: it only moves handles and appends within the reserved
// room. The cache buffer is written and read on the GUI thread only (see
// GrowableLpcmBuffer). Each ring is held by its two ends (sync/shared_ring.h), so either side
// may go first.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "buffer/audio_buffer_id.h"
#include "buffer/chunked_lpcm_buffer.h"
#include "signals/stereo_frame.h"
#include "sync/shared.h"
#include "sync/shared_ring.h"

namespace vesk {

// The cache never grows beyond this many frames (about 99 hours at 48 kHz); a piece that
// would end beyond it is not written, so that a huge playhead or project end can neither
// exhaust memory nor reach the largest frame number.
inline constexpr std::uint64_t kMaxMasterCacheFrames = std::uint64_t{1} << 34;

// One captured piece: the left values and the timeline frame of the first one.
struct CaptureBuffer {
  std::vector<float> samples;
  std::optional<std::uint64_t> position;
};

// Pool and filled ring capacity: 2 x ceil(sample_rate / buffer_size), about two seconds of
// device callbacks (346 at 44100 Hz and 256 frames). A buffer size of 0 counts as 1.
std::size_t capture_ring_capacity(std::uint32_t sample_rate, std::uint32_t buffer_size) noexcept;

// The audio thread's ends, owned by the prepared context.
class MasterOutputCapture {
 public:
  MasterOutputCapture() noexcept = default;  // captures nothing
  // Takes empty buffers from `pool` and hands filled ones to `filled`.
  MasterOutputCapture(SharedRingConsumer<Shared<CaptureBuffer>> pool,
                      SharedRingProducer<Shared<CaptureBuffer>> filled) noexcept
      : pool_(std::move(pool)), filled_(std::move(filled)) {}

  // Copies the left channel of `frames` (at most one device buffer) with timeline position
  // `position` into a pool buffer and hands it back. An empty pool, a pool buffer that
  // someone else still holds, or a full filled ring loses the piece; audio is unaffected.
  // Audio thread: no allocation, no lock, no wait.
  void capture(std::span<const StereoFrame> frames, std::uint64_t position) noexcept;

 private:
  SharedRingConsumer<Shared<CaptureBuffer>> pool_;
  SharedRingProducer<Shared<CaptureBuffer>> filled_;
};

// The GUI thread's side: the cache buffer and the other two ring ends.
class MasterOutputCache {
 public:
  // A cache of min(frames, kMaxMasterCacheFrames) empty frames, mono, at `sample_rate`,
  // taking pieces of up to `buffer_size` frames; makes both rings, fills the pool and puts
  // the audio thread's ends into `capture`. GUI thread.
  MasterOutputCache(const CollectorHandle& collector, std::uint32_t sample_rate, std::uint32_t buffer_size,
                    std::uint64_t frames, MasterOutputCapture& capture);

  MasterOutputCache(const MasterOutputCache&) = delete;
  MasterOutputCache& operator=(const MasterOutputCache&) = delete;

  // The cache for waveform requests (id "cache:///master").
  const ChunkedLpcmBuffer& buffer() const noexcept { return buffer_->buffer(); }
  std::size_t capture_capacity() const noexcept { return capture_capacity_; }

  // Folds every filled piece in: writes it at its position (growing the cache), rebuilds
  // the levels of each touched chunk once, in ascending order, lets the pieces go and
  // refills the pool. A piece that would end beyond kMaxMasterCacheFrames is let go of
  // unwritten. True when anything was written. GUI thread.
  bool drain(const CollectorHandle& collector);

  // Replaces the cache with an empty one of min(frames, kMaxMasterCacheFrames) frames at
  // the same rate (the project was cleared). GUI thread.
  void reset(const CollectorHandle& collector, std::uint64_t frames);

 private:
  void refill(const CollectorHandle& collector);

  std::optional<GrowableLpcmBuffer> buffer_;
  const std::uint32_t sample_rate_;
  const std::size_t capture_capacity_;
  SharedRingProducer<Shared<CaptureBuffer>> pool_;
  SharedRingConsumer<Shared<CaptureBuffer>> filled_;
};

}  // namespace vesk
