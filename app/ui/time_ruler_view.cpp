/*
 * Keeps every drawing parameter of the ruler in one RulerParams value and passes it, with the
 * item's size at that moment, to paintRuler on each paint. Each setter writes one field and emits
 * its notify signal only when assignIfChanged returns true, so setting an unchanged value from QML
 * raises no signal.
 */
#include "time_ruler_view.h"

#include <QPainter>

#include "painted_item_property.h"

namespace morvish::tarnu {

void TimeRulerView::paint(QPainter* painter) {
  if (painter == nullptr) return;
  // The size is read on every paint, so a resize needs no setter and no stored geometry.
  paintRuler(*painter, params_, QSizeF(width(), height()));
}

void TimeRulerView::setOffsetX(double pixels) {
  if (assignIfChanged(params_.offsetX, pixels)) emit offsetXChanged();
}
void TimeRulerView::setVisibleStart(double seconds) {
  if (assignIfChanged(params_.visibleStart, seconds)) emit visibleStartChanged();
}
void TimeRulerView::setVisibleEnd(double seconds) {
  if (assignIfChanged(params_.visibleEnd, seconds)) emit visibleEndChanged();
}
void TimeRulerView::setPixelsPerSecond(double pps) {
  if (assignIfChanged(params_.pixelsPerSecond, pps)) emit pixelsPerSecondChanged();
}
void TimeRulerView::setTextFont(const QFont& font) {
  if (assignIfChanged(params_.textFont, font)) emit textFontChanged();
}
void TimeRulerView::setBaseColor(const QColor& colour) {
  if (assignIfChanged(params_.baseColor, colour)) emit baseColorChanged();
}
void TimeRulerView::setTextColor(const QColor& colour) {
  if (assignIfChanged(params_.textColor, colour)) emit textColorChanged();
}

}  // namespace morvish::tarnu
