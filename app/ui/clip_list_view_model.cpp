/*
 * Keeps one track's clips as a model of ClipViewModel rows that follows the controller. The
 * project's reload signals are filtered by track id to open and close resets around outside
 * changes, clipsUpdated re-reads items without a reset, and the edits here either reset this list
 * around a controller call or, for a shift of the selection, frame every track through the
 * project's own signals. rows_ maps clip ids to rows for targeted updates.
 */
#include "clip_list_view_model.h"

#include <algorithm>
#include <cstdint>

#include "corvane_ffi.h"
#include "project_view_model.h"

namespace morvish::tarnu {

namespace {

std::uint64_t Id(int id) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(id)); }

}  // namespace

ClipListViewModel::ClipListViewModel(QObject* parent) : ItemListModel("clip", parent) {}

ClipListViewModel::~ClipListViewModel() { destroy(items_); }

void ClipListViewModel::setProject(ProjectViewModel* project) {
  // The old project's connections go first so its signals stop reaching this list.
  for (const auto& connection : connections_) disconnect(connection);
  connections_.clear();
  project_ = project;
  if (project_ != nullptr) {
    connections_ << connect(project_, &ProjectViewModel::clipsUpdated, this, &ClipListViewModel::updateAllClips)
                 << connect(project_, &ProjectViewModel::clipsWillReload, this, &ClipListViewModel::willReloadClips)
                 << connect(project_, &ProjectViewModel::clipsDidReload, this, &ClipListViewModel::didReloadClips);
  }
  emit projectChanged();
  Reconfigure();
}

void ClipListViewModel::setTrackId(int trackId) {
  track_id_ = trackId;
  emit trackIdChanged();
  Reconfigure();
}

void ClipListViewModel::Reconfigure() {
  // With no items and no reset open, the list is built directly with no model reset; otherwise the
  // rebuild runs inside a reset.
  if (items_.empty() && !resetOpen()) {
    Rebuild();
    return;
  }
  openReset();
  closeReset([this] { Rebuild(); });
}

int ClipListViewModel::rowCount(const QModelIndex& parent) const {
  // A track id below zero, the default -1, means no track yet and gives no rows.
  if (parent.isValid() || project_ == nullptr || track_id_ < 0) return 0;
  return static_cast<int>(project_clip_count(project_->getController(), Id(track_id_)));
}

QVariant ClipListViewModel::data(const QModelIndex& index, int role) const {
  if (project_ == nullptr || role != kItemRole || !index.isValid()) return {};
  const auto row = static_cast<std::size_t>(index.row());
  if (row >= items_.size()) return {};
  return QVariant::fromValue(static_cast<QObject*>(items_[row]));
}

void ClipListViewModel::Rebuild() {
  retire(items_, project_);
  rows_.clear();
  if (project_ == nullptr || track_id_ < 0) return;
  ProjectController* controller = project_->getController();
  const std::size_t count = project_clip_count(controller, Id(track_id_));
  items_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const int id = static_cast<int>(project_clip_id_at(controller, Id(track_id_), i));
    rows_.insert(id, static_cast<int>(items_.size()));
    items_.push_back(adopt(new ClipViewModel(project_, id)));
  }
  // Announced on every rebuild, even when the count is unchanged.
  emit numberOfClipsChanged();
}

void ClipListViewModel::beginClipsReset() { openReset(); }

void ClipListViewModel::endClipsReset() {
  closeReset([this] { Rebuild(); });
}

bool ClipListViewModel::Addressed(const std::vector<int>& track_ids) const {
  // An empty list addresses every track; with track_id_ 2, {1, 2} and {} match, {5} does not.
  return track_ids.empty() || std::find(track_ids.begin(), track_ids.end(), track_id_) != track_ids.end();
}

void ClipListViewModel::willReloadClips(std::vector<int> track_ids) {
  if (Addressed(track_ids)) openReset();
}

void ClipListViewModel::didReloadClips(std::vector<int> track_ids) {
  if (Addressed(track_ids)) endClipsReset();
}

void ClipListViewModel::updateAllClips(std::vector<int> clip_ids) {
  if (clip_ids.empty()) {
    for (ClipViewModel* item : items_) item->update();
    return;
  }
  for (const int id : clip_ids) {
    const auto row = rows_.constFind(id);
    // Ids of clips on other tracks have no row here and are skipped, so one clipsUpdated reaches
    // every list but only the owning ones react.
    if (row != rows_.cend()) items_[static_cast<std::size_t>(*row)]->update();
  }
}

bool ClipListViewModel::Refused() const { return project_ == nullptr || project_->isRecording(); }

void ClipListViewModel::selectClip(int clip_id) {
  if (Refused()) return;
  project_select_clip(project_->getController(), Id(clip_id));
  emit project_->deselectChapter();
  // No ids means every connected list re-reads all its items, since the selection can change on
  // any track.
  emit project_->clipsUpdated({});
  emit project_->hasSelectedClipsChanged();
}

void ClipListViewModel::adjustClipRegion(int clip_id, double start, double end) {
  // Example: 1.0 to 1.0005 is a hair under 0.0005 in doubles but passes thanks to the tolerance;
  // 1.0 to 1.0004 is refused.
  if (Refused() || end - start < kMinimumClipSeconds - kTrimTolerance) return;
  openReset();
  const AudioRegion region{start, end};
  project_adjust_clip_region(project_->getController(), Id(clip_id), &region);
  project_->updateUndoRedoState();
  endClipsReset();
}

void ClipListViewModel::cutClipByRegion(int clip_id, double start, double end) {
  if (Refused()) return;
  openReset();
  const AudioRegion region{start, end};
  project_cut_clip_by_region(project_->getController(), Id(clip_id), &region);
  endClipsReset();
  project_->updateUndoRedoState();
}

void ClipListViewModel::shiftSelectedClips(int offset_in_index, double offset_in_sec) {
  if (Refused()) return;
  // Empty ids address every track, so every list connected to this project, this one included,
  // opens a reset here and rebuilds on clipsDidReload.
  emit project_->clipsWillReload({});
  project_shift_selected_clips(project_->getController(), offset_in_index, offset_in_sec);
  project_->updateUndoRedoState();
  emit project_->clipsDidReload({});
}

void ClipListViewModel::deleteClip(int clip_id) {
  if (Refused()) return;
  openReset();
  project_delete_clip(project_->getController(), Id(clip_id));
  endClipsReset();
  project_->updateUndoRedoState();
}

void ClipListViewModel::removeGap(double postion_in_sec) {
  if (Refused() || track_id_ < 0) return;
  // No reset: the rows stay, and only this track's items re-read their properties.
  project_remove_gap(project_->getController(), Id(track_id_), postion_in_sec);
  for (ClipViewModel* item : items_) item->update();
  project_->updateUndoRedoState();
}

}  // namespace morvish::tarnu
