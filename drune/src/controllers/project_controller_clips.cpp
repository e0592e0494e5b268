// Clip editing: adding, selecting, fading, adjusting, cutting and deleting clips.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "controllers/project_controller.h"
#include "corvane/invariant.h"

namespace drune {

namespace {

// Overlap of a track region with from..to, both strict; `to` as given.
bool overlaps(AudioRegion region, double from_sec, double to_sec) {
  return region.from_sec < to_sec && region.to_sec > from_sec;
}

// A negative end of a range stands for "no upper bound".
double unbounded_if_negative(double to_sec) { return to_sec < 0 ? std::numeric_limits<double>::max() : to_sec; }

}  // namespace

std::optional<Clip> ProjectController::add_clip(std::size_t position, std::string_view path, double duration,
                                                double start) {
  if (position >= data_source_.track_order.size()) {
    const std::string what = "clip added at track position " + std::to_string(position) + " of " +
                             std::to_string(data_source_.track_order.size()) + " tracks";
    corvane::broken_invariant(what.c_str());
  }
  // A clip at a time that is not a number, or a reversed one, would make a document the
  // save refuses.
  if (!std::isfinite(duration) || !std::isfinite(start) || duration < 0) return std::nullopt;
  const double end = start + duration;
  if (!std::isfinite(end)) return std::nullopt;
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
  selection_bounds_.reset();
  for (auto& [id, clip] : data_source_.clips) clip.set_selected(id == clip_id);
}

void ProjectController::select_clips(const std::vector<Id>& track_ids, double from_sec, double to_sec,
                                     SelectionStyle style) {
  selection_bounds_.reset();
  if (track_ids.empty()) return;
  const double to = unbounded_if_negative(to_sec);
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
  selection_bounds_.reset();
  if (!has_selected_clips()) return;
  for (auto& [id, clip] : data_source_.clips) clip.set_selected(false);
}

bool ProjectController::has_selected_clips() const {
  for (const auto& [id, clip] : data_source_.clips) {
    if (clip.is_selected()) return true;
  }
  return false;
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
  if (to_sec < 0) return;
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
  if (!removals.commands.empty()) record(removals);
}

}  // namespace drune
