#pragma once
// Hands new playback sequences to the audio thread.
//
// Thread contract: a `SequenceSender` lives on the GUI thread (the engine object) and is used
// there only; it makes nodes, so it allocates. The ring's consumer end belongs to the live
// renderer on the audio thread, which takes at most one sequence per block. The sender
// remembers the newest sequence that went into the ring (`current`: what export and the
// master cache's size use, and what a re-prepared engine state starts from) and the newest
// one that found the ring full (`pending`, retried at every poll).

#include <utility>

#include "engine_constants.h"
#include "playback/playback_sequence.h"
#include "sync/shared.h"
#include "sync/shared_ring.h"

namespace vesk {

using SequenceRingConsumer = SharedRingConsumer<Shared<PlaybackSequence>>;

class SequenceSender {
 public:
  // No ring yet, nothing pending, nothing current.
  SequenceSender() noexcept = default;

  // Makes a new ring of kPlaybackSequenceCapacity sequences and returns its consumer end
  // for the renderer. The old ring, if any, is let go of with whatever it still holds;
  // `pending` and `current` are kept. Called on every preparation.
  [[nodiscard]] SequenceRingConsumer open_ring(const CollectorHandle& collector);

  // Wraps `sequence` in a node and tries to push it. When the ring is full (or there is no
  // ring yet) it prints "[DEBUG] failed to update playback sequence, the ringbuffer was
  // full" and becomes `pending`, releasing an older pending one; otherwise it becomes
  // `current` and nothing is pending any more.
  void send(const CollectorHandle& collector, PlaybackSequence sequence);

  // Pushes the pending sequence again, silently; on success it becomes `current`.
  void retry_pending() noexcept;

  // Makes `sequence` the current one without sending it: a sequence the engine kept while
  // no device was prepared, installed in the first prepared state's cell directly.
  void adopt_current(Shared<PlaybackSequence> sequence) noexcept { current_ = std::move(sequence); }

  // A new handle to the current sequence (empty when none got through yet).
  Shared<PlaybackSequence> current() const noexcept { return current_; }
  // A new handle to the pending sequence (empty when none waits).
  Shared<PlaybackSequence> pending() const noexcept { return pending_; }
  // A new handle to the newest sequence sent, pending or current (empty when none was
  // sent): the clip list the application handed over last. While no audio thread takes
  // sequences (a device that stopped) the ring stays full and the newest waits as pending.
  Shared<PlaybackSequence> newest() const noexcept { return pending_ ? pending_ : current_; }

 private:
  bool try_push(const Shared<PlaybackSequence>& node) noexcept;

  SharedRingProducer<Shared<PlaybackSequence>> ring_;
  Shared<PlaybackSequence> pending_;
  Shared<PlaybackSequence> current_;
};

}  // namespace vesk
