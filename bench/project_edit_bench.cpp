// Editing a long narration: moving clips, with the trims that follow, and undoing and
// redoing the move, and installing a document that has just been read, timed against one deep copy of the same document in the same run (what
// an undo by snapshots would pay for every step). Prints each case's ratio to that copy.
//
// The document: 16 tracks, a cut-up narration of 5 000 clips of 1 to 2 s with gaps of 0.1
// to 0.5 s on the first track, 200 chapters and 68 plugin slots of 256 KiB of state.
// Cases, each recorded as one Batch of UpdateClips followed by TrimOverlaps of the moved
// clips, then undone and redone with undo() and redo():
//  - every tenth clip (500) moved 0.3 s later: about half of them cut into the next clip;
//  - every clip (5 000) moved 0.05 s later: nothing is cut.

#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/project_documents.h"
#include "bench/ratio_reporter.h"
#include "controllers/edit_command.h"
#include "controllers/project_controller.h"

namespace {

using corvane::bench::DataSource;
using corvane::bench::Id;
using drune::EditCommand;
using drune::ProjectController;

const DataSource& document() {
  static const DataSource doc = corvane::bench::make_editing_document();
  return doc;
}

// Every `step`-th clip of the first track moved `seconds` later, then the trims.
EditCommand move_clips(const DataSource& doc, std::size_t step, double seconds) {
  drune::Batch batch;
  std::vector<Id> moved;
  const auto& list = doc.clips_by_track.at(doc.track_order.front());
  for (std::size_t i = 0; i < list.size(); i += step) {
    const drune::AudioRegion r = doc.clips.at(list[i]).track_region();
    batch.commands.push_back(
        drune::UpdateClip{list[i], {drune::ClipChange::TrackRegion{{r.from_sec + seconds, r.to_sec + seconds}}}});
    moved.push_back(list[i]);
  }
  for (const Id id : moved) batch.commands.push_back(drune::TrimOverlaps{id});
  return batch;
}

struct Case {
  std::size_t step;
  double seconds;
};
constexpr Case kFewClips{10, 0.3};
constexpr Case kAllClips{1, 0.05};

// One controller per case, kept from run to run; each iteration leaves it as it found it.
ProjectController& controller() {
  static ProjectController c{DataSource(document())};
  return c;
}

void BM_DeepCopy(benchmark::State& state) {
  for (auto _ : state) {
    DataSource copy = document();
    benchmark::DoNotOptimize(copy);
  }
}

enum class Phase { edit, undo, redo };

// Each iteration records the move, undoes it and redoes it, then undoes it again (so the
// next iteration starts from the same document); only `phase` is timed.
void run_move(benchmark::State& state, Case c, Phase phase) {
  ProjectController& project = controller();
  const EditCommand move = move_clips(project.document(), c.step, c.seconds);
  // A few untimed rounds first, so that the heap has grown to what the edits need, as it
  // has in a program that has been editing for a while.
  for (int round = 0; round < 3; ++round) {
    project.record(move);
    project.undo();
  }
  for (auto _ : state) {
    if (phase != Phase::edit) state.PauseTiming();
    project.record(move);
    if (phase == Phase::edit) state.PauseTiming();
    if (phase == Phase::undo) state.ResumeTiming();
    project.undo();
    if (phase == Phase::undo) state.PauseTiming();
    if (phase == Phase::redo) state.ResumeTiming();
    project.redo();
    if (phase == Phase::redo) state.PauseTiming();
    project.undo();
    state.ResumeTiming();
  }
}

// Installing a document that has just been read: the old document released, the new one
// taken over, its indexes built.
void BM_Install(benchmark::State& state) {
  ProjectController project{DataSource(document())};
  DataSource read = document();
  read.track_positions.clear();
  read.chapter_order.clear();
  read.clips_by_track.clear();
  read.clip_overlaps.clear();
  for (auto _ : state) {
    state.PauseTiming();
    DataSource next = read;
    state.ResumeTiming();
    project.replace_data_source(std::move(next));
  }
}

void BM_MoveEdit(benchmark::State& state, Case c) { run_move(state, c, Phase::edit); }
void BM_MoveUndo(benchmark::State& state, Case c) { run_move(state, c, Phase::undo); }
void BM_MoveRedo(benchmark::State& state, Case c) { run_move(state, c, Phase::redo); }

BENCHMARK(BM_DeepCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Install)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MoveEdit, 500, kFewClips)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_MoveUndo, 500, kFewClips)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_MoveRedo, 500, kFewClips)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_MoveEdit, 5000, kAllClips)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_MoveUndo, 5000, kAllClips)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_MoveRedo, 5000, kAllClips)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  (void)document();
  corvane::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto copy = reporter.seconds("BM_DeepCopy");
  if (!copy) return 0;
  std::printf("one deep copy: %.2f ms\n", *copy * 1e3);
  if (const auto install = reporter.seconds("BM_Install")) {
    std::printf("ratio install of a read document: %.2f ms / deep copy = %.3f (goal <= 0.10)\n", *install * 1e3,
                *install / *copy);
  }
  struct Row {
    const char* what;
    const char* name;
    double goal;
  };
  const Row rows[] = {
      {"500 clips, the edit", "BM_MoveEdit/500/iterations:40", 0.25},
      {"500 clips, its undo", "BM_MoveUndo/500/iterations:40", 0.1},
      {"500 clips, its redo", "BM_MoveRedo/500/iterations:40", 0.1},
      {"5 000 clips, the edit", "BM_MoveEdit/5000/iterations:20", 1.0},
      {"5 000 clips, its undo", "BM_MoveUndo/5000/iterations:20", 0.25},
      {"5 000 clips, its redo", "BM_MoveRedo/5000/iterations:20", 0.25},
  };
  for (const Row& row : rows) {
    const auto s = reporter.seconds(row.name);
    if (!s) continue;
    std::printf("ratio %s: %.2f ms / deep copy = %.3f (goal <= %.2f; %s half a 60 Hz frame)\n", row.what, *s * 1e3,
                *s / *copy, row.goal, *s < 0.008 ? "under" : "NOT under");
  }
  benchmark::Shutdown();
  return 0;
}
