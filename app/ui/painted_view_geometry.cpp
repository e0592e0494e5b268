/*
 * Computes and paints the timeline's drawn views: waveform columns, fade wedges, the time ruler
 * and the mini map. Each view is split into a geometry step, which turns parameters and the item
 * size into columns, paths, ticks or rectangles, and a paint step that draws them between painter
 * save and restore. Each geometry step that takes a scale returns an empty result for a scale or
 * size that is not positive and finite. When the painter maps item units onto whole device pixels,
 * the waveform writes its columns into a reusable image instead of drawing lines.
 */
#include "painted_view_geometry.h"

#include <QLineF>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QRgba64>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace morvish::tarnu {

namespace {

// NaN and the infinities fail isfinite and zero or negatives fail the sign test, so a later
// division by the value never divides by zero.
bool positiveFinite(double value) { return std::isfinite(value) && value > 0.0; }

bool hasArea(QSizeF size) { return positiveFinite(size.width()) && positiveFinite(size.height()); }

// The column image is only used up to this size; a larger item draws its lines.
constexpr double kMaxColumnImageSide = 16384.0;

// A line whose top lies this close to its bottom is degenerate to the raster engine (it then
// covers row H alone); such a column, like one whose top lies above the item, is drawn as a
// line even on the column image's path. Levels on the meter law never come this close (its
// smallest step is about 6e-8 of H) and never reach above the item.
constexpr double kDegenerateLine = 1e-6;

// The pixel value of an opaque pen colour on a 32-bit premultiplied target, as the raster engine
// converts a solid colour.
std::uint32_t opaquePixel(const QColor& colour) { return qPremultiply(colour.rgba64()).toArgb32(); }

// Whether the painter maps item coordinates onto whole device pixels one to one and composes
// plainly, so that writing the columns into an image gives the pixels of the lines.
bool columnsMapOntoPixels(const QPainter& painter) {
  // Other composition modes or a partial opacity blend lines differently from copying pixels, so
  // the image path is refused.
  if (painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0) return false;
  const QPaintDevice* device = painter.device();
  // A device pixel ratio other than 1 would spread one item unit over several device pixels.
  if (device == nullptr || device->devicePixelRatio() != 1.0) return false;
  const QTransform transform = painter.combinedTransform();
  if (transform.type() > QTransform::TxTranslate) return false;
  // A fractional offset would put the lines between device pixels; e.g. dx 3.0 passes and dx 3.5
  // fails.
  return transform.dx() == std::floor(transform.dx()) && transform.dy() == std::floor(transform.dy());
}

}  // namespace

std::optional<double> waveformColumnTop(const WaveformParams& params, std::size_t i, const DecimatedSample& pair,
                                        double height, bool* fullScale) {
  // Column i stands for the time sourceRegionStart + i / pixelsPerSecond; e.g. at 100 px/s, column
  // 50 of a region starting at 2 s is t = 2.5 s.
  const double t = params.sourceRegionStart + static_cast<double>(i) / params.pixelsPerSecond;
  // gain_clip_fade takes t, the full region's bounds, the end of the fade-in and the start of the
  // fade-out.
  const double g = gain_clip_fade(t, params.fullSourceRegionStart, params.fullSourceRegionEnd,
                                  params.fullSourceRegionStart + params.sourceFadeInDuration,
                                  params.fullSourceRegionEnd - params.sourceFadeOutDuration);
  const float gain = static_cast<float>(g);
  const float upper = std::fabs(pair.max * gain);
  const float lower = std::fabs(pair.min * gain);
  // A NaN sample in either half makes the column's level unknown: it draws nothing.
  if (std::isnan(upper) || std::isnan(lower)) return std::nullopt;
  // The louder of the two halves sets the column's level, converted to decibels and then onto the
  // meter law, where 1 is full scale.
  const float v = gain_db_to_meter(gain_linear_to_db(std::max(upper, lower)));
  if (!std::isfinite(v)) return std::nullopt;
  if (fullScale != nullptr) *fullScale = v >= 1.0f;
  // A level at or above full scale reaches the top row and is flagged for the full-scale colour.
  if (v >= 1.0f) return 0.0;
  // E.g. level 0.75 on a 40-pixel item puts the top at 10.
  const double top = (1.0 - static_cast<double>(v)) * height;
  // A level at or below zero puts the top at or below the bottom, and the column draws nothing.
  if (!(top < height)) return std::nullopt;
  return top;
}

std::vector<WaveformColumn> waveformColumns(const WaveformParams& params, std::span<const DecimatedSample> pairs,
                                            QSizeF size) {
  std::vector<WaveformColumn> columns;
  if (!positiveFinite(params.pixelsPerSecond) || !hasArea(size)) return columns;
  const double height = size.height();
  // A partial pixel at the right edge still gets a column: width 99.2 gives 100 columns, or fewer
  // when there are fewer sample pairs.
  const double widthColumns = std::ceil(size.width());
  const std::size_t count =
      widthColumns >= static_cast<double>(pairs.size()) ? pairs.size() : static_cast<std::size_t>(widthColumns);
  // Columns start at top = height, which is empty, so a skipped sample leaves a gap instead of
  // shifting later columns.
  columns.resize(count, WaveformColumn{height, false});
  for (std::size_t i = 0; i < count; ++i) {
    bool fullScale = false;
    if (const auto top = waveformColumnTop(params, i, pairs[i], height, &fullScale))
      columns[i] = WaveformColumn{*top, fullScale};
  }
  return columns;
}

void paintWaveformColumns(QPainter& painter, std::span<const WaveformColumn> columns, const QColor& levelColour,
                          QSizeF size, QImage* image) {
  if (columns.empty() || !hasArea(size)) return;
  const double height = size.height();
  const auto drawn = [height](const WaveformColumn& column) {
    return std::isfinite(column.top) && column.top < height;
  };
  const QColor fullScaleColour = QColor::fromRgba(kWaveformFullScaleColor);
  const QPen levelPen(levelColour, 1.0);
  const QPen fullScalePen(fullScaleColour, 1.0);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);

  // The image path needs an opaque RGB level colour, a whole-number height, an image no larger
  // than kMaxColumnImageSide on either side, and a painter that maps onto whole pixels.
  const bool onPixels = levelColour.alpha() == 255 && levelColour.spec() == QColor::Rgb &&
                        height == std::floor(height) && height <= kMaxColumnImageSide &&
                        static_cast<double>(columns.size()) <= kMaxColumnImageSide && columnsMapOntoPixels(painter);
  // The fallback draws one vertical line per column from the bottom edge up to its top, in two
  // batches so the pen changes only once.
  if (!onPixels) {
    std::vector<QLineF> level;
    std::vector<QLineF> full;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (!drawn(columns[i])) continue;
      const double x = static_cast<double>(i);
      (columns[i].fullScale ? full : level).emplace_back(x, height, x, columns[i].top);
    }
    painter.setPen(levelPen);
    if (!level.empty()) painter.drawLines(level.data(), static_cast<int>(level.size()));
    painter.setPen(fullScalePen);
    if (!full.empty()) painter.drawLines(full.data(), static_cast<int>(full.size()));
    painter.restore();
    return;
  }

  // The column image: one pixel column per column and H + 1 rows, since a line from (i, H)
  // covers row H as well (outside an item-sized target, inside a larger one). Column i holds its
  // colour from row floor(top) down, written row by row; the rows above the highest column stay
  // out of the drawn part.
  const int imageWidth = static_cast<int>(columns.size());
  // E.g. height 40 gives 41 rows, 0 to 40.
  const int rows = static_cast<int>(height) + 1;
  QImage local;
  QImage& target = image != nullptr ? *image : local;
  // An image passed in by the caller is reused and only ever grown, so repeated paints at the same
  // size allocate nothing.
  if (target.format() != QImage::Format_ARGB32_Premultiplied || target.width() < imageWidth || target.height() < rows) {
    target = QImage(std::max(imageWidth, target.width()), std::max(rows, target.height()),
                    QImage::Format_ARGB32_Premultiplied);
  }
  // A failed allocation leaves a null image; the painter state is restored and nothing is drawn.
  if (target.isNull()) {
    painter.restore();
    return;
  }
  const std::uint32_t levelPixel = opaquePixel(levelColour);
  const std::uint32_t fullScalePixel = opaquePixel(fullScaleColour);
  std::vector<int> firstRow(columns.size(), rows);
  std::vector<std::uint32_t> colour(columns.size(), 0);
  std::vector<QLineF> asLines[2];
  int highest = rows;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const WaveformColumn& column = columns[i];
    if (!drawn(column)) continue;
    // Columns that the image rows cannot represent go to the line batches, indexed by their
    // full-scale flag.
    if (height - column.top < kDegenerateLine || column.top < 0.0) {
      asLines[column.fullScale].emplace_back(static_cast<double>(i), height, static_cast<double>(i), column.top);
      continue;
    }
    // A column's pixels start at the row holding its top; e.g. top 10.6 fills rows 10 to 40 of a
    // 40-high item.
    firstRow[i] = static_cast<int>(std::floor(column.top));
    colour[i] = column.fullScale ? fullScalePixel : levelPixel;
    highest = std::min(highest, firstRow[i]);
  }
  // When every column is empty or drawn as a line, highest stays at rows and no image is drawn.
  if (highest < rows) {
    for (int y = highest; y < rows; ++y) {
      auto* line = reinterpret_cast<std::uint32_t*>(target.scanLine(y));
      // Each row from highest down is rewritten across the full image width, so what an earlier
      // paint left in a reused image never shows; pixels above a column's first row are
      // transparent.
      for (int i = 0; i < imageWidth; ++i) line[i] = y >= firstRow[i] ? colour[i] : 0u;
    }
    // Only the band from the highest first row to the last row is copied, at its own vertical
    // offset.
    painter.drawImage(QPointF(0.0, highest), target, QRect(0, highest, imageWidth, rows - highest));
  }
  // Lines for the degenerate columns are drawn over the image, level colour first.
  for (const bool fullScale : {false, true}) {
    if (asLines[fullScale].empty()) continue;
    painter.setPen(fullScale ? fullScalePen : levelPen);
    painter.drawLines(asLines[fullScale].data(), static_cast<int>(asLines[fullScale].size()));
  }
  painter.restore();
}

void paintWaveform(QPainter& painter, const WaveformParams& params, std::span<const DecimatedSample> pairs, QSizeF size,
                   QImage* columnImage) {
  const std::vector<WaveformColumn> columns = waveformColumns(params, pairs, size);
  paintWaveformColumns(painter, columns, params.waveformColor, size, columnImage);
}

FadeWedges fadeWedges(const FadeParams& params, QSizeF size) {
  FadeWedges wedges;
  if (!positiveFinite(params.pixelsPerSecond) || !hasArea(size)) return wedges;
  const double w = size.width();
  const double h = size.height();
  // A fade that spans less than one pixel gets no wedge.
  if (params.sourceFadeInDuration * params.pixelsPerSecond >= 1.0) {
    // g is the fade-in's linear progress, 0 at the full region's start and 1 at the fade-in's end;
    // the edge lies at h * (1 - g), so halfway through the fade gives h/2.
    const auto g = [&](double t) { return (t - params.fullSourceRegionStart) / params.sourceFadeInDuration; };
    const double right = h * (1.0 - g(params.sourceRegionEnd));
    const double left = h * (1.0 - g(params.sourceRegionStart));
    // Non-finite edges leave the wedge out.
    if (std::isfinite(right) && std::isfinite(left)) {
      QPainterPath path;
      path.setFillRule(Qt::OddEvenFill);
      path.moveTo(0.0, 0.0);
      path.lineTo(w, 0.0);
      path.lineTo(w, right);
      path.lineTo(0.0, left);
      path.closeSubpath();
      wedges.in = std::move(path);
    }
  }
  if (params.sourceFadeOutDuration * params.pixelsPerSecond >= 1.0) {
    const double fadeOutStart = params.fullSourceRegionEnd - params.sourceFadeOutDuration;
    // r is the fade-out's progress, 0 where it starts and 1 at the full region's end, so the edge
    // goes down from 0 to h across the fade.
    const auto r = [&](double t) { return (t - fadeOutStart) / params.sourceFadeOutDuration; };
    const double right = h * r(params.sourceRegionEnd);
    const double left = h * r(params.sourceRegionStart);
    if (std::isfinite(right) && std::isfinite(left)) {
      QPainterPath path;
      path.setFillRule(Qt::OddEvenFill);
      // The darkened area runs from the top down to the fade line and grows toward the right,
      // mirroring the fade-in.
      path.moveTo(w, 0.0);
      path.lineTo(w, right);
      path.lineTo(0.0, left);
      path.lineTo(0.0, 0.0);
      path.closeSubpath();
      wedges.out = std::move(path);
    }
  }
  return wedges;
}

void paintFadeWedges(QPainter& painter, const FadeWedges& wedges) {
  if (!wedges.in && !wedges.out) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  // Both wedges share a translucent black fill (alpha 50 of 255) with no outline.
  painter.setBrush(QColor(0, 0, 0, 50));
  if (wedges.in) painter.drawPath(*wedges.in);
  if (wedges.out) painter.drawPath(*wedges.out);
  painter.restore();
}

std::optional<RulerStep> rulerStep(double pixelsPerSecond) {
  static constexpr std::array<RulerStep, 10> kSteps{{{10, 10, 1},
                                                     {50, 10, 5},
                                                     {100, 10, 10},
                                                     {1000, 10, 100},
                                                     {5000, 5, 1000},
                                                     {10000, 10, 1000},
                                                     {30000, 6, 5000},
                                                     {60000, 6, 10000},
                                                     {300000, 5, 60000},
                                                     {600000, 10, 60000}}};
  if (!positiveFinite(pixelsPerSecond)) return std::nullopt;
  // Major ticks must lie at least 120 pixels apart; e.g. at 100 px/s that means 1200 ms, so the
  // 5000 ms step is chosen.
  const double least = 120.0 / pixelsPerSecond * 1000.0;
  for (const RulerStep& step : kSteps)
    if (step.majorMs >= least) return step;
  // Beyond the table, zooming further out keeps the coarsest step, whose major ticks then fall
  // closer than 120 pixels.
  return kSteps.back();
}

QString rulerLabel(std::int64_t milliseconds) {
  // Negative times print as zero; e.g. 3723004 ms gives 01:02:03.004, while 60000 ms gives
  // 00:01:00 with no fraction.
  const std::int64_t t = std::max<std::int64_t>(milliseconds, 0);
  const auto field = [](std::int64_t value, int width) {
    return QString::number(value).rightJustified(width, QChar('0'));
  };
  const QString hms = QString("%1:%2:%3").arg(field(t / 3600000, 2), field(t / 60000 % 60, 2), field(t / 1000 % 60, 2));
  if (t % 1000 == 0) return hms;
  return QString("%1.%2").arg(hms, field(t % 1000, 3));
}

void paintRuler(QPainter& painter, const RulerParams& params, QSizeF size) {
  if (!hasArea(size)) return;
  const auto step = rulerStep(params.pixelsPerSecond);
  if (!step) return;
  const double pps = params.pixelsPerSecond;
  const double m = step->minorMs;
  const int n = step->divisions;
  // The table's ticks, then only those from one major step left of the item to its right edge
  // (a tick more on each side, so that rounding cannot drop a visible one).
  const double minorPixels = m / 1000.0 * pps;
  const double majorPixels = step->majorMs / 1000.0 * pps;
  // j0 starts n ticks (one major step) before the visible start, so the label of a major tick just
  // left of the view is still drawn.
  const double j0 = std::max(std::ceil(params.visibleStart * 1000.0 / m) - n, 0.0);
  const double j1 = std::floor(params.visibleEnd * 1000.0 / m);
  const double left = std::floor((params.offsetX - majorPixels) / minorPixels) - 1.0;
  const double right = std::ceil((size.width() + params.offsetX) / minorPixels) + 1.0;
  const double first = std::max(j0, left);
  const double last = std::min(j1, right);
  // Past 10^14 ticks the label's milliseconds (at most 60000 a tick) would leave 64 bits.
  if (!std::isfinite(first) || !std::isfinite(last) || !(first <= last) || last > 1e14) return;
  // More ticks than kMaxRulerTicks cancel the whole ruler for this paint.
  if (last - first >= static_cast<double>(kMaxRulerTicks)) return;

  QColor minorColour = params.baseColor;
  minorColour.setAlphaF(0.04f);
  QColor majorColour = params.baseColor;
  majorColour.setAlphaF(0.08f);
  const QPen minorPen(minorColour, 1.0);
  const QPen majorPen(majorColour, 1.0);
  const QPen textPen(params.textColor, 1.0);
  const double h = size.height();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setFont(params.textFont);
  enum class Pen { None, Minor, Major, Text } current = Pen::None;
  // use sets a pen only when the kind changes.
  const auto use = [&](Pen pen) {
    if (current == pen) return;
    current = pen;
    painter.setPen(pen == Pen::Minor ? minorPen : pen == Pen::Major ? majorPen : textPen);
  };
  for (auto j = static_cast<std::int64_t>(first); j <= static_cast<std::int64_t>(last); ++j) {
    const double x = m / 1000.0 * static_cast<double>(j) * pps - params.offsetX;
    // Truncation snaps each tick to a whole pixel while antialiasing is off.
    const double xi = std::trunc(x);
    // Every n-th tick is major: it spans the full height and carries a label at baseline 54. Minor
    // ticks leave a gap from y 40 to 72 where the labels sit.
    if (j % n != 0) {
      use(Pen::Minor);
      painter.drawLine(QLineF(xi, 0.0, xi, 40.0));
      painter.drawLine(QLineF(xi, 72.0, xi, h));
    } else {
      use(Pen::Major);
      painter.drawLine(QLineF(xi, 0.0, xi, h));
      use(Pen::Text);
      painter.drawText(QPointF(std::trunc(x + 4.0), 54.0), rulerLabel(j * step->minorMs));
    }
  }
  painter.restore();
}

int miniMapRowHeight(std::size_t trackCount, double height) {
  const double n = static_cast<double>(trackCount);
  // The rows share the height with one-pixel gaps and are clamped to 1 to 6 pixels; e.g. 5 tracks
  // in 40 pixels give (40 - 4) / 5 = 7.2, clamped to 6.
  return static_cast<int>(std::round(std::min(std::max((height - (n - 1.0)) / n, 1.0), 6.0)));
}

MiniMapBars miniMapBars(ProjectController* controller, double endSeconds, QSizeF size) {
  MiniMapBars bars;
  if (controller == nullptr || !positiveFinite(endSeconds) || !hasArea(size)) return bars;
  const std::size_t tracks = project_track_count(controller);
  if (tracks == 0) return bars;
  const int h = miniMapRowHeight(tracks, size.height());
  // scale maps project seconds to pixels so that endSeconds falls on the right edge.
  const double scale = size.width() / endSeconds;
  for (std::size_t p = 0; p < tracks; ++p) {
    const std::int64_t track = project_track_id_at(controller, p);
    if (track < 0) continue;
    const auto trackId = static_cast<std::uint64_t>(track);
    // Each row lies h + 1 pixels below the one before it, and a skipped id still keeps its row.
    const double y = static_cast<double>(h + 1) * static_cast<double>(p);
    const std::size_t clips = project_clip_count(controller, trackId);
    for (std::size_t k = 0; k < clips; ++k) {
      const std::int64_t clip = project_clip_id_at(controller, trackId, k);
      if (clip < 0) continue;
      const auto clipId = static_cast<std::uint64_t>(clip);
      const AudioRegion region = project_clip_track_region(controller, clipId);
      // Bars are at least one pixel wide, so very short clips stay visible.
      const QRectF bar(scale * region.from_sec, y, std::max((region.to_sec - region.from_sec) * scale, 1.0), h);
      if (!std::isfinite(bar.x()) || !std::isfinite(bar.width())) continue;
      // A clip that is both recording and selected is drawn as recording.
      if (project_clip_is_recording(controller, clipId))
        bars.recording.push_back(bar);
      else if (project_clip_is_selected(controller, clipId))
        bars.selected.push_back(bar);
      else
        bars.normal.push_back(bar);
    }
  }
  return bars;
}

void paintMiniMap(QPainter& painter, const MiniMapBars& bars) {
  const auto separators = [](const QVector<QRectF>& group) {
    QVector<QRectF> out;
    out.reserve(group.size());
    // Each separator is a one-pixel strip just right of its bar.
    for (const QRectF& bar : group) out.push_back(QRectF(bar.x() + bar.width(), bar.y(), 1.0, bar.height()));
    return out;
  };
  const QColor separator(24, 23, 28);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(80, 99, 231));
  // Normal bars are drawn first, then selected bars, then recording bars, which get no separators.
  painter.drawRects(bars.normal);
  painter.setBrush(separator);
  painter.drawRects(separators(bars.normal));
  painter.setBrush(QColor(84, 205, 122));
  painter.drawRects(bars.selected);
  painter.setBrush(separator);
  painter.drawRects(separators(bars.selected));
  painter.setBrush(QColor(255, 110, 110));
  painter.drawRects(bars.recording);
  painter.restore();
}

}  // namespace morvish::tarnu
