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
#include <ctime>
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

double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Both engines side by side, one second of audio each in turn, so that a busy machine
// slows both alike; wall time and the thread's processor time are summed per case.
void BM_FlatAgainstEngineObject(benchmark::State& state) {
  for (auto _ : state) {
    EngineHandle* e = engine_new();
    engine_prepare(e, kRate, kBuffer, 2, 2, &noop_plugin);
    const auto table = full_table();
    engine_set_slot_table(e, table.data(), table.size());
    engine_start_playback(e);
    std::vector<float> in_left(kBuffer, 0.1f), in_right(kBuffer, 0.1f), out_left(kBuffer), out_right(kBuffer);
    const float* inputs[2] = {in_left.data(), in_right.data()};
    float* outputs[2] = {out_left.data(), out_right.data()};

    auto io = std::move(*vesk::AudioIO::create());
    auto context = std::move(*io->prepare(kRate, kBuffer, 2, 2, &noop_plugin));
    vesk::PluginSlotTable slots{};
    for (auto& entry : slots) entry.instance = 0x1000;
    io->mount_plugins(slots);
    io->start_playback();
    std::vector<vesk::StereoFrame> input(kBuffer, vesk::StereoFrame{0.1f, 0.1f}), output(kBuffer);

    for (std::size_t k = 0; k < kCallbacks; k += kCallbacksPerSecond) {
      const std::size_t end = std::min(kCallbacks, k + kCallbacksPerSecond);
      const auto run_flat = [&] {
        const double wall = wall_seconds(), cpu = thread_seconds();
        for (std::size_t c = k; c < end; ++c) engine_process(e, inputs, 2, outputs, 2, kBuffer);
        seconds_of["flat"] += wall_seconds() - wall;
        seconds_of["flat_cpu"] += thread_seconds() - cpu;
        benchmark::DoNotOptimize(out_left.data());
      };
      const auto run_object = [&] {
        const double wall = wall_seconds(), cpu = thread_seconds();
        for (std::size_t c = k; c < end; ++c) context->process(input, output);
        seconds_of["object"] += wall_seconds() - wall;
        seconds_of["object_cpu"] += thread_seconds() - cpu;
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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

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
  }
  return 0;
}
