#include "models/clip_overlap_index.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "models/audio_region.h"

namespace drune {

namespace {

// A run holds at most this many entries: an insertion or removal moves at most 2 KiB.
constexpr std::size_t kRunLength = 64;

// A region with a value that is not a number overlaps no range: every comparison with it
// is false. Such a clip stays out of the ordered runs, whose order a NaN would break.
bool can_overlap(double from_sec, double to_sec) {
  return !std::isnan(from_sec) && !std::isnan(to_sec) && !std::isnan(to_sec - from_sec);
}

// How far the clip reaches past its start; a reversed region reaches no further than its
// start, where the runs already find it.
double reach(double from_sec, double to_sec) { return std::max(to_sec - from_sec, 0.0); }

}  // namespace

// The runs of a track.

ClipOverlapIndex::Where ClipOverlapIndex::TrackClips::first_not_before(const Entry& key) const {
  // The place sought mostly lies next to the one found last, or one further (a batch along
  // the track, or its undo going back, with a trimmed neighbour between two clips): those
  // places of the last run are tried first, as the key's own entry, then as the place where
  // a new entry goes (its entry is not before the key, and the one before it is).
  if (last_run < runs.size()) {
    const Run& hinted = runs[last_run];
    const std::size_t window_end = std::min(last_pos + 3, hinted.size());
    // A clip has one entry, so the window's places can be tried in any order.
    for (std::size_t p = last_pos < 2 ? 0 : last_pos - 2; p < window_end; ++p) {
      if (hinted[p].clip_id == key.clip_id && hinted[p].start == key.start) {
        last_pos = p;
        return {last_run, p};
      }
    }
    for (std::size_t p = last_pos + 1; p < window_end; ++p) {
      if (before(hinted[p - 1], key) && !before(hinted[p], key)) {
        last_pos = p;
        return {last_run, p};
      }
    }
  }
  return search(key);
}

ClipOverlapIndex::Where ClipOverlapIndex::TrackClips::search(const Entry& key) const {
  // The edits of a batch mostly go along the track, so the run of the last search, or one
  // beside it, is tried before a search over all runs.
  const auto holds = [&](std::size_t r) {
    return r < runs.size() && !before(runs[r].back(), key) && (r == 0 || before(runs[r - 1].back(), key));
  };
  auto run = runs.end();
  for (const std::size_t r : {last_run, last_run + 1, last_run - 1}) {
    if (holds(r)) {
      run = runs.begin() + static_cast<std::ptrdiff_t>(r);
      break;
    }
  }
  if (run == runs.end()) {
    run = std::partition_point(runs.begin(), runs.end(), [&](const Run& r) { return before(r.back(), key); });
  }
  if (run == runs.end()) return {runs.size(), 0};
  last_run = static_cast<std::size_t>(run - runs.begin());
  const auto pos = std::lower_bound(run->begin(), run->end(), key, before);
  last_pos = static_cast<std::size_t>(pos - run->begin());
  return {last_run, last_pos};
}

void ClipOverlapIndex::TrackClips::insert(const Entry& entry) {
  // After every entry (checked first, without a search): clips mostly arrive in time order
  // (a rebuild takes them in id order, and ids grow along a narration), so the last run
  // fills up and a new one follows it.
  if (runs.empty() || before(runs.back().back(), entry)) {
    if (runs.empty() || runs.back().size() >= kRunLength) {
      runs.emplace_back().reserve(kRunLength);
    }
    runs.back().push_back(entry);
    return;
  }
  Where at = first_not_before(entry);
  if (runs[at.run].size() >= kRunLength) {
    // A full run is cut in two halves.
    Run& full = runs[at.run];
    Run second;
    second.reserve(kRunLength);
    second.assign(full.begin() + kRunLength / 2, full.end());
    full.erase(full.begin() + kRunLength / 2, full.end());
    runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(at.run) + 1, std::move(second));
    if (at.pos > kRunLength / 2) {
      ++at.run;
      at.pos -= kRunLength / 2;
    }
  }
  Run& run = runs[at.run];
  run.insert(run.begin() + static_cast<std::ptrdiff_t>(at.pos), entry);
}

ClipOverlapIndex::Where ClipOverlapIndex::TrackClips::find(double start, Id clip_id) const {
  const Where at = first_not_before(Entry{start, clip_id, 0.0, 0});
  if (at.run == runs.size()) return at;
  const Entry& e = runs[at.run][at.pos];
  return e.clip_id == clip_id && e.start == start ? at : Where{runs.size(), 0};
}

void ClipOverlapIndex::TrackClips::erase(Where at) {
  Run& run = runs[at.run];
  run.erase(run.begin() + static_cast<std::ptrdiff_t>(at.pos));
  const auto here = runs.begin() + static_cast<std::ptrdiff_t>(at.run);
  if (run.empty()) {
    runs.erase(here);
    return;
  }
  // A short run joins a neighbour that has room, so that removals do not leave many
  // short runs behind.
  if (run.size() >= kRunLength / 4) return;
  if (at.run + 1 < runs.size() && run.size() + std::next(here)->size() <= kRunLength) {
    run.insert(run.end(), std::next(here)->begin(), std::next(here)->end());
    runs.erase(std::next(here));
  } else if (at.run > 0 && run.size() + std::prev(here)->size() <= kRunLength) {
    std::prev(here)->insert(std::prev(here)->end(), run.begin(), run.end());
    runs.erase(here);
  }
}

std::uint64_t ClipOverlapIndex::TrackClips::take(Id clip_id, double from_sec, double to_sec) {
  std::uint64_t stamp = 0;
  if (can_overlap(from_sec, to_sec)) {
    const Where at = find(from_sec, clip_id);
    if (at.run == runs.size()) return 0;
    const Entry& e = runs[at.run][at.pos];
    stamp = e.stamp;
    if (reach(e.start, e.end) >= longest) longest_stale = true;
    erase(at);
  } else {
    stamp = take_unordered(clip_id);
    if (stamp == 0) return 0;
  }
  --count;
  return stamp;
}

std::uint64_t ClipOverlapIndex::TrackClips::take_unordered(Id clip_id) {
  const auto found =
      std::find_if(unordered.begin(), unordered.end(), [&](const Entry& e) { return e.clip_id == clip_id; });
  if (found == unordered.end()) return 0;
  const std::uint64_t stamp = found->stamp;
  *found = unordered.back();
  unordered.pop_back();
  return stamp;
}

std::vector<ClipOverlapIndex::Entry> ClipOverlapIndex::TrackClips::all(const PendingRecordingEnd& pending) const {
  std::vector<Entry> entries;
  entries.reserve(count);
  for (const Run& run : runs) {
    for (Entry e : run) {
      e.end = pending.end_of(e.clip_id, e.end);
      entries.push_back(e);
    }
  }
  const auto ordered = static_cast<std::ptrdiff_t>(entries.size());
  entries.insert(entries.end(), unordered.begin(), unordered.end());
  std::sort(entries.begin() + ordered, entries.end(),
            [](const Entry& a, const Entry& b) { return a.clip_id < b.clip_id; });
  return entries;
}

// The index.

void ClipOverlapIndex::clear() {
  pending_end_ = PendingRecordingEnd{};
  at_hand_ = TrackAtHand{};
  tracks_.clear();
  next_stamp_ = 1;
}

ClipOverlapIndex::TrackClips* ClipOverlapIndex::find_track(Id track_id) {
  if (at_hand_.track != nullptr && at_hand_.track_id == track_id) return at_hand_.track;
  const auto found = tracks_.find(track_id);
  if (found == tracks_.end()) return nullptr;
  at_hand_.track = &found->second;
  at_hand_.track_id = track_id;
  return at_hand_.track;
}

void ClipOverlapIndex::drop_if_empty(Id track_id, const TrackClips& track) {
  if (track.count != 0) return;
  at_hand_ = TrackAtHand{};
  tracks_.erase(track_id);
}

void ClipOverlapIndex::insert(TrackClips& track, const Entry& entry) {
  ++track.count;
  if (can_overlap(entry.start, entry.end)) {
    track.insert(entry);
    track.longest = std::max(track.longest, reach(entry.start, entry.end));
  } else {
    track.unordered.push_back(entry);
  }
}

std::uint64_t ClipOverlapIndex::append(Id clip_id, Id track_id, double from_sec, double to_sec) {
  flush_pending_end();
  return append_written(clip_id, track_id, from_sec, to_sec);
}

std::uint64_t ClipOverlapIndex::erase(Id clip_id, Id track_id, double from_sec, double to_sec) {
  flush_pending_end();
  TrackClips* track = find_track(track_id);
  if (track == nullptr) return 0;
  const std::uint64_t stamp = track->take(clip_id, from_sec, to_sec);
  if (stamp != 0) drop_if_empty(track_id, *track);
  return stamp;
}

void ClipOverlapIndex::set_region(Id clip_id, Id track_id, double from_sec, double to_sec, double new_from_sec,
                                  double new_to_sec) {
  // A running recording moves its clip's end at every poll, with nothing else happening to
  // the index in between: its new end waits as the pending end, and is written into the
  // runs when anything else happens to the index. (Its start stays, so its entry keeps its
  // place; a query reads the pending end.)
  if (can_overlap(new_from_sec, new_to_sec) && pending_end_.defer(clip_id, new_from_sec, new_to_sec)) return;
  flush_pending_end();
  if (write_region(clip_id, track_id, from_sec, to_sec, new_from_sec, new_to_sec))
    pending_end_.follow(ClipRegion{clip_id, track_id, new_from_sec, new_to_sec});
}

void ClipOverlapIndex::flush_pending_end() {
  if (const std::optional<ClipRegion> pending = pending_end_.flush()) {
    (void)write_region(pending->clip_id, pending->track_id, pending->from_sec, pending->to_sec, pending->from_sec,
                       pending->to_sec);
  }
}

bool ClipOverlapIndex::write_region(Id clip_id, Id track_id, double from_sec, double to_sec, double new_from_sec,
                                    double new_to_sec) {
  TrackClips* const found_track = find_track(track_id);
  if (found_track == nullptr) return false;
  TrackClips& track = *found_track;
  if (can_overlap(from_sec, to_sec) && can_overlap(new_from_sec, new_to_sec)) {
    const Where at = track.find(from_sec, clip_id);
    if (at.run == track.runs.size()) return false;
    // A moved clip mostly keeps its place among its neighbours; its entry is then changed
    // in place.
    Run& run = track.runs[at.run];
    const Entry old = run[at.pos];
    const Entry moved{new_from_sec, clip_id, new_to_sec, old.stamp};
    const Entry* previous = at.pos > 0 ? &run[at.pos - 1] : at.run > 0 ? &track.runs[at.run - 1].back() : nullptr;
    const Entry* next = at.pos + 1 < run.size()          ? &run[at.pos + 1]
                        : at.run + 1 < track.runs.size() ? &track.runs[at.run + 1].front()
                                                         : nullptr;
    if ((previous == nullptr || before(*previous, moved)) && (next == nullptr || before(moved, *next))) {
      run[at.pos] = moved;
    } else {
      track.erase(at);
      track.insert(moved);
    }
    // The old length is the entry's: a pending end is written with the entry's own end as
    // the one it replaces.
    const double old_length = reach(old.start, old.end);
    const double new_length = reach(new_from_sec, new_to_sec);
    if (new_length > track.longest) {
      track.longest = new_length;
    } else if (new_length < old_length && old_length >= track.longest) {
      track.longest_stale = true;
    }
    return true;
  }
  // Into or out of the clips that cannot overlap: the entry moves, with its stamp.
  const std::uint64_t stamp = track.take(clip_id, from_sec, to_sec);
  if (stamp != 0) insert(track, Entry{new_from_sec, clip_id, new_to_sec, stamp});
  return false;
}

std::vector<Id> ClipOverlapIndex::overlapping(Id track_id, double from_sec, double to_sec) const {
  std::vector<Id> ids;
  const auto track = tracks_.find(track_id);
  if (track == tracks_.end() || track->second.runs.empty()) return ids;
  if (std::isnan(from_sec) || std::isnan(to_sec)) return ids;
  const TrackClips& clips = track->second;

  // A clip that ends after from_sec starts after from_sec minus the longest length. The
  // margin covers the rounding of the lengths and of this subtraction (a few units in the
  // last place of |from_sec| + longest); an infinite or undefined bound scans from the first.
  if (clips.longest_stale) {
    clips.longest = 0.0;
    for (const Run& run : clips.runs) {
      for (const Entry& e : run) clips.longest = std::max(clips.longest, reach(e.start, e.end));
    }
    clips.longest_stale = false;
  }
  // A pending end (see set_region) counts instead of its entry's.
  const ClipRegion* const pending = pending_end_.pending_on(track_id);
  const double longest = pending ? std::max(clips.longest, reach(pending->from_sec, pending->to_sec)) : clips.longest;
  const double earliest = from_sec - longest - (std::fabs(from_sec) + longest) * 1e-15;
  const Where first = std::isnan(earliest) ? Where{} : clips.first_not_before(Entry{earliest, 0, 0.0, 0});

  hits_.clear();
  std::size_t pos = first.pos;
  bool past_range = false;
  for (std::size_t r = first.run; r < clips.runs.size() && !past_range; ++r, pos = 0) {
    const Run& run = clips.runs[r];
    for (; pos < run.size(); ++pos) {
      const Entry& e = run[pos];
      if (!(e.start < to_sec)) {
        past_range = true;
        break;
      }
      const double end = pending ? pending_end_.end_of(e.clip_id, e.end) : e.end;
      if (overlaps(AudioRegion{e.start, end}, from_sec, to_sec)) hits_.emplace_back(e.stamp, e.clip_id);
    }
  }
  std::sort(hits_.begin(), hits_.end());
  ids.reserve(hits_.size());
  for (const auto& hit : hits_) ids.push_back(hit.second);
  return ids;
}

std::size_t ClipOverlapIndex::count(Id track_id) const {
  const auto track = tracks_.find(track_id);
  return track == tracks_.end() ? 0 : track->second.count;
}

bool ClipOverlapIndex::operator==(const ClipOverlapIndex& other) const {
  if (next_stamp_ != other.next_stamp_ || tracks_.size() != other.tracks_.size()) return false;
  for (const auto& [track_id, clips] : tracks_) {
    const auto theirs = other.tracks_.find(track_id);
    if (theirs == other.tracks_.end() || theirs->second.count != clips.count) return false;
    if (clips.all(pending_end_) != theirs->second.all(other.pending_end_)) return false;
  }
  return true;
}

}  // namespace drune
