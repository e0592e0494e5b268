// The painted views' paints, side by side with a plain QPainter comparator in the same run, each
// measurement starting from a cleared image of the item's size:
//  - the waveform of a 1920 x 142 item from 1920 pre-made speech-like pairs (syllable-shaped
//    envelopes, about 15 % silent columns, a few at full scale; deterministic) against one
//    drawPolyline through the same 1920 column tops with the same pen. Goal: at most 0.5, and
//    under 1 ms;
//  - WaveformView::paint with its fetch over a 10-minute 44.1 kHz mono WAV made by sox (pink
//    noise with a 3 Hz tremolo), at 24 and at 24000 px/s, against the same polyline. Goal: under
//    1 ms each;
//  - the mini-map of the UI harness's large project (16 tracks, 2,000 clips) with its flat
//    reads, against fillRect of the same pre-computed rectangles. Goal: under 2 ms;
//  - the ruler at 120 px/s over 1920 pixels (absolute).
//
// The main sets up what the UI test main does (a temporary home, the offscreen platform, a
// QApplication and the JUCE bridge) through the same harness.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QSignalSpy>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/ui_bench_main.h"
#include "bench/ratio_reporter.h"
#include "core_fixture.h"
#include "corvane/testing/tools.h"
#include "painted_view_geometry.h"
#include "project_mini_map_view.h"
#include "project_view_model.h"
#include "qml_audio_engine.h"
#include "waveform_view.h"

namespace {

using morvish::tarnu::testing::CoreFixture;

constexpr int kWidth = 1920;
constexpr int kHeight = 142;
constexpr int kMiniMapHeight = 46;

// Syllables of 20 to 60 columns with a sine-shaped envelope and a ragged top, pauses between
// some of them, and a few full-scale peaks.
std::vector<DecimatedSample> SpeechLikePairs() {
  std::mt19937 random(5114);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<DecimatedSample> pairs;
  while (pairs.size() < static_cast<std::size_t>(kWidth)) {
    if (unit(random) < 0.3f) {  // a pause
      const int length = 10 + static_cast<int>(unit(random) * 20.0f);
      for (int i = 0; i < length; ++i) pairs.push_back(DecimatedSample{0.0f, 0.0f});
      continue;
    }
    const int length = 20 + static_cast<int>(unit(random) * 40.0f);
    const float peak = 0.05f + 0.85f * unit(random);
    for (int i = 0; i < length; ++i) {
      const float envelope = std::sin(3.14159265f * (static_cast<float>(i) + 0.5f) / static_cast<float>(length));
      float level = peak * envelope * (0.6f + 0.4f * unit(random));
      if (unit(random) < 0.004f) level = 1.0f;
      pairs.push_back(DecimatedSample{-level * 0.9f, level});
    }
  }
  pairs.resize(static_cast<std::size_t>(kWidth));
  return pairs;
}

morvish::tarnu::WaveformParams WholeItem(double seconds, double pps) {
  morvish::tarnu::WaveformParams params;
  params.sourceRegionEnd = seconds;
  params.pixelsPerSecond = pps;
  params.fullSourceRegionEnd = seconds;
  return params;
}

struct Setup {
  std::vector<DecimatedSample> pairs;
  QPolygonF tops;
  CoreFixture* fixture = nullptr;
  morvish::tarnu::WaveformView* view = nullptr;
  morvish::tarnu::ProjectMiniMapView* miniMap = nullptr;
  morvish::tarnu::MiniMapBars bars;
};
Setup* the_setup = nullptr;

void BM_PaintWaveform(benchmark::State& state) {
  const Setup& s = *the_setup;
  const auto params = WholeItem(kWidth / 100.0, 100.0);
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  QImage columns;
  for (auto _ : state) {
    image.fill(0);
    QPainter painter(&image);
    morvish::tarnu::paintWaveform(painter, params, s.pairs, QSizeF(kWidth, kHeight), &columns);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

void BM_Polyline(benchmark::State& state) {
  const Setup& s = *the_setup;
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  const QPen pen(QColor(255, 255, 255), 1.0);
  for (auto _ : state) {
    image.fill(0);
    QPainter painter(&image);
    painter.setPen(pen);
    painter.drawPolyline(s.tops);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

// 24 px/s: 80 s of the source in the item; 24000 px/s: 80 ms.
void BM_WaveformViewPaint(benchmark::State& state) {
  const Setup& s = *the_setup;
  const double pps = static_cast<double>(state.range(0));
  s.view->setPixelsPerSecond(pps);
  s.view->setSourceRegionStart(100.0);
  s.view->setSourceRegionEnd(100.0 + kWidth / pps);
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(0);
    QPainter painter(&image);
    s.view->paint(&painter);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

void BM_MiniMapViewPaint(benchmark::State& state) {
  const Setup& s = *the_setup;
  QImage image(kWidth, kMiniMapHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(0);
    QPainter painter(&image);
    s.miniMap->paint(&painter);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

void BM_FillRects(benchmark::State& state) {
  const Setup& s = *the_setup;
  QImage image(kWidth, kMiniMapHeight, QImage::Format_ARGB32_Premultiplied);
  const QColor colours[] = {QColor(80, 99, 231), QColor(84, 205, 122), QColor(255, 110, 110)};
  for (auto _ : state) {
    image.fill(0);
    QPainter painter(&image);
    int group = 0;
    for (const auto* rects : {&s.bars.normal, &s.bars.selected, &s.bars.recording}) {
      for (const QRectF& rect : *rects) painter.fillRect(rect, colours[group]);
      ++group;
    }
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

void BM_PaintRuler(benchmark::State& state) {
  morvish::tarnu::RulerParams params;
  params.pixelsPerSecond = 120.0;
  params.visibleEnd = kWidth / 120.0;
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(0);
    QPainter painter(&image);
    morvish::tarnu::paintRuler(painter, params, QSizeF(kWidth, kHeight));
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

// Pairs side by side, so that the machine's state changes alike for both.
BENCHMARK(BM_PaintWaveform)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_Polyline)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_WaveformViewPaint)->Arg(24)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_WaveformViewPaint)->Arg(24000)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_MiniMapViewPaint)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_FillRects)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_PaintRuler)->Unit(benchmark::kMicrosecond)->Repetitions(5);

bool ImportAndWait(CoreFixture& fixture, const std::string& path) {
  QSignalSpy prompts(&fixture.viewModel(), &morvish::tarnu::ProjectViewModel::promptMessageOccurred);
  engine_import_file(fixture.engine(), path.c_str());
  return fixture.pumpUntil(
      [&] {
        for (const auto& args : prompts)
          if (args.at(1).toString().isEmpty()) return true;
        return false;
      },
      std::chrono::seconds(120));
}

int Run() {
  CoreFixture fixture;
  if (!morvish::tarnu::testing::makeLargeProject(fixture)) {
    std::fprintf(stderr, "the large project could not be made\n");
    return 1;
  }
  const std::string speech = fixture.files() / "speech.wav";
  if (!corvane::testing::run_tool(
          {"sox", "-n", "-r", "44100", "-c", "1", speech, "synth", "600", "pinknoise", "tremolo", "3", "90"}) ||
      !ImportAndWait(fixture, speech)) {
    std::fprintf(stderr, "the speech source could not be made or imported\n");
    return 1;
  }
  morvish::tarnu::ProjectViewModel& model = fixture.viewModel();
  model.setProjectViewportWidthInSeconds(60.0);
  model.tick();

  Setup setup;
  setup.fixture = &fixture;
  setup.pairs = SpeechLikePairs();
  const auto params = WholeItem(kWidth / 100.0, 100.0);
  const auto columns = morvish::tarnu::waveformColumns(params, setup.pairs, QSizeF(kWidth, kHeight));
  std::size_t silent = 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    setup.tops << QPointF(static_cast<double>(i), columns[i].top);
    if (!(columns[i].top < kHeight)) ++silent;
  }
  morvish::tarnu::QmlAudioEngine audioEngine(fixture.engine(), nullptr);
  morvish::tarnu::WaveformView view;
  view.setSize(QSizeF(kWidth, kHeight));
  view.setAudioEngine(&audioEngine);
  view.setSourceAudioId(QString::fromStdString(speech));
  view.setFullSourceRegionStart(0.0);
  view.setFullSourceRegionEnd(600.0);
  setup.view = &view;
  morvish::tarnu::ProjectMiniMapView miniMap;
  miniMap.setSize(QSizeF(kWidth, kMiniMapHeight));
  miniMap.setProject(&model);
  setup.miniMap = &miniMap;
  setup.bars =
      morvish::tarnu::miniMapBars(fixture.controller(), model.endOfProjectInSeconds(), QSizeF(kWidth, kMiniMapHeight));
  std::printf(
      "speech-like pairs: %zu columns, %zu silent (%.1f %%); mini-map: %lld bars, end %.1f s\n", columns.size(), silent,
      100.0 * static_cast<double>(silent) / static_cast<double>(columns.size()),
      static_cast<long long>(setup.bars.normal.size() + setup.bars.selected.size() + setup.bars.recording.size()),
      model.endOfProjectInSeconds());
  the_setup = &setup;
  corvane::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  the_setup = nullptr;
  const auto fastest = [&](const std::string& name) {
    return reporter.seconds(name).value_or(reporter.seconds(name + "/repeats:5").value_or(0.0));
  };
  const double waveform = fastest("BM_PaintWaveform");
  const double polyline = fastest("BM_Polyline");
  const double slow = fastest("BM_WaveformViewPaint/24");
  const double fast = fastest("BM_WaveformViewPaint/24000");
  const double miniMapPaint = fastest("BM_MiniMapViewPaint");
  const double fills = fastest("BM_FillRects");
  const double ruler = fastest("BM_PaintRuler");
  std::printf("\n");
  // Per thousand paints (wall time, the fastest repetition).
  corvane_bench::print_ratio("a thousand 1920 x 142 waveform paints, paintWaveform / drawPolyline", waveform * 1e3,
                             polyline * 1e3, " (goal: at most 0.5)");
  std::printf("paintWaveform: %.3f ms a paint (goal: under 1 ms)\n", waveform * 1e3);
  corvane_bench::print_ratio("a thousand WaveformView paints with the fetch at 24 px/s, / drawPolyline", slow * 1e3,
                             polyline * 1e3);
  corvane_bench::print_ratio("a thousand WaveformView paints with the fetch at 24000 px/s, / drawPolyline", fast * 1e3,
                             polyline * 1e3);
  std::printf("WaveformView::paint: %.3f ms at 24 px/s, %.3f ms at 24000 px/s (goal: under 1 ms each)\n", slow * 1e3,
              fast * 1e3);
  corvane_bench::print_ratio("a thousand mini-map paints of 2,000 clips, ProjectMiniMapView / fillRect of the bars",
                             miniMapPaint * 1e3, fills * 1e3);
  std::printf("ProjectMiniMapView::paint: %.3f ms (goal: under 2 ms, %.2f %% of a core at one paint in 200 ms)\n",
              miniMapPaint * 1e3, miniMapPaint / 0.2 * 100.0);
  std::printf("paintRuler at 120 px/s over 1920 px: %.3f ms\n", ruler * 1e3);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return corvane_bench::run_ui_benchmark(argc, argv, Run); }
