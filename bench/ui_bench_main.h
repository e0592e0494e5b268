// The main of a benchmark over the user interface: what the UI test main sets up (a temporary
// home, the offscreen platform, a QApplication and the JUCE bridge), Google Benchmark's flags,
// the machine line, then `run`, whose status is the program's.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>

#include "bench/bench_support.h"
#include "ui_test_main.h"

namespace corvane_bench {

inline int run_ui_benchmark(int argc, char** argv, const std::function<int()>& run) {
  return morvish::tarnu::testing::RunUiTestProgram(argc, argv, [&run](int count, char** arguments) {
    benchmark::Initialize(&count, arguments);
    if (benchmark::ReportUnrecognizedArguments(count, arguments)) return 1;
    print_machine();
    const int status = run();
    benchmark::Shutdown();
    return status;
  });
}

}  // namespace corvane_bench
