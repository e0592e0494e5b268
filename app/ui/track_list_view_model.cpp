/*
 * Mirrors the controller's track order as a vector of TrackViewModel items and turns the track
 * area's QML commands into controller calls through the C interface. setProject swaps the borrowed
 * project and its three connections, then rebuilds. Structural edits go through TrackEdit:
 * openReset, the controller call, then endTracksReset, which rebuilds inside closeReset and pushes
 * gains and slots to the engine, then the undo state. Flag commands do not rebuild: they re-emit
 * one signal on every item, because each item reads the controller on access. The region commands
 * end in AfterRegionCommand; cut and delete also bracket the controller call in the project's clip
 * reload signals.
 */
#include "track_list_view_model.h"

#include <algorithm>
#include <cstdint>

#include "corvane_ffi.h"
#include "project_view_model.h"

namespace morvish::tarnu {

namespace {

// Widens through int64 so the bits of a negative id are kept: -1 becomes 2^64 - 1.
std::uint64_t Id(int id) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(id)); }

}  // namespace

TrackListViewModel::TrackListViewModel(QObject* parent) : ItemListModel("track", parent) {}

TrackListViewModel::~TrackListViewModel() { destroy(items_); }

void TrackListViewModel::setProject(ProjectViewModel* project) {
  // The old project's connections are dropped first, so its reload and plugin signals no longer
  // reach this list.
  for (const auto& connection : connections_) disconnect(connection);
  connections_.clear();
  // No items and no reset open marks the build made while QML is still creating the object, which
  // runs without a model reset.
  const bool firstBuild = items_.empty() && !resetOpen();
  if (!firstBuild) openReset();
  // The old items are retired with the project they were built from, before project_ moves on.
  if (project_ != nullptr) retire(items_, project_);
  project_ = project;
  if (project_ != nullptr) {
    connections_ << connect(project_, &ProjectViewModel::tracksWillReload, this,
                            &TrackListViewModel::beginTracksReset)
                 << connect(project_, &ProjectViewModel::tracksDidReload, this, &TrackListViewModel::endTracksReset)
                 << connect(project_, &ProjectViewModel::pluginSwapped, this,
                            &TrackListViewModel::syncTracksToEngine);
  }
  emit projectChanged();
  if (firstBuild)
    Rebuild();
  else
    closeReset([this] { Rebuild(); });
}

// The count comes from the controller, not from items_, so between a controller edit and the
// rebuild the two can differ.
int TrackListViewModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || project_ == nullptr) return 0;
  return static_cast<int>(project_track_count(project_->getController()));
}

QVariant TrackListViewModel::data(const QModelIndex& index, int role) const {
  if (project_ == nullptr || role != kItemRole || !index.isValid()) return {};
  const auto row = static_cast<std::size_t>(index.row());
  // Covers that gap: a row the controller already counts but items_ lacks yields an empty variant.
  if (row >= items_.size()) return {};
  return QVariant::fromValue(static_cast<QObject*>(items_[row]));
}

int TrackListViewModel::getTrackCountMax() const { return static_cast<int>(engine_max_track_count()); }

int TrackListViewModel::getPluginSlotMaxPerTrack() const {
  return static_cast<int>(engine_plugin_slots_per_track());
}

void TrackListViewModel::Rebuild() {
  // Retiring comes before the null check, so a null project still retires the previous items and
  // leaves none.
  retire(items_, project_);
  if (project_ == nullptr) return;
  ProjectController* controller = project_->getController();
  const std::size_t count = project_track_count(controller);
  items_.reserve(count);
  // Each row gets the controller's track id at that position and the position itself: with three
  // tracks the items hold positions 0, 1 and 2.
  for (std::size_t position = 0; position < count; ++position)
    items_.push_back(adopt(new TrackViewModel(project_, static_cast<int>(project_track_id_at(controller, position)),
                                              static_cast<int>(position))));
  emit numberOfTracksChanged();
}

void TrackListViewModel::beginTracksReset() { openReset(); }

void TrackListViewModel::endTracksReset() {
  closeReset([this] { Rebuild(); });
  // The engine push follows the rebuild, so it runs on the tracks as they are after the edit.
  syncTracksToEngine();
}

void TrackListViewModel::syncTracksToEngine() {
  if (project_ == nullptr) return;
  project_->pushTrackGainsToEngine();
  project_->pushSlotTableToEngine();
}

// Dereferences project_ without a check; every caller tests it for null first.
bool TrackListViewModel::Recording() const { return project_->isRecording(); }

template <class Edit>
void TrackListViewModel::TrackEdit(Edit edit) {
  openReset();
  edit(project_->getController());
  endTracksReset();
  project_->updateUndoRedoState();
}

template <class Signal>
void TrackListViewModel::EmitOnEveryItem(Signal signal) {
  // Emits the named signal through a pointer to member on every item, since one controller change
  // may alter the flag of tracks other than the one named.
  for (TrackViewModel* item : items_) emit(item->*signal)();
}

void TrackListViewModel::addTrack(int at_index) {
  // at_index may equal rowCount, the position past the last track; with the count already at the
  // engine's maximum the call does nothing.
  if (project_ == nullptr || at_index < 0 || at_index > rowCount() || rowCount() >= getTrackCountMax()) return;
  std::uint64_t id = 0;
  TrackEdit([&](ProjectController* controller) {
    id = project_add_track(controller, static_cast<std::size_t>(at_index));
  });
  // trackAdded is emitted only when the controller returned a nonzero id.
  if (id != 0) emit trackAdded(static_cast<int>(id), at_index);
}

void TrackListViewModel::swapTracks(int index_a, int index_b) {
  // Only negative indexes are refused here.
  if (project_ == nullptr || index_a < 0 || index_b < 0) return;
  TrackEdit([&](ProjectController* controller) {
    project_swap_tracks(controller, static_cast<std::size_t>(index_a), static_cast<std::size_t>(index_b));
  });
}

void TrackListViewModel::deleteTrack(int at_index) {
  if (project_ == nullptr || Recording() || at_index < 0) return;
  TrackEdit([&](ProjectController* controller) {
    project_delete_track(controller, static_cast<std::size_t>(at_index));
  });
}

void TrackListViewModel::selectTrack(int track_id) {
  if (project_ == nullptr) return;
  project_select_track(project_->getController(), Id(track_id));
  EmitOnEveryItem(&TrackViewModel::isSelectedChanged);
  // Selecting a track also emits the project's deselectChapter.
  emit project_->deselectChapter();
}

void TrackListViewModel::changeTrackName(int track_id, const QString& name) {
  if (project_ == nullptr) return;
  project_rename_track(project_->getController(), Id(track_id), name.toUtf8().constData());
  // A rename is an undo step.
  project_->updateUndoRedoState();
  // Only items whose id matches are told, and no model reset is made.
  for (TrackViewModel* item : items_)
    if (item->trackId() == track_id) emit item->nameChanged();
}

void TrackListViewModel::armTrackForRecording(int track_id) {
  if (project_ == nullptr || Recording()) return;
  project_arm_track(project_->getController(), Id(track_id));
  EmitOnEveryItem(&TrackViewModel::isArmedForRecordingChanged);
  // Pushed to the engine because the armed track's input gain is part of the pushed gains.
  syncTracksToEngine();
}

void TrackListViewModel::toggleMuteForTrack(int track_id) {
  if (project_ == nullptr) return;
  project_toggle_track_mute(project_->getController(), Id(track_id));
  EmitOnEveryItem(&TrackViewModel::isMuteChanged);
  syncTracksToEngine();
}

void TrackListViewModel::toggleSoloForTrack(int track_id) {
  if (project_ == nullptr) return;
  project_toggle_track_solo(project_->getController(), Id(track_id));
  EmitOnEveryItem(&TrackViewModel::isSoloChanged);
  syncTracksToEngine();
}

void TrackListViewModel::selectClips(int from_index, int to_index, double from_sec, double to_sec,
                                     SelectionStyle selection_style) {
  if (project_ == nullptr || Recording()) return;
  const int count = static_cast<int>(items_.size());
  if (from_index >= count) return;
  U64Vec* tracks = u64_vec_new();
  // Clamps to the existing rows: with four items, from -2 to 9 covers positions 0 to 3; a to_index
  // below from_index leaves the vector empty, and it is still passed on.
  for (int position = std::max(from_index, 0); position <= std::min(to_index, count - 1); ++position)
    u64_vec_push(tracks, Id(items_[static_cast<std::size_t>(position)]->trackId()));
  const AudioRegion region{from_sec, to_sec};
  project_select_clips(project_->getController(), tracks, &region, static_cast<std::int64_t>(selection_style));
  emit project_->clipsUpdated({});
  emit project_->hasSelectedClipsChanged();
  // Freed after the emits; nothing between u64_vec_new and here returns early.
  u64_vec_free(tracks);
}

void TrackListViewModel::cutClipsInRegion(int from_index, int to_index, double from_sec, double to_sec) {
  if (project_ == nullptr || Recording()) return;
  const AudioRegion region{from_sec, to_sec};
  emit project_->clipsWillReload({});
  // Only negative indexes are clamped, to 0; the upper bound is passed as given.
  project_cut_clips_in_region(project_->getController(), static_cast<std::size_t>(std::max(from_index, 0)),
                              static_cast<std::size_t>(std::max(to_index, 0)), &region);
  emit project_->clipsDidReload({});
  AfterRegionCommand();
}

void TrackListViewModel::copyClipsInRegion(int from_index, int to_index, double from_sec, double to_sec) {
  // Unlike cut and delete, copy is allowed while recording and emits no clip reload signals.
  if (project_ == nullptr) return;
  const AudioRegion region{from_sec, to_sec};
  project_copy_clips_in_region(project_->getController(), static_cast<std::size_t>(std::max(from_index, 0)),
                               static_cast<std::size_t>(std::max(to_index, 0)), &region);
  AfterRegionCommand();
}

void TrackListViewModel::deleteClipsInRegion(int from_index, int to_index, double from_sec, double to_sec) {
  if (project_ == nullptr || Recording()) return;
  const AudioRegion region{from_sec, to_sec};
  emit project_->clipsWillReload({});
  project_delete_clips_in_region(project_->getController(), static_cast<std::size_t>(std::max(from_index, 0)),
                                 static_cast<std::size_t>(std::max(to_index, 0)), &region);
  emit project_->clipsDidReload({});
  AfterRegionCommand();
}

void TrackListViewModel::AfterRegionCommand() {
  project_->updateUndoRedoState();
  emit project_->canPasteChanged();
  emit project_->hasSelectedClipsChanged();
}

}  // namespace morvish::tarnu
