#include "models/data_source.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "corvane/log.h"

namespace drune {

namespace {

void check_slot_index(std::size_t index) {
  if (index >= kSlotsPerStrip) {
    corvane::log::error("plugin slot index " + std::to_string(index) + " is out of range");
    std::abort();
  }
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
  // The first track of a document without tracks becomes selected and armed.
  Track track(1, "Untitled Track");
  track.set_selected(true);
  track.set_armed_for_recording(true);
  doc.tracks.emplace(track.id(), std::move(track));
  doc.track_order.push_back(1);
  doc.rebuild_indexes();
  return doc;
}

Id DataSource::next_id() {
  if (increasing_number == std::numeric_limits<Id>::max()) {
    corvane::log::error("the document has handed out every id");
    std::abort();
  }
  return ++increasing_number;
}

void DataSource::rebuild_indexes() {
  track_positions.clear();
  for (std::size_t position = 0; position < track_order.size(); ++position) {
    track_positions[track_order[position]] = position;
  }

  chapter_order.clear();
  chapter_order.reserve(chapters.size());
  for (const auto& [id, chapter] : chapters) chapter_order.push_back(id);
  std::stable_sort(chapter_order.begin(), chapter_order.end(), [this](Id a, Id b) {
    return chapters.at(a).from_sec() < chapters.at(b).from_sec();
  });

  clips_by_track.clear();
  for (const auto& [id, clip] : clips) clips_by_track[clip.track_id()].push_back(id);
}

}  // namespace drune
