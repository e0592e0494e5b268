#pragma once
// A console reporter for the benchmarks that remembers each benchmark's real time (and
// processor time) per iteration, so that main() can print times and ratios after the run. With
// --benchmark_repetitions it keeps each benchmark's fastest repetition: on a busy machine the
// fastest one is the one least disturbed by other work.

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace corvane::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        const double t = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        const auto [it, first] = seconds_.emplace(run.benchmark_name(), t);
        if (!first && t < it->second) it->second = t;
        if (run.iterations > 0) {
          const double cpu = run.cpu_accumulated_time / static_cast<double>(run.iterations);
          const auto [c, new_cpu] = cpu_seconds_.emplace(run.benchmark_name(), cpu);
          if (!new_cpu && cpu < c->second) c->second = cpu;
        }
      }
    }
  }

  // Real seconds per iteration of the benchmark `name`, if it ran.
  std::optional<double> seconds(const std::string& name) const {
    const auto found = seconds_.find(name);
    if (found == seconds_.end()) return std::nullopt;
    return found->second;
  }

  // Processor seconds per iteration of the benchmark `name` (its thread's), if it ran: on a
  // busy machine the wall time also measures the other work.
  std::optional<double> cpu_seconds(const std::string& name) const {
    const auto found = cpu_seconds_.find(name);
    if (found == cpu_seconds_.end()) return std::nullopt;
    return found->second;
  }

  void print_time(const char* what, const std::string& name) const {
    if (const auto s = seconds(name)) std::printf("%s: %.1f ms\n", what, *s * 1e3);
  }

  void print_ratio(const char* what, const std::string& ours, const std::string& theirs) const {
    const auto a = seconds(ours);
    const auto b = seconds(theirs);
    if (!a || !b || *b <= 0) return;
    std::printf("ratio %s: ours / %s = %.3f\n", what, theirs.c_str(), *a / *b);
  }

 private:
  std::map<std::string, double> seconds_;
  std::map<std::string, double> cpu_seconds_;
};

}  // namespace corvane::bench
