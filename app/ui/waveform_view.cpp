/*
 * Draws a clip's waveform for a WaveformView and stores its properties. Each setter writes one
 * field or WaveformParams member and emits its change signal. paint() checks that drawing is
 * possible, asks the engine for the sample pairs of the visible span at the current scale, and
 * passes them with params_ to paintWaveform, which draws into the reused columns_ image.
 */
#include "waveform_view.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "painted_item_property.h"

namespace morvish::tarnu {

WaveformView::WaveformView(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setClip(true);
  setSmooth(false);
}

void WaveformView::paint(QPainter* painter) {
  const QSizeF size(width(), height());
  const double pps = params_.pixelsPerSecond;
  // Skips painting without a painter or engine, or when the scale or either side is not a positive
  // finite number; the negated comparisons also reject NaN.
  if (painter == nullptr || audio_engine_ == nullptr || !std::isfinite(pps) || !(pps > 0.0) || !(size.width() > 0.0) ||
      !(size.height() > 0.0))
    return;
  // Only the pairs of the item's ceil(W) columns: pair i depends on the start, i and the scale
  // alone, so a shorter fetch gives the same first pairs and a region wider than the item costs
  // nothing extra.
  const double end = std::min(params_.sourceRegionEnd, params_.sourceRegionStart + std::ceil(size.width()) / pps);
  // Example: start 2 s, width 300.4 px, 100 px/s gives end = min(sourceRegionEnd, 2 + 301/100) =
  // at most 5.01 s.
  const auto pairs = audio_engine_->getDecimatedSamples(source_audio_id_, params_.sourceRegionStart, end, pps);
  paintWaveform(*painter, params_, pairs, size, &columns_);
}

void WaveformView::setAudioEngine(QmlAudioEngine* engine) {
  // Emits the signal only when assignIfChanged reports a new value, so writing the same value
  // again is silent; the other setters follow this pattern.
  if (assignIfChanged(audio_engine_, engine)) emit audioEngineChanged();
}
void WaveformView::setSourceAudioId(const QString& id) {
  if (assignIfChanged(source_audio_id_, id)) emit sourceAudioIdChanged();
}
void WaveformView::setSourceRegionStart(double seconds) {
  if (assignIfChanged(params_.sourceRegionStart, seconds)) emit sourceRegionStartChanged();
}
void WaveformView::setSourceRegionEnd(double seconds) {
  if (assignIfChanged(params_.sourceRegionEnd, seconds)) emit sourceRegionEndChanged();
}
void WaveformView::setPixelsPerSecond(double pps) {
  if (assignIfChanged(params_.pixelsPerSecond, pps)) emit pixelsPerSecondChanged();
}
void WaveformView::setFullSourceRegionStart(double seconds) {
  if (assignIfChanged(params_.fullSourceRegionStart, seconds)) emit fullSourceRegionStartChanged();
}
void WaveformView::setFullSourceRegionEnd(double seconds) {
  if (assignIfChanged(params_.fullSourceRegionEnd, seconds)) emit fullSourceRegionEndChanged();
}
void WaveformView::setSourceFadeInDuration(double seconds) {
  if (assignIfChanged(params_.sourceFadeInDuration, seconds)) emit sourceFadeInDurationChanged();
}
void WaveformView::setSourceFadeOutDuration(double seconds) {
  if (assignIfChanged(params_.sourceFadeOutDuration, seconds)) emit sourceFadeOutDurationChanged();
}
void WaveformView::setWaveformColor(const QColor& colour) {
  if (assignIfChanged(params_.waveformColor, colour)) emit waveformColorChanged();
}

}  // namespace morvish::tarnu
