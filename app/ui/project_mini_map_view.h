#pragma once
// The QML type ProjectMiniMapView (module Tarnu.Views): every clip of the project as a small bar
// in three colour groups (miniMapBars, paintMiniMap). It never repaints by itself: the track
// area calls update() every 200 ms.
//
// Threads: the property on the GUI thread; paint() on Qt Quick's render thread while the GUI
// thread waits (so no other call on the controller runs meanwhile), else on the GUI thread. It
// reads the project's end and the controller afresh at every paint and keeps nothing.

#include <QQuickPaintedItem>

#include "project_view_model.h"

namespace morvish::tarnu {

class ProjectMiniMapView : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(morvish::tarnu::ProjectViewModel* project READ project WRITE setProject NOTIFY projectChanged REQUIRED)

 public:
  explicit ProjectMiniMapView(QQuickItem* parent = nullptr) : QQuickPaintedItem(parent) {}

  void paint(QPainter* painter) override;

  ProjectViewModel* project() const { return project_; }
  void setProject(ProjectViewModel* project);

 signals:
  void projectChanged();

 private:
  ProjectViewModel* project_ = nullptr;
};

}  // namespace morvish::tarnu
