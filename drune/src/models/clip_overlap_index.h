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
// Installing a document builds the index for thousands of clips at once, so it is laid out
// in few allocations: a track's clips sit in short sorted runs (an insertion or removal
// moves at most one run's entries), and each clip's placement in one open-addressed table.
//
// Kept by the document's clip operations (DataSource), rebuilt with the other indexes.
// GUI thread only, like the document: a query reuses the index's own scratch space.

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "models/id_table.h"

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
  // Builds the index anew for `count` clips: forgets every clip, then calls each(append),
  // where append(clip_id, track_id, from_sec, to_sec) appends a clip the index does not
  // hold yet, as append does, without looking for it first.
  template <class Each>
  void rebuild(std::size_t count, Each each);
  // The clip left the document; an id the index does not hold is ignored.
  void erase(Id clip_id);
  // The clip's track region is now from_sec..to_sec; its place in the list stays. Constant
  // time for the clip changed last, when its start stays.
  void set_region(Id clip_id, double from_sec, double to_sec);
  // The clip has just been appended to the list of `track_id`.
  void move_to_track(Id clip_id, Id track_id);

  // The ids of the clips of `track_id` whose track region starts before `to_sec` and ends
  // after `from_sec`, both strictly, in list order.
  std::vector<Id> overlapping(Id track_id, double from_sec, double to_sec) const;
  // How many clips the index holds for `track_id`.
  std::size_t count(Id track_id) const;

  // The same clips with the same placements and stamps; how the runs are cut does not count.
  bool operator==(const ClipOverlapIndex& other) const;

 private:
  struct Placement {
    Id track_id = 0;
    std::uint64_t stamp = 0;  // from 1; 0 marks a free slot of the table
    double from_sec = 0.0;
    double to_sec = 0.0;
    bool operator==(const Placement&) const = default;
  };

  static bool placed(const Placement& p) noexcept { return p.stamp != 0; }
  using PlacementTable = IdTable<Placement, &ClipOverlapIndex::placed>;

  struct Entry {
    double start = 0.0;
    Id clip_id = 0;
    double end = 0.0;
    std::uint64_t stamp = 0;
  };
  static bool before(const Entry& a, const Entry& b) {
    return a.start < b.start || (!(b.start < a.start) && a.clip_id < b.clip_id);
  }
  // Consecutive entries in start order; each run is non-empty and ends before the next
  // begins.
  using Run = std::vector<Entry>;
  struct Where {
    std::size_t run = 0;
    std::size_t pos = 0;
  };
  struct TrackClips {
    std::vector<Run> runs;
    // At least the longest length in the runs; exact unless `longest_stale`, which a
    // shortened or removed longest clip sets and the next query clears by a walk over the
    // track. Cheaper to keep than an ordered set of all lengths.
    mutable double longest = 0.0;
    mutable bool longest_stale = false;
    std::size_t count = 0;
    // Where the last search ended; only a hint for the next.
    mutable std::size_t last_run = 0;
    mutable std::size_t last_pos = 0;

    // The first entry not before `key`, or {runs.size(), 0}.
    Where first_not_before(const Entry& key) const;
    // The same, without trying the places beside the last one found first.
    Where search(const Entry& key) const;
    void insert(const Entry& entry);
    // The entry must be there.
    void erase(const Entry& entry);
  };

  // A new end of the clip whose region was last changed in place (see set_region), noted
  // and not yet written into its entry and placement while `unwritten`; `held` says that
  // the clip's entry and placement had these values when they were last written. Copied
  // with the index, which it belongs to.
  struct Noted {
    Id clip_id = 0;
    Id track_id = 0;
    double from_sec = 0.0;
    double to_sec = 0.0;
    bool held = false;
    bool unwritten = false;
  };
  // Writes a noted end and forgets the note; every change but set_region's calls it first.
  void write_noted();
  // set_region, without a note.
  void write_region(Id clip_id, double from_sec, double to_sec);
  // The placement with a noted end.
  Placement as_noted(Id clip_id, Placement placement) const;

  // For an id the index does not hold.
  void insert(Id clip_id, const Placement& placement);

  // The track of `track_id`, made when missing. An edit, and a rebuild of thousands of
  // clips of a few tracks, mostly work on one track, so the track found last is kept at hand.
  TrackClips& track(Id track_id) {
    if (at_hand_.track == nullptr || at_hand_.track_id != track_id) {
      at_hand_.track = &tracks_[track_id];
      at_hand_.track_id = track_id;
    }
    return *at_hand_.track;
  }

  std::map<Id, TrackClips> tracks_;
  // The track found last by track(): a hint that a copy or move of the index and every
  // removal of a track forget.
  struct TrackAtHand {
    Id track_id = 0;
    TrackClips* track = nullptr;
    TrackAtHand() = default;
    TrackAtHand(const TrackAtHand&) noexcept {}
    TrackAtHand& operator=(const TrackAtHand&) noexcept {
      track = nullptr;
      return *this;
    }
  };
  TrackAtHand at_hand_;
  PlacementTable placements_;
  std::uint64_t next_stamp_ = 1;
  Noted noted_;
  // Scratch for the hits of a query, kept so that a query does not allocate it anew.
  mutable std::vector<std::pair<std::uint64_t, Id>> hits_;
};

template <class Each>
void ClipOverlapIndex::rebuild(std::size_t count, Each each) {
  clear();
  reserve(count);
  each([&](Id clip_id, Id track_id, double from_sec, double to_sec) {
    insert(clip_id, Placement{track_id, next_stamp_++, from_sec, to_sec});
  });
}

}  // namespace drune
