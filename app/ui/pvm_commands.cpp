// The project view model's commands: transport, the undo and redo flags, the view's setters
// and the version texts.

#include <algorithm>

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

void ProjectViewModel::setPlayheadPositionInSeconds(double seconds) {
  if (engine_is_recording(engine_)) return;
  playhead_ = project_set_playhead_position(controller_, seconds);
  engine_seek(engine_, playhead_);
  emit playheadPositionInSecondsChanged();
}

void ProjectViewModel::setPixelsPerSecond(double pixelsPerSecond) {
  pixels_per_second_ = project_set_pixels_per_second(controller_, static_cast<float>(pixelsPerSecond));
  emit pixelsPerSecondChanged();
}

void ProjectViewModel::setProjectViewportWidthInSeconds(double seconds) {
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

}  // namespace morvish::tarnu
