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
// that is not a number, or whose length is not a number (such as inf..inf), overlaps
// nothing: it is counted, and kept apart with its stamp.
//
// Installing a document builds the index for thousands of clips at once, so it is laid out
// in few allocations: a track's clips sit in short sorted runs (an insertion or removal
// moves at most one run's entries). The index keeps no table of its own from clip to
// entry: the document holds each clip's track and region, and passes them in, and the
// entry is found by its start.
//
// Kept by the document's clip operations (DataSource), rebuilt with the other indexes.
// GUI thread only, like the document: a query reuses the index's own scratch space.
//
// One piece of state serves the recording alone: a running recording moves its clip's end
// at every poll (the controller's recording-clip updates, through DataSource's
// set_clip_track_region), so an end change of the clip whose region was changed last in
// place, with its start kept, waits as the pending end of the recording clip instead of
// being written into the runs; queries read it, and every other change flushes it first.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace drune {

using Id = std::uint64_t;  // as in data_source.h

class ClipOverlapIndex {
 public:
  // Forgets every clip.
  void clear();

  // A clip is named by its id with the track and the track region that the index holds for
  // it (the document's own values for a stored clip). A clip that the index does not hold
  // under these is ignored.

  // Each append gives the clip a new stamp, larger than every one before: the clip's
  // arrival number in its track's list (see ClipList), which a region change keeps.

  // The clip, which the index does not hold, is appended to the list of `track_id` with
  // this track region. Its stamp.
  std::uint64_t append(Id clip_id, Id track_id, double from_sec, double to_sec);
  // Builds the index anew: forgets every clip, then calls each(append), where
  // append(clip_id, track_id, from_sec, to_sec) appends a clip as append does, and gives its
  // stamp.
  template <class Each>
  void rebuild(Each each);
  // The clip left the document. Its stamp, or 0 when the index does not hold it.
  std::uint64_t erase(Id clip_id, Id track_id, double from_sec, double to_sec);
  // The clip's track region, from_sec..to_sec, is now new_from_sec..new_to_sec; its place in
  // the list stays. Constant time for the clip changed last, when its start stays.
  void set_region(Id clip_id, Id track_id, double from_sec, double to_sec, double new_from_sec, double new_to_sec);

  // The ids of the clips of `track_id` whose track region starts before `to_sec` and ends
  // after `from_sec`, both strictly, in list order.
  std::vector<Id> overlapping(Id track_id, double from_sec, double to_sec) const;
  // How many clips the index holds for `track_id`.
  std::size_t count(Id track_id) const;

  // The same clips on the same tracks with the same regions and stamps; how the runs are
  // cut does not count.
  bool operator==(const ClipOverlapIndex& other) const;

 private:
  struct Entry {
    double start = 0.0;
    Id clip_id = 0;
    double end = 0.0;
    std::uint64_t stamp = 0;  // from 1
    bool operator==(const Entry&) const = default;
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
  // A clip's region as the index last wrote it or is to write it.
  struct ClipRegion {
    Id clip_id = 0;
    Id track_id = 0;
    double from_sec = 0.0;
    double to_sec = 0.0;
  };
  // The pending end of the recording clip (see the header comment and set_region): the clip
  // whose entry was last written in place, and the new end that waits to be written into
  // that entry. flush is the only way out of it. Copied with the index, which it belongs to.
  class PendingRecordingEnd {
   public:
    // The clip's entry has just been written in place with this region.
    void follow(const ClipRegion& written) noexcept {
      clip_ = written;
      followed_ = true;
      pending_ = false;
    }
    // Takes `to_sec` as the pending end when the change is to the followed clip and keeps
    // its start; false, with nothing taken, otherwise.
    bool defer(Id clip_id, double from_sec, double to_sec) noexcept {
      if (!followed_ || clip_.clip_id != clip_id || clip_.from_sec != from_sec) return false;
      clip_.to_sec = to_sec;
      pending_ = true;
      return true;
    }
    // The pending region, when an end of a clip of `track_id` waits.
    const ClipRegion* pending_on(Id track_id) const noexcept {
      return pending_ && clip_.track_id == track_id ? &clip_ : nullptr;
    }
    // The end a query counts for the entry of `clip_id` whose own end is `entry_end`.
    double end_of(Id clip_id, double entry_end) const noexcept {
      return pending_ && clip_.clip_id == clip_id ? clip_.to_sec : entry_end;
    }
    // Forgets the followed clip; gives the region to write into its entry when an end was
    // pending.
    std::optional<ClipRegion> flush() noexcept {
      const bool pending = std::exchange(pending_, false);
      followed_ = false;
      if (!pending) return std::nullopt;
      return clip_;
    }

   private:
    ClipRegion clip_;
    bool followed_ = false;
    bool pending_ = false;
  };
  struct TrackClips {
    std::vector<Run> runs;
    // The clips whose region cannot overlap anything (see can_overlap), in no order: kept
    // only for their stamps, which a region that becomes a number again takes back.
    std::vector<Entry> unordered;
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
    // The place of the entry with this start and clip id, or {runs.size(), 0}.
    Where find(double start, Id clip_id) const;
    // Takes out the entry at `at`, which find has just given.
    void erase(Where at);
    // The clip's entry, found by the region the track holds for it, taken out of the runs
    // or the unordered ones and out of the count; its stamp, or 0 when the track does not
    // hold the clip under that region.
    std::uint64_t take(Id clip_id, double from_sec, double to_sec);
    // The entry of a clip whose region cannot overlap, taken out; its stamp, or 0 when the
    // track does not hold it.
    std::uint64_t take_unordered(Id clip_id);
    // Every entry, each run's in order, then the unordered ones by clip id; a pending end
    // counts instead of its entry's.
    std::vector<Entry> all(const PendingRecordingEnd& pending) const;
  };

  // Writes the pending end of the recording clip, if any; every change but set_region's
  // calls it first.
  void flush_pending_end();
  // set_region, written into the runs at once; true when the clip's entry in the runs was
  // rewritten (both regions numbers, the entry found), so that later ends of it may wait.
  bool write_region(Id clip_id, Id track_id, double from_sec, double to_sec, double new_from_sec, double new_to_sec);

  // For a clip the index does not hold.
  void insert(TrackClips& track, const Entry& entry);
  // append, with no pending end to write first.
  std::uint64_t append_written(Id clip_id, Id track_id, double from_sec, double to_sec) {
    const std::uint64_t stamp = next_stamp_++;
    insert(track(track_id), Entry{from_sec, clip_id, to_sec, stamp});
    return stamp;
  }
  // The track of `track_id`, or null; it is kept at hand (see track()).
  TrackClips* find_track(Id track_id);
  // Forgets the track of `track_id`, `track`, when it has no clips left.
  void drop_if_empty(Id track_id, const TrackClips& track);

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
  // The track found last by track() or find_track(): a hint that a copy or move of the
  // index and every removal of a track forget.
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
  std::uint64_t next_stamp_ = 1;
  PendingRecordingEnd pending_end_;
  // Scratch for the hits of a query, kept so that a query does not allocate it anew.
  mutable std::vector<std::pair<std::uint64_t, Id>> hits_;
};

template <class Each>
void ClipOverlapIndex::rebuild(Each each) {
  clear();
  each([&](Id clip_id, Id track_id, double from_sec, double to_sec) {
    return append_written(clip_id, track_id, from_sec, to_sec);
  });
}

}  // namespace drune
