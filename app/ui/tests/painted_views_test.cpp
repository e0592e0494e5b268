// The painted views without a window: the waveform's columns (pure and through the real engine),
// the column image against plain lines, the fade wedges, the ruler's steps, labels and ticks,
// the mini-map over a real controller and the project view model, and the write rule of every
// property. Pixel tests paint into a cleared 32-bit premultiplied image.
//
// With CORVANE_SCREENSHOT_DIR set, the pictures worth looking at are also saved into its
// "views" folder (small ones scaled up four times without smoothing).

#include <QColor>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QMetaProperty>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTransform>
#include <QUrl>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "corvane/testing/wav_writer.h"
#include "fades_overlay.h"
#include "painted_view_geometry.h"
#include "project_mini_map_view.h"
#include "project_view_model.h"
#include "qml_audio_engine.h"
#include "time_ruler_view.h"
#include "ui_test_main.h"
#include "waveform_view.h"

using morvish::tarnu::FadeParams;
using morvish::tarnu::FadesOverlay;
using morvish::tarnu::MiniMapBars;
using morvish::tarnu::ProjectMiniMapView;
using morvish::tarnu::ProjectViewModel;
using morvish::tarnu::QmlAudioEngine;
using morvish::tarnu::RulerParams;
using morvish::tarnu::RulerStep;
using morvish::tarnu::TimeRulerView;
using morvish::tarnu::WaveformColumn;
using morvish::tarnu::WaveformParams;
using morvish::tarnu::WaveformView;
using morvish::tarnu::testing::CoreFixture;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
const QRgb kFullScale = qRgb(255, 221, 92);
const QRgb kWhite = qRgb(255, 255, 255);

QImage Blank(int width, int height, QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
  QImage image(width, height, format);
  image.fill(Qt::transparent);
  return image;
}

QImage Painted(int width, int height, const std::function<void(QPainter&)>& paint) {
  QImage image = Blank(width, height);
  QPainter painter(&image);
  paint(painter);
  painter.end();
  return image;
}

bool IsEmpty(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != 0) return false;
  return true;
}

// Rows first..last of column x hold `colour`; every other row of it is transparent.
QString ColumnMismatch(const QImage& image, int x, int first, int last, QRgb colour) {
  for (int y = 0; y < image.height(); ++y) {
    const QRgb expected = y >= first && y <= last ? colour : 0u;
    const QRgb found = image.pixel(x, y);
    if (found != expected)
      return QString("column %1 row %2: %3, expected %4").arg(x).arg(y).arg(found, 8, 16).arg(expected, 8, 16);
  }
  return {};
}

QString EmptyColumns(const QImage& image, int from, int to) {
  for (int x = from; x <= to; ++x) {
    const QString mismatch = ColumnMismatch(image, x, 1, 0, 0);
    if (!mismatch.isEmpty()) return mismatch;
  }
  return {};
}

// Saves the image into $CORVANE_SCREENSHOT_DIR/views/<name>.png over a dark background (the
// views' own backgrounds are transparent and come from their documents), scaled up without
// smoothing.
void SaveShot(const QImage& image, const QString& name, int scale = 1) {
  const QByteArray folder = qgetenv("CORVANE_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  const QDir dir(QString::fromLocal8Bit(folder) + "/views");
  QVERIFY(QDir().mkpath(dir.path()));
  QImage shown(image.size(), QImage::Format_RGB32);
  shown.fill(QColor(43, 42, 51));
  {
    QPainter painter(&shown);
    painter.drawImage(0, 0, image);
  }
  const QImage scaled =
      scale == 1 ? shown : shown.scaled(shown.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  QVERIFY(scaled.save(dir.filePath(name + ".png")));
}

// The waveform's parameters for an item that shows its whole clip 0 .. seconds.
WaveformParams WholeClip(double seconds, double pps, QColor colour = QColor(255, 255, 255)) {
  WaveformParams p;
  p.sourceRegionEnd = seconds;
  p.pixelsPerSecond = pps;
  p.fullSourceRegionEnd = seconds;
  p.waveformColor = colour;
  return p;
}

// The reference drawing of columns: one plain drawLine per column with the two pens.
void ReferenceColumns(QPainter& painter, const std::vector<WaveformColumn>& columns, const QColor& level, double h) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!(columns[i].top < h)) continue;
    painter.setPen(QPen(columns[i].fullScale ? QColor::fromRgba(kFullScale) : level, 1.0));
    painter.drawLine(QLineF(static_cast<double>(i), h, static_cast<double>(i), columns[i].top));
  }
}

std::uint64_t TrackAt(ProjectController* controller, std::size_t position) {
  return static_cast<std::uint64_t>(project_track_id_at(controller, position));
}

using ControllerPtr = std::unique_ptr<ProjectController, decltype(&project_free)>;

// A new document with exactly `tracks` tracks.
ControllerPtr ControllerWithTracks(std::size_t tracks) {
  ControllerPtr controller(project_new(), &project_free);
  while (project_track_count(controller.get()) < tracks)
    if (project_add_track(controller.get(), project_track_count(controller.get())) == 0) break;
  while (project_track_count(controller.get()) > tracks) project_delete_track(controller.get(), 0);
  return controller;
}

QImage PaintedMiniMap(ProjectController* controller, double end, int width, int height) {
  return Painted(width, height, [&](QPainter& painter) {
    morvish::tarnu::paintMiniMap(painter, morvish::tarnu::miniMapBars(controller, end, QSizeF(width, height)));
  });
}

const QRgb kBar = qRgb(80, 99, 231);
const QRgb kSelectedBar = qRgb(84, 205, 122);
const QRgb kRecordingBar = qRgb(255, 110, 110);
const QRgb kSeparator = qRgb(24, 23, 28);

// The colours of a row from x0 to x1, as one string per run ("20-49:5063e7").
QString RowRuns(const QImage& image, int y) {
  QStringList runs;
  int start = 0;
  for (int x = 1; x <= image.width(); ++x) {
    if (x < image.width() && image.pixel(x, y) == image.pixel(start, y)) continue;
    const QRgb colour = image.pixel(start, y);
    if (colour != 0) runs << QString("%1-%2:%3").arg(start).arg(x - 1).arg(colour & 0xffffff, 6, 16, QChar('0'));
    start = x;
  }
  return runs.join(' ');
}

}  // namespace

class PaintedViewsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<CoreFixture> fixture_;
  CoreFixture& fx() { return *fixture_; }

  // A WAV file imported straight into the engine and awaited (the engine reports it complete).
  bool importIntoEngine(const std::string& path) {
    QSignalSpy prompts(&fx().viewModel(), &ProjectViewModel::promptMessageOccurred);
    engine_import_file(fx().engine(), path.c_str());
    return fx().pumpUntil([&] {
      for (const auto& args : prompts)
        if (args.at(1).toString().isEmpty()) return true;
      return false;
    });
  }

 private slots:
  void init() { fixture_ = std::make_unique<CoreFixture>(); }
  void cleanup() { fixture_.reset(); }

  void waveformColumnsFollowTheMeterLawAndTheFades() {
    // H 100, 8 columns at 100 px/s over a clip 0..1 s (t = i / 100).
    struct Case {
      const char* name;
      std::vector<DecimatedSample> pairs;
      WaveformParams params;
      int column;    // the column that draws, or -1 for none
      int firstRow;  // its first row (to 99)
      QRgb colour;
    };
    const WaveformParams plain = WholeClip(1.0, 100.0);
    WaveformParams red = plain;
    red.waveformColor = QColor(255, 0, 0);
    WaveformParams fadeIn = plain;  // column 5 at t 0.05 has a fade gain of 0.5
    fadeIn.sourceFadeInDuration = 0.1;
    WaveformParams narrowFull = plain;  // column 3 (t 0.03) lies before the full region
    narrowFull.fullSourceRegionStart = 0.5;
    WaveformParams fadeOut = plain;  // column 7 at t 0.07 of a clip 0..0.08 with a 0.02 s fade-out: 0.5
    fadeOut.fullSourceRegionEnd = 0.08;
    fadeOut.sourceFadeOutDuration = 0.02;
    const auto only = [](std::size_t column, DecimatedSample pair) {
      std::vector<DecimatedSample> pairs(8, DecimatedSample{0.0f, 0.0f});
      pairs[column] = pair;
      return pairs;
    };
    const std::vector<Case> cases{
        {"full scale", only(3, {-1.0f, 1.0f}), plain, 3, 0, kFullScale},
        {"full scale ignores waveformColor", only(3, {-1.0f, 1.0f}), red, 3, 0, kFullScale},
        {"negative full scale", only(3, {-1.0f, 0.2f}), plain, 3, 0, kFullScale},
        {"silent", only(3, {0.0f, 0.0f}), plain, -1, 0, 0},
        {"half: v 0.89966, top 10.03", only(3, {-0.5f, 0.5f}), plain, 3, 10, kWhite},
        {"half in waveformColor", only(3, {-0.5f, 0.5f}), red, 3, 10, qRgb(255, 0, 0)},
        {"half at fade-in gain 0.5 draws as 0.25", only(5, {-0.5f, 0.5f}), fadeIn, 5, 20, kWhite},
        {"half at fade-out gain 0.5 draws as 0.25", only(7, {-0.5f, 0.5f}), fadeOut, 7, 20, kWhite},
        {"outside the full source region", only(3, {-1.0f, 1.0f}), narrowFull, -1, 0, 0},
        {"just above silence: top 99.29", only(3, {0.0f, 0.00105f}), plain, 3, 99, kWhite},
        {"a NaN maximum", only(3, {0.5f, std::numeric_limits<float>::quiet_NaN()}), plain, -1, 0, 0},
        {"a NaN minimum", only(3, {std::numeric_limits<float>::quiet_NaN(), 0.5f}), plain, -1, 0, 0},
    };
    for (const Case& c : cases) {
      const QImage image =
          Painted(8, 100, [&](QPainter& p) { morvish::tarnu::paintWaveform(p, c.params, c.pairs, QSizeF(8, 100)); });
      for (int x = 0; x < 8; ++x) {
        const QString mismatch =
            x == c.column ? ColumnMismatch(image, x, c.firstRow, 99, c.colour) : ColumnMismatch(image, x, 1, 0, 0);
        QVERIFY2(mismatch.isEmpty(), qPrintable(QString("%1: %2").arg(c.name, mismatch)));
      }
    }

    // Fewer pairs than columns: the rest is silent. More pairs than columns: nothing right of
    // W, also on a wider target.
    const std::vector<DecimatedSample> three(3, DecimatedSample{-0.5f, 0.5f});
    const QImage fewer =
        Painted(8, 100, [&](QPainter& p) { morvish::tarnu::paintWaveform(p, plain, three, QSizeF(8, 100)); });
    for (int x = 0; x < 3; ++x) QVERIFY(ColumnMismatch(fewer, x, 10, 99, kWhite).isEmpty());
    QVERIFY2(EmptyColumns(fewer, 3, 7).isEmpty(), qPrintable(EmptyColumns(fewer, 3, 7)));
    const std::vector<DecimatedSample> many(40, DecimatedSample{-1.0f, 1.0f});
    const QImage more =
        Painted(16, 100, [&](QPainter& p) { morvish::tarnu::paintWaveform(p, plain, many, QSizeF(8, 100)); });
    for (int x = 0; x < 8; ++x) QVERIFY(ColumnMismatch(more, x, 0, 99, kFullScale).isEmpty());
    QVERIFY2(EmptyColumns(more, 8, 15).isEmpty(), qPrintable(EmptyColumns(more, 8, 15)));

    // A scale of 0, NaN, -1 or infinity, and a size without area, draw nothing.
    for (const double pps : {0.0, kNaN, -1.0, kInfinity}) {
      WaveformParams p = plain;
      p.pixelsPerSecond = pps;
      QVERIFY(
          IsEmpty(Painted(8, 100, [&](QPainter& q) { morvish::tarnu::paintWaveform(q, p, many, QSizeF(8, 100)); })));
    }
    for (const QSizeF size : {QSizeF(0, 100), QSizeF(8, 0), QSizeF(kNaN, 100), QSizeF(8, -3)})
      QVERIFY(IsEmpty(Painted(8, 100, [&](QPainter& q) { morvish::tarnu::paintWaveform(q, plain, many, size); })));
  }

  // The column image must give exactly the pixels of one drawLine per column.
  void columnImageMatchesPlainLines() {
    std::vector<WaveformColumn> columns;
    const double h = 100.0;
    const std::vector<double> named{0.0, 0.3, 0.5, 1.0, 4.99, 5.0, 5.2, 5.5, 5.7, 98.5, 99.0, 99.4, 99.6, 99.99, 100.0};
    std::mt19937 random(48);
    std::uniform_real_distribution<double> anywhere(0.0, 100.0);
    for (int i = 0; i < 64; ++i) {
      const double top = i < static_cast<int>(named.size()) ? named[static_cast<std::size_t>(i)] : anywhere(random);
      columns.push_back(WaveformColumn{top, i % 7 == 3});
    }
    columns.push_back(WaveformColumn{kNaN, false});
    columns.push_back(WaveformColumn{-0.5, false});
    columns.push_back(WaveformColumn{100.5, false});
    const int w = static_cast<int>(columns.size());
    QImage reused;
    struct Target {
      const char* name;
      QSize image;
      QPoint offset;
      QImage::Format format;
    };
    // Item-sized, inside a larger target (where the lines' row H shows), and the format Qt
    // Quick's painted textures use.
    const std::vector<Target> targets{
        {"item-sized", QSize(w, 100), QPoint(0, 0), QImage::Format_ARGB32_Premultiplied},
        {"offset in a larger target", QSize(w + 9, 110), QPoint(4, 3), QImage::Format_ARGB32_Premultiplied},
        {"RGBA8888 premultiplied", QSize(w, 100), QPoint(0, 0), QImage::Format_RGBA8888_Premultiplied},
    };
    for (const QColor& level : {QColor(255, 255, 255), QColor(84, 205, 122), QColor::fromRgbF(0.3f, 0.61f, 0.47f)}) {
      for (const Target& target : targets) {
        QImage fast = Blank(target.image.width(), target.image.height(), target.format);
        QImage reference = fast;
        {
          QPainter painter(&fast);
          painter.translate(target.offset);
          morvish::tarnu::paintWaveformColumns(painter, columns, level, QSizeF(w, h), &reused);
        }
        {
          QPainter painter(&reference);
          painter.translate(target.offset);
          ReferenceColumns(painter, columns, level, h);
        }
        for (int y = 0; y < fast.height(); ++y)
          for (int x = 0; x < fast.width(); ++x)
            QVERIFY2(fast.pixel(x, y) == reference.pixel(x, y),
                     qPrintable(QString("%1, colour %2: pixel (%3, %4) is %5, the line gives %6")
                                    .arg(target.name, level.name())
                                    .arg(x)
                                    .arg(y)
                                    .arg(fast.pixel(x, y), 8, 16)
                                    .arg(reference.pixel(x, y), 8, 16)));
      }
    }
    QVERIFY(!reused.isNull());  // the image path ran and kept its image

    // A painter that scales, and a translucent level colour, draw lines: the same pixels.
    QImage scaledFast = Blank(2 * w, 200);
    QImage scaledReference = scaledFast;
    {
      QPainter painter(&scaledFast);
      painter.scale(2.0, 2.0);
      morvish::tarnu::paintWaveformColumns(painter, columns, QColor(255, 255, 255, 128), QSizeF(w, h));
    }
    {
      QPainter painter(&scaledReference);
      painter.scale(2.0, 2.0);
      ReferenceColumns(painter, columns, QColor(255, 255, 255, 128), h);
    }
    QVERIFY(scaledFast == scaledReference);
  }

  void waveformViewDrawsTheEnginesSummary() {
    // 2 s of mono float: a constant 0.5 for the first second, then silence.
    const std::string path = fx().files() / "half-then-silence.wav";
    const corvane::testing::WavSpec spec{44100, 1, corvane::testing::WavSampleFormat::Float32};
    QVERIFY(corvane::testing::write_wav(path, spec, 2 * 44100,
                                        [](std::size_t frame, int) { return frame < 44100 ? 0.5 : 0.0; }));
    QVERIFY(importIntoEngine(path));
    QmlAudioEngine audioEngine(fx().engine(), nullptr);

    WaveformView view;
    view.setSize(QSizeF(200, 100));
    view.setAudioEngine(&audioEngine);
    view.setSourceAudioId(QString::fromStdString(path));
    view.setSourceRegionStart(0.0);
    view.setSourceRegionEnd(2.0);
    view.setPixelsPerSecond(100.0);
    view.setFullSourceRegionStart(0.0);
    view.setFullSourceRegionEnd(2.0);
    const QImage image = Painted(200, 100, [&](QPainter& p) { view.paint(&p); });
    SaveShot(image, "waveform-real-engine", 4);
    for (int x = 5; x <= 95; ++x) {
      const QString mismatch = ColumnMismatch(image, x, 10, 99, kWhite);
      QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
    QVERIFY2(EmptyColumns(image, 105, 195).isEmpty(), qPrintable(EmptyColumns(image, 105, 195)));

    // The fade wedges over it, for the picture: 0.4 s in, 0.6 s out.
    FadesOverlay overlay;
    overlay.setSize(QSizeF(200, 100));
    overlay.setPixelsPerSecond(100.0);
    overlay.setSourceRegionEnd(2.0);
    overlay.setFullSourceRegionEnd(2.0);
    overlay.setSourceFadeInDuration(0.4);
    overlay.setSourceFadeOutDuration(0.6);
    view.setSourceFadeInDuration(0.4);
    view.setSourceFadeOutDuration(0.6);
    const QImage faded = Painted(200, 100, [&](QPainter& p) {
      view.paint(&p);
      overlay.paint(&p);
    });
    SaveShot(faded, "waveform-with-fades", 4);
    QVERIFY(ColumnMismatch(faded, 50, 10, 99, kWhite).isEmpty());  // between the fades: untouched

    // An unknown source draws nothing; so does a view without an engine.
    view.setSourceAudioId("/no/such/source.wav");
    QVERIFY(IsEmpty(Painted(200, 100, [&](QPainter& p) { view.paint(&p); })));
    view.setSourceAudioId(QString::fromStdString(path));
    view.setAudioEngine(nullptr);
    QVERIFY(IsEmpty(Painted(200, 100, [&](QPainter& p) { view.paint(&p); })));
  }

  void fadeWedgesDarkenAboveTheirRamps() {
    // 100 x 100 at 100 px/s, the clip 0..1 s shown whole.
    FadeParams whole;
    whole.pixelsPerSecond = 100.0;
    whole.sourceRegionEnd = 1.0;
    whole.fullSourceRegionEnd = 1.0;
    const auto paint = [](const FadeParams& params, int width) {
      return Painted(width, 100, [&](QPainter& p) {
        morvish::tarnu::paintFadeWedges(p, morvish::tarnu::fadeWedges(params, QSizeF(width, 100)));
      });
    };
    struct Sample {
      int x;
      int y;
      int alpha;
    };
    struct Case {
      const char* name;
      double fadeIn;
      double fadeOut;
      std::vector<Sample> samples;  // pixels at least 3 away from an antialiased edge
    };
    const std::vector<Case> cases{
        // The fade-in ramp runs from (0, 100) to (50, 0).
        {"fade-in 0.5 s",
         0.5,
         0.0,
         {{10, 20, 50}, {40, 5, 50}, {2, 90, 50}, {10, 95, 0}, {45, 30, 0}, {60, 5, 0}, {97, 2, 0}, {80, 80, 0}}},
        // The fade-out ramp runs from (50, 0) to (100, 100).
        {"fade-out 0.5 s",
         0.0,
         0.5,
         {{90, 20, 50}, {60, 5, 50}, {97, 90, 50}, {90, 95, 0}, {55, 30, 0}, {40, 5, 0}, {2, 2, 0}, {20, 80, 0}}},
        {"both", 0.5, 0.5, {{10, 20, 50}, {90, 20, 50}, {50, 50, 0}, {50, 30, 0}}},
    };
    for (const Case& c : cases) {
      FadeParams params = whole;
      params.sourceFadeInDuration = c.fadeIn;
      params.sourceFadeOutDuration = c.fadeOut;
      const QImage image = paint(params, 100);
      for (const Sample& s : c.samples)
        QVERIFY2(qAlpha(image.pixel(s.x, s.y)) == s.alpha && qRed(image.pixel(s.x, s.y)) == 0,
                 qPrintable(QString("%1: (%2, %3) has alpha %4, expected %5")
                                .arg(c.name)
                                .arg(s.x)
                                .arg(s.y)
                                .arg(qAlpha(image.pixel(s.x, s.y)))
                                .arg(s.alpha)));
      if (c.fadeOut == 0.0)  // nothing right of the ramp's top
        for (int x = 51; x < 100; ++x)
          for (int y = 0; y < 100; ++y) QVERIFY2(image.pixel(x, y) == 0, qPrintable(QString("(%1, %2)").arg(x).arg(y)));
    }

    // Under one pixel nothing, at one pixel a sliver; the fade-out likewise at the right.
    for (const bool in : {true, false}) {
      FadeParams params = whole;
      (in ? params.sourceFadeInDuration : params.sourceFadeOutDuration) = 0.009;
      QVERIFY(IsEmpty(paint(params, 100)));
      (in ? params.sourceFadeInDuration : params.sourceFadeOutDuration) = 0.01;
      const QImage sliver = paint(params, 100);
      QVERIFY(!IsEmpty(sliver));
      const int edge = in ? 0 : 99;
      QVERIFY(qAlpha(sliver.pixel(edge, 10)) > 0);
      QVERIFY(EmptyColumns(sliver, in ? 2 : 0, in ? 99 : 97).isEmpty());
    }

    // An item narrowed to 0.25..0.75 s of the same clip: its ramp starts at the height the
    // whole clip's has there, pixel for pixel (the antialiasing within one step).
    FadeParams narrowed = whole;
    narrowed.sourceFadeInDuration = 0.5;
    narrowed.sourceFadeOutDuration = 0.5;
    FadeParams full = narrowed;
    narrowed.sourceRegionStart = 0.25;
    narrowed.sourceRegionEnd = 0.75;
    const QImage part = paint(narrowed, 50);
    const QImage all = paint(full, 100);
    SaveShot(all, "fade-wedges", 4);
    QCOMPARE(qAlpha(part.pixel(2, 40)), 50);  // the ramp is at y 45 there
    QCOMPARE(qAlpha(part.pixel(2, 55)), 0);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 50; ++x)
        QVERIFY2(std::abs(qAlpha(part.pixel(x, y)) - qAlpha(all.pixel(x + 25, y))) <= 1,
                 qPrintable(QString("(%1, %2): %3 against %4")
                                .arg(x)
                                .arg(y)
                                .arg(qAlpha(part.pixel(x, y)))
                                .arg(qAlpha(all.pixel(x + 25, y)))));

    // Corners that are not finite (a region bound of NaN or infinity), a scale that is not a
    // positive number: no wedge. A ramp far steeper than the item still draws its visible part.
    for (const double bad : {kNaN, kInfinity}) {
      FadeParams params = full;
      params.sourceRegionEnd = bad;
      const auto wedges = morvish::tarnu::fadeWedges(params, QSizeF(100, 100));
      QVERIFY(!wedges.in && !wedges.out);
      QVERIFY(IsEmpty(paint(params, 100)));
    }
    for (const double pps : {0.0, -100.0, kNaN}) {
      FadeParams params = full;
      params.pixelsPerSecond = pps;
      params.sourceFadeInDuration = -0.5;  // a product of two negatives is not a width
      QVERIFY(IsEmpty(paint(params, 100)));
    }
    // A region reaching far before the clip: corner heights of about 10^13 still fill the
    // item's visible part (the ramp crosses the top edge at about x 100).
    FadeParams steep = whole;
    steep.sourceRegionStart = -1e9;
    steep.sourceFadeInDuration = 0.01;
    const QImage steepImage = paint(steep, 100);
    QCOMPARE(qAlpha(steepImage.pixel(50, 50)), 50);
    QCOMPARE(qAlpha(steepImage.pixel(3, 97)), 50);
  }

  void rulerStepTable_data() {
    QTest::addColumn<double>("pps");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("divisions");
    QTest::addColumn<int>("minor");
    QTest::newRow("120") << 120.0 << 1000 << 10 << 100;
    QTest::newRow("0.25") << 0.25 << 600000 << 10 << 60000;
    QTest::newRow("24000") << 24000.0 << 10 << 10 << 1;
    QTest::newRow("0.2") << 0.2 << 600000 << 10 << 60000;
    QTest::newRow("0.1: the last row") << 0.1 << 600000 << 10 << 60000;
    QTest::newRow("1e-12: the last row") << 1e-12 << 600000 << 10 << 60000;
    QTest::newRow("12000") << 12000.0 << 10 << 10 << 1;
    QTest::newRow("11999") << 11999.0 << 50 << 10 << 5;
    QTest::newRow("10") << 10.0 << 30000 << 6 << 5000;
    QTest::newRow("24") << 24.0 << 5000 << 5 << 1000;
    QTest::newRow("1") << 1.0 << 300000 << 5 << 60000;
    QTest::newRow("2") << 2.0 << 60000 << 6 << 10000;
    QTest::newRow("12") << 12.0 << 10000 << 10 << 1000;
    QTest::newRow("1200") << 1200.0 << 100 << 10 << 10;
  }
  void rulerStepTable() {
    QFETCH(double, pps);
    QFETCH(int, major);
    QFETCH(int, divisions);
    QFETCH(int, minor);
    const auto step = morvish::tarnu::rulerStep(pps);
    QVERIFY(step.has_value());
    QCOMPARE(*step, (RulerStep{major, divisions, minor}));
  }

  void rulerLabelsAndInvalidScales() {
    const std::vector<std::pair<std::int64_t, QString>> labels{
        {0, "00:00:00"},         {1500, "00:00:01.500"},    {5400000, "01:30:00"},
        {59999, "00:00:59.999"}, {360000000, "100:00:00"},  {90000, "00:01:30"},
        {500, "00:00:00.500"},   {3600001, "01:00:00.001"}, {86399990, "23:59:59.990"},
    };
    for (const auto& [ms, text] : labels) QCOMPARE(morvish::tarnu::rulerLabel(ms), text);

    for (const double pps : {0.0, -1.0, kNaN, kInfinity, -kInfinity}) {
      QVERIFY(!morvish::tarnu::rulerStep(pps).has_value());
      RulerParams params;
      params.pixelsPerSecond = pps;
      params.visibleEnd = 100.0;
      QVERIFY(IsEmpty(Painted(400, 80, [&](QPainter& p) { morvish::tarnu::paintRuler(p, params, QSizeF(400, 80)); })));
    }
  }

  void rulerTicksAndLabels() {
    // 120 px/s: a minor tick every 12 px (100 ms), a major one every 120 px.
    RulerParams params;
    params.pixelsPerSecond = 120.0;
    params.visibleEnd = 400.0 / 120.0;
    params.textColor = QColor(255, 0, 0);
    const auto paint = [](const RulerParams& p, int width, int height = 80) {
      return Painted(width, height, [&](QPainter& q) { morvish::tarnu::paintRuler(q, p, QSizeF(width, height)); });
    };
    const QImage image = paint(params, 400);
    const QRgb minor = qRgba(10, 10, 10, 10);
    const QRgb major = qRgba(20, 20, 20, 20);
    // A minor tick: rows 0 to 40 and 72 to 79 (Qt covers both ends of a line); the band
    // between stays free.
    for (const int x : {72, 108, 192, 228}) {
      for (int y = 0; y < 80; ++y) {
        const QRgb expected = y <= 40 || y >= 72 ? minor : 0u;
        QVERIFY2(image.pixel(x, y) == expected,
                 qPrintable(QString("minor tick (%1, %2): %3").arg(x).arg(y).arg(image.pixel(x, y), 8, 16)));
      }
    }
    // A major tick over the full height; nothing between ticks outside the labels.
    for (const int x : {0, 120, 240, 360})
      for (int y = 0; y < 80; ++y) QCOMPARE(image.pixel(x, y), major);
    for (int y = 0; y < 80; ++y) QCOMPARE(image.pixel(78, y), 0u);
    // Labels: red pixels only in the band, starting at x + 4.
    for (const int tick : {0, 120, 240}) {
      int leftmost = -1;
      for (int x = tick + 1; x < tick + 60 && leftmost < 0; ++x)
        for (int y = 0; y < 80; ++y)
          if (qRed(image.pixel(x, y)) > qGreen(image.pixel(x, y)) + 40) {
            leftmost = x;
            QVERIFY2(y > 40 && y < 72, qPrintable(QString("label pixel at row %1").arg(y)));
            break;
          }
      QVERIFY2(leftmost >= tick + 4 && leftmost <= tick + 6,
               qPrintable(QString("label of %1 starts at %2").arg(tick).arg(leftmost)));
    }
    // The pictures in the track area's font, Roboto Mono from the resource tree.
    const int fontId = QFontDatabase::addApplicationFont(":/Fonts/RobotoMono-Regular.ttf");
    QVERIFY(fontId >= 0);
    QFont robotoMono(QFontDatabase::applicationFontFamilies(fontId).value(0));
    robotoMono.setPointSizeF(9.0);
    RulerParams shown = params;
    shown.textColor = QColor("white");
    shown.textFont = robotoMono;
    SaveShot(paint(shown, 400), "ruler-120", 2);

    // x is truncated toward zero: at offset 12.5 the tick at -0.5 lands on column 0 and the
    // one at 11.5 on column 11.
    RulerParams scrolled = params;
    scrolled.offsetX = 12.5;
    scrolled.visibleStart = 12.5 / 120.0;
    const QImage shifted = paint(scrolled, 400);
    QCOMPARE(shifted.pixel(0, 10), minor);
    QCOMPARE(shifted.pixel(11, 10), minor);
    QCOMPARE(shifted.pixel(12, 10), 0u);

    // The label of a major tick just left of the item still shows: the tick at 120 px scrolled
    // to -10 puts its label at -6.
    RulerParams past = params;
    past.offsetX = 130.0;
    past.visibleStart = 130.0 / 120.0;
    past.visibleEnd = past.visibleStart + 400.0 / 120.0;
    const QImage left = paint(past, 400);
    bool labelShows = false;
    for (int x = 0; x < 30; ++x)
      for (int y = 41; y < 72; ++y) labelShows = labelShows || qRed(left.pixel(x, y)) > 0;
    QVERIFY(labelShows);

    // 0.25 px/s: 60000 ms minor ticks of 15 px, labels every 150 px.
    RulerParams slow;
    slow.pixelsPerSecond = 0.25;
    slow.visibleEnd = 400.0 / 0.25;
    const QImage slowImage = paint(slow, 400);
    QCOMPARE(slowImage.pixel(15, 10), minor);
    QCOMPARE(slowImage.pixel(150, 10), major);
    slow.textFont = robotoMono;
    SaveShot(paint(slow, 400), "ruler-0.25", 2);

    // Bounded work: a visible range far wider than the item, and scales far below the table.
    RulerParams wide;
    wide.pixelsPerSecond = 24000.0;
    wide.visibleEnd = 1e9;
    QVERIFY(!IsEmpty(paint(wide, 1920, 142)));
    for (const double pps : {1e-3, 1e-9, 1e-300}) {
      RulerParams tiny;
      tiny.pixelsPerSecond = pps;
      tiny.visibleEnd = 1e12;
      paint(tiny, 1920, 142);
    }
    RulerParams huge;
    huge.pixelsPerSecond = 120.0;
    huge.offsetX = 1e300;
    huge.visibleStart = 0.0;
    huge.visibleEnd = 1e300;
    QVERIFY(IsEmpty(paint(huge, 1920, 142)));
  }

  void miniMapBarsOverARealController() {
    ControllerPtr owned = ControllerWithTracks(1);
    ProjectController* c = owned.get();
    QCOMPARE(project_track_count(c), std::size_t{1});
    // W 300, H 46, E 30: 10 px a second, one track's rows 6 px high.
    const std::uint64_t clip = project_add_clip(c, 0, "/a.wav", 3.0, 2.0);
    QVERIFY(clip != 0);
    QImage image = PaintedMiniMap(c, 30.0, 300, 46);
    for (int y = 0; y < 6; ++y) QCOMPARE(RowRuns(image, y), QString("20-49:5063e7 50-50:18171c"));
    for (int y = 6; y < 46; ++y) QCOMPARE(RowRuns(image, y), QString());
    QCOMPARE(image.pixel(20, 0), kBar);
    QCOMPARE(image.pixel(50, 5), kSeparator);

    project_select_clip(c, clip);
    image = PaintedMiniMap(c, 30.0, 300, 46);
    QCOMPARE(RowRuns(image, 0), QString("20-49:54cd7a 50-50:18171c"));
    QCOMPARE(image.pixel(30, 0), kSelectedBar);
    project_deselect_all_clips(c);

    // A clip of 0.01 s: one pixel, then its separator.
    QVERIFY(project_add_clip(c, 0, "/b.wav", 0.01, 10.0) != 0);
    image = PaintedMiniMap(c, 30.0, 300, 46);
    QCOMPARE(RowRuns(image, 3), QString("20-49:5063e7 50-50:18171c 100-100:5063e7 101-101:18171c"));

    // The recording clip (3..4 s over the first clip): red, no separator, on top.
    project_arm_track(c, TrackAt(c, 0));
    project_set_playhead_position(c, 3.0);
    project_begin_recording_clip(c, "/take.wav");
    project_set_playhead_position(c, 4.0);
    const std::int64_t recording = project_update_recording_clip(c);
    QVERIFY(recording > 0);
    QVERIFY(project_clip_is_recording(c, static_cast<std::uint64_t>(recording)));
    image = PaintedMiniMap(c, 30.0, 300, 46);
    QCOMPARE(RowRuns(image, 0),
             QString("20-29:5063e7 30-39:ff6e6e 40-49:5063e7 50-50:18171c 100-100:5063e7 101-101:18171c"));
    QCOMPARE(image.pixel(35, 5), kRecordingBar);
    QVERIFY(project_end_recording_clip(c));

    // Three tracks: rows at y 0, 7 and 14, 6 px high with a free row between.
    ControllerPtr threeOwned = ControllerWithTracks(3);
    ProjectController* three = threeOwned.get();
    QCOMPARE(project_track_count(three), std::size_t{3});
    for (std::size_t p = 0; p < 3; ++p) {
      QVERIFY(project_add_clip(three, p, "/c.wav", 4.0, 1.0 + 5.0 * static_cast<double>(p)) != 0);
    }
    project_select_clip(three, static_cast<std::uint64_t>(project_clip_id_at(three, TrackAt(three, 1), 0)));
    image = PaintedMiniMap(three, 30.0, 300, 46);
    SaveShot(image, "mini-map-three-tracks", 4);
    const QStringList rows{"10-49:5063e7 50-50:18171c", "60-99:54cd7a 100-100:18171c", "110-149:5063e7 150-150:18171c"};
    for (int y = 0; y < 46; ++y) {
      const int track = y / 7;
      const QString expected = y % 7 != 6 && track < 3 ? rows[track] : QString();
      QVERIFY2(RowRuns(image, y) == expected, qPrintable(QString("row %1: %2").arg(y).arg(RowRuns(image, y))));
    }

    // 16 tracks in 20 px: the rows stay 1 px high with a 1-px gap, the rest cut off.
    ControllerPtr manyOwned = ControllerWithTracks(16);
    ProjectController* many = manyOwned.get();
    QCOMPARE(project_track_count(many), std::size_t{16});
    for (std::size_t p = 0; p < 16; ++p) {
      QVERIFY(project_add_clip(many, p, "/d.wav", 10.0, 0.0) != 0);
    }
    image = PaintedMiniMap(many, 30.0, 300, 20);
    for (int y = 0; y < 20; ++y)
      QCOMPARE(RowRuns(image, y), y % 2 == 0 ? QString("0-99:5063e7 100-100:18171c") : QString());
    QCOMPARE(morvish::tarnu::miniMapBars(many, 30.0, QSizeF(300, 20)).normal.size(), qsizetype{16});

    // Nothing for an end of 0, NaN, infinity or below 0, an item without area, or no tracks.
    for (const double end : {0.0, kNaN, kInfinity, -30.0}) QVERIFY(IsEmpty(PaintedMiniMap(c, end, 300, 46)));
    QVERIFY(morvish::tarnu::miniMapBars(c, 30.0, QSizeF(0, 46)).normal.isEmpty());
    QVERIFY(morvish::tarnu::miniMapBars(c, 30.0, QSizeF(300, kNaN)).normal.isEmpty());
    ControllerPtr emptyOwned = ControllerWithTracks(0);
    QCOMPARE(project_track_count(emptyOwned.get()), std::size_t{0});
    QVERIFY(IsEmpty(PaintedMiniMap(emptyOwned.get(), 30.0, 300, 46)));
    QVERIFY(IsEmpty(PaintedMiniMap(nullptr, 30.0, 300, 46)));
  }

  void miniMapRowHeights() {
    struct Case {
      std::size_t tracks;
      double height;
      int rowHeight;
    };
    // min(max((H - (n - 1)) / n, 1), 6), to the nearest integer, halves away from zero.
    const std::vector<Case> cases{{1, 46, 6},  {3, 46, 6},  {7, 46, 6},   {8, 46, 5},    {10, 46, 4},
                                  {16, 46, 2}, {16, 20, 1}, {100, 46, 1}, {100, 199, 1}, {2, 8, 4},
                                  {2, 6, 3},   {4, 13, 3},  {1, 0.5, 1},  {1, 2.5, 3}};
    for (const Case& c : cases)
      QVERIFY2(morvish::tarnu::miniMapRowHeight(c.tracks, c.height) == c.rowHeight,
               qPrintable(QString("%1 tracks in %2 px: %3")
                              .arg(c.tracks)
                              .arg(c.height)
                              .arg(morvish::tarnu::miniMapRowHeight(c.tracks, c.height))));
  }

  void miniMapViewScalesByTheProjectsEnd() {
    ProjectViewModel& vm = fx().viewModel();
    ProjectController* c = fx().controller();
    vm.setProjectViewportWidthInSeconds(30.0);
    if (project_track_count(c) == 0) QVERIFY(project_add_track(c, 0) != 0);
    QVERIFY(project_add_clip(c, 0, "/source.wav", 5.0, 35.0) != 0);
    vm.tick();  // the clip hand-over raises the stored end to 40 s
    QCOMPARE(vm.endOfProjectInSeconds(), 45.0);

    ProjectMiniMapView view;
    view.setSize(QSizeF(300, 46));
    view.setProject(&vm);
    const QImage image = Painted(300, 46, [&](QPainter& p) { view.paint(&p); });
    QVERIFY(image == PaintedMiniMap(c, 45.0, 300, 46));
    QCOMPARE(image.pixel(240, 0), kBar);  // 35 s at 300 / 45 px a second is x 233.3
    QCOMPARE(image.pixel(230, 0), 0u);
    QCOMPARE(vm.endOfProjectInSeconds(), 45.0);  // read, never written

    view.setProject(nullptr);
    QVERIFY(IsEmpty(Painted(300, 46, [&](QPainter& p) { view.paint(&p); })));
  }

  // Every property of the four types: a new value emits <name>Changed once, the same value
  // again emits nothing; the required ones are marked so.
  void propertiesEmitOnlyOnChange() {
    QmlAudioEngine audioEngine(fx().engine(), nullptr);
    WaveformView waveform;
    FadesOverlay fades;
    TimeRulerView ruler;
    ProjectMiniMapView miniMap;
    struct Type {
      QQuickPaintedItem* item;
      QStringList required;
      QStringList optional;
    };
    const std::vector<Type> types{
        {&waveform,
         {"audioEngine", "sourceAudioId", "sourceRegionStart", "sourceRegionEnd", "pixelsPerSecond",
          "fullSourceRegionStart", "fullSourceRegionEnd", "sourceFadeInDuration", "sourceFadeOutDuration"},
         {"waveformColor"}},
        {&fades,
         {"pixelsPerSecond", "sourceRegionStart", "sourceRegionEnd", "fullSourceRegionStart", "fullSourceRegionEnd",
          "sourceFadeInDuration", "sourceFadeOutDuration"},
         {}},
        {&ruler, {"offsetX", "visibleStart", "visibleEnd", "pixelsPerSecond"}, {"textFont", "baseColor", "textColor"}},
        {&miniMap, {"project"}, {}},
    };
    QCOMPARE(waveform.waveformColor(), QColor(255, 255, 255, 255));
    QCOMPARE(ruler.baseColor(), QColor("white"));
    QCOMPARE(ruler.textColor(), QColor("white"));
    QCOMPARE(ruler.textFont(), QFont());
    QVERIFY(waveform.clip() && !waveform.smooth());
    QVERIFY(fades.antialiasing());

    const auto newValue = [&](const QMetaProperty& property) -> QVariant {
      const QMetaType type = property.metaType();
      if (type == QMetaType::fromType<double>()) return 1.5;
      if (type == QMetaType::fromType<QString>()) return QString("/a/source.wav");
      if (type == QMetaType::fromType<QColor>()) return QColor(12, 34, 56);
      if (type == QMetaType::fromType<QFont>()) return QFont("DejaVu Sans Mono", 17);
      if (type == QMetaType::fromType<QmlAudioEngine*>()) return QVariant::fromValue(&audioEngine);
      if (type == QMetaType::fromType<ProjectViewModel*>()) return QVariant::fromValue(&fx().viewModel());
      return {};
    };
    for (const Type& t : types) {
      const QMetaObject* meta = t.item->metaObject();
      QStringList required;
      QStringList optional;
      for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QString name = property.name();
        (property.isRequired() ? required : optional) << name;
        QVERIFY2(property.hasNotifySignal() && property.isWritable(), qPrintable(name));
        QCOMPARE(QString(property.notifySignal().name()), name + "Changed");
        const QVariant value = newValue(property);
        QVERIFY2(value.isValid(), qPrintable(name));
        QSignalSpy spy(t.item, property.notifySignal());
        QVERIFY(property.write(t.item, value));
        QVERIFY2(spy.count() == 1,
                 qPrintable(QString("%1.%2 emitted %3").arg(meta->className(), name).arg(spy.count())));
        QVERIFY(property.read(t.item) == value);
        QVERIFY(property.write(t.item, value));
        QVERIFY2(spy.count() == 1, qPrintable(QString("%1.%2 again").arg(meta->className(), name)));
      }
      QCOMPARE(required, t.required);
      QCOMPARE(optional, t.optional);
    }
    // NaN written twice emits once.
    QSignalSpy spy(&fades, &FadesOverlay::sourceRegionEndChanged);
    fades.setSourceRegionEnd(kNaN);
    fades.setSourceRegionEnd(kNaN);
    QCOMPARE(spy.count(), 1);
  }
};

CORVANE_UI_TEST_MAIN(PaintedViewsTest)
#include "painted_views_test.moc"
