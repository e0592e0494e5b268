// Tracks, chapters, plugin slots, the project settings and the recording clip.

#include <cmath>
#include <string>
#include <utility>

#include "controllers/project_controller.h"
#include "corvane/invariant.h"
#include "engine_constants.h"

namespace drune {

namespace {

// The record stored under `id`, or null.
template <class Map>
auto* find_record(Map& records, Id id) {
  const auto found = records.find(id);
  return found == records.end() ? nullptr : &found->second;
}

// The position of the first track in id order whose flag is set. Every track of the map is
// in the track order, so a flagged track without a position is a broken document.
template <class Flag>
std::optional<std::size_t> first_flagged_position(const DataSource& doc, Flag flag) {
  for (const auto& [id, track] : doc.tracks) {
    if (!flag(track)) continue;
    const auto position = doc.track_positions.find(id);
    if (position == doc.track_positions.end()) {
      corvane::broken_invariant(("flagged track " + std::to_string(id) + " has no place in the track order").c_str());
    }
    return position->second;
  }
  return std::nullopt;
}

// The four references of a strip: a track's, or the master's for none. Null for an unknown
// track.
const SlotRefs* strip_slots(const DataSource& doc, std::optional<Id> track) {
  if (!track) return &doc.project.master_plugin_slots();
  const auto found = doc.tracks.find(*track);
  return found == doc.tracks.end() ? nullptr : &found->second.plugin_slots();
}

// Sets one reference of a strip that strip_slots found.
void set_strip_slot(DataSource& doc, std::optional<Id> track, std::size_t index, SlotRef value) {
  if (track) {
    doc.tracks.at(*track).set_plugin_slot(index, value);
  } else {
    doc.project.set_master_plugin_slot(index, value);
  }
}

std::string recording_key(Id clip_id) { return "recording_" + std::to_string(clip_id); }

}  // namespace

// Tracks.

std::optional<Id> ProjectController::track_id_at(std::size_t position) const {
  if (position >= data_source_.track_order.size()) return std::nullopt;
  return data_source_.track_order[position];
}

std::optional<std::size_t> ProjectController::track_index_of(Id track_id) const {
  const auto found = data_source_.track_positions.find(track_id);
  if (found == data_source_.track_positions.end()) return std::nullopt;
  return found->second;
}

Track* ProjectController::track(Id track_id) { return find_record(data_source_.tracks, track_id); }

const Track* ProjectController::track(Id track_id) const { return find_record(data_source_.tracks, track_id); }

std::optional<std::size_t> ProjectController::armed_track_index() const {
  return first_flagged_position(data_source_, [](const Track& t) { return t.is_armed_for_recording(); });
}

std::optional<std::size_t> ProjectController::selected_track_index() const {
  return first_flagged_position(data_source_, [](const Track& t) { return t.is_selected(); });
}

std::optional<Id> ProjectController::add_track(std::size_t position) {
  // A track past the engine's strips would be edited and saved, and never heard.
  if (data_source_.track_order.size() >= vesk::kTrackStripCount) return std::nullopt;
  // A new track has every flag clear, gains of 1 and four empty slots (the record's
  // defaults); inserting it into an empty document selects and arms it.
  Track track(data_source_.next_id(), "Untitled Track");
  const Id id = track.id();
  record(InsertTrack{std::move(track), position});
  return id;
}

void ProjectController::swap_tracks(std::size_t a, std::size_t b) {
  const std::size_t count = data_source_.track_order.size();
  if (a == b || a >= count || b >= count) return;
  record(SwapTracks{a, b});
}

void ProjectController::delete_track(std::size_t position) { record(RemoveTrack{position}); }

void ProjectController::rename_track(Id track_id, std::string name) {
  record(UpdateTrack{track_id, {TrackChange::Name{std::move(name)}}});
}

void ProjectController::select_track(Id track_id) {
  for (auto& [id, track] : data_source_.tracks) track.set_selected(id == track_id);
}

void ProjectController::arm_track(Id track_id) {
  for (auto& [id, track] : data_source_.tracks) track.set_armed_for_recording(id == track_id);
}

// Chapters. A start that is not finite could not be saved, and one that is not a number
// has no place in the order of starts, so such starts are refused here.

std::optional<Id> ProjectController::chapter_id_at(std::size_t position) const {
  if (position >= data_source_.chapter_order.size()) return std::nullopt;
  return data_source_.chapter_order[position];
}

const Chapter* ProjectController::chapter(Id chapter_id) const {
  return find_record(data_source_.chapters, chapter_id);
}

void ProjectController::add_chapter(double from_sec) {
  if (!std::isfinite(from_sec)) return;
  record(InsertChapter{Chapter(data_source_.next_id(), "Untitled Chapter", from_sec)});
}

void ProjectController::delete_chapter(Id chapter_id) { record(RemoveChapter{chapter_id}); }

void ProjectController::shift_chapter(Id chapter_id, double from_sec) {
  if (!std::isfinite(from_sec)) return;
  record(UpdateChapter{chapter_id, {ChapterChange::FromSec{from_sec}}});
}

void ProjectController::rename_chapter(Id chapter_id, std::string title) {
  record(UpdateChapter{chapter_id, {ChapterChange::Title{std::move(title)}}});
}

void ProjectController::select_chapter(Id chapter_id) {
  for (auto& [id, chapter] : data_source_.chapters) chapter.set_selected(id == chapter_id);
}

void ProjectController::deselect_chapters() {
  for (auto& [id, chapter] : data_source_.chapters) chapter.set_selected(false);
}

bool ProjectController::has_selected_chapters() const {
  for (const auto& [id, chapter] : data_source_.chapters) {
    if (chapter.is_selected()) return true;
  }
  return false;
}

// Plugin slots. A strip has four entries; an index past them is refused before anything
// happens, since the record setters would stop the program and lose the unsaved work.

PluginSlot* ProjectController::plugin_slot(Id slot_id) { return find_record(data_source_.plugin_slots, slot_id); }

const PluginSlot* ProjectController::plugin_slot(Id slot_id) const {
  return find_record(data_source_.plugin_slots, slot_id);
}

std::optional<Id> ProjectController::plugin_slot_id(std::optional<Id> track, std::size_t index) const {
  if (index >= kSlotsPerStrip) return std::nullopt;
  const SlotRefs* slots = strip_slots(data_source_, track);
  return slots ? (*slots)[index] : std::nullopt;
}

std::optional<ProjectController::LoadedPlugin> ProjectController::load_plugin(std::optional<Id> track,
                                                                              std::size_t index,
                                                                              std::string description_id,
                                                                              std::string name,
                                                                              std::vector<std::uint8_t> state) {
  if (index >= kSlotsPerStrip) return std::nullopt;
  // The id is used up even when the track turns out to be unknown.
  const Id slot_id = data_source_.next_id();
  const SlotRefs* slots = strip_slots(data_source_, track);
  if (!slots) return std::nullopt;
  const SlotRef replaced = (*slots)[index];
  set_strip_slot(data_source_, track, index, slot_id);
  data_source_.plugin_slots.insert_or_assign(
      slot_id, PluginSlot(slot_id, std::move(description_id), std::move(name), std::move(state), false));
  if (replaced) data_source_.plugin_slots.erase(*replaced);
  return LoadedPlugin{slot_id, replaced};
}

std::optional<Id> ProjectController::unload_plugin(std::optional<Id> track, std::size_t index) {
  if (index >= kSlotsPerStrip) return std::nullopt;
  const SlotRefs* slots = strip_slots(data_source_, track);
  if (!slots) return std::nullopt;
  const SlotRef removed = (*slots)[index];
  set_strip_slot(data_source_, track, index, std::nullopt);
  if (removed) data_source_.plugin_slots.erase(*removed);
  return removed;
}

void ProjectController::swap_plugins(std::optional<Id> track_a, std::size_t index_a, std::optional<Id> track_b,
                                     std::size_t index_b) {
  if (index_a >= kSlotsPerStrip || index_b >= kSlotsPerStrip) return;
  const SlotRefs* slots_a = strip_slots(data_source_, track_a);
  const SlotRefs* slots_b = strip_slots(data_source_, track_b);
  if (!slots_a || !slots_b) return;
  const SlotRef a = (*slots_a)[index_a];
  const SlotRef b = (*slots_b)[index_b];
  set_strip_slot(data_source_, track_a, index_a, b);
  set_strip_slot(data_source_, track_b, index_b, a);
}

// Settings and sources.

double ProjectController::set_playhead_position(double seconds) {
  data_source_.project.set_playhead_position_in_seconds(seconds);
  return seconds;
}

std::uint64_t ProjectController::set_sample_rate(std::uint64_t frames_per_second) {
  data_source_.project.set_sample_rate(frames_per_second);
  return frames_per_second;
}

double ProjectController::set_pixels_per_second(double value) {
  constexpr double kMin = 0.25;
  constexpr double kMax = 24000.0;
  // Written so that a value that is not a number passes through unchanged.
  const double stored = value > kMax ? kMax : value < kMin ? kMin : value;
  data_source_.project.set_pixels_per_second(stored);
  return stored;
}

double ProjectController::set_master_gain(double gain) {
  record(UpdateProject{{ProjectChange::MasterGain{gain}}});
  return data_source_.project.master_gain();
}

std::set<std::string> ProjectController::audio_source_ids() const {
  std::set<std::string> ids;
  for (const auto& [id, clip] : data_source_.clips) ids.emplace(clip.source_audio_id());
  return ids;
}

// The recording clip. Its insertion is an uncommitted step of a transaction under its own
// key, so nothing is on the undo stack while it grows; the end commits the trims of what it
// covers under the same key, and one undo then takes back both. Its regions stay finite
// and in order: a playhead that is not finite, or one before the clip, is not followed.

void ProjectController::begin_recording_clip(std::string path) {
  if (recording_clip_) return;
  const double at = data_source_.project.playhead_position_in_seconds();
  // A clip before 0 would lose its head to the next cut.
  if (!std::isfinite(at) || at < 0) return;
  std::optional<Id> track_id;
  for (const auto& [id, track] : data_source_.tracks) {
    if (track.is_armed_for_recording()) {
      track_id = id;
      break;
    }
  }
  if (!track_id) return;
  deselect_all_clips();
  const Id clip_id = data_source_.next_id();
  recording_clip_.emplace(*track_id, clip_id);
  Clip clip(clip_id, *track_id, std::move(path), 0.0, {0.0, 0.0}, {at, at});
  clip.set_recording(true);  // both fades keep the Clip default
  record(Transaction{false, recording_key(clip_id), InsertClip{std::move(clip)}});
}

bool ProjectController::grow_recording_clip(Id& id) {
  if (!recording_clip_) return false;
  const Id clip_id = recording_clip_->second;
  Clip* const found = find_record(data_source_.clips, clip_id);
  if (!found) return false;
  id = clip_id;
  Clip& clip = *found;
  const double at = data_source_.project.playhead_position_in_seconds();
  const AudioRegion track_region = clip.track_region();
  if (!std::isfinite(at) || at < track_region.from_sec) return true;
  const AudioRegion source = clip.source_region();
  const AudioRegion grown_source{source.from_sec, source.to_sec + (at - track_region.to_sec)};
  clip.set_source_region(grown_source);
  clip.set_source_audio_duration(grown_source.to_sec - grown_source.from_sec);
  data_source_.set_clip_track_region(clip, {track_region.from_sec, at});
  // The clip may be selected, and its end has moved outside any edit.
  forget_selection_bounds();
  return true;
}

bool ProjectController::end_recording_clip() {
  const std::optional<std::pair<Id, Id>> recording = std::exchange(recording_clip_, std::nullopt);
  if (!recording) return false;
  const Id clip_id = recording->second;
  const std::string key = recording_key(clip_id);
  const auto found = data_source_.clips.find(clip_id);
  if (found == data_source_.clips.end()) {
    // Nothing else can ever commit the insertion under this key.
    transactions_.erase(key);
    return false;
  }
  found->second.set_recording(false);
  record(Transaction{true, key, TrimOverlaps{clip_id}});
  return true;
}

}  // namespace drune
