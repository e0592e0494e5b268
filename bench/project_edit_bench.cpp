// Editing a long narration: moving clips, with the trims that follow, and undoing and
// redoing the move, installing a document that has just been read, and ending a recording
// that has grown over 1 000 clips, timed against one deep copy of the same document in the
// same run (what an undo by snapshots would pay for every step). Prints each case's ratio
// to that copy. The growth of a recording at every poll is timed against one lookup in the
// clips map.
//
// The document: 16 tracks, a cut-up narration of 5 000 clips of 1 to 2 s with gaps of 0.1
// to 0.5 s on the first track, 200 chapters and 68 plugin slots of 256 KiB of state.
// Cases, each recorded as one Batch of UpdateClips followed by TrimOverlaps of the moved
// clips, then undone and redone with undo() and redo():
//  - every tenth clip (500) moved 0.3 s later: about half of them cut into the next clip;
//  - every clip (5 000) moved 0.05 s later: nothing is cut.
// And the controller's clip editing operations, each timed as the edit, its undo() and
// its redo() (see run_clip_case).

#include <malloc.h>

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

// Each iteration makes the edit, undoes and redoes it, then undoes it again (so the next
// iteration starts from the same document); only `phase` is timed. `prepare` runs untimed
// before each edit. A few untimed rounds come first, so that the heap has grown to what the
// edits need, as it has in a program that has been editing for a while.
template <class Prepare, class Edit>
void time_phase(benchmark::State& state, ProjectController& project, Phase phase, Prepare prepare, Edit edit) {
  for (int round = 0; round < 3; ++round) {
    prepare();
    edit();
    project.undo();
  }
  for (auto _ : state) {
    state.PauseTiming();
    prepare();
    if (phase == Phase::edit) state.ResumeTiming();
    edit();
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

void run_move(benchmark::State& state, Case c, Phase phase) {
  ProjectController& project = controller();
  const EditCommand move = move_clips(document(), c.step, c.seconds);
  time_phase(state, project, phase, [] {}, [&] { project.record(move); });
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

// A recording that begins at the start of the 1 000th clip of the narration and has grown
// to the end of the 2 000th: ending it cuts the 1 001 clips it covers. Places in the
// narration are taken from the document as made, whose clip list is in time order: an undo
// puts the clips it brings back at the end of the list, so the controller's list is not.
struct RecordingSpan {
  double from_sec;
  double to_sec;
};

RecordingSpan recording_span(const DataSource& doc) {
  const auto& list = doc.clips_by_track.at(doc.track_order.front());
  return {doc.clips.at(list[1000]).track_region().from_sec, doc.clips.at(list[2000]).track_region().to_sec};
}

void grow_recording(ProjectController& project, RecordingSpan span) {
  project.set_playhead_position(span.from_sec);
  project.begin_recording_clip("/home/user/Recordings/Episode 12/take 98.wav");
  project.set_playhead_position(span.to_sec);
  project.update_recording_clip();
}

// A recording grown (untimed), then ended.
void run_recording(benchmark::State& state, Phase phase) {
  ProjectController& project = controller();
  const double playhead = project.project().playhead_position_in_seconds();
  const RecordingSpan span = recording_span(document());
  time_phase(
      state, project, phase, [&] { grow_recording(project, span); }, [&] { project.end_recording_clip(); });
  project.set_playhead_position(playhead);
}

void BM_RecordingEnd(benchmark::State& state) { run_recording(state, Phase::edit); }
void BM_RecordingEndUndo(benchmark::State& state) { run_recording(state, Phase::undo); }
void BM_RecordingEndRedo(benchmark::State& state) { run_recording(state, Phase::redo); }

// One poll of a running recording: the playhead moves on by 8 ms and the clip follows.
void BM_RecordingUpdate(benchmark::State& state) {
  ProjectController& project = controller();
  const double playhead = project.project().playhead_position_in_seconds();
  const RecordingSpan span = recording_span(document());
  grow_recording(project, span);
  double at = span.to_sec;
  for (auto _ : state) {
    at += 0.008;
    project.set_playhead_position(at);
    benchmark::DoNotOptimize(project.update_recording_clip());
  }
  project.end_recording_clip();
  project.undo();
  project.set_playhead_position(playhead);
}

// The comparator of a poll: one lookup of a clip in the clips map.
void BM_ClipLookup(benchmark::State& state) {
  const ProjectController& project = controller();
  const auto& list = project.document().clips_by_track.at(project.document().track_order.front());
  const Id id = list[list.size() / 2];
  for (auto _ : state) {
    auto found = project.document().clips.find(id);
    benchmark::DoNotOptimize(found);
  }
}

// The clip editing operations of the controller on the narration (the first track):
//  (a) every tenth clip selected (500), moved 0.3 s later: about half cut into their neighbour;
//  (b) the second half selected (2 500 clips, to the end), moved 1 s earlier: closing a gap;
//  (c) the first 500 clips copied, pasted in the middle: each pasted clip cuts what it covers;
//  (d) the 500 clips of a stretch deleted by region.
// The selection and the copy are made once, untimed; the edit is the operation itself.
enum class ClipCase { shift_tenth, shift_half, paste, delete_region };

// The start of the clip at `index` in time order (see recording_span).
double start_of(std::size_t index) {
  const DataSource& doc = document();
  return doc.clips.at(doc.clips_by_track.at(doc.track_order.front()).at(index)).track_region().from_sec;
}

void run_clip_case(benchmark::State& state, ClipCase which, Phase phase) {
  ProjectController& project = controller();
  const Id track = project.document().track_order.front();
  project.deselect_all_clips();
  switch (which) {
    case ClipCase::shift_tenth: {
      std::vector<Id> tenth;
      const auto& narration = document().clips_by_track.at(track);
      for (std::size_t i = 0; i < narration.size(); i += 10) tenth.push_back(narration[i]);
      for (const Id id : tenth) {
        const drune::AudioRegion r = project.clip(id)->track_region();
        project.select_clips({track}, r.from_sec, r.to_sec, drune::SelectionStyle::Union);
      }
      time_phase(state, project, phase, [] {}, [&] { project.shift_selected_clips(0, 0.3); });
      break;
    }
    case ClipCase::shift_half:
      project.select_clips({track}, start_of(corvane::bench::kNarrationClips / 2), -1, drune::SelectionStyle::Mono);
      time_phase(state, project, phase, [] {}, [&] { project.shift_selected_clips(0, -1.0); });
      break;
    case ClipCase::paste: {
      project.select_clips({track}, 0, start_of(500), drune::SelectionStyle::Mono);
      project.copy_selected_clips(false);
      const double middle = start_of(corvane::bench::kNarrationClips / 2);
      time_phase(state, project, phase, [] {}, [&] { project.paste_clips(middle); });
      break;
    }
    case ClipCase::delete_region: {
      const double from = start_of(2000);
      const double to = start_of(2500);
      time_phase(state, project, phase, [] {}, [&] { project.delete_clips_in_region(0, 1, from, to); });
      break;
    }
  }
  project.deselect_all_clips();
}

void BM_ClipEdit(benchmark::State& state, ClipCase which) { run_clip_case(state, which, Phase::edit); }
void BM_ClipUndo(benchmark::State& state, ClipCase which) { run_clip_case(state, which, Phase::undo); }
void BM_ClipRedo(benchmark::State& state, ClipCase which) { run_clip_case(state, which, Phase::redo); }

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
BENCHMARK(BM_RecordingEnd)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_RecordingEndUndo)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_RecordingEndRedo)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_RecordingUpdate);
BENCHMARK(BM_ClipLookup);
BENCHMARK_CAPTURE(BM_ClipEdit, a, ClipCase::shift_tenth)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_ClipUndo, a, ClipCase::shift_tenth)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_ClipRedo, a, ClipCase::shift_tenth)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_ClipEdit, b, ClipCase::shift_half)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_ClipUndo, b, ClipCase::shift_half)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_ClipRedo, b, ClipCase::shift_half)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_ClipEdit, c, ClipCase::paste)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_ClipUndo, c, ClipCase::paste)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_ClipRedo, c, ClipCase::paste)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_ClipEdit, d, ClipCase::delete_region)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_ClipUndo, d, ClipCase::delete_region)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_ClipRedo, d, ClipCase::delete_region)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

int main(int argc, char** argv) {
  // Freed memory stays in the heap, for the copy and the edits alike, as it does in a program
  // that has been editing for a while: without this, glibc hands each large command list or
  // plugin state fresh pages from the system, and the page faults, not the work, decide the
  // times (and vary from run to run by several times).
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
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
      {"a recording over 1 001 clips, its end", "BM_RecordingEnd/iterations:40", 0.5},
      {"a recording over 1 001 clips, the end's undo", "BM_RecordingEndUndo/iterations:40", 0.25},
      {"a recording over 1 001 clips, the end's redo", "BM_RecordingEndRedo/iterations:40", 0.25},
      {"(a) 500 selected clips shifted 0.3 s, the edit", "BM_ClipEdit/a/iterations:40", 0.25},
      {"(a) 500 selected clips shifted 0.3 s, its undo", "BM_ClipUndo/a/iterations:40", 0.1},
      {"(a) 500 selected clips shifted 0.3 s, its redo", "BM_ClipRedo/a/iterations:40", 0.1},
      {"(b) 2 500 selected clips shifted -1 s, the edit", "BM_ClipEdit/b/iterations:40", 0.5},
      {"(b) 2 500 selected clips shifted -1 s, its undo", "BM_ClipUndo/b/iterations:40", 0.25},
      {"(b) 2 500 selected clips shifted -1 s, its redo", "BM_ClipRedo/b/iterations:40", 0.25},
      {"(c) 500 clips pasted, the edit", "BM_ClipEdit/c/iterations:40", 0.25},
      {"(c) 500 clips pasted, its undo", "BM_ClipUndo/c/iterations:40", 0.1},
      {"(c) 500 clips pasted, its redo", "BM_ClipRedo/c/iterations:40", 0.1},
      {"(d) 500 clips deleted by region, the edit", "BM_ClipEdit/d/iterations:40", 0.25},
      {"(d) 500 clips deleted by region, its undo", "BM_ClipUndo/d/iterations:40", 0.1},
      {"(d) 500 clips deleted by region, its redo", "BM_ClipRedo/d/iterations:40", 0.1},
  };
  for (const Row& row : rows) {
    const auto s = reporter.seconds(row.name);
    if (!s) continue;
    std::printf("ratio %s: %.2f ms / deep copy = %.3f (goal <= %.2f; %s half a 60 Hz frame)\n", row.what, *s * 1e3,
                *s / *copy, row.goal, *s < 0.008 ? "under" : "NOT under");
  }
  const auto update = reporter.seconds("BM_RecordingUpdate");
  const auto lookup = reporter.seconds("BM_ClipLookup");
  if (update && lookup) {
    std::printf("ratio a recording's poll: %.1f ns / one clip lookup %.1f ns = %.2f (goal <= 10)\n", *update * 1e9,
                *lookup * 1e9, *update / *lookup);
  }
  benchmark::Shutdown();
  return 0;
}
