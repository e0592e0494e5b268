// The built-in effects' Process against JUCE's own block processing of the same processor and
// settings (compressor, gate, limiter), and the gain effect against a plain multiply loop,
// measured side by side in one run over 256-frame stereo blocks of a signal that alternates
// every 100 ms between -10 dBFS and -50 dBFS (both branches of each gain computer).

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "bench/speech_like_signal.h"
#include "bundled_compressor_instance.h"
#include "bundled_gain_instance.h"
#include "bundled_limiter_instance.h"
#include "bundled_noise_gate_instance.h"

namespace {

using corvane_bench::print_ratio;
using namespace morvish::tarnu;

constexpr double kRate = 48000;
constexpr int kBlock = 256;
constexpr int kChannels = 2;
constexpr int kBlocks = 375;  // 2 s
constexpr int kFrames = kBlock * kBlocks;
// The gain is a fraction of a nanosecond per sample: one pass over the 2 s takes some 25 us,
// too short to time. Each of its iterations (ours and the loop's) runs this many passes.
constexpr int kGainPasses = 2000;

// Interleaved stereo: a 440 Hz sine at -10 dBFS for 100 ms, then at -50 dBFS, and so on.
const std::vector<float>& Signal() {
  static const std::vector<float> signal = corvane_bench::speech_like_stereo(kFrames);
  return signal;
}

template <typename Effect>
void BM_Ours(benchmark::State& state) {
  Effect effect;
  effect.Prepare(kRate, kChannels, kBlock);
  const std::vector<float>& signal = Signal();
  std::vector<float> work(signal.size());
  for (auto _ : state) {
    // Every pass starts from the same signal (on both sides), or the make-up gain would lift
    // the quiet half above the threshold pass after pass and time another branch.
    std::copy(signal.begin(), signal.end(), work.begin());
    for (int b = 0; b < kBlocks; ++b) effect.Process(work.data() + b * kBlock * kChannels, kChannels, kBlock);
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames * kChannels);
}

// JUCE's processor with the settings our effect applies, over planar blocks of the same frames.
template <typename Processor>
void BM_Juce(benchmark::State& state, void (*configure)(Processor&)) {
  Processor processor;
  processor.prepare({kRate, static_cast<juce::uint32>(kBlock), static_cast<juce::uint32>(kChannels)});
  configure(processor);
  juce::AudioBuffer<float> source(kChannels, kFrames);
  const std::vector<float>& signal = Signal();
  for (int c = 0; c < kChannels; ++c)
    for (int i = 0; i < kFrames; ++i) source.setSample(c, i, signal[static_cast<std::size_t>(i * kChannels + c)]);
  juce::AudioBuffer<float> planar(kChannels, kFrames);
  juce::dsp::AudioBlock<float> whole(planar);
  for (auto _ : state) {
    for (int c = 0; c < kChannels; ++c) std::copy_n(source.getReadPointer(c), kFrames, planar.getWritePointer(c));
    for (int b = 0; b < kBlocks; ++b) {
      auto block = whole.getSubBlock(static_cast<std::size_t>(b * kBlock), kBlock);
      processor.process(juce::dsp::ProcessContextReplacing<float>(block));
    }
    benchmark::DoNotOptimize(planar.getWritePointer(0));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames * kChannels);
}

void ConfigureCompressor(juce::dsp::Compressor<float>& c) {
  c.setThreshold(-20);
  c.setRatio(2);
  c.setAttack(10);
  c.setRelease(250);
}
void ConfigureGate(juce::dsp::NoiseGate<float>& g) {
  g.setThreshold(-40);
  g.setRatio(10);
  g.setAttack(200);
  g.setRelease(1000);
}
void ConfigureLimiter(juce::dsp::Limiter<float>& l) {
  l.setThreshold(0);
  l.setRelease(0);
}

void BM_CompressorJuce(benchmark::State& s) { BM_Juce<juce::dsp::Compressor<float>>(s, ConfigureCompressor); }
void BM_GateJuce(benchmark::State& s) { BM_Juce<juce::dsp::NoiseGate<float>>(s, ConfigureGate); }
void BM_LimiterJuce(benchmark::State& s) { BM_Juce<juce::dsp::Limiter<float>>(s, ConfigureLimiter); }

void BM_PlainMultiply(benchmark::State& state) {
  std::vector<float> work = Signal();
  volatile float amount = -1.0f;
  for (auto _ : state) {
    const float g = amount;
    for (int pass = 0; pass < kGainPasses; ++pass) {
      for (int b = 0; b < kBlocks; ++b) {
        float* block = work.data() + b * kBlock * kChannels;
        for (int i = 0; i < kBlock * kChannels; ++i) block[i] *= g;
      }
      benchmark::DoNotOptimize(work.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * kGainPasses * kFrames * kChannels);
}

void BM_GainOurs(benchmark::State& state) {
  BundledGainInstance gain;
  gain.Prepare(kRate, kChannels, kBlock);
  // 0 dB with the polarity inverted: a factor of -1, so the signal neither dies away into
  // denormals nor grows however many passes run in place (the same factor as the loop's).
  const double inverted[] = {0.0, 1.0};
  std::vector<std::uint8_t> blob(16);
  std::memcpy(blob.data(), inverted, 16);  // x86-64: little-endian
  gain.SetState(blob);
  std::vector<float> work = Signal();
  for (auto _ : state) {
    for (int pass = 0; pass < kGainPasses; ++pass) {
      for (int b = 0; b < kBlocks; ++b) gain.Process(work.data() + b * kBlock * kChannels, kChannels, kBlock);
      benchmark::DoNotOptimize(work.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * kGainPasses * kFrames * kChannels);
}

BENCHMARK(BM_Ours<BundledCompressorInstance>)->Name("CompressorOurs")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressorJuce)->Name("CompressorJuce")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours<BundledNoiseGateInstance>)->Name("GateOurs")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GateJuce)->Name("GateJuce")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours<BundledLimiterInstance>)->Name("LimiterOurs")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LimiterJuce)->Name("LimiterJuce")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GainOurs)->Name("GainOurs")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMultiply)->Name("PlainMultiply")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  corvane::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n");
  print_ratio("compressor Process / JUCE Compressor::process (2 s stereo, 256-frame blocks)",
              reporter.seconds("CompressorOurs").value_or(0.0), reporter.seconds("CompressorJuce").value_or(0.0),
              " (goal: at most 1.05)");
  print_ratio("noise gate Process / JUCE NoiseGate::process", reporter.seconds("GateOurs").value_or(0.0),
              reporter.seconds("GateJuce").value_or(0.0), " (goal: at most 1.05)");
  print_ratio("limiter Process / JUCE Limiter::process", reporter.seconds("LimiterOurs").value_or(0.0),
              reporter.seconds("LimiterJuce").value_or(0.0), " (goal: at most 1.15)");
  print_ratio("gain Process / plain multiply loop (the 2 s, 2000 passes)", reporter.seconds("GainOurs").value_or(0.0),
              reporter.seconds("PlainMultiply").value_or(0.0), " (goal: at most 1.0, equal within noise)");
  // The same pairs on processor time, which other work on a busy machine disturbs less.
  const char* const pairs[][2] = {{"CompressorOurs", "CompressorJuce"},
                                  {"GateOurs", "GateJuce"},
                                  {"LimiterOurs", "LimiterJuce"},
                                  {"GainOurs", "PlainMultiply"}};
  for (const auto& pair : pairs)
    print_ratio((std::string(pair[0]) + " / " + pair[1] + ", processor time").c_str(),
                reporter.cpu_seconds(pair[0]).value_or(0.0), reporter.cpu_seconds(pair[1]).value_or(0.0));
  const double samples = static_cast<double>(kFrames) * kChannels;
  for (const char* name : {"CompressorOurs", "GateOurs", "LimiterOurs"})
    std::printf("%s: %.2f ns per sample\n", name, reporter.seconds(name).value_or(0.0) / samples * 1e9);
  std::printf("GainOurs: %.3f ns per sample\n",
              reporter.seconds("GainOurs").value_or(0.0) / (samples * kGainPasses) * 1e9);
  // 16 tracks and the master, 4 slots each, all compressors, at 48 kHz stereo.
  const double per_second = reporter.seconds("CompressorOurs").value_or(0.0) / (kFrames / kRate);
  std::printf("68 compressors at 48 kHz stereo in 256-frame blocks: %.1f %% of real time (one core)\n",
              68.0 * per_second * 100.0);
  return 0;
}
