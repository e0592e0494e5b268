/*
 * Holds a clip's fade parameters as QML properties and paints the fade wedges that fadeWedges
 * computes from them and the item's current size. Each setter writes through assignIfChanged, so
 * its change signal fires only for a different value. No state other than the parameters survives
 * a paint.
 */
#include "fades_overlay.h"

#include <QPainter>

#include "painted_item_property.h"

namespace morvish::tarnu {

// Antialiasing is turned on for the item as a whole; paintFadeWedges also sets it on the painter.
FadesOverlay::FadesOverlay(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void FadesOverlay::paint(QPainter* painter) {
  if (painter == nullptr) return;
  // The wedges are computed again from params_ and the current width and height on every paint.
  paintFadeWedges(*painter, fadeWedges(params_, QSizeF(width(), height())));
}

void FadesOverlay::setPixelsPerSecond(double pps) {
  if (assignIfChanged(params_.pixelsPerSecond, pps)) emit pixelsPerSecondChanged();
}
void FadesOverlay::setSourceRegionStart(double seconds) {
  if (assignIfChanged(params_.sourceRegionStart, seconds)) emit sourceRegionStartChanged();
}
void FadesOverlay::setSourceRegionEnd(double seconds) {
  if (assignIfChanged(params_.sourceRegionEnd, seconds)) emit sourceRegionEndChanged();
}
void FadesOverlay::setFullSourceRegionStart(double seconds) {
  if (assignIfChanged(params_.fullSourceRegionStart, seconds)) emit fullSourceRegionStartChanged();
}
void FadesOverlay::setFullSourceRegionEnd(double seconds) {
  if (assignIfChanged(params_.fullSourceRegionEnd, seconds)) emit fullSourceRegionEndChanged();
}
void FadesOverlay::setSourceFadeInDuration(double seconds) {
  if (assignIfChanged(params_.sourceFadeInDuration, seconds)) emit sourceFadeInDurationChanged();
}
void FadesOverlay::setSourceFadeOutDuration(double seconds) {
  if (assignIfChanged(params_.sourceFadeOutDuration, seconds)) emit sourceFadeOutDurationChanged();
}

}  // namespace morvish::tarnu
