// A VST3 plugin's processing through the plugin model against the same plugin called directly.
//
//  - Process: the Matrix fixture's AudioPluginInstance::Process on 32-frame interleaved stereo
//    blocks, against the wrapped JUCE instance's processBlock on a planar buffer of the same
//    frames with the same MIDI buffer: the same plugin call without the interleave and the
//    de-interleave around it. Goal: ratio at most 1.1.
//  - Printed too: nanoseconds per block, and the share of real time that 68 such instances
//    (16 tracks and the master, four slots each) take at 48 kHz.
//
// Needs no Qt: JUCE's message manager comes from ScopedJuceInitialiser_GUI.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "audio_plugin_description.h"
#include "audio_plugin_instance.h"
#include "bench/bench_support.h"
#include "plugin_instance_registry.h"
#include "test_plugins.h"

namespace {

using morvish::tarnu::AudioPluginInstance;

constexpr int kFrames = 32;
constexpr int kChannels = 2;
constexpr double kSampleRate = 48000.0;
constexpr int kInstancesPerProject = 68;

AudioPluginInstance* the_instance = nullptr;

// Keeps the console output and each benchmark's processor seconds per iteration, the least
// over repetitions.
class CpuTimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations <= 0) continue;
      const double seconds = run.cpu_accumulated_time / static_cast<double>(run.iterations);
      const auto [it, first] = seconds_.emplace(run.benchmark_name(), seconds);
      if (!first && seconds < it->second) it->second = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // 0 when the benchmark did not run.
  double Seconds(const std::string& name) const {
    const auto it = seconds_.find(name);
    return it == seconds_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> seconds_;
};

// With gain 1/sqrt(2) the matrix maps the block onto itself after two passes: the samples
// neither grow nor decay into denormals however long the benchmark runs.
std::vector<float> InterleavedBlock() {
  std::vector<float> samples(kFrames * kChannels);
  for (int i = 0; i < kFrames * kChannels; ++i) samples[static_cast<std::size_t>(i)] = std::sin(0.1f * static_cast<float>(i));
  return samples;
}

void BM_Vst3InstanceProcess(benchmark::State& state) {
  std::vector<float> block = InterleavedBlock();
  for (auto _ : state) {
    the_instance->Process(block.data(), kChannels, kFrames);
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Vst3InstanceProcess);

void BM_JuceProcessBlock(benchmark::State& state) {
  const std::vector<float> interleaved = InterleavedBlock();
  juce::AudioBuffer<float> buffer(kChannels, kFrames);
  for (int c = 0; c < kChannels; ++c)
    for (int i = 0; i < kFrames; ++i) buffer.setSample(c, i, interleaved[static_cast<std::size_t>(i * kChannels + c)]);
  juce::MidiBuffer midi;
  juce::AudioPluginInstance& plugin = the_instance->GetJucePlugin();
  for (auto _ : state) {
    plugin.processBlock(buffer, midi);
    benchmark::DoNotOptimize(buffer.getReadPointer(0));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_JuceProcessBlock);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  juce::ScopedJuceInitialiser_GUI juceRunning;
  int status = 0;
  {
    morvish::tarnu::PluginInstanceRegistry registry;
    const auto type = morvish::tarnu::testing::DescribeTestPlugin(
        morvish::tarnu::testing::TestPluginBundle("CorvaneTestMatrix"));
    std::unique_ptr<morvish::tarnu::AbstractPluginInstance> made;
    if (type) made = morvish::tarnu::AudioPluginDescription(*type).CreateInstance(registry, kSampleRate, kChannels, kFrames);
    the_instance = dynamic_cast<AudioPluginInstance*>(made.get());
    if (the_instance == nullptr) {
      std::fprintf(stderr, "the Matrix fixture plugin could not be made\n");
      status = 1;
    } else {
      for (auto* parameter : the_instance->GetJucePlugin().getParameters())
        if (parameter->getName(64) == "gain") parameter->setValue(static_cast<float>(M_SQRT1_2 / 4.0));
      std::vector<float> block = InterleavedBlock();
      the_instance->Process(block.data(), kChannels, kFrames);  // takes the gain to the plugin

      CpuTimeReporter reporter;
      benchmark::RunSpecifiedBenchmarks(&reporter);
      const double ours = reporter.Seconds("BM_Vst3InstanceProcess");
      const double theirs = reporter.Seconds("BM_JuceProcessBlock");
      // Per million blocks, in processor time: on a busy machine the wall time of a few
      // microseconds mostly measures the other work.
      corvane_bench::print_ratio("a million 32-frame stereo blocks, Process / the plugin's processBlock on planar frames",
                                 ours * 1e6, theirs * 1e6, " (processor time; goal: at most 1.1)");
      if (ours > 0) {
        const double blockSeconds = kFrames / kSampleRate;
        std::printf("Process: %.0f ns per 32-frame block; %d instances take %.2f %% of real time at 48 kHz\n",
                    ours * 1e9, kInstancesPerProject, 100.0 * kInstancesPerProject * ours / blockSeconds);
      }
    }
    made.reset();
  }
  benchmark::Shutdown();
  return status;
}
