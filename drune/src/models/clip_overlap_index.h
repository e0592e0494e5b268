#pragma once
// Finds the clips of a track whose track region overlaps a time range, and gives them in
// the order of the track's clip list, without walking the whole track. Trimming after a
// move or a paste asks this for every moved or pasted clip, so on a long narration a walk
// over the whole list for each of them would cost seconds.
//
// Each track keeps its clips ordered by start, and the length of its longest clip, which
// bounds how far before the range an overlapping clip can start; each clip carries
// the stamp of its latest append to the list, by which the hits are put in list order.
// Exact for any document, overlapping clips included; fast where the clips of a track do
// not overlap, as in the documents the program makes. A clip whose region holds a value
// that is not a number overlaps nothing and is only counted.
//
// Kept by the document's clip operations (DataSource), rebuilt with the other indexes.
// GUI thread only, like the document.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

namespace drune {

using Id = std::uint64_t;  // as in data_source.h

class ClipOverlapIndex {
 public:
  // Forgets every clip.
  void clear();
  // Makes room for `clips` clips (before a rebuild).
  void reserve(std::size_t clips) { placements_.reserve(clips); }

  // The clip with this track region has just been appended to the list of `track_id`.
  void append(Id clip_id, Id track_id, double from_sec, double to_sec);
  // The clip left the document; an id the index does not hold is ignored.
  void erase(Id clip_id);
  // The clip's track region is now from_sec..to_sec; its place in the list stays.
  void set_region(Id clip_id, double from_sec, double to_sec);
  // The clip has just been appended to the list of `track_id`.
  void move_to_track(Id clip_id, Id track_id);

  // The ids of the clips of `track_id` whose track region starts before `to_sec` and ends
  // after `from_sec`, both strictly, in list order.
  std::vector<Id> overlapping(Id track_id, double from_sec, double to_sec) const;
  // How many clips the index holds for `track_id`.
  std::size_t count(Id track_id) const;

  bool operator==(const ClipOverlapIndex&) const = default;

 private:
  struct Placement {
    Id track_id = 0;
    std::uint64_t stamp = 0;
    double from_sec = 0.0;
    double to_sec = 0.0;
    bool operator==(const Placement&) const = default;
  };
  // The region of an entry may be changed in place where that keeps the set's order.
  struct Entry {
    mutable double start = 0.0;
    Id clip_id = 0;
    mutable double end = 0.0;
    std::uint64_t stamp = 0;
    bool operator==(const Entry&) const = default;
  };
  struct ByStart {
    bool operator()(const Entry& a, const Entry& b) const {
      return a.start < b.start || (!(b.start < a.start) && a.clip_id < b.clip_id);
    }
  };
  struct TrackClips {
    std::set<Entry, ByStart> by_start;
    // At least the longest length in by_start; exact unless `longest_stale`, which a
    // shortened or removed longest clip sets and the next query clears by a walk over the
    // track. Cheaper to keep than an ordered set of all lengths.
    mutable double longest = 0.0;
    mutable bool longest_stale = false;
    std::size_t count = 0;
    bool operator==(const TrackClips&) const = default;
  };

  void insert(Id clip_id, const Placement& placement);

  std::map<Id, TrackClips> tracks_;
  std::unordered_map<Id, Placement> placements_;
  std::uint64_t next_stamp_ = 0;
};

}  // namespace drune
