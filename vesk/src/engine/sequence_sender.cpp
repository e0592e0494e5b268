/*
 * Wraps each playback sequence in a shared node and pushes it into the bounded ring whose consumer
 * open_ring returns. A node the ring refuses is kept as pending for retry_pending, while one that
 * gets through becomes current and clears pending.
 */
#include "engine/sequence_sender.h"

#include <utility>

#include "corvane/log.h"

namespace vesk {

SequenceRingConsumer SequenceSender::open_ring(const CollectorHandle& collector) {
  auto ring = SharedRing<Shared<PlaybackSequence>>::make(collector, kPlaybackSequenceCapacity);
  ring_ = std::move(ring.producer);
  return std::move(ring.consumer);
}

bool SequenceSender::try_push(const Shared<PlaybackSequence>& node) noexcept {
  if (!ring_) return false;
  // The ring takes its handle by move, so pushing a copy keeps the caller's handle (pending_
  // during a retry) held when the push is refused.
  Shared<PlaybackSequence> second = node;
  return ring_.try_push(std::move(second));  // a refused handle is released here
}

void SequenceSender::send(const CollectorHandle& collector, PlaybackSequence sequence) {
  Shared<PlaybackSequence> node = Shared<PlaybackSequence>::make(collector, std::move(sequence));
  if (!try_push(node)) {
    corvane::log::debug("failed to update playback sequence, the ringbuffer was full");
    pending_ = std::move(node);
    return;
  }
  current_ = std::move(node);
  pending_.reset();
}

void SequenceSender::retry_pending() noexcept {
  // An empty pending or a still-full ring leaves both handles unchanged.
  if (!pending_ || !try_push(pending_)) return;
  current_ = std::move(pending_);
  pending_.reset();
}

}  // namespace vesk
