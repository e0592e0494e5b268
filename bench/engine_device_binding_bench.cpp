// The whole device path against the plugins' own work, side by side in one run, at 48 kHz with
// 128-frame device blocks and no device: the device callables of the engine binding are called
// directly, as JUCE's device thread calls them.
//
//  - engine: the block callable (engine_process) renders a clip of speech-like audio (a 440 Hz
//    sine alternating every 100 ms between -10 and -50 dBFS, made into a WAV by sox) on each
//    of the 16 tracks, with a built-in compressor in every one of the 68 plugin slots;
//  - compressors: the same 68 compressors' Process called directly on interleaved 32-frame
//    blocks of the same audio (each strip's four in a row on a copy of the frames), the
//    plugins' own work without the engine's render, interleave and callback around it.
// Goal: engine / compressors at most 1.1. Printed too: the real-time factor of the whole path.
// The engine's events are polled (not timed) once per second of audio, as the application's
// poll does meanwhile; the playhead goes back to the start before the clip ends.

#include <benchmark/benchmark.h>

#include <corvane_ffi.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "bench/speech_like_signal.h"
#include "bundled_compressor_instance.h"
#include "engine_device_binding.h"
#include "plugin_instance_registry.h"

namespace {

using morvish::tarnu::AbstractPluginInstance;

constexpr double kRate = 48000;
constexpr int kBuffer = 128;
constexpr int kSlice = 32;  // the engine's render block
constexpr int kStrips = 17;
constexpr int kSlotsPerStrip = 4;
constexpr int kSourceSeconds = 10;
constexpr int kSourceFrames = 48000 * kSourceSeconds;
constexpr long kBlocksPerSecond = 48000 / kBuffer;

struct Setup {
  std::vector<float> signal;  // interleaved stereo, kSourceFrames frames
  EngineHandle* engine = nullptr;
  std::vector<std::shared_ptr<AbstractPluginInstance>> compressors;  // slot table order
  morvish::tarnu::EngineDeviceCallables callables;
};
Setup* the_setup = nullptr;

void DropEvents(EngineHandle* engine) { engine_events_free(engine_events_poll(engine)); }

void BM_EngineDevicePath(benchmark::State& state) {
  Setup& s = *the_setup;
  const std::vector<float> silence(kBuffer, 0.0f);
  std::vector<float> left(kBuffer), right(kBuffer);
  const float* inputs[] = {silence.data(), silence.data()};
  float* outputs[] = {left.data(), right.data()};
  long blocks = 0;
  for (auto _ : state) {
    s.callables.block(inputs, 2, outputs, 2, kBuffer);
    benchmark::DoNotOptimize(left.data());
    benchmark::ClobberMemory();
    if (++blocks % kBlocksPerSecond == 0) {
      state.PauseTiming();
      DropEvents(s.engine);
      if (engine_playhead_position(s.engine) > kSourceSeconds - 2) engine_seek(s.engine, 0.0);
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_EngineDevicePath)->Unit(benchmark::kMicrosecond)->Repetitions(3);

void BM_CompressorsDirect(benchmark::State& state) {
  Setup& s = *the_setup;
  std::array<float, kSlice * 2> scratch{};
  std::size_t frame = 0;
  for (auto _ : state) {
    for (int slice = 0; slice < kBuffer / kSlice; ++slice) {
      const float* from = s.signal.data() + 2 * frame;
      for (int strip = 0; strip < kStrips; ++strip) {
        std::copy_n(from, scratch.size(), scratch.begin());
        for (int slot = 0; slot < kSlotsPerStrip; ++slot)
          s.compressors[static_cast<std::size_t>(strip * kSlotsPerStrip + slot)]->Process(scratch.data(), 2, kSlice);
      }
      frame += kSlice;
      if (frame + kSlice > static_cast<std::size_t>(kSourceFrames)) frame = 0;
    }
    benchmark::DoNotOptimize(scratch.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CompressorsDirect)->Unit(benchmark::kMicrosecond)->Repetitions(3);

// Waits (bounded) for the import of `path` to complete; false when it failed or timed out.
bool AwaitImport(EngineHandle* engine, const std::string& path) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    EngineEventList* list = engine_events_poll(engine);
    int outcome = 0;  // 1 completed, -1 failed
    for (std::size_t i = 0; i < engine_events_len(list); ++i) {
      EngineEvent* event = engine_events_get(list, i);
      if (event->kind == ENGINE_EVENT_AUDIO_BUFFER_COMPLETED || event->kind == ENGINE_EVENT_AUDIO_BUFFER_FAILED) {
        if (path == reinterpret_cast<const char*>(static_cast<std::uintptr_t>(event->a)))
          outcome = event->kind == ENGINE_EVENT_AUDIO_BUFFER_COMPLETED ? 1 : -1;
      }
      engine_event_free(event);
    }
    engine_events_free(list);
    if (outcome != 0) return outcome > 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
  }
  return false;
}

// The speech-like source as a 32-bit float WAV made by sox from raw samples.
bool WriteSource(const std::vector<float>& signal, const std::string& folder, const std::string& wav) {
  const std::string raw = folder + "/speech.f32";
  {
    std::ofstream out(raw, std::ios::binary);
    out.write(reinterpret_cast<const char*>(signal.data()), static_cast<std::streamsize>(signal.size() * sizeof(float)));
    if (!out) return false;
  }
  return corvane_bench::time_command({"sox", "-t", "f32", "-r", "48000", "-c", "2", raw, "-e", "floating-point", "-b",
                                      "32", wav}) >= 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  juce::ScopedJuceInitialiser_GUI juceRunning;

  char pattern[] = "/tmp/corvane-bench-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) return 1;
  const std::string folder = made;
  const std::string wav = folder + "/speech.wav";

  int status = 0;
  {
    Setup setup;
    setup.signal = corvane_bench::speech_like_stereo(kSourceFrames);
    setup.engine = engine_new();
    morvish::tarnu::PluginInstanceRegistry registry;
    std::array<PluginSlotEntry, PLUGIN_SLOT_TABLE_SIZE> table{};
    const auto description = morvish::tarnu::BundledCompressorInstance::MakeDescription();
    for (std::size_t entry = 0; entry < table.size(); ++entry) {
      std::shared_ptr<AbstractPluginInstance> compressor =
          description->CreateInstance(registry, kRate, 2, kBuffer);
      registry.Insert(entry + 1, compressor);
      table[entry] = {morvish::tarnu::ToHandle(compressor.get()), false};
      setup.compressors.push_back(std::move(compressor));
    }
    setup.callables = morvish::tarnu::MakeEngineDeviceCallables(setup.engine, registry, [&](int, int) {
      engine_set_slot_table(setup.engine, table.data(), table.size());
    });

    if (setup.engine == nullptr || !WriteSource(setup.signal, folder, wav)) {
      std::fprintf(stderr, "the engine or the source could not be made\n");
      status = 1;
    } else {
      setup.callables.aboutToStart(kRate, kBuffer, 2, 2, 0, 0);
      engine_import_file(setup.engine, wav.c_str());
      bool placed = AwaitImport(setup.engine, wav);
      if (placed) {
        PlaybackClipList* clips = playback_clips_new(engine_max_track_count());
        for (std::size_t track = 0; track < engine_max_track_count(); ++track)
          placed = playback_clips_add(clips, track, wav.c_str(), 0.0, 0.0, kSourceSeconds, 0.0, 0.0, setup.engine) &&
                   placed;
        engine_update_playback_sequence(setup.engine, clips);
        for (std::size_t track = 0; track < engine_max_track_count(); ++track)
          engine_set_track_output_gain(setup.engine, track, 1.0f);
        engine_set_master_gain(setup.engine, 1.0f);
        engine_start_playback(setup.engine);
      }
      if (!placed || !engine_is_playing(setup.engine)) {
        std::fprintf(stderr, "the clips could not be placed and played\n");
        status = 1;
      } else {
        the_setup = &setup;
        corvane::bench::RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        // The fastest repetition of each, named with or without its repetition count.
        const auto least = [](const std::optional<double>& plain, const std::optional<double>& repeated) {
          return plain.value_or(repeated.value_or(0.0));
        };
        const auto wall = [&](const std::string& name) {
          return least(reporter.seconds(name), reporter.seconds(name + "/repeats:3"));
        };
        const auto cpu = [&](const std::string& name) {
          return least(reporter.cpu_seconds(name), reporter.cpu_seconds(name + "/repeats:3"));
        };
        std::printf("\n");
        // Per thousand blocks: one block takes some microseconds.
        corvane_bench::print_ratio(
            "a thousand 128-frame blocks, engine_process with 68 compressors / the 68 compressors' Process on "
            "32-frame interleaved blocks",
            wall("BM_EngineDevicePath") * 1e3, wall("BM_CompressorsDirect") * 1e3, " (wall time; goal: at most 1.1)");
        corvane_bench::print_ratio("the same in processor time", cpu("BM_EngineDevicePath") * 1e3,
                                   cpu("BM_CompressorsDirect") * 1e3, " (goal: at most 1.1)");
        if (const double ours = wall("BM_EngineDevicePath"); ours > 0) {
          const double blockSeconds = kBuffer / kRate;
          std::printf("whole path: %.1f us per 128-frame block of %.1f us, real-time factor %.1f (one core, wall time)\n",
                      ours * 1e6, blockSeconds * 1e6, blockSeconds / ours);
        }
      }
      setup.callables.stopped();
    }
    engine_free(setup.engine);
  }
  std::filesystem::remove_all(folder);
  benchmark::Shutdown();
  return status;
}
