// The project view model's 8 ms poll on a large project, against the flat calls any poll must
// make, side by side in one run; and the waveform copy of the QML audio engine object against
// the flat fetch it wraps.
//
// Poll: the UI harness's large project (16 tracks, 2,000 clips, a built-in compressor in each
// of the 68 slots), the engine prepared at 44.1 kHz / 256 frames and playing, with a thread
// that renders 256 frames every 5.8 ms as the device would. Two loops alternate, each for
// about 20 s in rounds of 2 s at an 8 ms cadence, timing every tick:
//  (a) bare: the flat calls in plain C++ without Qt (the events polled and freed; rate, buffer,
//      transport, playhead and meters read, the levels through gain_db_to_meter; the playhead
//      handed to the controller; the same clip-list rebuild when the modified flag is set; the
//      update check; the scanner's status);
//  (b) ProjectViewModel::tick();
//  (c) the same tick with the fan-out the documents add: a track list (16 items), 16 clip
//      lists (125 clips each), a chapter list of 20 chapters and an offscreen QML scene
//      (data/strip_bindings.qml) that binds, for the master and each track, the four levels and
//      the bypass and editor lists, as the track headers will. The lists and the scene are made
//      before each round of (c) and destroyed after it, so that (a) and (b) run without them.
// Once a second each gets the same edit (one clip moved and moved back through the flat
// functions), so each carries the 2,000-clip hand-over. Goals: (b)/(a) at most 1.25 at the
// 99th percentile, (b)'s 99th percentile under 0.25 ms, (b)'s edit ticks under 4 ms; (c)'s
// 99th percentile under 1 ms and (c)/(a) at most 10 there.
// Then, on the same project and device thread, the engine records into track 0 while it plays
// and the same two loops alternate again without edits: the bare loop also grows the
// recording clip (project_update_recording_clip) and raises its end of the project, as the
// view model's tick does besides announcing the clip and the end. Goals: at most 1.3 at the
// 99th percentile, the view model's 99th percentile under 0.3 ms.
//
// Waveform: 1920 points over a 10-minute 48 kHz source, whole and zoomed to 10 s, through
// getDecimatedSamples and through the flat fetch into a preallocated array. Goal: at most 1.1.
//
// Auto-save: the check that writes, and the one that finds nothing to do, against the flat call
// each wraps (RunAutoSaveChecks).
//
// The main sets up what the UI test main does (a temporary home, the offscreen platform, a
// QApplication and the JUCE bridge) through the same harness.

#include <benchmark/benchmark.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/ui_bench_main.h"
#include "bench/ratio_reporter.h"
#include "chapter_list_view_model.h"
#include "clip_list_view_model.h"
#include "core_fixture.h"
#include "corvane/testing/wav_writer.h"
#include "plugin_catalog.h"
#include "project_view_model.h"
#include "qml_audio_engine.h"
#include "track_list_view_model.h"

namespace {

using Clock = std::chrono::steady_clock;
using morvish::tarnu::testing::CoreFixture;

constexpr auto kTickPeriod = std::chrono::milliseconds(8);
constexpr auto kRenderPeriod = std::chrono::microseconds(5800);
constexpr int kRounds = 10;
constexpr auto kRoundLength = std::chrono::seconds(2);

// What the poll's reads leave behind, so that the compiler keeps them.
struct BareState {
  std::uint32_t rate = 0;
  std::uint32_t buffer = 0;
  double playhead = 0.0;
  float levels[8] = {};
  double latestEnd = 0.0;
  std::int64_t recordingClip = -1;
};

// The clip hand-over in plain C++: every clip of the document to the engine.
void RebuildClipList(ProjectController* controller, EngineHandle* engine, BareState& state) {
  const std::size_t tracks = project_track_count(controller);
  PlaybackClipList* list = playback_clips_new(tracks);
  for (std::size_t position = 0; position < tracks; ++position) {
    const auto track = static_cast<std::uint64_t>(project_track_id_at(controller, position));
    const std::size_t clips = project_clip_count(controller, track);
    for (std::size_t i = 0; i < clips; ++i) {
      const auto clip = static_cast<std::uint64_t>(project_clip_id_at(controller, track, i));
      const AudioRegion source = project_clip_source_region(controller, clip);
      const AudioRegion region = project_clip_track_region(controller, clip);
      char* id = project_clip_source_id(controller, clip);
      state.latestEnd = std::max(state.latestEnd, region.to_sec);
      if (id != nullptr)
        playback_clips_add(list, position, id, source.from_sec, region.from_sec, region.to_sec,
                           project_clip_fade_in(controller, clip), project_clip_fade_out(controller, clip), engine);
      string_free(id);
    }
  }
  engine_update_playback_sequence(engine, list);
}

void StoreMeters(float* levels, StereoLevels peak, StereoLevels average) {
  levels[0] = gain_db_to_meter(peak.left_db);
  levels[1] = gain_db_to_meter(peak.right_db);
  levels[2] = gain_db_to_meter(average.left_db);
  levels[3] = gain_db_to_meter(average.right_db);
}

void BareTick(CoreFixture& fixture, BareState& state) {
  EngineHandle* engine = fixture.engine();
  ProjectController* controller = fixture.controller();
  EngineEventList* events = engine_events_poll(engine);
  for (std::size_t i = 0; i < engine_events_len(events); ++i) engine_event_free(engine_events_get(events, i));
  engine_events_free(events);
  state.rate = engine_sample_rate(engine);
  state.buffer = engine_buffer_size(engine);
  if (engine_is_playing(engine) || engine_is_recording(engine)) {
    state.playhead = engine_playhead_position(engine);
    project_set_playhead_position(controller, state.playhead);
  }
  state.rate += engine_input_channel_count(engine) + engine_master_output_channel_count(engine);
  StoreMeters(state.levels, engine_input_peak_levels(engine), engine_input_average_levels(engine));
  StoreMeters(state.levels + 4, engine_master_peak_levels(engine), engine_master_average_levels(engine));
  if (project_take_modified_flag(controller)) RebuildClipList(controller, engine, state);
  update_check_poll(controller);
  string_free(update_check_latest_version(controller));
  fixture.catalog().PollScanner();
}

// The bare tick while recording: the recording clip grows to the playhead and the end of
// the project follows it.
void BareRecordingTick(CoreFixture& fixture, BareState& state) {
  BareTick(fixture, state);
  state.recordingClip = project_update_recording_clip(fixture.controller());
  state.latestEnd = std::max(state.latestEnd, state.playhead);
}

struct Summary {
  double median = 0;
  double p99 = 0;
  double largest = 0;
};

Summary Summarise(std::vector<double> seconds) {
  Summary s;
  if (seconds.empty()) return s;
  std::sort(seconds.begin(), seconds.end());
  s.median = seconds[seconds.size() / 2];
  s.p99 = seconds[std::min(seconds.size() - 1, seconds.size() * 99 / 100)];
  s.largest = seconds.back();
  return s;
}

// Runs one loop for a round: a tick every 8 ms, with `edits` an edit before the first tick of
// each second.
template <class Tick>
void RunRound(ProjectController* controller, std::uint64_t clip, Tick&& tick, std::vector<double>& plain,
              std::vector<double>* edits) {
  const auto end = Clock::now() + kRoundLength;
  auto next = Clock::now();
  auto nextEdit = Clock::now();
  while (Clock::now() < end) {
    std::this_thread::sleep_until(next);
    next += kTickPeriod;
    bool edited = false;
    if (edits != nullptr && Clock::now() >= nextEdit) {
      nextEdit += std::chrono::seconds(1);
      project_select_clip(controller, clip);
      project_shift_selected_clips(controller, 0, 0.01);
      project_shift_selected_clips(controller, 0, -0.01);
      edited = true;
    }
    const auto begin = Clock::now();
    tick();
    const double took = std::chrono::duration<double>(Clock::now() - begin).count();
    (edited ? *edits : plain).push_back(took);
  }
}

// The lists and the QML scene the documents add to the poll's signals (loop (c)). Destroyed
// in reverse: the scene first, since it binds to the lists' items.
struct FanOut {
  std::unique_ptr<morvish::tarnu::TrackListViewModel> tracks;
  std::vector<std::unique_ptr<morvish::tarnu::ClipListViewModel>> clips;
  std::unique_ptr<morvish::tarnu::ChapterListViewModel> chapters;
  std::unique_ptr<QObject> scene;
  ~FanOut() {
    scene.reset();
    chapters.reset();
    clips.clear();
    tracks.reset();
  }
};

// Null, with the reason printed, when the scene does not load or binds fewer strips.
std::unique_ptr<FanOut> MakeFanOut(morvish::tarnu::ProjectViewModel& model, QQmlComponent& component) {
  auto fanOut = std::make_unique<FanOut>();
  fanOut->tracks = std::make_unique<morvish::tarnu::TrackListViewModel>();
  fanOut->tracks->setProject(&model);
  QList<QObject*> tracks;
  for (auto* item : fanOut->tracks->items()) {
    tracks << item;
    auto clips = std::make_unique<morvish::tarnu::ClipListViewModel>();
    clips->setProject(&model);
    clips->setTrackId(item->trackId());
    fanOut->clips.push_back(std::move(clips));
  }
  fanOut->chapters = std::make_unique<morvish::tarnu::ChapterListViewModel>();
  fanOut->chapters->setProject(&model);
  fanOut->chapters->beginChaptersReset();
  fanOut->chapters->endChaptersReset();
  fanOut->scene.reset(component.createWithInitialProperties(
      QVariantMap{{"project", QVariant::fromValue<QObject*>(&model)}, {"tracks", QVariant::fromValue(tracks)}}));
  if (fanOut->scene == nullptr) {
    std::fprintf(stderr, "the strip scene could not be made: %s\n", qPrintable(component.errorString()));
    return nullptr;
  }
  const int strips = fanOut->scene->property("stripCount").toInt();
  int clips = 0;
  for (const auto& list : fanOut->clips) clips += list->numberOfClips();
  if (strips != tracks.size() + 1 || tracks.size() != 16 || clips != 2000 ||
      fanOut->chapters->numberOfChapters() != 20) {
    std::fprintf(stderr, "the fan-out is incomplete: %d strips, %lld tracks, %d clips, %d chapters\n", strips,
                 static_cast<long long>(tracks.size()), clips, fanOut->chapters->numberOfChapters());
    return nullptr;
  }
  return fanOut;
}

void PrintTickFigures(const std::vector<double>& barePlain, const std::vector<double>& bareEdits,
                      const std::vector<double>& vmPlain, const std::vector<double>& vmEdits,
                      const std::vector<double>& fanPlain, const std::vector<double>& fanEdits) {
  const Summary a = Summarise(barePlain);
  const Summary b = Summarise(vmPlain);
  const Summary c = Summarise(fanPlain);
  const Summary ae = Summarise(bareEdits);
  const Summary be = Summarise(vmEdits);
  const Summary ce = Summarise(fanEdits);
  std::printf("\nticks without an edit: bare %zu, view model %zu, with the lists %zu; with an edit: bare %zu, "
              "view model %zu, with the lists %zu\n",
              barePlain.size(), vmPlain.size(), fanPlain.size(), bareEdits.size(), vmEdits.size(), fanEdits.size());
  std::printf("(a) bare tick:       median %.1f us, p99 %.1f us, largest %.1f us\n", a.median * 1e6, a.p99 * 1e6,
              a.largest * 1e6);
  std::printf("(b) view model tick: median %.1f us, p99 %.1f us, largest %.1f us\n", b.median * 1e6, b.p99 * 1e6,
              b.largest * 1e6);
  // Per thousand ticks: one tick takes some microseconds.
  corvane_bench::print_ratio("a thousand ticks at the 99th percentile, view model / bare", b.p99 * 1e3, a.p99 * 1e3,
                             " (goal: at most 1.25)");
  corvane_bench::print_ratio("a thousand ticks at the median, view model / bare", b.median * 1e3, a.median * 1e3);
  std::printf("(b) 99th percentile: %.2f %% of the 8 ms period (goal: under 0.25 ms, %.2f ms)\n",
              b.p99 / 0.008 * 100.0, b.p99 * 1e3);
  std::printf("edit ticks: bare median %.2f ms, largest %.2f ms; view model median %.2f ms, largest %.2f ms "
              "(goal: view model under 4 ms)\n",
              ae.median * 1e3, ae.largest * 1e3, be.median * 1e3, be.largest * 1e3);
  std::printf("(c) tick with the lists and the strip scene: median %.1f us, p99 %.1f us, largest %.1f us; "
              "edit ticks median %.2f ms, largest %.2f ms\n",
              c.median * 1e6, c.p99 * 1e6, c.largest * 1e6, ce.median * 1e3, ce.largest * 1e3);
  corvane_bench::print_ratio("a thousand ticks at the 99th percentile, with the lists / bare", c.p99 * 1e3,
                             a.p99 * 1e3, " (goal: at most 10)");
  corvane_bench::print_ratio("a thousand ticks at the 99th percentile, with the lists / view model", c.p99 * 1e3,
                             b.p99 * 1e3);
  std::printf("(c) 99th percentile: %.2f %% of the 8 ms period (goal: under 1 ms, %.3f ms)\n",
              c.p99 / 0.008 * 100.0, c.p99 * 1e3);
}

void PrintRecordingFigures(const std::vector<double>& bare, const std::vector<double>& vm, double recordedSeconds) {
  const Summary a = Summarise(bare);
  const Summary b = Summarise(vm);
  std::printf("\nwhile recording into track 0 (playhead at %.1f s at the stop): ticks bare %zu, view model %zu\n",
              recordedSeconds, bare.size(), vm.size());
  std::printf("(a) bare tick:       median %.1f us, p99 %.1f us, largest %.1f us\n", a.median * 1e6, a.p99 * 1e6,
              a.largest * 1e6);
  std::printf("(b) view model tick: median %.1f us, p99 %.1f us, largest %.1f us\n", b.median * 1e6, b.p99 * 1e6,
              b.largest * 1e6);
  corvane_bench::print_ratio("a thousand recording ticks at the 99th percentile, view model / bare", b.p99 * 1e3,
                             a.p99 * 1e3, " (goal: at most 1.3)");
  corvane_bench::print_ratio("a thousand recording ticks at the median, view model / bare", b.median * 1e3,
                             a.median * 1e3);
  std::printf("(b) 99th percentile while recording: %.2f %% of the 8 ms period (goal: under 0.3 ms, %.3f ms)\n",
              b.p99 / 0.008 * 100.0, b.p99 * 1e3);
}

int RunTickLoops() {
  CoreFixture fixture;
  if (!morvish::tarnu::testing::makeLargeProject(fixture)) {
    std::fprintf(stderr, "the large project could not be made\n");
    return 1;
  }
  fixture.prepareForDevice();
  morvish::tarnu::ProjectViewModel& model = fixture.viewModel();
  model.tick();
  engine_seek(fixture.engine(), 0.0);
  model.startPlayback();
  if (!engine_is_playing(fixture.engine())) {
    std::fprintf(stderr, "the engine does not play\n");
    return 1;
  }
  const auto track = static_cast<std::uint64_t>(project_track_id_at(fixture.controller(), 0));
  const auto clip = static_cast<std::uint64_t>(project_clip_id_at(fixture.controller(), track, 0));
  for (int i = 0; i < 20; ++i) project_add_chapter(fixture.controller(), 3.0 * i);
  QQmlEngine qml;
  QQmlComponent component(&qml, QUrl::fromLocalFile(CORVANE_SOURCE_DIR "/bench/data/strip_bindings.qml"));
  if (!component.isReady()) {
    std::fprintf(stderr, "the strip scene does not load: %s\n", qPrintable(component.errorString()));
    return 1;
  }

  // The device: 256 frames every 5.8 ms on a thread of its own.
  std::atomic<bool> running{true};
  std::thread device([&] {
    std::vector<float> silence(CoreFixture::kBlockFrames), left(CoreFixture::kBlockFrames),
        right(CoreFixture::kBlockFrames);
    const float* inputs[] = {silence.data(), silence.data()};
    float* outputs[] = {left.data(), right.data()};
    auto next = Clock::now();
    while (running.load(std::memory_order_relaxed)) {
      engine_process(fixture.engine(), inputs, 2, outputs, 2, CoreFixture::kBlockFrames);
      next += kRenderPeriod;
      std::this_thread::sleep_until(next);
    }
  });

  BareState bare;
  std::vector<double> barePlain, bareEdits, vmPlain, vmEdits, fanPlain, fanEdits;
  bool complete = true;
  for (int round = 0; round < kRounds && complete; ++round) {
    RunRound(fixture.controller(), clip, [&] { BareTick(fixture, bare); }, barePlain, &bareEdits);
    RunRound(fixture.controller(), clip, [&] { model.tick(); }, vmPlain, &vmEdits);
    auto fanOut = MakeFanOut(model, component);
    complete = fanOut != nullptr;
    if (complete) RunRound(fixture.controller(), clip, [&] { model.tick(); }, fanPlain, &fanEdits);
  }

  // Recording into track 0 while playing: the same loops without edits.
  model.tick();
  project_arm_track(fixture.controller(), track);
  model.startRecording();
  if (!complete || !engine_is_recording(fixture.engine())) {
    running = false;
    device.join();
    if (complete) std::fprintf(stderr, "the engine does not record\n");
    return 1;
  }
  std::vector<double> bareRecording, vmRecording;
  for (int round = 0; round < kRounds; ++round) {
    RunRound(fixture.controller(), clip, [&] { BareRecordingTick(fixture, bare); }, bareRecording, nullptr);
    RunRound(fixture.controller(), clip, [&] { model.tick(); }, vmRecording, nullptr);
  }
  const double recordedSeconds = engine_playhead_position(fixture.engine());
  model.stopRecording();
  running = false;
  device.join();
  model.stopPlayback();
  benchmark::DoNotOptimize(bare);
  PrintTickFigures(barePlain, bareEdits, vmPlain, vmEdits, fanPlain, fanEdits);
  PrintRecordingFigures(bareRecording, vmRecording, recordedSeconds);
  return 0;
}

// The auto-save check on the large project, between ticks on the GUI thread: (b) the check that
// finds nothing to do (a saved project, no auto-save file, no changed instance) against
// project_has_unsaved_changes alone, then (a) the check that writes after a change (a new
// playhead, a saved field) against project_save of the same document to a file beside it.
// The two sides alternate, 40 times each. Goals: (a) at most 1.15, (b) at most 1.1.
int RunAutoSaveChecks() {
  CoreFixture fixture;
  if (!morvish::tarnu::testing::makeLargeProject(fixture)) {
    std::fprintf(stderr, "the large project could not be made\n");
    return 1;
  }
  morvish::tarnu::ProjectViewModel& model = fixture.viewModel();
  ProjectController* controller = fixture.controller();
  const std::string projectPath = fixture.files() / "large.corvane";
  const std::string besidePath = fixture.files() / "beside.corvane";
  if (!model.saveProjectTo(QUrl::fromLocalFile(QString::fromStdString(projectPath)), true)) {
    std::fprintf(stderr, "the large project could not be saved\n");
    return 1;
  }
  constexpr int kRepeats = 40;
  const auto time = [](auto&& work) {
    const auto begin = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - begin).count();
  };
  std::vector<double> idleCheck, compareOnly, writingCheck, saveOnly;
  bool same = false;
  for (int i = 0; i < kRepeats; ++i) {
    idleCheck.push_back(time([&] { model.autoSaveIfNeeded(); }));
    compareOnly.push_back(time([&] { same = project_has_unsaved_changes(controller, projectPath.c_str()); }));
  }
  benchmark::DoNotOptimize(same);
  for (int i = 0; i < kRepeats; ++i) {
    project_set_playhead_position(controller, 1.0 + i);
    writingCheck.push_back(time([&] { model.autoSaveIfNeeded(); }));
    project_set_playhead_position(controller, 1000.0 + i);
    saveOnly.push_back(time([&] { same = project_save(controller, besidePath.c_str()); }));
  }
  const Summary a = Summarise(writingCheck);
  const Summary aBase = Summarise(saveOnly);
  const Summary b = Summarise(idleCheck);
  const Summary bBase = Summarise(compareOnly);
  std::printf("\nauto-save check on the large project, %d times each side:\n", kRepeats);
  std::printf("(a) writing check: median %.2f ms, largest %.2f ms (%.1f %% / %.1f %% of the 8 ms period); "
              "project_save beside it: median %.2f ms, largest %.2f ms\n",
              a.median * 1e3, a.largest * 1e3, a.median / 0.008 * 100.0, a.largest / 0.008 * 100.0,
              aBase.median * 1e3, aBase.largest * 1e3);
  std::printf("(b) idle check: median %.2f ms, largest %.2f ms (%.1f %% / %.1f %% of the 8 ms period); "
              "project_has_unsaved_changes alone: median %.2f ms, largest %.2f ms\n",
              b.median * 1e3, b.largest * 1e3, b.median / 0.008 * 100.0, b.largest / 0.008 * 100.0,
              bBase.median * 1e3, bBase.largest * 1e3);
  corvane_bench::print_ratio("(a) the writing auto-save check / project_save, medians", a.median, aBase.median,
                             " (goal: at most 1.15)");
  corvane_bench::print_ratio("(b) the idle auto-save check / project_has_unsaved_changes, medians", b.median,
                             bBase.median, " (goal: at most 1.1)");
  return 0;
}

// The waveform copy.
struct WaveformSetup {
  morvish::tarnu::QmlAudioEngine* audioEngine = nullptr;
  EngineHandle* engine = nullptr;
  std::string path;
};
WaveformSetup* the_waveform = nullptr;

constexpr int kPoints = 1920;
constexpr double kSourceSeconds = 600.0;

double SpanSeconds(benchmark::State& state) { return state.range(0) == 0 ? kSourceSeconds : 10.0; }

void BM_GetDecimatedSamples(benchmark::State& state) {
  const WaveformSetup& w = *the_waveform;
  const QString id = QString::fromStdString(w.path);
  const double span = SpanSeconds(state);
  for (auto _ : state) {
    auto points = w.audioEngine->getDecimatedSamples(id, 0.0, span, kPoints / span);
    benchmark::DoNotOptimize(points.data());
  }
}

void BM_FlatFetchIntoArray(benchmark::State& state) {
  const WaveformSetup& w = *the_waveform;
  const double span = SpanSeconds(state);
  std::vector<DecimatedSample> points(kPoints + 1);
  for (auto _ : state) {
    DecimatedSampleList* list = decimated_samples_fetch(w.engine, w.path.c_str(), 0.0, span, kPoints / span);
    const std::size_t n = std::min(decimated_samples_len(list), points.size());
    for (std::size_t i = 0; i < n; ++i) points[i] = decimated_samples_get(list, i);
    decimated_samples_free(list);
    benchmark::DoNotOptimize(points.data());
  }
}
// Side by side, each span's pair in a row, so that the machine's state changes alike for both.
BENCHMARK(BM_GetDecimatedSamples)->Arg(0)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_FlatFetchIntoArray)->Arg(0)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_GetDecimatedSamples)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_FlatFetchIntoArray)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(5);

int RunWaveformCopy() {
  CoreFixture fixture;
  const std::string path = fixture.files() / "ten-minutes.wav";
  const corvane::testing::WavSpec spec{48000, 1, corvane::testing::WavSampleFormat::Pcm16};
  if (!corvane::testing::write_wav(path, spec, static_cast<std::size_t>(kSourceSeconds * spec.sample_rate),
                                   corvane::testing::sine_samples(220.0, 0.5, spec.sample_rate))) {
    std::fprintf(stderr, "the source could not be written\n");
    return 1;
  }
  bool completed = false;
  QObject::connect(&fixture.viewModel(), &morvish::tarnu::ProjectViewModel::promptMessageOccurred,
                   [&](morvish::tarnu::PromptMessageType, const QString& message) {
                     if (message.isEmpty()) completed = true;
                   });
  fixture.viewModel().importAudioFile(QUrl::fromLocalFile(QString::fromStdString(path)), 0, 0.0);
  if (!fixture.pumpUntil([&] { return completed; }, std::chrono::seconds(120))) {
    std::fprintf(stderr, "the source could not be imported\n");
    return 1;
  }
  morvish::tarnu::QmlAudioEngine audioEngine(fixture.engine(), nullptr);
  // The summary's pages in memory before either side is timed.
  for (double span : {kSourceSeconds, 10.0})
    benchmark::DoNotOptimize(audioEngine.getDecimatedSamples(QString::fromStdString(path), 0.0, span, kPoints / span));
  WaveformSetup setup{&audioEngine, fixture.engine(), path};
  the_waveform = &setup;
  corvane::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  the_waveform = nullptr;
  const auto fastest = [&](const std::string& name) {
    return reporter.seconds(name).value_or(reporter.seconds(name + "/repeats:5").value_or(0.0));
  };
  const auto fastestCpu = [&](const std::string& name) {
    return reporter.cpu_seconds(name).value_or(reporter.cpu_seconds(name + "/repeats:5").value_or(0.0));
  };
  std::printf("\n");
  // Per thousand copies (wall time, the fastest repetition).
  corvane_bench::print_ratio(
      "a thousand copies of 1920 points over 10 minutes, getDecimatedSamples / the flat fetch into an array",
      fastest("BM_GetDecimatedSamples/0") * 1e3, fastest("BM_FlatFetchIntoArray/0") * 1e3, " (goal: at most 1.1)");
  corvane_bench::print_ratio(
      "a thousand copies of 1920 points over 10 s, getDecimatedSamples / the flat fetch into an array",
      fastest("BM_GetDecimatedSamples/1") * 1e3, fastest("BM_FlatFetchIntoArray/1") * 1e3, " (goal: at most 1.1)");
  corvane_bench::print_ratio("the same over 10 minutes in processor time", fastestCpu("BM_GetDecimatedSamples/0") * 1e3,
                             fastestCpu("BM_FlatFetchIntoArray/0") * 1e3, " (goal: at most 1.1)");
  corvane_bench::print_ratio("the same over 10 s in processor time", fastestCpu("BM_GetDecimatedSamples/1") * 1e3,
                             fastestCpu("BM_FlatFetchIntoArray/1") * 1e3, " (goal: at most 1.1)");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return corvane_bench::run_ui_benchmark(argc, argv, [] {
    int status = RunWaveformCopy();
    if (status == 0) status = RunTickLoops();
    if (status == 0) status = RunAutoSaveChecks();
    return status;
  });
}
