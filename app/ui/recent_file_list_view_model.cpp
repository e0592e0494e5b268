/*
 * A list model over the controller's recent-files list. Setting a project connects its path
 * signals, tells the controller the list file, and resets the model. Every row and entry is read
 * from the controller on demand, and every change is wrapped in a full model reset.
 */
#include "recent_file_list_view_model.h"

#include <QStandardPaths>

#include "corvane_ffi.h"
#include "project_view_model.h"

namespace morvish::tarnu {

QString RecentFileListViewModel::listFilePath() {
  // The file sits in the per-user application data folder that Qt reports.
  return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/corvane_recent_files.txt";
}

void RecentFileListViewModel::setProject(ProjectViewModel* project) {
  // Connections to the previous project are cut first, so its signals no longer edit this list.
  for (const auto& connection : connections_) disconnect(connection);
  connections_.clear();
  // The reset spans the pointer change so views re-read the row count from the new project, or see
  // 0 with none.
  beginResetModel();
  project_ = project;
  if (project_ != nullptr) {
    connections_ << connect(project_, &ProjectViewModel::projectFilePathUpdated, this,
                            &RecentFileListViewModel::insertOrUpdate)
                 << connect(project_, &ProjectViewModel::projectFilePathFailed, this,
                            &RecentFileListViewModel::deleteEntry);
    // Called only with a project present, because the list lives in that project's controller.
    recent_files_set_path(project_->getController(), listFilePath().toUtf8().constData());
  }
  endResetModel();
  emit projectChanged();
}

int RecentFileListViewModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || project_ == nullptr) return 0;
  return static_cast<int>(recent_files_count(project_->getController()));
}

QVariant RecentFileListViewModel::data(const QModelIndex& index, int role) const {
  // Any other role, an invalid index or a missing project gives an empty QVariant.
  if (project_ == nullptr || role != kItemRole || !index.isValid() || index.row() < 0) return {};
  char* entry = recent_files_entry_at(project_->getController(), static_cast<std::size_t>(index.row()));
  QString path = QString::fromUtf8(entry);
  // The engine-allocated string is freed after its text is copied into path.
  string_free(entry);
  return path;
}

void RecentFileListViewModel::insertOrUpdate(const QString& profile_file_path) {
  if (project_ == nullptr || profile_file_path.isEmpty()) return;
  beginResetModel();
  // Editing through the controller invalidates row positions, so the whole model is reset, not one
  // row.
  recent_files_insert_or_update(project_->getController(), profile_file_path.toUtf8().constData());
  endResetModel();
}

void RecentFileListViewModel::deleteEntry(const QString& profile_file_path) {
  if (project_ == nullptr) return;
  beginResetModel();
  recent_files_delete(project_->getController(), profile_file_path.toUtf8().constData());
  endResetModel();
}

void RecentFileListViewModel::clearAllEntries() {
  if (project_ == nullptr) return;
  beginResetModel();
  recent_files_clear(project_->getController());
  endResetModel();
}

QString RecentFileListViewModel::getFirstEntry() const {
  if (project_ == nullptr) return {};
  // Row 0 is the newest entry. The returned string is copied, then freed.
  char* entry = recent_files_entry_at(project_->getController(), 0);
  QString path = QString::fromUtf8(entry);
  string_free(entry);
  return path;
}

}  // namespace morvish::tarnu
