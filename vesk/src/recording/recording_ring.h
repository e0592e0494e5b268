#pragma once
// The one road of recorded input out of the audio thread.
//
// A `SpscRing<StereoFrame>` of exactly 2 x sample rate frames (two seconds of input) shared
// by its two ends through a `Shared` node. The audio thread holds the `RecordingProducer`
// (inside the renderer) and is the ring's only producer; the recording controller on the GUI
// thread holds the `RecordingConsumer` and is its only consumer. Neither end blocks,
// allocates or frees while pushing or popping. Each end keeps its own handle, so either may
// be destroyed first, on any thread: the last release only queues the ring for the
// collector, which frees it on the GUI thread. The ends are made (which allocates the ring)
// on the GUI thread.
//
// When the ring is full the audio thread's further frames are not stored: recording loses
// them rather than making the audio thread wait for the GUI thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "signals/stereo_frame.h"
#include "sync/shared.h"
#include "sync/spsc_ring.h"

namespace vesk {

using RecordingRing = SpscRing<StereoFrame>;

// Two seconds of input at `sample_rate`.
constexpr std::size_t recording_ring_capacity(std::uint32_t sample_rate) noexcept {
  return std::size_t{2} * sample_rate;
}

// The audio thread's end.
class RecordingProducer {
 public:
  // Stores the leading frames that fit and returns their count; the rest are lost.
  // Never allocates, locks or waits.
  std::size_t push(std::span<const StereoFrame> frames) noexcept { return ring_->push_slice(frames); }

  std::size_t capacity() const noexcept { return ring_->capacity(); }

 private:
  friend struct RecordingRingEnds;
  explicit RecordingProducer(Shared<RecordingRing> ring) noexcept : ring_(std::move(ring)) {}
  Shared<RecordingRing> ring_;
};

// The GUI thread's end.
class RecordingConsumer {
 public:
  // Moves up to out.size() frames, oldest first, into `out`; returns how many.
  std::size_t pop(std::span<StereoFrame> out) noexcept { return ring_->pop_slice(out); }

  // Frames waiting, as the consumer sees them.
  std::size_t size() const noexcept { return ring_->size(); }
  std::size_t capacity() const noexcept { return ring_->capacity(); }

 private:
  friend struct RecordingRingEnds;
  explicit RecordingConsumer(Shared<RecordingRing> ring) noexcept : ring_(std::move(ring)) {}
  Shared<RecordingRing> ring_;
};

struct RecordingRingEnds {
  RecordingProducer producer;
  RecordingConsumer consumer;

  // Makes a ring of `recording_ring_capacity(sample_rate)` frames. GUI thread (allocates).
  static RecordingRingEnds make(const CollectorHandle& collector, std::uint32_t sample_rate) {
    auto ring = Shared<RecordingRing>::make(collector, recording_ring_capacity(sample_rate));
    RecordingProducer producer(ring);
    return RecordingRingEnds{std::move(producer), RecordingConsumer(std::move(ring))};
  }
};

}  // namespace vesk
