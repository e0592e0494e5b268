// The device callback through the flat interface against the same render through the
// engine object in C++, and against plain copies of the samples the mix writes.
//
// An engine at 44.1 kHz, 256 frames, stereo in and out, playing, with all 68 plugin slots
// occupied by a no-op callback. Each case runs 5 minutes of 256-frame callbacks; the events
// are polled (not timed) once per second of audio, as the application's 8 ms tick would.
//  - flat: engine_process with the device's channel arrays (de-interleave, slicing,
//    interleave around the render);
//  - engine object: AudioIOContext::process on stereo-frame arrays;
//  - memcpy: 17 stereo buffers of 256 frames copied per callback, the samples the mix
//    writes (as BM_MemcpySameSamples of the render benchmark does).
// Goals: flat / engine object at most 1.05, flat / memcpy at most 6.

#include <benchmark/benchmark.h>

#include <corvane_ffi.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/audio_io.h"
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

void BM_FlatEngineProcess(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    EngineHandle* e = engine_new();
    engine_prepare(e, kRate, kBuffer, 2, 2, &noop_plugin);
    const auto table = full_table();
    engine_set_slot_table(e, table.data(), table.size());
    engine_start_playback(e);
    std::vector<float> in_left(kBuffer, 0.1f), in_right(kBuffer, 0.1f), out_left(kBuffer), out_right(kBuffer);
    const float* inputs[2] = {in_left.data(), in_right.data()};
    float* outputs[2] = {out_left.data(), out_right.data()};
    double seconds = 0.0;
    for (std::size_t k = 0; k < kCallbacks; k += kCallbacksPerSecond) {
      const auto begin = std::chrono::steady_clock::now();
      state.ResumeTiming();
      for (std::size_t c = k; c < std::min(kCallbacks, k + kCallbacksPerSecond); ++c)
        engine_process(e, inputs, 2, outputs, 2, kBuffer);
      state.PauseTiming();
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      benchmark::DoNotOptimize(out_left.data());
      engine_events_free(engine_events_poll(e));
    }
    seconds_of["flat"] = seconds;
    engine_release(e);
    engine_free(e);
    state.ResumeTiming();
  }
}

void BM_EngineObjectContext(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto io = std::move(*vesk::AudioIO::create());
    auto context = std::move(*io->prepare(kRate, kBuffer, 2, 2, &noop_plugin));
    vesk::PluginSlotTable table{};
    for (auto& entry : table) entry.instance = 0x1000;
    io->mount_plugins(table);
    io->start_playback();
    std::vector<vesk::StereoFrame> input(kBuffer, vesk::StereoFrame{0.1f, 0.1f}), output(kBuffer);
    double seconds = 0.0;
    for (std::size_t k = 0; k < kCallbacks; k += kCallbacksPerSecond) {
      const auto begin = std::chrono::steady_clock::now();
      state.ResumeTiming();
      for (std::size_t c = k; c < std::min(kCallbacks, k + kCallbacksPerSecond); ++c) context->process(input, output);
      state.PauseTiming();
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      benchmark::DoNotOptimize(output.data());
      (void)io->poll_updates();
    }
    seconds_of["object"] = seconds;
    context.reset();
    io.reset();
    state.ResumeTiming();
  }
}

void BM_MemcpySameSamples(benchmark::State& state) {
  const std::size_t values = 2 * kBuffer;
  std::vector<float> from(1 << 22);
  std::vector<std::vector<float>> to(vesk::kTrackStripCount + 1, std::vector<float>(values));
  for (std::size_t i = 0; i < from.size(); ++i) from[i] = static_cast<float>(i & 1023);
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    std::size_t at = 0;
    for (std::size_t c = 0; c < kCallbacks; ++c) {
      for (auto& dst : to) {
        std::memcpy(dst.data(), from.data() + at, values * sizeof(float));
        at += values;
        if (at + values > from.size()) at = 0;
      }
      benchmark::ClobberMemory();
    }
    seconds_of["memcpy"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
}

BENCHMARK(BM_FlatEngineProcess)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineObjectContext)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpySameSamples)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\n");
  corvane_bench::print_ratio("engine_process (flat, 68 no-op slots, playing) / AudioIOContext::process",
                             seconds_of["flat"], seconds_of["object"], " (goal: at most 1.05)");
  corvane_bench::print_ratio("engine_process (flat) / memcpy of the 17 stereo buffers the mix writes",
                             seconds_of["flat"], seconds_of["memcpy"], " (goal: at most 6)");
  if (seconds_of["flat"] > 0.0) {
    const double per_call = seconds_of["flat"] / static_cast<double>(kCallbacks);
    std::printf("engine_process: %.2f us per 256-frame callback, %.2f %% of the %.1f ms budget\n", per_call * 1e6,
                100.0 * per_call / kBudgetSeconds, kBudgetSeconds * 1e3);
  }
  return 0;
}
