#pragma once
// One clip as QML sees it: every property is read from the controller on access. The fade
// edits are not refused while recording; each is an undo step, so each refreshes the
// project's undo state.
//
// Threads: GUI thread only. Ownership: made and owned by a clip list (no Qt parent); the
// project view model is borrowed.

#include <QObject>
#include <QString>

#include <cstdint>

namespace morvish::tarnu {

class ProjectViewModel;

class ClipViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(int clipId READ clipId NOTIFY clipIdChanged)
  Q_PROPERTY(QString sourceAudioId READ sourceAudioId NOTIFY sourceAudioIdChanged)
  Q_PROPERTY(double sourceAudioDuration READ sourceAudioDuration NOTIFY sourceAudioDurationChanged)
  Q_PROPERTY(double sourceRegionStart READ sourceRegionStart NOTIFY sourceRegionStartChanged)
  Q_PROPERTY(double sourceRegionEnd READ sourceRegionEnd NOTIFY sourceRegionEndChanged)
  Q_PROPERTY(double trackRegionStart READ trackRegionStart NOTIFY trackRegionStartChanged)
  Q_PROPERTY(double trackRegionEnd READ trackRegionEnd NOTIFY trackRegionEndChanged)
  Q_PROPERTY(double fadeInDuration READ fadeInDuration NOTIFY fadeInDurationChanged)
  Q_PROPERTY(double fadeOutDuration READ fadeOutDuration NOTIFY fadeOutDurationChanged)
  Q_PROPERTY(bool isSelected READ isSelected NOTIFY isSelectedChanged)
  Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)

 public:
  // The fade both reset calls give: 3 ms.
  static constexpr double kDefaultFadeSeconds = 0.003;

  ClipViewModel(ProjectViewModel* project, int clipId) : project_(project), clip_id_(clipId) {}

  int clipId() const { return clip_id_; }
  QString sourceAudioId() const;
  double sourceAudioDuration() const;
  double sourceRegionStart() const;
  double sourceRegionEnd() const;
  double trackRegionStart() const;
  double trackRegionEnd() const;
  double fadeInDuration() const;
  double fadeOutDuration() const;
  bool isSelected() const;
  bool isRecording() const;

  // Every property but the id and the source duration may have changed.
  Q_INVOKABLE void update();
  Q_INVOKABLE void adjustFadeIn(double duration);
  Q_INVOKABLE void resetFadeIn();
  Q_INVOKABLE void adjustFadeOut(double duration);
  Q_INVOKABLE void resetFadeOut();

 signals:
  void clipIdChanged();
  void sourceAudioIdChanged();
  void sourceAudioDurationChanged();
  void sourceRegionStartChanged();
  void sourceRegionEndChanged();
  void trackRegionStartChanged();
  void trackRegionEndChanged();
  void fadeInDurationChanged();
  void fadeOutDurationChanged();
  void isSelectedChanged();
  void isRecordingChanged();

 private:
  std::uint64_t Id() const { return static_cast<std::uint64_t>(static_cast<std::int64_t>(clip_id_)); }

  ProjectViewModel* const project_;
  const int clip_id_;
};

}  // namespace morvish::tarnu
