// The effects window's plugin list at 2,000 VST3 plugins (from a known-plugin list this
// benchmark writes, read by the real catalog; 300 makers whose names repeat in other cases,
// plugin names sharing prefixes) plus the four built-ins, against the plain work each step
// must do at best, side by side in one run:
//  - a rebuild (the project written: the catalog read, sorted, the filter applied, the model
//    reset) against the three sort keys read once per description into a vector and
//    std::sort-ed; goal at most 1.2. Also timed: the same sort with the keys read inside the
//    comparator, as a literal reading would do it, to show what reading them once saves;
//  - one keystroke (updateFilterTerms) against a plain loop over the same descriptions doing
//    GetName, QString::fromStdString, toLower and contains; goal at most 1.3.
//
// The main is the UI test harness's (a temporary home, the offscreen platform, a QApplication
// and the JUCE bridge).

#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "audio_plugin_list_view_model.h"
#include "bench/bench_support.h"
#include "bench/ui_bench_main.h"
#include "bench/ratio_reporter.h"
#include "core_fixture.h"
#include "corvane/testing/test_files.h"
#include "known_plugin_list_xml.h"
#include "plugin_catalog.h"
#include "project_view_model.h"

namespace {

using morvish::tarnu::AbstractPluginDescription;
using morvish::tarnu::AudioPluginListViewModel;
using morvish::tarnu::testing::CoreFixture;

constexpr int kPlugins = 2000;
constexpr int kMakers = 300;

struct Setup {
  CoreFixture* fixture = nullptr;
  AudioPluginListViewModel* list = nullptr;
};
Setup* the_setup = nullptr;

// Two filters one letter apart, taken in turn: each call is one keystroke away from the last.
const QString kTerms[2] = {QStringLiteral("comp"), QStringLiteral("compr")};

std::string KnownPluginList() {
  static const char* const kWords[] = {"Comp", "Compressor", "Delay", "Reverb", "Verb", "EQ", "Equalizer", "Gate"};
  std::string elements;
  for (int i = 0; i < kPlugins; ++i) {
    const int maker = i % kMakers;
    // Every third maker's name again in capitals: those sort together with it.
    std::string makerName = "Maker " + std::to_string(maker / 3 * 3);
    if (maker % 3 == 1) std::transform(makerName.begin(), makerName.end(), makerName.begin(), ::toupper);
    if (maker % 3 == 2) makerName += " Audio";
    const std::string name = std::string(kWords[i % 8]) + " " + kWords[(i / 8) % 8] + " " + std::to_string(i);
    elements += morvish::tarnu::testing::PluginElement(name, makerName, false);
  }
  return morvish::tarnu::testing::KnownPlugins(elements);
}

const morvish::tarnu::PluginCatalog::Descriptions& Descriptions() {
  return the_setup->fixture->catalog().GetDescriptions();
}

void BM_Rebuild(benchmark::State& state) {
  for (auto _ : state) {
    the_setup->list->setProject(&the_setup->fixture->viewModel());
    benchmark::DoNotOptimize(the_setup->list->rowCount());
  }
}

void BM_SortKeysOnce(benchmark::State& state) {
  using Entry = std::tuple<std::string, std::string, std::string, std::weak_ptr<AbstractPluginDescription>>;
  for (auto _ : state) {
    std::vector<Entry> entries;
    entries.reserve(Descriptions().size());
    for (const auto& d : Descriptions())
      entries.emplace_back(d->GetManufacturerLowerCase(), d->GetNameLowerCase(), d->GetFormat(), d);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a)) <
             std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(b));
    });
    benchmark::DoNotOptimize(entries.data());
  }
}

void BM_SortKeysInComparator(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::weak_ptr<AbstractPluginDescription>> all(Descriptions().begin(), Descriptions().end());
    std::sort(all.begin(), all.end(), [](const auto& weakA, const auto& weakB) {
      const auto a = weakA.lock();
      const auto b = weakB.lock();
      const std::string am = a ? a->GetManufacturerLowerCase() : std::string();
      const std::string bm = b ? b->GetManufacturerLowerCase() : std::string();
      if (am != bm) return am < bm;
      const std::string an = a ? a->GetNameLowerCase() : std::string();
      const std::string bn = b ? b->GetNameLowerCase() : std::string();
      if (an != bn) return an < bn;
      return (a ? a->GetFormat() : std::string()) < (b ? b->GetFormat() : std::string());
    });
    benchmark::DoNotOptimize(all.data());
  }
}

void BM_Keystroke(benchmark::State& state) {
  int turn = 0;
  for (auto _ : state) {
    the_setup->list->updateFilterTerms(kTerms[turn]);
    turn ^= 1;
    benchmark::DoNotOptimize(the_setup->list->rowCount());
  }
}

void BM_PlainFilterLoop(benchmark::State& state) {
  int turn = 0;
  for (auto _ : state) {
    const QString terms = kTerms[turn].toLower();
    turn ^= 1;
    std::vector<std::weak_ptr<AbstractPluginDescription>> rows;
    for (const auto& d : Descriptions())
      if (QString::fromStdString(d->GetName()).toLower().contains(terms)) rows.push_back(d);
    benchmark::DoNotOptimize(rows.data());
  }
}

// Each pair side by side, so that the machine's state changes alike for both.
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_SortKeysOnce)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_SortKeysInComparator)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_PlainFilterLoop)->Unit(benchmark::kMicrosecond)->Repetitions(5);

int Run() {
  CoreFixture fixture;
  const std::string path = (CoreFixture::dataFolder() + "/known_plugins.xml").toStdString();
  corvane::testing::write_bytes(path, KnownPluginList());
  fixture.catalog().LoadKnownPlugins(path);
  const std::size_t count = fixture.catalog().GetDescriptions().size();
  if (count != kPlugins + 4) {
    std::fprintf(stderr, "the catalog holds %zu descriptions, not %d\n", count, kPlugins + 4);
    return 1;
  }
  AudioPluginListViewModel list;
  Setup setup{&fixture, &list};
  the_setup = &setup;
  corvane::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  the_setup = nullptr;
  const auto fastest = [&](const std::string& name) {
    return reporter.seconds(name).value_or(reporter.seconds(name + "/repeats:5").value_or(0.0));
  };
  const auto fastestCpu = [&](const std::string& name) {
    return reporter.cpu_seconds(name).value_or(reporter.cpu_seconds(name + "/repeats:5").value_or(0.0));
  };
  std::printf("\n%zu descriptions; a thousand of each, the fastest repetition, wall time:\n", count);
  corvane_bench::print_ratio("a rebuild / the keys read once and sorted", fastest("BM_Rebuild") * 1e3,
                             fastest("BM_SortKeysOnce") * 1e3, " (goal: at most 1.2)");
  corvane_bench::print_ratio("the keys read inside the comparator / read once",
                             fastest("BM_SortKeysInComparator") * 1e3, fastest("BM_SortKeysOnce") * 1e3);
  corvane_bench::print_ratio("a keystroke / the plain filter loop", fastest("BM_Keystroke") * 1e3,
                             fastest("BM_PlainFilterLoop") * 1e3, " (goal: at most 1.3)");
  // On a busy machine the wall time also measures the other work.
  std::printf("the same in processor time:\n");
  corvane_bench::print_ratio("a rebuild / the keys read once and sorted", fastestCpu("BM_Rebuild") * 1e3,
                             fastestCpu("BM_SortKeysOnce") * 1e3, " (goal: at most 1.2)");
  corvane_bench::print_ratio("the keys read inside the comparator / read once",
                             fastestCpu("BM_SortKeysInComparator") * 1e3, fastestCpu("BM_SortKeysOnce") * 1e3);
  corvane_bench::print_ratio("a keystroke / the plain filter loop", fastestCpu("BM_Keystroke") * 1e3,
                             fastestCpu("BM_PlainFilterLoop") * 1e3, " (goal: at most 1.3)");
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return corvane_bench::run_ui_benchmark(argc, argv, Run); }
