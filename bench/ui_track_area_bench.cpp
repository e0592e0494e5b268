// The track area during playback: Tracks/TracksArea.qml over 16 tracks of 50 clips each (one
// sox-made 10-minute source), the follow mode on, at 24 px/s, against a scene of the same 800
// clips as plain Rectangles bound to the same scale and offset, with a playhead line, whose view
// follows the playhead by the same rule (TimelineRules.followStart), side by side in one run.
//
// One iteration is one 8 ms step of playback: 8 ms of audio rendered through the engine (the
// test plays the device), one poll (which moves the playhead), then a frame through
// grabWindow() (polish, sync and render). The view scrolls as the playhead passes its middle,
// and in the track area every visible clip's waveform is narrowed and repainted. Each round
// starts playing from 20 s with the view at 0; the rounds alternate between the two scenes.
// Printed: the median and the 99th percentile of both, and their ratio. Goal: the track area's
// 99th percentile under one 8 ms poll period, and within 3 times the plain scene's.
//
// The main sets up what the UI test main does (a temporary home, the offscreen platform with
// the software backend, a QApplication and the JUCE bridge) through the same harness.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/ui_bench_main.h"
#include "bench/ui_bench_rows.h"
#include "core_fixture.h"
#include "project_view_model.h"

namespace {

using morvish::tarnu::testing::CoreFixture;

constexpr int kWindowWidth = 1366;
constexpr int kWindowHeight = 900;
constexpr double kPixelsPerSecond = 24.0;
constexpr double kStepSeconds = 0.008;
constexpr double kStartSeconds = 20.0;

const char* const kTracksArea = R"(
import QtQuick
import "qrc:/Tracks"

TracksArea {
    width: 1366
    height: 900
}
)";

// The same clips as plain Rectangles in a timeline as wide as the track area's, scrolled to
// the visible start that the follow rule gives, and the playhead line.
const std::string kPlainScene = std::string(R"(
import QtQuick
import Tarnu.ViewModels
import "qrc:/Tracks/TimelineRules.js" as TimelineRules

Item {
    id: root

    readonly property real viewWidth: width - TimelineRules.headerColumnWidth
    readonly property real offset: Math.round(Project.timelineVisableStart * Project.pixelsPerSecond)

    width: 1366
    height: 900

    TrackListViewModel {
        id: tracks

        project: Project
    }
    Connections {
        target: Project

        function onPlayheadPositionInSecondsChanged() {
            if (!Project.playheadFollowModeOn)
                return;
            const start = TimelineRules.followStart(Project.timelineVisableStart, Project.timelineVisableEnd, Project.playheadPositionInSeconds);
            if (start === null)
                return;
            Project.timelineVisableStart = start;
            Project.timelineVisableEnd = start + root.viewWidth / Project.pixelsPerSecond;
        }
    }
    Item {
        x: TimelineRules.headerColumnWidth
        y: TimelineRules.headerBarHeight
        width: root.viewWidth
        height: root.height - y
        clip: true

        Column {
            x: -root.offset

)") + corvane_bench::kPlainRowsRepeater +
                                R"(
        }
        Rectangle {
            x: Math.round(Project.playheadPositionInSeconds * Project.pixelsPerSecond) - root.offset
            width: 1
            height: parent.height
            color: "white"
        }
    }
}
)";

struct Setup {
  CoreFixture* fixture = nullptr;
  QQmlEngine* engine = nullptr;
};
Setup* the_setup = nullptr;

// Per-step wall times (seconds) of every counted round of each scene.
std::vector<double> area_times;
std::vector<double> plain_times;
std::vector<double> warm_up_times;
// Of the counted steps of each: those at which the playhead moved, and those at which the view
// scrolled (the visible start changed), with their wall times.
struct Moves {
  int playhead = 0;
  std::vector<double> scrolled;
};
Moves area_moves;
Moves plain_moves;
Moves warm_up_moves;
// Where the views had scrolled to at the end of the last round of each (seconds), to show that
// both followed.
double area_view_start = 0.0;
double plain_view_start = 0.0;

void RunRound(benchmark::State& state, const char* document, std::vector<double>& times, Moves& moves,
              double* viewStart) {
  Setup& setup = *the_setup;
  CoreFixture& fixture = *setup.fixture;
  morvish::tarnu::ProjectViewModel& project = fixture.viewModel();
  project.stopPlayback();
  project.tick();
  project.writeTimelineVisableStart(0.0);
  project.writeTimelineVisableEnd((kWindowWidth - 360) / kPixelsPerSecond);
  project.setPlayheadPositionInSeconds(kStartSeconds);
  corvane_bench::BenchScene scene(*setup.engine, document, QUrl(QStringLiteral("qrc:/bench/track_area.qml")),
                                  kWindowWidth, kWindowHeight);
  if (!scene.error().isEmpty()) {
    state.SkipWithError(qPrintable(scene.error()));
    return;
  }
  QQuickWindow& window = scene.window();
  project.writePlayheadFollowModeOn(true);
  project.startPlayback();
  scene.DrawFirstFrame();
  const auto frames = static_cast<std::size_t>(std::lround(kStepSeconds * CoreFixture::kSampleRate));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double playheadBefore = project.playheadPositionInSeconds();
    const double viewBefore = project.timelineVisableStart();
    fixture.render(frames);
    project.tick();
    QImage frame = window.grabWindow();
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(frame.constBits());
    const double seconds = std::chrono::duration<double>(end - start).count();
    times.push_back(seconds);
    if (project.playheadPositionInSeconds() != playheadBefore) ++moves.playhead;
    if (project.timelineVisableStart() != viewBefore) moves.scrolled.push_back(seconds);
  }
  if (viewStart != nullptr) *viewStart = project.timelineVisableStart();
  project.stopPlayback();
  project.tick();
}

void BM_TracksAreaWarmUp(benchmark::State& state) {
  RunRound(state, kTracksArea, warm_up_times, warm_up_moves, nullptr);
}
void BM_PlainSceneWarmUp(benchmark::State& state) {
  RunRound(state, kPlainScene.c_str(), warm_up_times, warm_up_moves, nullptr);
}
void BM_TracksArea(benchmark::State& state) { RunRound(state, kTracksArea, area_times, area_moves, &area_view_start); }
void BM_PlainScene(benchmark::State& state) {
  RunRound(state, kPlainScene.c_str(), plain_times, plain_moves, &plain_view_start);
}

// A round of each that is not counted (the QML engine compiles the documents), then
// alternating rounds of 250 steps (2 s of playback) each.
BENCHMARK(BM_TracksAreaWarmUp)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSceneWarmUp)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TracksArea)->Iterations(250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainScene)->Iterations(250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TracksArea)->Iterations(250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainScene)->Iterations(250)->Unit(benchmark::kMillisecond);

// The value below which `fraction` of the values lie (nearest rank; 0 when empty).
double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
  return values[std::min(values.size(), std::max<std::size_t>(rank, 1)) - 1];
}

int Run() {
  CoreFixture fixture;
  fixture.prepareForDevice();
  if (!corvane_bench::make_bench_rows(fixture)) return 1;
  morvish::tarnu::ProjectViewModel& project = fixture.viewModel();
  project.tick();
  project.setPixelsPerSecond(kPixelsPerSecond);

  corvane_bench::BenchQml qml(fixture);
  Setup setup{&fixture, &qml.engine()};
  the_setup = &setup;
  benchmark::RunSpecifiedBenchmarks();
  the_setup = nullptr;

  const double areaMedian = corvane_bench::median(area_times);
  const double plainMedian = corvane_bench::median(plain_times);
  const double areaP99 = Percentile(area_times, 0.99);
  const double plainP99 = Percentile(plain_times, 0.99);
  std::printf(
      "\n%zu steps of 8 ms of playback with a frame each, 16 tracks of 50 clips at 24 px/s, following the "
      "playhead:\n",
      area_times.size());
  std::printf("  the track area: median %.2f ms, 99th percentile %.2f ms (the view at %.2f s at the end)\n",
              areaMedian * 1e3, areaP99 * 1e3, area_view_start);
  std::printf("  the plain scene: median %.2f ms, 99th percentile %.2f ms (the view at %.2f s at the end)\n",
              plainMedian * 1e3, plainP99 * 1e3, plain_view_start);
  std::printf(
      "  the playhead moved at %d of the track area's steps and %d of the plain scene's; the views scrolled at %zu "
      "and %zu\n",
      area_moves.playhead, plain_moves.playhead, area_moves.scrolled.size(), plain_moves.scrolled.size());
  std::printf("  a step that scrolled: the track area median %.2f ms, the plain scene median %.2f ms\n",
              corvane_bench::median(area_moves.scrolled) * 1e3, corvane_bench::median(plain_moves.scrolled) * 1e3);
  corvane_bench::print_ratio("a playback step with a frame, median: the track area / the plain Rectangles", areaMedian,
                             plainMedian, " (goal: at most 3)");
  corvane_bench::print_ratio("a playback step with a frame, 99th percentile: the track area / the plain Rectangles",
                             areaP99, plainP99, " (goal: at most 3, and the track area under 8 ms)");
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return corvane_bench::run_ui_benchmark(argc, argv, Run); }
