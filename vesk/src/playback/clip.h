#pragma once
// The clips the application hands to the engine: one list per track, in track order.

#include <cstddef>
#include <vector>

#include "buffer/chunked_lpcm_buffer.h"
#include "sync/shared.h"

namespace vesk {

// One clip as the engine plays it; times in seconds.
struct PlaybackClip {
  Shared<ChunkedLpcmBuffer> buffer;
  double source_start = 0.0;  // where in the source the clip begins
  double track_start = 0.0;   // where on the track it begins
  double track_end = 0.0;     // where on the track it ends
  double fade_in = 0.0;       // fade-in duration
  double fade_out = 0.0;      // fade-out duration
};

class PlaybackClipList {
 public:
  // `track_count` empty track lists.
  explicit PlaybackClipList(std::size_t track_count) : tracks_(track_count) {}

  std::size_t track_count() const noexcept { return tracks_.size(); }

  // A track's clip vector, for appending in any order. An index at or beyond the track
  // count is a broken invariant.
  std::vector<PlaybackClip>& track_mut(std::size_t index) noexcept {
    if (index >= tracks_.size()) broken_invariant("clip list track index out of range");
    return tracks_[index];
  }

  // Gives up the track lists (the sequence builder consumes them).
  std::vector<std::vector<PlaybackClip>> take_tracks() && noexcept { return std::move(tracks_); }

 private:
  std::vector<std::vector<PlaybackClip>> tracks_;
};

}  // namespace vesk
