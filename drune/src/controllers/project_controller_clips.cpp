// Clip editing: adding, selecting, fading, adjusting, cutting and deleting clips.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "controllers/project_controller.h"
#include "corvane/invariant.h"
#include "engine_constants.h"

namespace drune {

namespace {

// A range from..to whose end lies before its start, a negative end (no upper bound) aside:
// cut out, it would keep both the part before `from` and the part after `to`, so that the
// audio between them plays twice.
bool reversed_range(double from_sec, double to_sec) { return to_sec >= 0 && from_sec > to_sec; }

// Two lengths of one clip count as equal within one sample at the engine's highest rate.
constexpr double kLengthTolerance = 1.0 / vesk::kMaxDeviceSampleRate;

// Whether a clip placed at `region` on its track still has `length`: far from 0 (1e17 s) the
// ends round to the same number and a 2 s clip lies there with no length; a region that is
// not finite never has it.
bool keeps_length(AudioRegion region, double length) {
  return std::abs((region.to_sec - region.from_sec) - length) <= kLengthTolerance;
}

}  // namespace

std::optional<Clip> ProjectController::add_clip(std::size_t position, std::string_view path, double duration,
                                                double start) {
  if (position >= data_source_.track_order.size()) {
    const std::string what = "clip added at track position " + std::to_string(position) + " of " +
                             std::to_string(data_source_.track_order.size()) + " tracks";
    corvane::broken_invariant(what.c_str());
  }
  // A clip at a time that is not a number, or a reversed one, would make a document the
  // save refuses; one before 0 would lose its head to the next cut.
  if (!std::isfinite(duration) || !std::isfinite(start) || duration < 0 || start < 0) return std::nullopt;
  const double end = start + duration;
  if (!keeps_length({start, end}, duration)) return std::nullopt;
  Clip clip(data_source_.next_id(), data_source_.track_order[position], std::string(path), duration, {0.0, duration},
            {start, end});
  record(Batch{{InsertClip{clip}, TrimOverlaps{clip.id()}}});
  return clip;
}

const Clip* ProjectController::clip(Id clip_id) const {
  const auto found = data_source_.clips.find(clip_id);
  return found == data_source_.clips.end() ? nullptr : &found->second;
}

std::size_t ProjectController::clip_count_on_track(Id track_id) const {
  const auto list = data_source_.clips_by_track.find(track_id);
  return list == data_source_.clips_by_track.end() ? 0 : list->second.size();
}

std::optional<Id> ProjectController::clip_id_on_track(Id track_id, std::size_t index) const {
  const auto list = data_source_.clips_by_track.find(track_id);
  if (list == data_source_.clips_by_track.end() || index >= list->second.size()) return std::nullopt;
  return list->second[index];
}

void ProjectController::select_clip(Id clip_id) {
  forget_selection_bounds();
  for (auto& [id, clip] : data_source_.clips) clip.set_selected(id == clip_id);
}

void ProjectController::select_clips(const std::vector<Id>& track_ids, double from_sec, double to_sec,
                                     SelectionStyle style) {
  forget_selection_bounds();
  if (track_ids.empty()) return;
  const double to = upper_bound_of(to_sec);
  for (auto& [id, clip] : data_source_.clips) {
    const bool listed = std::find(track_ids.begin(), track_ids.end(), clip.track_id()) != track_ids.end();
    const bool hit = listed && overlaps(clip.track_region(), from_sec, to);
    switch (style) {
      case SelectionStyle::Empty:
        break;
      case SelectionStyle::Mono:
        clip.set_selected(hit);
        break;
      case SelectionStyle::Union:
        if (hit) clip.set_selected(true);
        break;
      case SelectionStyle::Toggle:
        if (hit) clip.set_selected(!clip.is_selected());
        break;
    }
  }
}

void ProjectController::deselect_all_clips() {
  forget_selection_bounds();
  if (!has_selected_clips()) return;
  data_source_.clips.for_each_value([](Clip& clip) { clip.set_selected(false); });
}

bool ProjectController::has_selected_clips() const {
  return data_source_.clips.any_value([](const Clip& clip) { return clip.is_selected(); });
}

void ProjectController::set_fade_in(Id clip_id, double seconds) {
  record(UpdateClip{clip_id, {ClipChange::FadeIn{seconds}}});
}

void ProjectController::set_fade_out(Id clip_id, double seconds) {
  record(UpdateClip{clip_id, {ClipChange::FadeOut{seconds}}});
}

void ProjectController::adjust_clip_region(Id clip_id, double from_sec, double to_sec) {
  if (!(from_sec >= 0 && to_sec >= 0 && to_sec - from_sec >= 0)) return;
  const Clip* found = clip(clip_id);
  if (found == nullptr) return;
  const auto [tf, tt] = found->track_region();
  const auto [sf, st] = found->source_region();
  const double duration = found->source_audio_duration();
  double new_sf = std::max(sf + (from_sec - tf), 0.0);
  if (std::isnan(new_sf)) new_sf = 0.0;
  double new_st = std::min(st + (to_sec - tt), duration);
  if (std::isnan(new_st)) new_st = duration;
  // A source start past its end would reverse both regions.
  if (new_sf > new_st) return;
  record(Batch{{UpdateClip{clip_id,
                           {ClipChange::TrackRegion{{tf + (new_sf - sf), tt + (new_st - st)}},
                            ClipChange::SourceRegion{{new_sf, new_st}}}},
                TrimOverlaps{clip_id}}});
}

void ProjectController::cut_clip_by_region(Id clip_id, double from_sec, double to_sec) {
  // Here a negative end is a range that overlaps nothing.
  if (to_sec < 0 || reversed_range(from_sec, to_sec)) return;
  const Clip* found = clip(clip_id);
  if (found == nullptr || !overlaps(found->track_region(), from_sec, to_sec)) return;
  record(CutClip{clip_id, from_sec, to_sec});
}

void ProjectController::delete_clip(Id clip_id) { record(RemoveClip{clip_id}); }

void ProjectController::delete_selected_clips() {
  Batch removals;
  for (const auto& [id, clip] : data_source_.clips) {
    if (clip.is_selected()) removals.commands.push_back(RemoveClip{id});
  }
  if (!removals.commands.empty()) record(std::move(removals));
}

namespace {

// Takes `clip` into `bounds` (none for an empty set) when its track is in the order; a
// clip of a deleted track has no position to bound.
void extend_bounds(std::optional<SelectionBounds>& bounds, const DataSource& doc, const Clip& clip) {
  const auto position = doc.track_positions.find(clip.track_id());
  if (position == doc.track_positions.end()) return;
  if (!bounds) bounds = SelectionBounds{position->second, position->second, std::numeric_limits<double>::max(), 0.0};
  bounds->min_track_index = std::min(bounds->min_track_index, position->second);
  bounds->max_track_index = std::max(bounds->max_track_index, position->second);
  bounds->min_start_sec = std::min(bounds->min_start_sec, clip.track_region().from_sec);
  bounds->max_end_sec = std::max(bounds->max_end_sec, clip.track_region().to_sec);
}

std::vector<Clip> selected_clips(const DataSource& doc) {
  std::vector<Clip> clips;
  for (const auto& [id, clip] : doc.clips) {
    if (clip.is_selected()) clips.push_back(clip);
  }
  return clips;
}

// Whether `position` + `offset` (offset >= 0) lies within `count`, without overflow.
bool fits_after(std::size_t position, std::uint64_t offset, std::size_t count) {
  return offset <= std::numeric_limits<std::uint64_t>::max() - position && position + offset < count;
}

}  // namespace

const std::optional<SelectionBounds>& ProjectController::current_selection_bounds() {
  if (selection_bounds_) return selection_bounds_;
  for (const auto& [id, clip] : data_source_.clips) {
    if (clip.is_selected()) extend_bounds(selection_bounds_, data_source_, clip);
  }
  return selection_bounds_;
}

double ProjectController::limit_move_offset_seconds(double seconds) {
  const auto& bounds = current_selection_bounds();
  if (!bounds) return 0.0;
  return bounds->min_start_sec + seconds < 0 ? -bounds->min_start_sec : seconds;
}

std::int64_t ProjectController::limit_move_offset_tracks(std::int64_t tracks) {
  const auto& bounds = current_selection_bounds();
  if (!bounds) return 0;
  // The positions are below the track count, so they fit a signed number; -tracks of the
  // most negative value would not.
  const auto lowest = static_cast<std::int64_t>(bounds->min_track_index);
  if (tracks < 0) return tracks < -lowest ? -lowest : tracks;
  const std::size_t count = data_source_.track_order.size();
  const auto offset = static_cast<std::uint64_t>(tracks);
  if (offset > std::numeric_limits<std::uint64_t>::max() - bounds->max_track_index) return 0;
  if (bounds->max_track_index + offset < count) return tracks;
  return static_cast<std::int64_t>(count - 1 - bounds->max_track_index);
}

bool ProjectController::shift_selected_clips(std::int64_t tracks, double seconds) {
  if (!std::isfinite(seconds)) return false;
  const std::optional<SelectionBounds> bounds = current_selection_bounds();
  if (!bounds) return tracks == 0;
  const std::size_t count = data_source_.track_order.size();
  if (tracks < 0 && tracks < -static_cast<std::int64_t>(bounds->min_track_index)) return false;
  if (tracks >= 0 && !fits_after(bounds->max_track_index, static_cast<std::uint64_t>(tracks), count)) return false;
  const double offset = bounds->min_start_sec + seconds < 0 ? -bounds->min_start_sec : seconds;

  // The selected clips on tracks in the order, in id order, and where each track goes.
  std::vector<Id> moved;
  std::map<Id, Id> target_track;
  for (const auto& [id, clip] : data_source_.clips) {
    if (!clip.is_selected()) continue;
    const auto position = data_source_.track_positions.find(clip.track_id());
    if (position == data_source_.track_positions.end()) continue;
    moved.push_back(id);
    if (tracks != 0 && !target_track.contains(clip.track_id())) {
      const auto target = static_cast<std::int64_t>(position->second) + tracks;
      if (target < 0 || static_cast<std::uint64_t>(target) >= count) return false;
      target_track[clip.track_id()] = data_source_.track_order[static_cast<std::size_t>(target)];
    }
  }
  Batch move;
  move.commands.reserve(2 * moved.size());
  for (const Id id : moved) {
    const Clip& clip = data_source_.clips.at(id);
    const AudioRegion r = clip.track_region();
    const AudioRegion shifted{r.from_sec + offset, r.to_sec + offset};
    // A clip moved past the largest time would make a document the save refuses, and one
    // moved so far that its ends round together would lose its length.
    if (!keeps_length(shifted, r.to_sec - r.from_sec)) return false;
    UpdateClip update{id, {ClipChange::TrackRegion{shifted}}};
    if (tracks == 0) {
      move.commands.push_back(std::move(update));
    } else {
      move.commands.push_back(Batch{{std::move(update), MoveClipToTrack{id, target_track.at(clip.track_id())}}});
    }
  }
  for (const Id id : moved) move.commands.push_back(TrimOverlaps{id});
  record(std::move(move));  // applying the move forgets the bounds
  return true;
}

void ProjectController::copy_selected_clips(bool cut) {
  clipboard_ = selected_clips(data_source_);
  if (cut) delete_selected_clips();
}

std::optional<double> ProjectController::paste_clips(double at_sec) {
  // A clip before 0 would lose its head to the next cut.
  if (clipboard_.empty() || !std::isfinite(at_sec) || at_sec < 0) return std::nullopt;
  // Clips whose track was deleted since they were copied have nowhere to go.
  std::vector<const Clip*> pasted;
  std::optional<SelectionBounds> bounds;
  for (const Clip& clip : clipboard_) {
    if (!data_source_.track_positions.contains(clip.track_id())) continue;
    pasted.push_back(&clip);
    extend_bounds(bounds, data_source_, clip);
  }
  if (!bounds) return std::nullopt;
  const double offset = at_sec - bounds->min_start_sec;
  // A clip pasted past the largest time would make a document the save refuses, and one
  // pasted so far that its ends round together would lose its length.
  for (const Clip* source : pasted) {
    const AudioRegion r = source->track_region();
    if (!keeps_length({r.from_sec + offset, r.to_sec + offset}, r.to_sec - r.from_sec)) return std::nullopt;
  }

  deselect_all_clips();
  Batch paste;
  std::vector<Id> ids;
  paste.commands.reserve(2 * pasted.size());
  ids.reserve(pasted.size());
  for (const Clip* source : pasted) {
    const AudioRegion r = source->track_region();
    Clip clip(data_source_.next_id(), source->track_id(), std::string(source->source_audio_id()),
              source->source_audio_duration(), source->source_region(), {r.from_sec + offset, r.to_sec + offset});
    clip.set_fade_in_duration(source->fade_in_duration());
    clip.set_fade_out_duration(source->fade_out_duration());
    clip.set_selected(true);
    ids.push_back(clip.id());
    paste.commands.push_back(InsertClip{std::move(clip)});
  }
  for (const Id id : ids) paste.commands.push_back(TrimOverlaps{id});
  record(std::move(paste));
  return bounds->max_end_sec - bounds->min_start_sec;
}

std::vector<Id> ProjectController::clips_in_region(std::size_t first, std::size_t end, double from_sec,
                                                   double to_sec) const {
  std::vector<Id> ids;
  const auto& order = data_source_.track_order;
  if (order.empty() || first > end || reversed_range(from_sec, to_sec)) return ids;
  const std::size_t stop = std::min(end, order.size());
  if (first >= stop) return ids;
  const std::vector<Id> tracks(order.begin() + static_cast<std::ptrdiff_t>(first),
                               order.begin() + static_cast<std::ptrdiff_t>(stop));
  const double to = upper_bound_of(to_sec);
  for (const auto& [id, clip] : data_source_.clips) {
    if (std::find(tracks.begin(), tracks.end(), clip.track_id()) != tracks.end() &&
        overlaps(clip.track_region(), from_sec, to)) {
      ids.push_back(id);
    }
  }
  return ids;
}

void ProjectController::copy_clips_in_region(std::size_t first, std::size_t end, double from_sec, double to_sec) {
  const std::vector<Id> ids = clips_in_region(first, end, from_sec, to_sec);
  if (ids.empty()) return;
  clipboard_.clear();
  for (const Id id : ids) {
    const Clip& clip = data_source_.clips.at(id);
    const auto [tf, tt] = clip.track_region();
    const auto [sf, st] = clip.source_region();
    const double start = std::max(tf, from_sec);
    // Here a negative end keeps the clip's own end.
    const double stop = to_sec < 0 ? tt : std::min(tt, to_sec);
    clipboard_.emplace_back(0, clip.track_id(), std::string(clip.source_audio_id()), clip.source_audio_duration(),
                            AudioRegion{sf + (start - tf), st + (stop - tt)}, AudioRegion{start, stop});
  }
}

void ProjectController::delete_clips_in_region(std::size_t first, std::size_t end, double from_sec, double to_sec) {
  Batch cuts;
  for (const Id id : clips_in_region(first, end, from_sec, to_sec)) cuts.commands.push_back(CutClip{id, from_sec, to_sec});
  if (!cuts.commands.empty()) record(std::move(cuts));
}

void ProjectController::cut_clips_in_region(std::size_t first, std::size_t end, double from_sec, double to_sec) {
  copy_clips_in_region(first, end, from_sec, to_sec);
  delete_clips_in_region(first, end, from_sec, to_sec);
}

void ProjectController::remove_gap(Id track_id, double at_sec) {
  const double no_bound = std::numeric_limits<double>::max();
  const std::vector<Id> later = data_source_.clips_overlapping(track_id, at_sec, no_bound);
  if (later.empty()) return;
  double earlier_end = 0.0;
  for (const Id id : data_source_.clips_overlapping(track_id, 0.0, at_sec)) {
    earlier_end = std::max(earlier_end, data_source_.clips.at(id).track_region().to_sec);
  }
  double first_start = no_bound;
  for (const Id id : later) first_start = std::min(first_start, data_source_.clips.at(id).track_region().from_sec);
  const double shift = earlier_end - first_start;
  Batch moves;
  for (std::size_t i = 0; i < later.size(); ++i) {
    const AudioRegion r = data_source_.clips.at(later[i]).track_region();
    double start = r.from_sec + shift;
    if (i == 0) start = std::isnan(start) ? earlier_end : std::max(start, earlier_end);
    moves.commands.push_back(UpdateClip{later[i], {ClipChange::TrackRegion{{start, r.to_sec + shift}}}});
  }
  record(std::move(moves));
}

}  // namespace drune
