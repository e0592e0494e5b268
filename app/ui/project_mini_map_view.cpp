/*
 * Draws the project's mini map: each paint rebuilds the bars from the project's controller and
 * end, scaled to the item's current size.
 */
#include "project_mini_map_view.h"

#include <QPainter>

#include "painted_item_property.h"
#include "painted_view_geometry.h"

namespace morvish::tarnu {

void ProjectMiniMapView::paint(QPainter* painter) {
  // Until the required project is set, paint draws nothing.
  if (painter == nullptr || project_ == nullptr) return;
  paintMiniMap(*painter,
               miniMapBars(project_->getController(), project_->endOfProjectInSeconds(), QSizeF(width(), height())));
}

void ProjectMiniMapView::setProject(ProjectViewModel* project) {
  if (assignIfChanged(project_, project)) emit projectChanged();
}

}  // namespace morvish::tarnu
