#pragma once
// The per-track sequence of clip starts and ends that the audio thread and the export
// renderer walk block by block. Built on the GUI thread from a clip list; immutable once
// built and replaced as a whole.

#include <cstddef>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "buffer/chunked_lpcm_buffer.h"
#include "engine_constants.h"
#include "playback/clip.h"
#include "playback/fade_gain.h"
#include "sync/invariant.h"
#include "sync/shared.h"

namespace vesk {

struct ClipStart {
  double time = 0.0;  // the clip's track start
  Shared<ChunkedLpcmBuffer> buffer;
  double source_start = 0.0;
  double fade_in = 0.0;
  double fade_out = 0.0;
};

struct ClipEnd {
  double time = 0.0;  // the clip's track end
};

// Tag 0 ClipStart, 1 ClipEnd.
using SequenceEvent = std::variant<ClipStart, ClipEnd>;

inline double event_time(const SequenceEvent& event) noexcept {
  if (const auto* start = std::get_if<ClipStart>(&event)) return start->time;
  return std::get_if<ClipEnd>(&event)->time;
}

class PlaybackSequence {
 public:
  // No tracks.
  PlaybackSequence() = default;

  // Builds the sequence from `clips`, consuming it: per track, clips sorted by start
  // (stable), each end pulled back to 1 ms before the next start when closer, clips left
  // empty dropped (their buffer handles released), then alternating ClipStart / ClipEnd
  // events with strictly increasing times. Clips with a start, end or source start that is
  // not a finite number are dropped first, with a warning line. As many track vectors as
  // clip lists.
  explicit PlaybackSequence(PlaybackClipList clips);

  std::size_t track_count() const noexcept { return tracks_.size(); }
  // The events of the track at `index`; an index past the track count is a broken invariant.
  std::span<const SequenceEvent> track(std::size_t index) const noexcept {
    if (index >= tracks_.size()) broken_invariant("playback sequence track index out of range");
    return tracks_[index];
  }
  const std::vector<std::vector<SequenceEvent>>& tracks() const noexcept { return tracks_; }

  // The largest last-event time over the tracks (the latest clip end), 0 without events.
  double end_time() const noexcept;

 private:
  std::vector<std::vector<SequenceEvent>> tracks_;
};

// The events around time t on one track: (previous, next), each null when there is none.
// An event exactly at t is the "next" one. Audio-thread safe (a binary search).
std::pair<const SequenceEvent*, const SequenceEvent*> surrounding_events(std::span<const SequenceEvent> events,
                                                                         double t) noexcept;

// The same answer, found from `hint`: the position of the first event at or after t that
// the previous call for this track found, kept by the caller (0 to start with) and updated
// here. A renderer's blocks move forward a block at a time, so that position or the next
// one is almost always the answer; either is checked before any search.
std::pair<const SequenceEvent*, const SequenceEvent*> surrounding_events(std::span<const SequenceEvent> events,
                                                                         double t, std::size_t& hint) noexcept;

}  // namespace vesk
