/*
 * Answers each clip property with a fresh controller call keyed by the clip's id, so nothing is
 * cached and update() only has to emit change signals. The fade setters write through the
 * controller, refresh the project's undo state and announce the one property they touched.
 */
#include "clip_view_model.h"

#include "corvane_ffi.h"
#include "project_view_model.h"

namespace morvish::tarnu {

QString ClipViewModel::sourceAudioId() const {
  // A null result gives an empty QString and is not freed; any other string is copied, then
  // released with string_free.
  char* path = project_clip_source_id(project_->getController(), Id());
  if (path == nullptr) return {};
  QString text = QString::fromUtf8(path);
  string_free(path);
  return text;
}

double ClipViewModel::sourceAudioDuration() const {
  return project_clip_source_duration(project_->getController(), Id());
}

double ClipViewModel::sourceRegionStart() const {
  // Start and end each ask the controller for the whole region, so reading both makes two calls.
  return project_clip_source_region(project_->getController(), Id()).from_sec;
}

double ClipViewModel::sourceRegionEnd() const {
  return project_clip_source_region(project_->getController(), Id()).to_sec;
}

double ClipViewModel::trackRegionStart() const {
  return project_clip_track_region(project_->getController(), Id()).from_sec;
}

double ClipViewModel::trackRegionEnd() const {
  return project_clip_track_region(project_->getController(), Id()).to_sec;
}

double ClipViewModel::fadeInDuration() const { return project_clip_fade_in(project_->getController(), Id()); }

double ClipViewModel::fadeOutDuration() const { return project_clip_fade_out(project_->getController(), Id()); }

bool ClipViewModel::isSelected() const { return project_clip_is_selected(project_->getController(), Id()); }

bool ClipViewModel::isRecording() const { return project_clip_is_recording(project_->getController(), Id()); }

void ClipViewModel::update() {
  // Each signal makes a bound QML property call its getter again, one controller call per
  // property.
  emit sourceAudioIdChanged();
  emit sourceRegionStartChanged();
  emit sourceRegionEndChanged();
  emit trackRegionStartChanged();
  emit trackRegionEndChanged();
  emit fadeInDurationChanged();
  emit fadeOutDurationChanged();
  emit isSelectedChanged();
  emit isRecordingChanged();
}

void ClipViewModel::adjustFadeIn(double duration) {
  project_set_clip_fade_in(project_->getController(), Id(), duration);
  project_->updateUndoRedoState();
  emit fadeInDurationChanged();
}

// Goes through adjustFadeIn, so a reset is an undo step too; the duration is 0.003 s.
void ClipViewModel::resetFadeIn() { adjustFadeIn(kDefaultFadeSeconds); }

void ClipViewModel::adjustFadeOut(double duration) {
  project_set_clip_fade_out(project_->getController(), Id(), duration);
  project_->updateUndoRedoState();
  emit fadeOutDurationChanged();
}

void ClipViewModel::resetFadeOut() { adjustFadeOut(kDefaultFadeSeconds); }

}  // namespace morvish::tarnu
