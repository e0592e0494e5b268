#pragma once
// The one road of recorded input out of the audio thread.
//
// A `SharedRing<StereoFrame>` of exactly 2 x sample rate frames (two seconds of input). The
// audio thread holds the `RecordingProducer` (inside the renderer) and is the ring's only
// producer; the recording controller on the GUI thread holds the `RecordingConsumer` and is
// its only consumer. Neither end blocks, allocates or frees while pushing or popping. Either
// end may be destroyed first, on any thread (see sync/shared_ring.h). The ends are made
// (which allocates the ring) on the GUI thread.
//
// When the ring is full the audio thread's further frames are not stored: recording loses
// them rather than making the audio thread wait for the GUI thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "signals/stereo_frame.h"
#include "sync/shared_ring.h"

namespace vesk {

// Two seconds of input at `sample_rate`.
constexpr std::size_t recording_ring_capacity(std::uint32_t sample_rate) noexcept {
  return std::size_t{2} * sample_rate;
}

// The audio thread's end.
class RecordingProducer {
 public:
  // Stores the leading frames that fit and returns their count; the rest are lost.
  // Never allocates, locks or waits.
  std::size_t push(std::span<const StereoFrame> frames) noexcept { return end_.push_slice(frames); }

  std::size_t capacity() const noexcept { return end_.capacity(); }

 private:
  friend struct RecordingRingEnds;
  explicit RecordingProducer(SharedRingProducer<StereoFrame> end) noexcept : end_(std::move(end)) {}
  SharedRingProducer<StereoFrame> end_;
};

// The GUI thread's end.
class RecordingConsumer {
 public:
  // Moves up to out.size() frames, oldest first, into `out`; returns how many.
  std::size_t pop(std::span<StereoFrame> out) noexcept { return end_.pop_slice(out); }

  // Frames waiting, as the consumer sees them.
  std::size_t size() const noexcept { return end_.size(); }
  std::size_t capacity() const noexcept { return end_.capacity(); }

 private:
  friend struct RecordingRingEnds;
  explicit RecordingConsumer(SharedRingConsumer<StereoFrame> end) noexcept : end_(std::move(end)) {}
  SharedRingConsumer<StereoFrame> end_;
};

struct RecordingRingEnds {
  RecordingProducer producer;
  RecordingConsumer consumer;

  // Makes a ring of `recording_ring_capacity(sample_rate)` frames. GUI thread (allocates).
  static RecordingRingEnds make(const CollectorHandle& collector, std::uint32_t sample_rate) {
    auto ring = SharedRing<StereoFrame>::make(collector, recording_ring_capacity(sample_rate));
    return RecordingRingEnds{RecordingProducer(std::move(ring.producer)), RecordingConsumer(std::move(ring.consumer))};
  }
};

}  // namespace vesk
