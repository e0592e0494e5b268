// The device callback through the flat interface against the same render through the
// engine object in C++, and against plain copies of the samples the mix writes.
//
// An engine at 44.1 kHz, 256 frames, stereo in and out, playing, with all 68 plugin slots
// occupied by a no-op callback. Each case runs 5 minutes of 256-frame callbacks, the first
// two alternating second by second; the events are polled (not timed) once per second of
// audio. Wall time and the thread's processor time are both reported.
//  - flat: engine_process with the device's channel arrays (de-interleave, slicing,
//    interleave around the render);
//  - engine object: AudioIOContext::process on stereo-frame arrays;
//    the flat side runs the core library's copy of the engine, this side the copy linked
//    into the benchmark; the engine aligns its functions, so both copies lay out their
//    loops alike and the ratio shows the flat layer's own work, not where each copy sits;
//  - memcpy: 17 stereo buffers of 256 frames copied per callback, the samples the mix
//    writes (as BM_MemcpySameSamples of the render benchmark does).
// Goals: flat / engine object at most 1.05, flat / memcpy at most 6.
//
// Under full load the same pair runs again with 16 tracks each playing clips of a 48 kHz
// source with fades (resampled to the 44.1 kHz device), all 68 slots occupied. Goals: flat /
// engine object at most 1.05, and at least 380 times faster than real time on one core.
//
// Rebuilding the clip list of a 16-track project of 5 000 clips, as the application does on
// every document change: playback_clips_new, playback_clips_add per clip (a UTF-8 check and
// a cache lookup each) and engine_update_playback_sequence, against building the same
// vesk::PlaybackClipList and vesk::PlaybackSequence in C++ from buffer handles in hand and
// handing it to the engine object. Both alternate, rebuild by rebuild. Goal: at most 1.5,
// and well under the 8 ms poll.

#include <benchmark/benchmark.h>

#include <corvane_ffi.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "engine/audio_io.h"
#include "playback/clip.h"
#include "playback/playback_sequence.h"
#include "signals/stereo_frame.h"

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::uint32_t kBuffer = 256;
constexpr double kSeconds = 300.0;
constexpr std::size_t kCallbacks = static_cast<std::size_t>(kSeconds * kRate / kBuffer);
constexpr std::size_t kCallbacksPerSecond = kRate / kBuffer;
constexpr double kBudgetSeconds = static_cast<double>(kBuffer) / kRate;

std::map<std::string, double> seconds_of;

void noop_plugin(void*, float*, std::uint16_t, std::size_t) {}

std::array<PluginSlotEntry, PLUGIN_SLOT_TABLE_SIZE> full_table() {
  std::array<PluginSlotEntry, PLUGIN_SLOT_TABLE_SIZE> table{};
  for (auto& entry : table) entry.instance = 0x1000;
  return table;
}

double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A 10 s stereo source at 48 kHz made by sox in a fresh folder; its path.
const std::string& source_path() {
  static const std::string path = [] {
    char folder[] = "/tmp/corvane-interface-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) return std::string();
    std::string file = std::string(folder) + "/source.wav";
    if (corvane_bench::time_command({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", file, "synth", "10", "sine",
                                     "300", "sine", "500", "vol", "0.5"}) < 0)
      return std::string();
    return file;
  }();
  return path;
}

void remove_source() {
  if (!source_path().empty()) std::filesystem::remove_all(std::filesystem::path(source_path()).parent_path());
}

// Imports the source into the flat engine and the engine object and polls both until it
// is complete.
bool import_into_both(EngineHandle* e, vesk::AudioIO& io) {
  const std::string& path = source_path();
  if (path.empty()) return false;
  engine_import_file(e, path.c_str());
  io.import_file(path);
  bool flat_done = false, object_done = false;
  const double deadline = wall_seconds() + 120.0;
  while (!(flat_done && object_done) && wall_seconds() < deadline) {
    EngineEventList* list = engine_events_poll(e);
    for (std::size_t i = 0; i < engine_events_len(list); ++i) {
      EngineEvent* event = engine_events_get(list, i);
      flat_done |= event->kind == ENGINE_EVENT_AUDIO_BUFFER_COMPLETED;
      engine_event_free(event);
    }
    engine_events_free(list);
    for (const auto& update : io.poll_updates()) object_done |= update.kind() == ENGINE_EVENT_AUDIO_BUFFER_COMPLETED;
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
  }
  return flat_done && object_done;
}

// One clip of the full-load project: per track, 10 s clips back to back with 0.5 s fades,
// each track a little later than the one before.
struct ClipPlace {
  std::size_t track;
  double source_start, track_start, track_end, fade_in, fade_out;
};

std::vector<ClipPlace> full_load_clips() {
  std::vector<ClipPlace> clips;
  for (std::size_t track = 0; track < vesk::kTrackStripCount; ++track)
    for (double at = 0.0; at < kSeconds + 1.0; at += 10.0) {
      const double start = at + 0.3 * static_cast<double>(track);
      clips.push_back({track, 0.0, start, start + 10.0, 0.5, 0.5});
    }
  return clips;
}

// Both engines side by side, one second of audio each in turn, so that a busy machine
// slows both alike; wall time and the thread's processor time are summed per case
// (`prefix` + "flat", ...). With `loaded`, both play the full-load project.
void flat_against_engine_object(const std::string& prefix, bool loaded) {
  EngineHandle* e = engine_new();
  engine_prepare(e, kRate, kBuffer, 2, 2, &noop_plugin);
  const auto table = full_table();
  engine_set_slot_table(e, table.data(), table.size());
  std::vector<float> in_left(kBuffer, 0.1f), in_right(kBuffer, 0.1f), out_left(kBuffer), out_right(kBuffer);
  const float* inputs[2] = {in_left.data(), in_right.data()};
  float* outputs[2] = {out_left.data(), out_right.data()};

  auto io = std::move(*vesk::AudioIO::create());
  auto context = std::move(*io->prepare(kRate, kBuffer, 2, 2, &noop_plugin));
  vesk::PluginSlotTable slots{};
  for (auto& entry : slots) entry.instance = 0x1000;
  io->mount_plugins(slots);
  std::vector<vesk::StereoFrame> input(kBuffer, vesk::StereoFrame{0.1f, 0.1f}), output(kBuffer);

  if (loaded) {
    if (!import_into_both(e, *io)) {
      std::printf("the full-load source could not be made or imported\n");
      engine_free(e);
      return;
    }
    const auto clips = full_load_clips();
    PlaybackClipList* flat_list = playback_clips_new(vesk::kTrackStripCount);
    vesk::PlaybackClipList list(vesk::kTrackStripCount);
    const auto buffer = io->find_buffer(vesk::AudioBufferId(source_path()));
    for (const auto& c : clips) {
      playback_clips_add(flat_list, c.track, source_path().c_str(), c.source_start, c.track_start, c.track_end,
                         c.fade_in, c.fade_out, e);
      list.track_mut(c.track).push_back({buffer, c.source_start, c.track_start, c.track_end, c.fade_in, c.fade_out});
    }
    engine_update_playback_sequence(e, flat_list);
    io->set_playback_sequence(vesk::PlaybackSequence(std::move(list)));
  }
  engine_start_playback(e);
  io->start_playback();

  for (std::size_t k = 0; k < kCallbacks; k += kCallbacksPerSecond) {
    const std::size_t end = std::min(kCallbacks, k + kCallbacksPerSecond);
    const auto run_flat = [&] {
      const double wall = wall_seconds(), cpu = thread_seconds();
      for (std::size_t c = k; c < end; ++c) engine_process(e, inputs, 2, outputs, 2, kBuffer);
      seconds_of[prefix + "flat"] += wall_seconds() - wall;
      seconds_of[prefix + "flat_cpu"] += thread_seconds() - cpu;
      benchmark::DoNotOptimize(out_left.data());
    };
    const auto run_object = [&] {
      const double wall = wall_seconds(), cpu = thread_seconds();
      for (std::size_t c = k; c < end; ++c) context->process(input, output);
      seconds_of[prefix + "object"] += wall_seconds() - wall;
      seconds_of[prefix + "object_cpu"] += thread_seconds() - cpu;
      benchmark::DoNotOptimize(output.data());
    };
    // Each goes first every other second, so that neither always finds the caches cold.
    if ((k / kCallbacksPerSecond) % 2 == 0) {
      run_flat();
      run_object();
    } else {
      run_object();
      run_flat();
    }

    // The application's poll, untimed.
    engine_events_free(engine_events_poll(e));
    (void)io->poll_updates();
  }
  engine_release(e);
  engine_free(e);
  context.reset();
  io.reset();
}

void BM_FlatAgainstEngineObject(benchmark::State& state) {
  for (auto _ : state) flat_against_engine_object("", false);
}

void BM_FlatAgainstEngineObjectFullLoad(benchmark::State& state) {
  for (auto _ : state) flat_against_engine_object("full_", true);
}

// The clip-list rebuild, flat against C++, one rebuild each in turn.
void BM_ClipListRebuild(benchmark::State& state) {
  constexpr std::size_t kClips = 5000;
  constexpr int kRebuilds = 400;
  for (auto _ : state) {
    EngineHandle* e = engine_new();
    auto io = std::move(*vesk::AudioIO::create());
    if (!import_into_both(e, *io)) {
      std::printf("the source could not be made or imported\n");
      engine_free(e);
      return;
    }
    {
      // 5 000 clips of 0.8 s over 16 tracks, in document order.
      std::vector<ClipPlace> clips;
      for (std::size_t i = 0; i < kClips; ++i) {
        const std::size_t track = i * vesk::kTrackStripCount / kClips;
        const double start = static_cast<double>(i % (kClips / vesk::kTrackStripCount + 1));
        clips.push_back({track, 0.1, start, start + 0.8, 0.05, 0.05});
      }
      const auto buffer = io->find_buffer(vesk::AudioBufferId(source_path()));
      const char* id = source_path().c_str();

      const auto run_flat = [&] {
        const double wall = wall_seconds(), cpu = thread_seconds();
        PlaybackClipList* list = playback_clips_new(vesk::kTrackStripCount);
        for (const auto& c : clips)
          playback_clips_add(list, c.track, id, c.source_start, c.track_start, c.track_end, c.fade_in, c.fade_out, e);
        engine_update_playback_sequence(e, list);
        seconds_of["rebuild_flat"] += wall_seconds() - wall;
        seconds_of["rebuild_flat_cpu"] += thread_seconds() - cpu;
      };
      const auto run_direct = [&] {
        const double wall = wall_seconds(), cpu = thread_seconds();
        vesk::PlaybackClipList list(vesk::kTrackStripCount);
        for (const auto& c : clips)
          list.track_mut(c.track).push_back({buffer, c.source_start, c.track_start, c.track_end, c.fade_in, c.fade_out});
        io->set_playback_sequence(vesk::PlaybackSequence(std::move(list)));
        seconds_of["rebuild_direct"] += wall_seconds() - wall;
        seconds_of["rebuild_direct_cpu"] += thread_seconds() - cpu;
      };
      for (int r = 0; r < kRebuilds; ++r) {
        if (r % 2 == 0) {
          run_flat();
          run_direct();
        } else {
          run_direct();
          run_flat();
        }
        // The poll reclaims the sequences let go of, untimed.
        engine_events_free(engine_events_poll(e));
        (void)io->poll_updates();
      }
    }  // the buffer handle goes before the engine object
    seconds_of["rebuilds"] += kRebuilds;
    engine_free(e);
    io.reset();
  }
}

void BM_MemcpySameSamples(benchmark::State& state) {
  const std::size_t values = 2 * kBuffer;
  std::vector<float> from(1 << 22);
  std::vector<std::vector<float>> to(vesk::kTrackStripCount + 1, std::vector<float>(values));
  for (std::size_t i = 0; i < from.size(); ++i) from[i] = static_cast<float>(i & 1023);
  for (auto _ : state) {
    const double wall = wall_seconds(), cpu = thread_seconds();
    std::size_t at = 0;
    for (std::size_t c = 0; c < kCallbacks; ++c) {
      for (auto& dst : to) {
        std::memcpy(dst.data(), from.data() + at, values * sizeof(float));
        at += values;
        if (at + values > from.size()) at = 0;
      }
      benchmark::ClobberMemory();
    }
    seconds_of["memcpy"] = wall_seconds() - wall;
    seconds_of["memcpy_cpu"] = thread_seconds() - cpu;
  }
}

BENCHMARK(BM_FlatAgainstEngineObject)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpySameSamples)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlatAgainstEngineObjectFullLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClipListRebuild)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  remove_source();

  std::printf("\n");
  for (const char* clock : {"", "_cpu"}) {
    const std::string c = clock;
    std::printf("%s:\n", c.empty() ? "wall time" : "the thread's processor time");
    corvane_bench::print_ratio("  engine_process (flat, 68 no-op slots, playing) / AudioIOContext::process",
                               seconds_of["flat" + c], seconds_of["object" + c], " (goal: at most 1.05)");
    corvane_bench::print_ratio("  engine_process (flat) / memcpy of the 17 stereo buffers the mix writes",
                               seconds_of["flat" + c], seconds_of["memcpy" + c], " (goal: at most 6)");
    const double per_call = seconds_of["flat" + c] / static_cast<double>(kCallbacks);
    std::printf("  engine_process: %.2f us per 256-frame callback, %.2f %% of the %.1f ms budget\n", per_call * 1e6,
                100.0 * per_call / kBudgetSeconds, kBudgetSeconds * 1e3);
    corvane_bench::print_ratio("  full load, engine_process (16 clips playing, 68 slots) / AudioIOContext::process",
                               seconds_of["full_flat" + c], seconds_of["full_object" + c], " (goal: at most 1.05)");
    corvane_bench::print_ratio("  full load, engine_process / memcpy of the 17 stereo buffers the mix writes",
                               seconds_of["full_flat" + c], seconds_of["memcpy" + c], "");
    const double full_seconds = seconds_of["full_flat" + c];
    if (full_seconds > 0.0) {
      const double full_call = full_seconds / static_cast<double>(kCallbacks);
      std::printf("  full load, engine_process: %.2f us per 256-frame callback against the %.1f ms budget, "
                  "%.0f times faster than real time (goal: at least 380)\n",
                  full_call * 1e6, kBudgetSeconds * 1e3, kSeconds / full_seconds);
    }
  }
  const double rebuilds = seconds_of["rebuilds"];
  for (const char* clock : {"", "_cpu"}) {
    if (rebuilds <= 0.0) break;
    const std::string c = clock;
    std::printf("clip list of 16 tracks, 5 000 clips, %s:\n", c.empty() ? "wall time" : "the thread's processor time");
    corvane_bench::print_ratio("  playback_clips_new + add + engine_update_playback_sequence / the same in C++",
                               seconds_of["rebuild_flat" + c], seconds_of["rebuild_direct" + c], " (goal: at most 1.5)");
    std::printf("  flat: %.3f ms, C++: %.3f ms per rebuild (the poll runs every 8 ms)\n",
                seconds_of["rebuild_flat" + c] / rebuilds * 1e3, seconds_of["rebuild_direct" + c] / rebuilds * 1e3);
  }
  return 0;
}
