#include "models/clip_overlap_index.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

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

void ClipOverlapIndex::TrackClips::erase(const Entry& entry) {
  const Where at = first_not_before(entry);
  if (at.run == runs.size()) return;
  Run& run = runs[at.run];
  if (run[at.pos].clip_id != entry.clip_id) return;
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

// The index.

void ClipOverlapIndex::clear() {
  noted_ = Noted{};
  at_hand_ = TrackAtHand{};
  tracks_.clear();
  placements_.clear();
  next_stamp_ = 1;
}

void ClipOverlapIndex::insert(Id clip_id, const Placement& p) {
  TrackClips& track = this->track(p.track_id);
  ++track.count;
  if (can_overlap(p.from_sec, p.to_sec)) {
    track.insert(Entry{p.from_sec, clip_id, p.to_sec, p.stamp});
    track.longest = std::max(track.longest, reach(p.from_sec, p.to_sec));
  }
  placements_.insert_new(clip_id, p);
}

void ClipOverlapIndex::append(Id clip_id, Id track_id, double from_sec, double to_sec) {
  write_noted();
  if (placements_.find(clip_id) != nullptr) erase(clip_id);
  insert(clip_id, Placement{track_id, next_stamp_++, from_sec, to_sec});
}

void ClipOverlapIndex::erase(Id clip_id) {
  write_noted();
  const Placement* found = placements_.find(clip_id);
  if (found == nullptr) return;
  const Placement p = *found;
  const auto track = tracks_.find(p.track_id);
  if (track != tracks_.end()) {
    --track->second.count;
    if (can_overlap(p.from_sec, p.to_sec)) {
      track->second.erase(Entry{p.from_sec, clip_id, p.to_sec, p.stamp});
      if (reach(p.from_sec, p.to_sec) >= track->second.longest) track->second.longest_stale = true;
    }
    if (track->second.count == 0) {
      at_hand_ = TrackAtHand{};
      tracks_.erase(track);
    }
  }
  placements_.erase_found(found);
}

void ClipOverlapIndex::set_region(Id clip_id, double from_sec, double to_sec) {
  // A running recording moves its clip's end at every poll, with nothing else happening to
  // the index in between: a new end of the clip whose region was changed last in place is
  // only noted, and written into the runs and the placement when anything else happens to
  // the index. (Its start stays, so its entry keeps its place; a query reads the note.)
  if (noted_.held && noted_.clip_id == clip_id && noted_.from_sec == from_sec && can_overlap(from_sec, to_sec)) {
    noted_.to_sec = to_sec;
    noted_.unwritten = true;
    return;
  }
  write_noted();
  write_region(clip_id, from_sec, to_sec);
}

void ClipOverlapIndex::write_noted() {
  const Noted noted = std::exchange(noted_, Noted{});
  if (noted.unwritten) write_region(noted.clip_id, noted.from_sec, noted.to_sec);
  noted_.held = false;
}

void ClipOverlapIndex::write_region(Id clip_id, double from_sec, double to_sec) {
  Placement* found = placements_.find(clip_id);
  if (found == nullptr) return;
  Placement& p = *found;
  if (can_overlap(p.from_sec, p.to_sec) && can_overlap(from_sec, to_sec)) {
    TrackClips& track = this->track(p.track_id);
    const Entry old{p.from_sec, clip_id, p.to_sec, p.stamp};
    const Entry moved{from_sec, clip_id, to_sec, p.stamp};
    const Where at = track.first_not_before(old);
    // A moved clip mostly keeps its place among its neighbours; its entry is then changed
    // in place. (The placement names an entry of the runs, so `at` is that entry.)
    Run& run = track.runs.at(at.run);
    const Entry* previous = at.pos > 0 ? &run[at.pos - 1] : at.run > 0 ? &track.runs[at.run - 1].back() : nullptr;
    const Entry* next = at.pos + 1 < run.size()          ? &run[at.pos + 1]
                        : at.run + 1 < track.runs.size() ? &track.runs[at.run + 1].front()
                                                         : nullptr;
    if ((previous == nullptr || before(*previous, moved)) && (next == nullptr || before(moved, *next))) {
      run[at.pos] = moved;
    } else {
      track.erase(old);
      track.insert(moved);
    }
    const double old_length = reach(p.from_sec, p.to_sec);
    const double new_length = reach(from_sec, to_sec);
    if (new_length > track.longest) {
      track.longest = new_length;
    } else if (new_length < old_length && old_length >= track.longest) {
      track.longest_stale = true;
    }
    p.from_sec = from_sec;
    p.to_sec = to_sec;
    noted_ = Noted{clip_id, p.track_id, from_sec, to_sec, true, false};
    return;
  }
  Placement changed = p;
  erase(clip_id);
  changed.from_sec = from_sec;
  changed.to_sec = to_sec;
  insert(clip_id, changed);
}

void ClipOverlapIndex::move_to_track(Id clip_id, Id track_id) {
  write_noted();
  const Placement* found = placements_.find(clip_id);
  if (found == nullptr) return;
  const Placement p = *found;
  append(clip_id, track_id, p.from_sec, p.to_sec);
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
  // A noted end (see set_region) counts instead of its entry's.
  const bool noted_here = noted_.unwritten && noted_.track_id == track_id;
  const double longest = noted_here ? std::max(clips.longest, reach(noted_.from_sec, noted_.to_sec)) : clips.longest;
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
      const double end = noted_here && e.clip_id == noted_.clip_id ? noted_.to_sec : e.end;
      if (end > from_sec) hits_.emplace_back(e.stamp, e.clip_id);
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

ClipOverlapIndex::Placement ClipOverlapIndex::as_noted(Id clip_id, Placement placement) const {
  if (noted_.unwritten && noted_.clip_id == clip_id) placement.to_sec = noted_.to_sec;
  return placement;
}

bool ClipOverlapIndex::operator==(const ClipOverlapIndex& other) const {
  if (next_stamp_ != other.next_stamp_ || placements_.size() != other.placements_.size()) return false;
  bool same = true;
  placements_.for_each([&](Id clip_id, const Placement& placement) {
    const Placement* theirs = other.placements_.find(clip_id);
    if (theirs == nullptr || !(other.as_noted(clip_id, *theirs) == as_noted(clip_id, placement))) same = false;
  });
  return same;
}

}  // namespace drune
