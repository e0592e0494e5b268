// What one repaint of the track area reads, through the flat interface against the same
// reads made directly on a project controller holding the same document.
//
// The document: 16 tracks and 5 000 clips spread over them (make_large_document). A repaint
// reads, for each track, its id and clip count, and for each clip its id, track region,
// selection and recording flags. Both cases alternate repaint by repaint, so that a busy
// machine slows both alike; wall time and the thread's processor time are both reported.
// Goal: flat / direct at most 1.3 (the flat layer adds a handle check and a conversion per
// call, nothing that grows with the document).

#include <benchmark/benchmark.h>

#include <corvane_ffi.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "bench/bench_support.h"
#include "bench/project_documents.h"
#include "controllers/project_controller.h"

namespace {

constexpr int kRepaints = 2000;

std::map<std::string, double> seconds_of;

double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double flat_repaint(ProjectController* p) {
  double sum = 0.0;
  const std::size_t tracks = project_track_count(p);
  for (std::size_t t = 0; t < tracks; ++t) {
    const auto track = static_cast<std::uint64_t>(project_track_id_at(p, t));
    const std::size_t clips = project_clip_count(p, track);
    for (std::size_t i = 0; i < clips; ++i) {
      const auto clip = static_cast<std::uint64_t>(project_clip_id_at(p, track, i));
      const AudioRegion region = project_clip_track_region(p, clip);
      sum += region.from_sec + region.to_sec;
      sum += project_clip_is_selected(p, clip) ? 1.0 : 0.0;
      sum += project_clip_is_recording(p, clip) ? 1.0 : 0.0;
    }
  }
  return sum;
}

double direct_repaint(drune::ProjectController& c) {
  double sum = 0.0;
  const std::size_t tracks = c.track_count();
  for (std::size_t t = 0; t < tracks; ++t) {
    const drune::Id track = *c.track_id_at(t);
    const std::size_t clips = c.clip_count_on_track(track);
    for (std::size_t i = 0; i < clips; ++i) {
      const drune::Id clip = *c.clip_id_on_track(track, i);
      const drune::AudioRegion region = c.clip(clip)->track_region();
      sum += region.from_sec + region.to_sec;
      sum += c.clip(clip)->is_selected() ? 1.0 : 0.0;
      sum += c.clip(clip)->is_recording() ? 1.0 : 0.0;
    }
  }
  return sum;
}

void BM_RepaintFlatAgainstDirect(benchmark::State& state) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "corvane_project_interface_bench.corvane";
  drune::DataSource document = corvane::bench::make_large_document();
  if (!document.save(file.string())) {
    state.SkipWithError("could not save the document");
    return;
  }
  ProjectController* p = project_new();
  if (project_load(p, file.string().c_str()) != PROJECT_FILE_IO_STATE_SUCCESS) {
    state.SkipWithError("could not load the document");
    project_free(p);
    return;
  }
  std::filesystem::remove(file);
  drune::ProjectController direct(std::move(document));
  if (flat_repaint(p) != direct_repaint(direct)) state.SkipWithError("the two reads differ");

  for (auto _ : state) {
    for (int k = 0; k < kRepaints; ++k) {
      const auto run_flat = [&] {
        const double wall = wall_seconds(), cpu = thread_seconds();
        benchmark::DoNotOptimize(flat_repaint(p));
        seconds_of["flat"] += wall_seconds() - wall;
        seconds_of["flat_cpu"] += thread_seconds() - cpu;
      };
      const auto run_direct = [&] {
        const double wall = wall_seconds(), cpu = thread_seconds();
        benchmark::DoNotOptimize(direct_repaint(direct));
        seconds_of["direct"] += wall_seconds() - wall;
        seconds_of["direct_cpu"] += thread_seconds() - cpu;
      };
      // Each goes first every other repaint, so that neither always finds the caches cold.
      if (k % 2 == 0) {
        run_flat();
        run_direct();
      } else {
        run_direct();
        run_flat();
      }
    }
  }
  project_free(p);
}

BENCHMARK(BM_RepaintFlatAgainstDirect)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\n%d repaints of 16 tracks and 5 000 clips:\n", kRepaints);
  for (const char* clock : {"", "_cpu"}) {
    const std::string c = clock;
    std::printf("%s:\n", c.empty() ? "wall time" : "the thread's processor time");
    corvane_bench::print_ratio("  repaint reads, flat / direct on the controller", seconds_of["flat" + c],
                               seconds_of["direct" + c], " (goal: at most 1.3)");
  }
  return 0;
}
