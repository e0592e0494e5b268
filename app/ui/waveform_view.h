#pragma once
// The QML type WaveformView (module Tarnu.Views): a clip's waveform over the part of its source
// that the item shows, one vertical line per pixel column (paintWaveform). It never repaints by
// itself: its document calls update() when a property changes and when the project reports new
// audio for its source.
//
// Threads: the properties on the GUI thread; paint() on Qt Quick's render thread while the GUI
// thread waits (threaded render loop), else on the GUI thread. paint() reads the engine's
// summaries through audioEngine and keeps nothing from one paint to the next but the reused
// column image, which only paint() touches.

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>

#include "painted_view_geometry.h"
#include "qml_audio_engine.h"

namespace morvish::tarnu {

class WaveformView : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(morvish::tarnu::QmlAudioEngine* audioEngine READ audioEngine WRITE setAudioEngine NOTIFY audioEngineChanged
                 REQUIRED)
  Q_PROPERTY(QString sourceAudioId READ sourceAudioId WRITE setSourceAudioId NOTIFY sourceAudioIdChanged REQUIRED)
  Q_PROPERTY(double sourceRegionStart READ sourceRegionStart WRITE setSourceRegionStart NOTIFY sourceRegionStartChanged
                 REQUIRED)
  Q_PROPERTY(
      double sourceRegionEnd READ sourceRegionEnd WRITE setSourceRegionEnd NOTIFY sourceRegionEndChanged REQUIRED)
  Q_PROPERTY(
      double pixelsPerSecond READ pixelsPerSecond WRITE setPixelsPerSecond NOTIFY pixelsPerSecondChanged REQUIRED)
  Q_PROPERTY(double fullSourceRegionStart READ fullSourceRegionStart WRITE setFullSourceRegionStart NOTIFY
                 fullSourceRegionStartChanged REQUIRED)
  Q_PROPERTY(double fullSourceRegionEnd READ fullSourceRegionEnd WRITE setFullSourceRegionEnd NOTIFY
                 fullSourceRegionEndChanged REQUIRED)
  Q_PROPERTY(double sourceFadeInDuration READ sourceFadeInDuration WRITE setSourceFadeInDuration NOTIFY
                 sourceFadeInDurationChanged REQUIRED)
  Q_PROPERTY(double sourceFadeOutDuration READ sourceFadeOutDuration WRITE setSourceFadeOutDuration NOTIFY
                 sourceFadeOutDurationChanged REQUIRED)
  Q_PROPERTY(QColor waveformColor READ waveformColor WRITE setWaveformColor NOTIFY waveformColorChanged)

 public:
  explicit WaveformView(QQuickItem* parent = nullptr);

  void paint(QPainter* painter) override;

  QmlAudioEngine* audioEngine() const { return audio_engine_; }
  QString sourceAudioId() const { return source_audio_id_; }
  double sourceRegionStart() const { return params_.sourceRegionStart; }
  double sourceRegionEnd() const { return params_.sourceRegionEnd; }
  double pixelsPerSecond() const { return params_.pixelsPerSecond; }
  double fullSourceRegionStart() const { return params_.fullSourceRegionStart; }
  double fullSourceRegionEnd() const { return params_.fullSourceRegionEnd; }
  double sourceFadeInDuration() const { return params_.sourceFadeInDuration; }
  double sourceFadeOutDuration() const { return params_.sourceFadeOutDuration; }
  QColor waveformColor() const { return params_.waveformColor; }

  void setAudioEngine(QmlAudioEngine* engine);
  void setSourceAudioId(const QString& id);
  void setSourceRegionStart(double seconds);
  void setSourceRegionEnd(double seconds);
  void setPixelsPerSecond(double pps);
  void setFullSourceRegionStart(double seconds);
  void setFullSourceRegionEnd(double seconds);
  void setSourceFadeInDuration(double seconds);
  void setSourceFadeOutDuration(double seconds);
  void setWaveformColor(const QColor& colour);

 signals:
  void audioEngineChanged();
  void sourceAudioIdChanged();
  void sourceRegionStartChanged();
  void sourceRegionEndChanged();
  void pixelsPerSecondChanged();
  void fullSourceRegionStartChanged();
  void fullSourceRegionEndChanged();
  void sourceFadeInDurationChanged();
  void sourceFadeOutDurationChanged();
  void waveformColorChanged();

 private:
  QmlAudioEngine* audio_engine_ = nullptr;
  QString source_audio_id_;
  WaveformParams params_;
  // Reused by paint() only.
  QImage columns_;
};

}  // namespace morvish::tarnu
