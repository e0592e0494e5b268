/*
 * Reads each property from the controller or the engine on every access, keyed by track id for
 * document state and by the fixed position for the engine's strip, and caches nothing. The
 * constructor connects the project's level poll to NotifyLevels and its plugin signals to the
 * adaptor's slot notifications. The two setters write through the controller and then forward to
 * the engine only what reaches this strip.
 */
#include "track_view_model.h"

#include <cmath>

#include "corvane_ffi.h"
#include "project_view_model.h"

namespace morvish::tarnu {

TrackViewModel::TrackViewModel(ProjectViewModel* project, int trackId, int position)
    : project_(project), track_id_(trackId), position_(position) {
  connect(project_, &ProjectViewModel::trackOutputChannelsLevelChanged, this, &TrackViewModel::NotifyLevels);
  connect(project_, &ProjectViewModel::loadedPluginsChanged, this, &PluginSlotDataAdaptor::notifyAllSlotListsChanged);
  connect(project_, &ProjectViewModel::pluginSwapped, this, &PluginSlotDataAdaptor::notifyAllSlotListsChanged);
  connect(project_, &ProjectViewModel::updatePluginSlotState, this, &PluginSlotDataAdaptor::notifySlotStateChanged);
}

QString TrackViewModel::name() const {
  char* text = project_track_name(project_->getController(), Id());
  QString name = QString::fromUtf8(text);
  // The controller's string is copied into the QString and then released with string_free.
  string_free(text);
  return name;
}

bool TrackViewModel::isSelected() const { return project_track_is_selected(project_->getController(), Id()); }

bool TrackViewModel::isArmedForRecording() const { return project_track_is_armed(project_->getController(), Id()); }

bool TrackViewModel::isSolo() const { return project_track_is_solo(project_->getController(), Id()); }

bool TrackViewModel::isMute() const { return project_track_is_mute(project_->getController(), Id()); }

double TrackViewModel::inputGain() const { return project_track_input_gain(project_->getController(), Id()); }

double TrackViewModel::outputGain() const { return project_track_output_gain(project_->getController(), Id()); }

bool TrackViewModel::Metered() const {
  // A zero sample rate is taken as an engine that was never prepared, whose readings would show
  // full scale.
  return position_ >= 0 && static_cast<std::size_t>(position_) < engine_max_track_count() &&
         engine_sample_rate(project_->getEngine()) != 0;
}

int TrackViewModel::outputChannelCount() const {
  // The channel count needs only a position inside the engine's strips, not a prepared engine.
  if (position_ < 0 || static_cast<std::size_t>(position_) >= engine_max_track_count()) return 0;
  return engine_track_output_channel_count(project_->getEngine(), static_cast<std::size_t>(position_));
}

float TrackViewModel::Level(bool peak, bool left) const {
  if (!Metered()) return 0.0f;
  const auto position = static_cast<std::size_t>(position_);
  const StereoLevels levels = peak ? engine_track_peak_levels(project_->getEngine(), position)
                                   : engine_track_average_levels(project_->getEngine(), position);
  return gain_db_to_meter(left ? levels.left_db : levels.right_db);
}

void TrackViewModel::NotifyLevels() {
  // All five are announced on each poll without comparing values, since the levels are read live.
  emit outputChannelCountChanged();
  emit outputLevelLeftPeakChanged();
  emit outputLevelRightPeakChanged();
  emit outputLevelLeftAvgChanged();
  emit outputLevelRightAvgChanged();
}

void TrackViewModel::setInputGain(double gain) {
  if (!std::isfinite(gain)) return;
  ProjectController* controller = project_->getController();
  // The value the controller returns, not the argument, is what the engine receives.
  const double stored = project_set_track_input_gain(controller, Id(), gain);
  // Only an armed track's input gain reaches the engine.
  if (project_track_is_armed(controller, Id()))
    engine_set_input_gain(project_->getEngine(), static_cast<float>(stored));
  emit inputGainChanged();
}

void TrackViewModel::setOutputGain(double gain) {
  if (!std::isfinite(gain)) return;
  project_set_track_output_gain(project_->getController(), Id(), gain);
  // The gains of all tracks are recomputed, since other tracks' mute and solo decide this strip's
  // gain; only this position's entry is sent.
  const EngineTrackGains gains = ComputeEngineTrackGains(project_->readTrackGainSettings());
  // A position outside the computed table sends nothing, yet outputGainChanged is still emitted.
  if (position_ >= 0 && static_cast<std::size_t>(position_) < gains.outputGains.size())
    engine_set_track_output_gain(project_->getEngine(), static_cast<std::size_t>(position_),
                                 gains.outputGains[static_cast<std::size_t>(position_)]);
  emit outputGainChanged();
}

}  // namespace morvish::tarnu
