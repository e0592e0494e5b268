// Costs of the engine's memory building blocks, each against a plain reference in the same
// run, printed as ratios at the end:
//  - ChunkedLpcmBuffer::sample over 10 M frames vs the same loop over a std::vector<float>;
//  - Shared<T> clone + release vs std::shared_ptr<T> copy + destroy;
//  - DecimationLevels over a 10-minute file (chunk by chunk, as decoding does) vs the wall
//    time of `sox file.wav -n stat` on the same file.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "buffer/chunked_lpcm_buffer.h"
#include "sync/shared.h"

namespace {

using corvane_bench::print_ratio;

constexpr std::uint64_t kFrames = 10'000'000;

float test_signal(std::uint64_t f) { return static_cast<float>(f % 1000) * 0.001f - 0.5f; }

struct SampleFixture {
  vesk::DeferredDropCollector collector;
  std::vector<float> plain;
  std::unique_ptr<vesk::ChunkedLpcmBuffer> buffer;

  SampleFixture() : plain(kFrames) {
    for (std::uint64_t f = 0; f < kFrames; ++f) plain[f] = test_signal(f);
    buffer = std::make_unique<vesk::ChunkedLpcmBuffer>(collector, vesk::AudioBufferId("/bench.wav"), 1, 44100, kFrames);
    for (std::size_t i = 0; i < buffer->chunk_count(); ++i) {
      std::vector<float> chunk(vesk::kChunkFrames, 0.0f);
      for (std::uint64_t k = 0; k < vesk::kChunkFrames; ++k) {
        const std::uint64_t f = i * vesk::kChunkFrames + k;
        if (f < kFrames) chunk[k] = plain[f];
      }
      buffer->replace_chunk(i, vesk::LpcmDataChunk::from_channels({std::move(chunk)}), collector);
    }
    collector.collect_all();
  }
  ~SampleFixture() {
    buffer.reset();
    collector.collect_all();
  }
};

SampleFixture& sample_fixture() {
  static SampleFixture fixture;
  return fixture;
}

void BM_SampleChunkedBuffer(benchmark::State& state) {
  const auto& buffer = *sample_fixture().buffer;
  for (auto _ : state) {
    float sum = 0.0f;
    for (std::uint64_t f = 0; f < kFrames; ++f) sum += buffer.sample(0, f);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kFrames));
}
BENCHMARK(BM_SampleChunkedBuffer)->Unit(benchmark::kMillisecond);

void BM_SamplePlainVector(benchmark::State& state) {
  const std::vector<float>& plain = sample_fixture().plain;
  for (auto _ : state) {
    float sum = 0.0f;
    for (std::uint64_t f = 0; f < kFrames; ++f) {
      benchmark::DoNotOptimize(plain.data());  // keep the loop scalar, one read per frame
      sum += plain[f];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kFrames));
}
BENCHMARK(BM_SamplePlainVector)->Unit(benchmark::kMillisecond);

struct Payload {
  std::uint64_t words[4] = {1, 2, 3, 4};
};

void BM_SharedCloneRelease(benchmark::State& state) {
  vesk::DeferredDropCollector collector;
  {
    auto original = vesk::Shared<Payload>::make(collector);
    for (auto _ : state) {
      vesk::Shared<Payload> clone = original;
      benchmark::DoNotOptimize(clone);
    }
  }
  collector.collect_all();
}
BENCHMARK(BM_SharedCloneRelease);

void BM_SharedPtrCopyDestroy(benchmark::State& state) {
  auto original = std::make_shared<Payload>();
  for (auto _ : state) {
    std::shared_ptr<Payload> copy = original;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_SharedPtrCopyDestroy);

// ---- DecimationLevels vs sox over a 10-minute file ----

struct TenMinuteFile {
  std::filesystem::path dir;
  std::filesystem::path wav;
  std::vector<float> samples;
  bool ok = false;

  TenMinuteFile() {
    char tmpl[] = "/tmp/corvane-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) return;
    dir = tmpl;
    wav = dir / "ten_minutes.wav";
    const std::string make =
        "sox -n -r 44100 -c 1 -b 16 '" + wav.string() + "' synth 600 sine 220 tremolo 3 60 2>/dev/null";
    if (std::system(make.c_str()) != 0) return;
    const std::string read = "sox '" + wav.string() + "' -t raw -e floating-point -b 32 -L -";
    FILE* pipe = ::popen(read.c_str(), "r");
    if (!pipe) return;
    float block[8192];
    std::size_t n;
    while ((n = std::fread(block, sizeof(float), 8192, pipe)) > 0) samples.insert(samples.end(), block, block + n);
    ok = ::pclose(pipe) == 0 && samples.size() == 600u * 44100u;
  }
  ~TenMinuteFile() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

TenMinuteFile& ten_minute_file() {
  static TenMinuteFile file;
  return file;
}

void BM_DecimationLevelsTenMinutes(benchmark::State& state) {
  const auto& file = ten_minute_file();
  if (!file.ok) {
    state.SkipWithError("could not make the 10-minute file with sox");
    return;
  }
  const std::span<const float> all(file.samples);
  for (auto _ : state) {
    for (std::size_t start = 0; start < all.size(); start += vesk::kChunkFrames) {
      const std::size_t n = std::min<std::size_t>(vesk::kChunkFrames, all.size() - start);
      auto levels = vesk::DecimationLevels::from_samples(all.subspan(start, n));
      benchmark::DoNotOptimize(levels);
    }
  }
}
BENCHMARK(BM_DecimationLevelsTenMinutes)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Best of three wall times of `sox file.wav -n stat`, in seconds (0 on failure).
double sox_stat_seconds() {
  const auto& file = ten_minute_file();
  if (!file.ok) return 0.0;
  const std::string cmd = "sox '" + file.wav.string() + "' -n stat 2>/dev/null";
  double best = 0.0;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) return 0.0;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (best == 0.0 || s < best) best = s;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  // The engine always runs several threads. libstdc++'s shared_ptr skips its atomic
  // instructions while the process has never started a second thread, which would compare
  // Shared against a non-atomic count; starting one thread switches that off for good.
  std::thread([] {}).join();

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  corvane::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n");
  print_ratio("ChunkedLpcmBuffer::sample / plain vector read (10 M frames)",
              reporter.seconds("BM_SampleChunkedBuffer").value_or(0.0),
              reporter.seconds("BM_SamplePlainVector").value_or(0.0));
  print_ratio("Shared clone+release / shared_ptr copy+destroy", reporter.seconds("BM_SharedCloneRelease").value_or(0.0),
              reporter.seconds("BM_SharedPtrCopyDestroy").value_or(0.0), " (goal: at most 2)");
  if (const auto levels = reporter.seconds("BM_DecimationLevelsTenMinutes/min_time:1.000")) {
    const double sox = sox_stat_seconds();
    if (sox > 0.0)
      std::printf("ratio DecimationLevels (10 min, 44.1 kHz mono) / sox stat wall time: %.3f (%.1f ms vs %.1f ms)\n",
                  *levels / sox, *levels * 1e3, sox * 1e3);
    else
      std::printf("ratio DecimationLevels / sox stat: sox failed\n");
  }
  benchmark::Shutdown();
  return 0;
}
