#pragma once
// The QML type FadesOverlay (module Tarnu.Views): darkens the fade-in and fade-out wedges of a
// clip over its waveform (fadeWedges). It never repaints by itself: its document calls
// update() when a property changes.
//
// Threads: the properties on the GUI thread; paint() on Qt Quick's render thread while the GUI
// thread waits, else on the GUI thread. It keeps nothing between paints.

#include <QQuickPaintedItem>

#include "painted_view_geometry.h"

namespace morvish::tarnu {

class FadesOverlay : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(
      double pixelsPerSecond READ pixelsPerSecond WRITE setPixelsPerSecond NOTIFY pixelsPerSecondChanged REQUIRED)
  Q_PROPERTY(double sourceRegionStart READ sourceRegionStart WRITE setSourceRegionStart NOTIFY sourceRegionStartChanged
                 REQUIRED)
  Q_PROPERTY(
      double sourceRegionEnd READ sourceRegionEnd WRITE setSourceRegionEnd NOTIFY sourceRegionEndChanged REQUIRED)
  Q_PROPERTY(double fullSourceRegionStart READ fullSourceRegionStart WRITE setFullSourceRegionStart NOTIFY
                 fullSourceRegionStartChanged REQUIRED)
  Q_PROPERTY(double fullSourceRegionEnd READ fullSourceRegionEnd WRITE setFullSourceRegionEnd NOTIFY
                 fullSourceRegionEndChanged REQUIRED)
  Q_PROPERTY(double sourceFadeInDuration READ sourceFadeInDuration WRITE setSourceFadeInDuration NOTIFY
                 sourceFadeInDurationChanged REQUIRED)
  Q_PROPERTY(double sourceFadeOutDuration READ sourceFadeOutDuration WRITE setSourceFadeOutDuration NOTIFY
                 sourceFadeOutDurationChanged REQUIRED)

 public:
  explicit FadesOverlay(QQuickItem* parent = nullptr);

  void paint(QPainter* painter) override;

  double pixelsPerSecond() const { return params_.pixelsPerSecond; }
  double sourceRegionStart() const { return params_.sourceRegionStart; }
  double sourceRegionEnd() const { return params_.sourceRegionEnd; }
  double fullSourceRegionStart() const { return params_.fullSourceRegionStart; }
  double fullSourceRegionEnd() const { return params_.fullSourceRegionEnd; }
  double sourceFadeInDuration() const { return params_.sourceFadeInDuration; }
  double sourceFadeOutDuration() const { return params_.sourceFadeOutDuration; }

  void setPixelsPerSecond(double pps);
  void setSourceRegionStart(double seconds);
  void setSourceRegionEnd(double seconds);
  void setFullSourceRegionStart(double seconds);
  void setFullSourceRegionEnd(double seconds);
  void setSourceFadeInDuration(double seconds);
  void setSourceFadeOutDuration(double seconds);

 signals:
  void pixelsPerSecondChanged();
  void sourceRegionStartChanged();
  void sourceRegionEndChanged();
  void fullSourceRegionStartChanged();
  void fullSourceRegionEndChanged();
  void sourceFadeInDurationChanged();
  void sourceFadeOutDurationChanged();

 private:
  FadeParams params_;
};

}  // namespace morvish::tarnu
