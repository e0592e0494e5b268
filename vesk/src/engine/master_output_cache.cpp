/*
 * Moves captured master output from the audio thread into a growable mono waveform buffer. The
 * constructor makes a pool ring and a filled ring of equal capacity, keeps the pool's producer and
 * the filled ring's consumer, and gives the other two ends to the capture object. Capture fills a
 * preallocated buffer with left samples and a position. Drain writes the pieces into the cache,
 * rebuilds the levels of touched chunks and restocks the pool.
 */
#include "engine/master_output_cache.h"

#include <algorithm>
#include <set>
#include <utility>

namespace vesk {

std::size_t capture_ring_capacity(std::uint32_t sample_rate, std::uint32_t buffer_size) noexcept {
  const std::uint64_t size = buffer_size == 0 ? 1 : buffer_size;
  // Ceiling division, then doubled: 48000 Hz at 512 frames gives (48000 + 511) / 512 = 94, so the
  // capacity is 188.
  return static_cast<std::size_t>(2 * ((std::uint64_t{sample_rate} + size - 1) / size));
}

void MasterOutputCapture::capture(std::span<const StereoFrame> frames, std::uint64_t position) noexcept {
  if (!pool_) return;
  std::optional<Shared<CaptureBuffer>> taken = pool_.try_pop();
  if (!taken) return;  // the pool ran dry: this piece is lost
  Shared<CaptureBuffer> buffer = std::move(*taken);
  CaptureBuffer* piece = buffer.get_mut();
  if (piece == nullptr) return;  // someone else holds it: released unwritten
  // Only what fits the reserved room, so that appending never allocates.
  const std::size_t room = piece->samples.capacity() - piece->samples.size();
  // Frames beyond the reserved room are dropped: with room for 256 and 300 frames given, only the
  // first 256 are kept.
  const std::size_t n = std::min(frames.size(), room);
  const std::size_t at = piece->samples.size();
  piece->samples.resize(at + n);
  float* const samples = piece->samples.data() + at;
  for (std::size_t i = 0; i < n; ++i) samples[i] = frames[i].left;
  piece->position = position;
  (void)filled_.try_push(std::move(buffer));  // a full ring releases it: the piece is lost
}

namespace {

std::uint64_t capped(std::uint64_t frames) noexcept { return std::min(frames, kMaxMasterCacheFrames); }

}  // namespace

MasterOutputCache::MasterOutputCache(const CollectorHandle& collector, std::uint32_t sample_rate,
                                     std::uint32_t buffer_size, std::uint64_t frames, MasterOutputCapture& capture)
    : buffer_(std::in_place, collector, AudioBufferId::master(), 1, sample_rate, capped(frames)),
      sample_rate_(sample_rate),
      capture_capacity_(buffer_size) {
  const std::size_t capacity = capture_ring_capacity(sample_rate, buffer_size);
  auto pool = SharedRing<Shared<CaptureBuffer>>::make(collector, capacity);
  auto filled = SharedRing<Shared<CaptureBuffer>>::make(collector, capacity);
  pool_ = std::move(pool.producer);
  filled_ = std::move(filled.consumer);
  capture = MasterOutputCapture(std::move(pool.consumer), std::move(filled.producer));
  refill(collector);
}

void MasterOutputCache::refill(const CollectorHandle& collector) {
  while (pool_.free_slots() > 0) {
    Shared<CaptureBuffer> buffer = Shared<CaptureBuffer>::make(collector);
    buffer.get_mut()->samples.reserve(capture_capacity_);
    if (!pool_.try_push(std::move(buffer))) break;
  }
}

bool MasterOutputCache::drain(const CollectorHandle& collector) {
  std::set<std::size_t> touched;
  while (std::optional<Shared<CaptureBuffer>> taken = filled_.try_pop()) {
    const CaptureBuffer& piece = *std::as_const(*taken);
    // Buffers leave the pool without a position, so a piece that has none has no place on the
    // timeline and is skipped.
    if (!piece.position) continue;
    const std::uint64_t position = *piece.position;
    const std::uint64_t length = piece.samples.size();
    // Past the cap (checked without overflow): not drawn, and the cache does not grow.
    if (position > kMaxMasterCacheFrames || length > kMaxMasterCacheFrames - position) continue;
    for (std::size_t index : buffer_->write(0, position, piece.samples, collector)) touched.insert(index);
  }  // each piece is released here: to deferred reclamation, not back to the pool
  // Levels are rebuilt after all the writes, once per chunk, so several pieces landing in one
  // chunk cost a single rebuild.
  for (std::size_t index : touched) buffer_->rebuild_levels(index, collector);
  // Drained pieces are not returned to the pool, so refilling here replaces them and keeps buffers
  // ready for the next callbacks.
  refill(collector);
  return !touched.empty();
}

void MasterOutputCache::reset(const CollectorHandle& collector, std::uint64_t frames) {
  // The old buffer is destroyed before the new one is built, so the two never exist at the same
  // time.
  buffer_.reset();
  buffer_.emplace(collector, AudioBufferId::master(), 1, sample_rate_, capped(frames));
}

}  // namespace vesk
