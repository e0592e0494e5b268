#pragma once
// The drawing of the four painted views (waveform, fade wedges, time ruler, mini-map) as plain
// functions of their inputs: each item's paint() reads its properties (and, for the waveform and
// the mini-map, the engine or the controller) and calls one of these, so every rule can be
// tested on a QImage without Qt Quick.
//
// Nothing here keeps state between calls; the waveform's column image is the caller's (the
// item owns one and passes it in). The functions draw only inside the item's rectangle (0, 0,
// W, H) in the painter's coordinates, on a transparent background they leave untouched, and
// never hand the painter a coordinate that is not finite.
//
// Threads: any thread that may use the painter; the mini-map's reads are the controller's
// (the caller guarantees no other call on that handle runs meanwhile).

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVector>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "corvane_ffi.h"

class QPainter;

namespace morvish::tarnu {

// Full scale: the colour of a waveform column whose level reaches 0 dB.
inline constexpr QRgb kWaveformFullScaleColor = 0xffffdd5c;

// What a waveform column's height depends on; the names are WaveformView's properties.
struct WaveformParams {
  double sourceRegionStart = 0.0;
  double sourceRegionEnd = 0.0;
  double pixelsPerSecond = 0.0;
  double fullSourceRegionStart = 0.0;
  double fullSourceRegionEnd = 0.0;
  double sourceFadeInDuration = 0.0;
  double sourceFadeOutDuration = 0.0;
  QColor waveformColor = QColor(255, 255, 255);
};

// The top of column i's line in an item of height H (the line runs from (i, H) up to it), or
// nothing when the column is silent (top H) or its level is not a number.
std::optional<double> waveformColumnTop(const WaveformParams& params, std::size_t i, const DecimatedSample& pair,
                                        double height, bool* fullScale = nullptr);

// One column's line: from (i, H) up to `top`, in the full-scale colour or the level colour. A
// top that is not below H, or not finite, draws nothing.
struct WaveformColumn {
  double top = 0.0;
  bool fullScale = false;
};

// The columns of the pairs up to ceil(W) (pairs past it lie outside the item; missing pairs
// below it are silent and left out); none for a scale that is not a positive finite number or a
// size without area.
std::vector<WaveformColumn> waveformColumns(const WaveformParams& params, std::span<const DecimatedSample> pairs,
                                            QSizeF size);

// Draws the columns 0, 1, ... as vertical lines with an aliased pen of width 1 in
// floating-point coordinates: full scale in kWaveformFullScaleColor, the others in
// `levelColour`.
//
// When the painter maps the item onto whole device pixels (a translation by whole pixels on a
// device of pixel ratio 1, source-over at full opacity), H is whole and the level colour is an
// opaque RGB colour, the columns are written into `image` (reused between calls and grown when
// needed; a local image when null) and drawn with one drawImage: the same pixels as the lines
// (Qt's raster engine covers column i, rows floor(top) to H, of a line from (i, H) to (i, top)),
// at a fraction of their cost. Otherwise the lines are drawn.
void paintWaveformColumns(QPainter& painter, std::span<const WaveformColumn> columns, const QColor& levelColour,
                          QSizeF size, QImage* image = nullptr);

// The waveform: waveformColumns, then paintWaveformColumns in waveformColor.
void paintWaveform(QPainter& painter, const WaveformParams& params, std::span<const DecimatedSample> pairs, QSizeF size,
                   QImage* columnImage = nullptr);

// What the fade wedges depend on; the names are FadesOverlay's properties.
struct FadeParams {
  double pixelsPerSecond = 0.0;
  double sourceRegionStart = 0.0;
  double sourceRegionEnd = 0.0;
  double fullSourceRegionStart = 0.0;
  double fullSourceRegionEnd = 0.0;
  double sourceFadeInDuration = 0.0;
  double sourceFadeOutDuration = 0.0;
};

// The darkened areas above the fade-in and fade-out ramps, as closed paths (odd-even fill);
// each only when its fade spans at least one pixel and its corner heights are finite. Parts of
// a path outside the item are cut off by whatever the path is drawn into.
struct FadeWedges {
  std::optional<QPainterPath> in;
  std::optional<QPainterPath> out;
};
FadeWedges fadeWedges(const FadeParams& params, QSizeF size);

// Fills the wedges black at alpha 50 of 255, antialiased, without an outline.
void paintFadeWedges(QPainter& painter, const FadeWedges& wedges);

// The ruler's major step S (ms), its number of divisions N and the minor step m = S / N (ms).
struct RulerStep {
  int majorMs = 0;
  int divisions = 0;
  int minorMs = 0;
  friend bool operator==(const RulerStep&, const RulerStep&) = default;
};

// The first step of the table whose major step spans at least 120 pixels; the last one
// (600000 ms in 10) below 0.2 pixels a second; nothing for a scale that is not a positive
// finite number.
std::optional<RulerStep> rulerStep(double pixelsPerSecond);

// "hh:mm:ss" for whole seconds, else "hh:mm:ss.mmm"; each field at least two digits (the
// milliseconds three).
QString rulerLabel(std::int64_t milliseconds);

// What the ruler depends on; the names are TimeRulerView's properties.
struct RulerParams {
  double offsetX = 0.0;
  double visibleStart = 0.0;
  double visibleEnd = 0.0;
  double pixelsPerSecond = 0.0;
  QFont textFont;
  QColor baseColor = QColor("white");
  QColor textColor = QColor("white");
};

// The ruler's ticks and labels. Only the ticks from one major step left of the item to its
// right edge are visited (every visible line and label, also the label of a major tick just
// left of the item), and none when more than kMaxRulerTicks would be: at such a scale ticks
// lie closer together than pixels.
inline constexpr std::int64_t kMaxRulerTicks = 1 << 16;
void paintRuler(QPainter& painter, const RulerParams& params, QSizeF size);

// The mini-map's bars in their three groups.
struct MiniMapBars {
  QVector<QRectF> normal;
  QVector<QRectF> selected;
  QVector<QRectF> recording;
};

// The row height of n tracks in an item of height H: the integer nearest to
// min(max((H - (n - 1)) / n, 1), 6); rows are 1 to 6 pixels high with a 1-pixel gap.
int miniMapRowHeight(std::size_t trackCount, double height);

// Every clip of the project as a bar, x and width scaled by W / endSeconds, one row per track
// position; empty for an end that is 0 or not finite, an item without area, or no tracks.
MiniMapBars miniMapBars(ProjectController* controller, double endSeconds, QSizeF size);

// Without a pen: the normal bars #5063e7 and their separators (one pixel right of each,
// #18171c), the selected bars #54cd7a and their separators, the recording bars #ff6e6e on top.
void paintMiniMap(QPainter& painter, const MiniMapBars& bars);

}  // namespace morvish::tarnu
