#include "models/data_source.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "corvane/invariant.h"

namespace drune {

namespace {

[[noreturn]] void stop(const std::string& what) { corvane::broken_invariant(what.c_str()); }

void check_slot_index(std::size_t index) {
  if (index >= kSlotsPerStrip) stop("plugin slot index " + std::to_string(index) + " is out of range");
}

// Chapter start order: numbers ascending, then every start that is not a number. Equal
// starts (and all such starts) are equivalent, so a stable sort keeps them in id order.
bool starts_before(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

}  // namespace

std::optional<Id> id_from_i64(std::int64_t value) noexcept {
  if (value < 0) return std::nullopt;
  return static_cast<Id>(value);
}

void Project::set_master_plugin_slot(std::size_t index, SlotRef value) {
  check_slot_index(index);
  master_plugin_slots_[index] = value;
}

void Track::set_plugin_slot(std::size_t index, SlotRef value) {
  check_slot_index(index);
  plugin_slots_[index] = value;
}

DataSource DataSource::new_document() {
  DataSource doc;
  doc.version = 1;
  doc.increasing_number = 1;
  // The document has no track yet, so this one becomes selected and armed.
  doc.insert_track(Track(1, "Untitled Track"), 0);
  doc.rebuild_indexes();
  return doc;
}

Id DataSource::next_id() {
  if (increasing_number == std::numeric_limits<Id>::max()) stop("the document has handed out every id");
  return ++increasing_number;
}

void DataSource::rebuild_indexes() {
  rebuild_track_positions();
  rebuild_chapter_order();
  rebuild_clip_lists();
}

void DataSource::rebuild_track_positions() {
  track_positions.clear();
  for (std::size_t position = 0; position < track_order.size(); ++position) {
    track_positions[track_order[position]] = position;
  }
}

void DataSource::rebuild_chapter_order() {
  // Sorted with each start beside its id, so that no comparison looks a chapter up.
  std::vector<std::pair<double, Id>> starts;
  starts.reserve(chapters.size());
  for (const auto& [id, chapter] : chapters) starts.emplace_back(chapter.from_sec(), id);
  std::stable_sort(starts.begin(), starts.end(),
                   [](const auto& a, const auto& b) { return starts_before(a.first, b.first); });
  chapter_order.clear();
  chapter_order.reserve(starts.size());
  for (const auto& start : starts) chapter_order.push_back(start.second);
}

void DataSource::rebuild_clip_lists() {
  clips_by_track.clear();
  // The clips of one track mostly follow each other in id order: its list is looked up
  // only when the track changes.
  ClipList* list = nullptr;
  Id track_of_last = 0;
  clip_overlaps.rebuild([&](auto append) {
    for (const auto& [id, clip] : clips) {
      if (list == nullptr || clip.track_id() != track_of_last) {
        list = &clips_by_track[clip.track_id()];
        track_of_last = clip.track_id();
      }
      list->push_back(id, append(id, clip.track_id(), clip.track_region().from_sec, clip.track_region().to_sec));
    }
  });
}

void DataSource::insert_clip(Clip clip) {
  const Id id = clip.id();
  const Id track_id = clip.track_id();
  const AudioRegion region = clip.track_region();
  if (const auto [held, stored] = clips.try_insert(id, std::move(clip)); !stored) {
    // The clip stored under the id until now leaves the overlap index; its list keeps it,
    // and may come to name the id twice (now, or when the clip moves back to its track).
    const Id replaced_track = held->second.track_id();
    const AudioRegion replaced = held->second.track_region();
    clip_overlaps.erase(id, replaced_track, replaced.from_sec, replaced.to_sec);
    clips_by_track[replaced_track].note_repeat();
    held->second = std::move(clip);  // not stored, so not moved from
  }
  clips_by_track[track_id].push_back(id, clip_overlaps.append(id, track_id, region.from_sec, region.to_sec));
}

namespace {

// Takes the first occurrence of `clip_id` out of the list of `track_id`; `stamp` is the
// clip's stamp in the overlap index, or 0.
void take_out_of_list(std::map<Id, ClipList>& lists, Id track_id, Id clip_id, std::uint64_t stamp) {
  const auto list = lists.find(track_id);
  if (list != lists.end() && list->second.erase(clip_id, stamp)) return;
  stop("clip " + std::to_string(clip_id) + " is missing from the clip list of track " + std::to_string(track_id));
}

}  // namespace

std::optional<Clip> DataSource::remove_clip(Id clip_id) {
  const auto found = clips.find(clip_id);
  if (found == clips.end()) return std::nullopt;
  const Id track_id = found->second.track_id();
  const AudioRegion region = found->second.track_region();
  take_out_of_list(clips_by_track, track_id, clip_id,
                   clip_overlaps.erase(clip_id, track_id, region.from_sec, region.to_sec));
  Clip removed = std::move(found->second);
  clips.erase(found);
  return removed;
}

std::optional<Id> DataSource::move_clip_to_track(Id clip_id, Id track_id) {
  const auto found = clips.find(clip_id);
  if (found == clips.end()) return std::nullopt;
  const Id old_track = found->second.track_id();
  const AudioRegion region = found->second.track_region();
  const std::uint64_t stamp = clip_overlaps.erase(clip_id, old_track, region.from_sec, region.to_sec);
  take_out_of_list(clips_by_track, old_track, clip_id, stamp);
  found->second.set_track_id(track_id);
  ClipList& list = clips_by_track[track_id];
  // A clip that the overlap index does not hold stays out of it.
  if (stamp == 0) {
    list.push_back(clip_id);
  } else {
    list.push_back(clip_id, clip_overlaps.append(clip_id, track_id, region.from_sec, region.to_sec));
  }
  return old_track;
}

void DataSource::close_clip_list_gaps() {
  for (auto& [track_id, list] : clips_by_track) list.close_gaps();
}

std::vector<Id> DataSource::clips_overlapping(Id track_id, double from_sec, double to_sec) const {
  // The overlap index holds every stored clip once; a list longer than that names an id
  // that is no stored clip of the track.
  const auto list = clips_by_track.find(track_id);
  const std::size_t listed = list == clips_by_track.end() ? 0 : list->second.size();
  if (listed != clip_overlaps.count(track_id)) {
    stop("the clip list of track " + std::to_string(track_id) + " names " + std::to_string(listed) +
         " clips, but the track holds " + std::to_string(clip_overlaps.count(track_id)));
  }
  return clip_overlaps.overlapping(track_id, from_sec, to_sec);
}

void DataSource::insert_chapter(Chapter chapter) {
  const Id id = chapter.id();
  chapters.insert_or_assign(id, std::move(chapter));
  rebuild_chapter_order();
}

std::optional<Chapter> DataSource::remove_chapter(Id chapter_id) {
  const auto found = chapters.find(chapter_id);
  if (found == chapters.end()) return std::nullopt;
  Chapter removed = std::move(found->second);
  chapters.erase(found);
  rebuild_chapter_order();
  return removed;
}

void DataSource::insert_track(Track track, std::size_t index) {
  if (index > track_order.size()) {
    stop("track inserted at position " + std::to_string(index) + " of a track order of length " +
         std::to_string(track_order.size()));
  }
  if (track_order.empty()) {
    track.set_selected(true);
    track.set_armed_for_recording(true);
  }
  const Id id = track.id();
  track_order.insert(track_order.begin() + static_cast<std::ptrdiff_t>(index), id);
  tracks.insert_or_assign(id, std::move(track));
  rebuild_track_positions();
}

std::optional<Track> DataSource::remove_track_at(std::size_t index) {
  if (index >= track_order.size()) {
    stop("track removed at position " + std::to_string(index) + " of a track order of length " +
         std::to_string(track_order.size()));
  }
  const auto found = tracks.find(track_order[index]);
  if (found == tracks.end()) return std::nullopt;
  Track removed = std::move(found->second);
  tracks.erase(found);
  track_order.erase(track_order.begin() + static_cast<std::ptrdiff_t>(index));
  if (!track_order.empty() && (removed.is_selected() || removed.is_armed_for_recording())) {
    const auto heir = tracks.find(track_order[std::min(index, track_order.size() - 1)]);
    if (heir != tracks.end()) {
      if (removed.is_selected()) heir->second.set_selected(true);
      if (removed.is_armed_for_recording()) heir->second.set_armed_for_recording(true);
    }
  }
  rebuild_track_positions();
  removed.set_selected(false);
  removed.set_armed_for_recording(false);
  return removed;
}

void DataSource::swap_tracks(std::size_t index_a, std::size_t index_b) {
  if (index_a >= track_order.size() || index_b >= track_order.size()) {
    stop("tracks swapped at positions " + std::to_string(index_a) + " and " + std::to_string(index_b) +
         " of a track order of length " + std::to_string(track_order.size()));
  }
  std::swap(track_order[index_a], track_order[index_b]);
  rebuild_track_positions();
}

}  // namespace drune
