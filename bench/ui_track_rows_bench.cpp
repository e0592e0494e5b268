// The track rows' reload: 16 real rows (Tracks/Track.qml with its Clip documents) of 50 clips
// each over one sox-made 10-minute source, against the same rows and clip lists with a clip
// delegate that is a plain Rectangle bound to the same clip view model properties (x, width,
// colour), side by side in one run.
//
// One iteration resets every row's list, as a recording start, an undo or a reload does (the
// project's clipsWillReload and clipsDidReload over every track), and renders one frame
// (grabWindow() forces polish, sync and render). Each scene is made before its rounds and
// destroyed after them; the rounds alternate between the two so that the machine's state
// changes alike for both. Goal: the documents at most 3 times the plain delegate, by the
// medians of the iterations.
//
// The main sets up what the UI test main does (a temporary home, the offscreen platform with
// the software backend, a QApplication and the JUCE bridge) through the same harness.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QString>
#include <QUrl>

#include <chrono>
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

// The rows as the track area lays them out: one Track per track, 150 high, as wide as the
// content.
const char* const kTrackRows = R"(
import QtQuick
import Tarnu.ViewModels
import "qrc:/Tracks"

Item {
    TrackListViewModel {
        id: tracks

        project: Project
    }
    Column {
        Repeater {
            model: tracks

            Track {
                width: 50 * 12 * Project.pixelsPerSecond
                height: 150
            }
        }
    }
}
)";

// The same rows and lists with a plain Rectangle per clip, bound to the same clip properties.
const std::string kPlainRows = std::string(R"(
import QtQuick
import Tarnu.ViewModels

Item {
    TrackListViewModel {
        id: tracks

        project: Project
    }
    Column {
)") + corvane_bench::kPlainRowsRepeater +
                               R"(
    }
}
)";

struct Setup {
  CoreFixture* fixture = nullptr;
  QQmlEngine* engine = nullptr;
};
Setup* the_setup = nullptr;

// Per-iteration wall times (seconds) of every round of each scene: the whole iteration, and
// of it the reset alone (the frame is the rest).
struct Times {
  std::vector<double> whole;
  std::vector<double> reset;
};
Times track_times;
Times plain_times;

// The project view model's reload frame over every track: every row's list resets.
void ReloadEveryRow(morvish::tarnu::ProjectViewModel& project) {
  emit project.clipsWillReload({});
  emit project.clipsDidReload({});
}

void RunRound(benchmark::State& state, const char* document, Times& times) {
  Setup& setup = *the_setup;
  // The replaced clip items and delegates go with the scene's deferred deletes.
  corvane_bench::BenchScene scene(*setup.engine, document, QUrl(QStringLiteral("qrc:/bench/rows.qml")), kWindowWidth,
                                  kWindowHeight);
  if (!scene.error().isEmpty()) {
    state.SkipWithError(qPrintable(scene.error()));
    return;
  }
  QQuickWindow& window = scene.window();
  scene.DrawFirstFrame();
  morvish::tarnu::ProjectViewModel& project = setup.fixture->viewModel();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ReloadEveryRow(project);
    const auto reset = std::chrono::steady_clock::now();
    QImage frame = window.grabWindow();
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(frame.constBits());
    times.whole.push_back(std::chrono::duration<double>(end - start).count());
    times.reset.push_back(std::chrono::duration<double>(reset - start).count());
  }
}

Times warm_up_times;

void BM_TrackRowsWarmUp(benchmark::State& state) { RunRound(state, kTrackRows, warm_up_times); }
void BM_PlainRowsWarmUp(benchmark::State& state) { RunRound(state, kPlainRows.c_str(), warm_up_times); }
void BM_TrackRows(benchmark::State& state) { RunRound(state, kTrackRows, track_times); }
void BM_PlainRows(benchmark::State& state) { RunRound(state, kPlainRows.c_str(), plain_times); }

// A round of each that is not counted (the QML engine compiles the documents and its heap
// grows to its working size), then alternating rounds of 10 iterations each.
BENCHMARK(BM_TrackRowsWarmUp)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRowsWarmUp)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrackRows)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRows)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrackRows)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRows)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrackRows)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRows)->Iterations(10)->Unit(benchmark::kMillisecond);

double Median(const std::vector<double>& values) { return corvane_bench::median(values); }

int Run() {
  CoreFixture fixture;
  fixture.prepareForDevice();
  if (!corvane_bench::make_bench_rows(fixture)) return 1;
  morvish::tarnu::ProjectViewModel& project = fixture.viewModel();
  project.tick();
  project.setPixelsPerSecond(kPixelsPerSecond);
  project.writeTimelineVisableStart(0.0);
  project.writeTimelineVisableEnd(kWindowWidth / kPixelsPerSecond);

  corvane_bench::BenchQml qml(fixture);
  Setup setup{&fixture, &qml.engine()};
  the_setup = &setup;
  benchmark::RunSpecifiedBenchmarks();
  the_setup = nullptr;

  const double track = Median(track_times.whole);
  const double plain = Median(plain_times.whole);
  std::printf(
      "\nmedian of %zu reloads of 16 rows of 50 clips with a frame: the documents %.1f ms, the plain delegate %.1f "
      "ms\n",
      track_times.whole.size(), track * 1e3, plain * 1e3);
  std::printf(
      "of which the reset alone (the new delegates made, the old ones released): the documents %.1f ms, the plain "
      "delegate %.1f ms\n",
      Median(track_times.reset) * 1e3, Median(plain_times.reset) * 1e3);
  corvane_bench::print_ratio("a reload of every row with a frame, the documents / the plain Rectangle delegate", track,
                             plain, " (goal: at most 3)");
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return corvane_bench::run_ui_benchmark(argc, argv, Run); }
