// Latency of GETs through the network task against a loopback HTTPS server, beside the
// curl command doing the same GETs in one run (so that it reuses its connection as well).
// A ratio far above 1 points at lost connection reuse or at waiting in the task.

#define CORVANE_HTTPS_TEST_SERVER_SCRIPT CORVANE_SOURCE_DIR "/support/testing/data/https_test_server.py"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>

#include "controllers/network_task.h"
#include "support/testing/include/corvane/testing/https_test_server.h"

namespace {

// Each timed iteration makes this many GETs in turn.
constexpr int kRequests = 50;
// Set in main before any benchmark runs.
HttpsTestServer* g_server = nullptr;
// The smallest wall time over the iterations; it stays infinite unless a run completes, and main
// prints only when both bests are finite.
double g_best_task = std::numeric_limits<double>::infinity();
double g_best_curl = std::numeric_limits<double>::infinity();

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_NetworkTaskGets(benchmark::State& state) {
  drune::HttpsOptions options;
  options.extra_ca_file = g_server->ca_file();
  // If the task fails to start, the benchmark is skipped with its error.
  auto task = drune::NetworkTask::start(drune::https_transport(options));
  if (!task) {
    state.SkipWithError(task.error().c_str());
    return;
  }
  const std::string url = g_server->url("/json");
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRequests; ++i) {
      // Each request waits for its reply before the next one is sent, so the run times 50
      // sequential round trips.
      const auto id = task->send({url, {{"build", "8ea68d1"}, {"version", "0.4.0"}}});
      if (!id) {
        state.SkipWithError("send failed");
        return;
      }
      // Polls by draining the task and then taking the body, yielding between polls. An empty
      // result means the reply is still pending; a present one holds either the body or an error.
      while (true) {
        task->drain();
        if (auto reply = task->take_body(*id)) {
          if (!*reply) state.SkipWithError(reply->error().c_str());
          break;
        }
        std::this_thread::yield();
      }
    }
    g_best_task = std::min(g_best_task, seconds_since(start));
  }
}

void BM_CurlCommandGets(benchmark::State& state) {
  std::string command = "curl -s --fail --cacert " + g_server->ca_file();
  const std::string url = g_server->url("/json?build=8ea68d1&version=0.4.0");
  // All the URLs go on one command line, so a single curl process makes every request.
  for (int i = 0; i < kRequests; ++i) command += " -o /dev/null '" + url + "'";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // Any nonzero status ends the run with an error.
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("curl failed");
      return;
    }
    g_best_curl = std::min(g_best_curl, seconds_since(start));
  }
}

BENCHMARK(BM_NetworkTaskGets)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CurlCommandGets)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  HttpsTestServer server;
  g_server = &server;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (std::isfinite(g_best_task) && std::isfinite(g_best_curl)) {
    std::printf("%d GETs: network task %.1f ms, curl command %.1f ms (best of runs)\n", kRequests,
                g_best_task * 1e3, g_best_curl * 1e3);
    std::printf("ratio network task / curl command: %.2f\n", g_best_task / g_best_curl);
  }
  return 0;
}
