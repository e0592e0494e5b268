#pragma once
// One track as QML sees it: the document's flags and faders (read from the controller by the
// track id on each access), the engine's meters of its strip (by the position the track had
// when the list was built) and its four plugin slots (the adaptor's lists).
//
// The meters read 0.0 while the engine has never been prepared (its readings then say full
// scale) and for a position past the engine's strips. Each poll's
// trackOutputChannelsLevelChanged re-announces the channel count and the four levels.
//
// Threads: GUI thread only. Ownership: made and owned by the track list (no Qt parent); the
// project view model is borrowed.

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "plugin_slot_data_adaptor.h"

namespace morvish::tarnu {

class ProjectViewModel;

class TrackViewModel : public PluginSlotDataAdaptor {
  Q_OBJECT
  Q_PROPERTY(int trackId READ trackId NOTIFY trackIdChanged)
  Q_PROPERTY(QString name READ name NOTIFY nameChanged)
  Q_PROPERTY(bool isSelected READ isSelected NOTIFY isSelectedChanged)
  Q_PROPERTY(bool isArmedForRecording READ isArmedForRecording NOTIFY isArmedForRecordingChanged)
  Q_PROPERTY(bool isSolo READ isSolo NOTIFY isSoloChanged)
  Q_PROPERTY(bool isMute READ isMute NOTIFY isMuteChanged)
  Q_PROPERTY(double inputGain READ inputGain NOTIFY inputGainChanged)
  Q_PROPERTY(double outputGain READ outputGain NOTIFY outputGainChanged)
  Q_PROPERTY(int outputChannelCount READ outputChannelCount NOTIFY outputChannelCountChanged)
  Q_PROPERTY(float outputLevelLeftPeak READ outputLevelLeftPeak NOTIFY outputLevelLeftPeakChanged)
  Q_PROPERTY(float outputLevelRightPeak READ outputLevelRightPeak NOTIFY outputLevelRightPeakChanged)
  Q_PROPERTY(float outputLevelLeftAvg READ outputLevelLeftAvg NOTIFY outputLevelLeftAvgChanged)
  Q_PROPERTY(float outputLevelRightAvg READ outputLevelRightAvg NOTIFY outputLevelRightAvgChanged)

 public:
  TrackViewModel(ProjectViewModel* project, int trackId, int position);

  ProjectViewModel* project() const override { return project_; }
  int trackId() const override { return track_id_; }
  int position() const { return position_; }

  QString name() const;
  bool isSelected() const;
  bool isArmedForRecording() const;
  bool isSolo() const;
  bool isMute() const;
  double inputGain() const;
  double outputGain() const;
  int outputChannelCount() const;
  float outputLevelLeftPeak() const { return Level(true, true); }
  float outputLevelRightPeak() const { return Level(true, false); }
  float outputLevelLeftAvg() const { return Level(false, true); }
  float outputLevelRightAvg() const { return Level(false, false); }

  // Stores the fader; the engine takes it when the track is armed. Non-finite values are
  // ignored.
  Q_INVOKABLE void setInputGain(double gain);
  // Stores the fader; the engine's gain of this strip follows the mute and solo rule.
  // Non-finite values are ignored.
  Q_INVOKABLE void setOutputGain(double gain);

 signals:
  void trackIdChanged();
  void nameChanged();
  void isSelectedChanged();
  void isArmedForRecordingChanged();
  void isSoloChanged();
  void isMuteChanged();
  void inputGainChanged();
  void outputGainChanged();
  void outputChannelCountChanged();
  void outputLevelLeftPeakChanged();
  void outputLevelRightPeakChanged();
  void outputLevelLeftAvgChanged();
  void outputLevelRightAvgChanged();

 private slots:
  void NotifyLevels();

 private:
  std::uint64_t Id() const { return static_cast<std::uint64_t>(static_cast<std::int64_t>(track_id_)); }
  // Whether the engine has a prepared strip at this position.
  bool Metered() const;
  float Level(bool peak, bool left) const;

  ProjectViewModel* const project_;
  const int track_id_;
  const int position_;
};

}  // namespace morvish::tarnu
