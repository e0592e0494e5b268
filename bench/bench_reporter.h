#pragma once
// A Google Benchmark reporter that keeps the console output and remembers each benchmark's
// seconds per iteration, so that a benchmark's main can print ratios after the run. With
// --benchmark_repetitions it keeps each benchmark's fastest repetition: on a busy machine the
// fastest one is the one least disturbed by other work.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace corvane_bench {

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
      {
        const double t = run.real_accumulated_time / static_cast<double>(run.iterations);
        const auto [it, first] = seconds.emplace(run.benchmark_name(), t);
        if (!first && t < it->second) it->second = t;
      }
    ConsoleReporter::ReportRuns(runs);
  }
};

// Seconds per iteration of a benchmark, or 0 when it did not run.
inline double seconds_of(const RecordingReporter& r, const std::string& name) {
  const auto it = r.seconds.find(name);
  return it == r.seconds.end() ? 0.0 : it->second;
}

}  // namespace corvane_bench
