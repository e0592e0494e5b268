#include "models/clip_overlap_index.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace drune {

namespace {

// A region with a value that is not a number overlaps no range: every comparison with it
// is false. Such a clip stays out of the ordered set, whose order a NaN would break.
bool can_overlap(double from_sec, double to_sec) {
  return !std::isnan(from_sec) && !std::isnan(to_sec) && !std::isnan(to_sec - from_sec);
}

// How far the clip reaches past its start; a reversed region reaches no further than its
// start, where the set already finds it.
double reach(double from_sec, double to_sec) { return std::max(to_sec - from_sec, 0.0); }

}  // namespace

void ClipOverlapIndex::clear() {
  tracks_.clear();
  placements_.clear();
  next_stamp_ = 0;
}

void ClipOverlapIndex::insert(Id clip_id, const Placement& p) {
  TrackClips& track = tracks_[p.track_id];
  ++track.count;
  if (can_overlap(p.from_sec, p.to_sec)) {
    // Clips mostly arrive in time order (a rebuild takes them in id order, and ids grow
    // along a narration), so the end is the first place to try.
    track.by_start.emplace_hint(track.by_start.end(), Entry{p.from_sec, clip_id, p.to_sec, p.stamp});
    track.longest = std::max(track.longest, reach(p.from_sec, p.to_sec));
  }
  placements_.insert_or_assign(clip_id, p);
}

void ClipOverlapIndex::append(Id clip_id, Id track_id, double from_sec, double to_sec) {
  if (placements_.contains(clip_id)) erase(clip_id);
  insert(clip_id, Placement{track_id, next_stamp_++, from_sec, to_sec});
}

void ClipOverlapIndex::erase(Id clip_id) {
  const auto found = placements_.find(clip_id);
  if (found == placements_.end()) return;
  const Placement& p = found->second;
  const auto track = tracks_.find(p.track_id);
  if (track != tracks_.end()) {
    --track->second.count;
    if (can_overlap(p.from_sec, p.to_sec)) {
      track->second.by_start.erase(Entry{p.from_sec, clip_id, p.to_sec, p.stamp});
      if (reach(p.from_sec, p.to_sec) >= track->second.longest) track->second.longest_stale = true;
    }
    if (track->second.count == 0) tracks_.erase(track);
  }
  placements_.erase(found);
}

void ClipOverlapIndex::set_region(Id clip_id, double from_sec, double to_sec) {
  const auto found = placements_.find(clip_id);
  if (found == placements_.end()) return;
  Placement& p = found->second;
  const bool could = can_overlap(p.from_sec, p.to_sec);
  const bool can = can_overlap(from_sec, to_sec);
  if (could && can) {
    // A moved clip mostly keeps its place among its neighbours; its entry and its length
    // are then changed in place, and otherwise their nodes are reused.
    TrackClips& track = tracks_.at(p.track_id);
    const auto entry = track.by_start.find(Entry{p.from_sec, clip_id, p.to_sec, p.stamp});
    const Entry moved{from_sec, clip_id, to_sec, p.stamp};
    const auto next = std::next(entry);
    if ((entry == track.by_start.begin() || ByStart{}(*std::prev(entry), moved)) &&
        (next == track.by_start.end() || ByStart{}(moved, *next))) {
      entry->start = from_sec;
      entry->end = to_sec;
    } else {
      auto node = track.by_start.extract(entry);
      node.value() = moved;
      track.by_start.insert(std::move(node));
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
    return;
  }
  Placement changed = p;
  erase(clip_id);
  changed.from_sec = from_sec;
  changed.to_sec = to_sec;
  insert(clip_id, changed);
}

void ClipOverlapIndex::move_to_track(Id clip_id, Id track_id) {
  const auto found = placements_.find(clip_id);
  if (found == placements_.end()) return;
  const Placement p = found->second;
  append(clip_id, track_id, p.from_sec, p.to_sec);
}

std::vector<Id> ClipOverlapIndex::overlapping(Id track_id, double from_sec, double to_sec) const {
  std::vector<Id> ids;
  const auto track = tracks_.find(track_id);
  if (track == tracks_.end() || track->second.by_start.empty()) return ids;
  if (std::isnan(from_sec) || std::isnan(to_sec)) return ids;
  const TrackClips& clips = track->second;

  // A clip that ends after from_sec starts after from_sec minus the longest length. The
  // margin covers the rounding of the lengths and of this subtraction (a few units in the
  // last place of |from_sec| + longest); an infinite or undefined bound scans from the first.
  if (clips.longest_stale) {
    clips.longest = 0.0;
    for (const Entry& e : clips.by_start) clips.longest = std::max(clips.longest, reach(e.start, e.end));
    clips.longest_stale = false;
  }
  const double longest = clips.longest;
  const double earliest = from_sec - longest - (std::fabs(from_sec) + longest) * 1e-15;
  auto it = std::isnan(earliest) ? clips.by_start.begin()
                                 : clips.by_start.lower_bound(Entry{earliest, 0, 0.0, 0});

  std::vector<std::pair<std::uint64_t, Id>> hits;
  for (; it != clips.by_start.end() && it->start < to_sec; ++it) {
    if (it->end > from_sec) hits.emplace_back(it->stamp, it->clip_id);
  }
  std::sort(hits.begin(), hits.end());
  ids.reserve(hits.size());
  for (const auto& hit : hits) ids.push_back(hit.second);
  return ids;
}

std::size_t ClipOverlapIndex::count(Id track_id) const {
  const auto track = tracks_.find(track_id);
  return track == tracks_.end() ? 0 : track->second.count;
}

}  // namespace drune
