// The project view model's commands: transport, undo and redo, the clip clipboard, the master
// gain, the view's setters, the follow mode, the update check, the shell calls and the texts.
// Commands that edit the document are refused without a word while the engine records.

#include <QByteArray>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

#include "app_info.h"
#include "project_view_model.h"

namespace morvish::tarnu {

void ProjectViewModel::startPlayback() { engine_start_playback(engine_); }

void ProjectViewModel::stopPlayback() { engine_stop_playback(engine_); }

void ProjectViewModel::updateUndoRedoState() {
  const bool canRedo = project_can_redo(controller_);
  if (canRedo != can_redo_) {
    can_redo_ = canRedo;
    emit canRedoChanged();
  }
  const bool canUndo = project_can_undo(controller_);
  if (canUndo != can_undo_) {
    can_undo_ = canUndo;
    emit canUndoChanged();
  }
}

void ProjectViewModel::undo() { ReplayHistory(&project_undo); }

void ProjectViewModel::redo() { ReplayHistory(&project_redo); }

void ProjectViewModel::ReplayHistory(void (*step)(ProjectController*)) {
  if (engine_is_recording(engine_)) return;
  emit chaptersWillReload();
  emit tracksWillReload();
  emit clipsWillReload({});
  step(controller_);
  emit chaptersDidReload();
  emit tracksDidReload();
  emit clipsDidReload({});
  // The master gain is part of the document: the engine follows it too.
  engine_set_master_gain(engine_, static_cast<float>(project_master_gain(controller_)));
  emit masterGainChanged();
  updateUndoRedoState();
}

// One undo step per call: a fader drag records many.
void ProjectViewModel::setMasterGain(double gain) {
  if (!std::isfinite(gain)) return;
  const double stored = project_set_master_gain(controller_, gain);
  engine_set_master_gain(engine_, static_cast<float>(stored));
  emit masterGainChanged();
}

void ProjectViewModel::deleteAllSelectedClips() {
  if (engine_is_recording(engine_)) return;
  emit clipsWillReload({});
  project_delete_selected_clips(controller_);
  emit clipsDidReload({});
  emit hasSelectedClipsChanged();
  updateUndoRedoState();
}

void ProjectViewModel::deselectAllClips() {
  project_deselect_all_clips(controller_);
  emit clipsUpdated({});
  emit hasSelectedClipsChanged();
}

void ProjectViewModel::copySelectedClips() {
  if (engine_is_recording(engine_)) return;
  project_copy_selected_clips(controller_, false);
  emit canPasteChanged();
}

void ProjectViewModel::cutSelectedClips() {
  if (engine_is_recording(engine_)) return;
  emit clipsWillReload({});
  project_copy_selected_clips(controller_, true);
  emit clipsDidReload({});
  emit canPasteChanged();
}

void ProjectViewModel::pasteSelectedClips() {
  if (engine_is_recording(engine_)) return;
  emit clipsWillReload({});
  const double length = project_paste(controller_, playhead_);
  emit clipsDidReload({});
  if (!engine_is_playing(engine_)) setPlayheadPositionInSeconds(playhead_ + length);
}

// The move itself is the clip list's; this only limits the offsets.
void ProjectViewModel::requestMoveSelectedClips(double offset_in_sec, int offset_in_index, bool released) {
  if (engine_is_recording(engine_)) return;
  if (released) {
    emit selectedClipsMoved(0.0, 0, true);
    return;
  }
  emit selectedClipsMoved(project_limit_move_offset_sec(controller_, offset_in_sec),
                          static_cast<int>(project_limit_move_offset_index(controller_, offset_in_index)), false);
}

void ProjectViewModel::togglePlayheadFollowModeOn() {
  playhead_follow_mode_on_ = !playhead_follow_mode_on_;
  emit playheadFollowModeOnChanged();
}

// The user scrolled the track area: following the playhead would pull the view back.
void ProjectViewModel::turnOffPlayheadFollwModeIfNeeded() {
  if (!playhead_follow_mode_on_ || !(engine_is_playing(engine_) || engine_is_recording(engine_))) return;
  playhead_follow_mode_on_ = false;
  emit playheadFollowModeOnChanged();
}

QString ProjectViewModel::updateCheckSettingsPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/corvane.config");
}

void ProjectViewModel::startCheckingVersionProcess() {
  const QByteArray settings = updateCheckSettingsPath().toUtf8();
  update_check_start(controller_, settings.constData(), kAppVersion, kAppBuild);
}

void ProjectViewModel::ignoreLatestAppVersion() {
  const QByteArray settings = updateCheckSettingsPath().toUtf8();
  update_check_ignore_latest_version(controller_, settings.constData());
}

bool ProjectViewModel::openUrlInBrowser(const QString& url_string) {
  return QDesktopServices::openUrl(QUrl(url_string));
}

void ProjectViewModel::revealDir(const QString& path) const { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

void ProjectViewModel::showOpenSourceLicenses() const {
  QDesktopServices::openUrl(
      QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + QStringLiteral("/Open Source Licenses.html")));
}

// Values from QML bindings that have not settled can be NaN or infinite: they change nothing.
void ProjectViewModel::setPlayheadPositionInSeconds(double seconds) {
  if (engine_is_recording(engine_)) return;
  if (!std::isfinite(seconds)) return;
  // The engine never seeks before 0; the document must not disagree with it.
  playhead_ = project_set_playhead_position(controller_, std::max(seconds, 0.0));
  engine_seek(engine_, playhead_);
  emit playheadPositionInSecondsChanged();
}

void ProjectViewModel::setPixelsPerSecond(double pixelsPerSecond) {
  const auto value = static_cast<float>(pixelsPerSecond);
  if (!std::isfinite(value)) return;
  pixels_per_second_ = project_set_pixels_per_second(controller_, value);
  emit pixelsPerSecondChanged();
}

void ProjectViewModel::setProjectViewportWidthInSeconds(double seconds) {
  if (!std::isfinite(seconds)) return;
  viewport_width_ = seconds;
  emit projectViewportWidthInSecondsChanged();
  emit endOfProjectInSecondsChanged();
}

double ProjectViewModel::endOfProjectInSeconds() const {
  if (stored_end_of_project_ == 0.0) return viewport_width_;
  return std::max(viewport_width_, stored_end_of_project_ + 5.0);
}

QString ProjectViewModel::getAppVersion() const { return QString::fromUtf8(kAppVersion); }

QString ProjectViewModel::getAppBuild() const { return QString::fromUtf8(kAppBuild); }

QString ProjectViewModel::getCopyright() const { return QStringLiteral("© 2025 Quenlow"); }

}  // namespace morvish::tarnu
