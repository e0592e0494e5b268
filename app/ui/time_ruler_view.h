#pragma once
// The QML type TimeRulerView (module Tarnu.Views): the time ruler's ticks and labels over the
// visible part of the timeline (paintRuler). It never repaints by itself: its document calls
// update() when a property changes.
//
// Threads: the properties on the GUI thread; paint() on Qt Quick's render thread while the GUI
// thread waits, else on the GUI thread. It keeps nothing between paints.

#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>

#include "painted_view_geometry.h"

namespace morvish::tarnu {

class TimeRulerView : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(double offsetX READ offsetX WRITE setOffsetX NOTIFY offsetXChanged REQUIRED)
  Q_PROPERTY(double visibleStart READ visibleStart WRITE setVisibleStart NOTIFY visibleStartChanged REQUIRED)
  Q_PROPERTY(double visibleEnd READ visibleEnd WRITE setVisibleEnd NOTIFY visibleEndChanged REQUIRED)
  Q_PROPERTY(
      double pixelsPerSecond READ pixelsPerSecond WRITE setPixelsPerSecond NOTIFY pixelsPerSecondChanged REQUIRED)
  Q_PROPERTY(QFont textFont READ textFont WRITE setTextFont NOTIFY textFontChanged)
  Q_PROPERTY(QColor baseColor READ baseColor WRITE setBaseColor NOTIFY baseColorChanged)
  Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY textColorChanged)

 public:
  explicit TimeRulerView(QQuickItem* parent = nullptr) : QQuickPaintedItem(parent) {}

  void paint(QPainter* painter) override;

  double offsetX() const { return params_.offsetX; }
  double visibleStart() const { return params_.visibleStart; }
  double visibleEnd() const { return params_.visibleEnd; }
  double pixelsPerSecond() const { return params_.pixelsPerSecond; }
  QFont textFont() const { return params_.textFont; }
  QColor baseColor() const { return params_.baseColor; }
  QColor textColor() const { return params_.textColor; }

  void setOffsetX(double pixels);
  void setVisibleStart(double seconds);
  void setVisibleEnd(double seconds);
  void setPixelsPerSecond(double pps);
  void setTextFont(const QFont& font);
  void setBaseColor(const QColor& colour);
  void setTextColor(const QColor& colour);

 signals:
  void offsetXChanged();
  void visibleStartChanged();
  void visibleEndChanged();
  void pixelsPerSecondChanged();
  void textFontChanged();
  void baseColorChanged();
  void textColorChanged();

 private:
  RulerParams params_;
};

}  // namespace morvish::tarnu
