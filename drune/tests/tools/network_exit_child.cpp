// A program that ends while its network worker is inside a request, for the network task's
// tests: it starts a network task, sends a request that the test server answers only after
// 3 s, and calls exit(0): DELAY_US microseconds after the send (so that runs with different
// delays end during the connection, the TLS handshake or the wait), or, given the server's
// folder and its request count so far, once the server has the request. It must end with
// status 0 and no sanitizer report, with nothing to wait for the worker.
//
// Usage: drune_network_exit_child URL CA_FILE DELAY_US [STATE_DIR REQUESTS_BEFORE]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "controllers/network_task.h"

namespace {

std::size_t lines_in(const std::string& path) {
  std::ifstream in(path);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 6) {
    std::fprintf(stderr, "usage: %s URL CA_FILE DELAY_US [STATE_DIR REQUESTS_BEFORE]\n", argv[0]);
    return 2;
  }
  drune::HttpsOptions options;
  options.extra_ca_file = argv[2];
  auto task = drune::NetworkTask::start(drune::https_transport(options));
  if (!task) return 3;
  if (!task->send({argv[1], {{"ms", "3000"}}})) return 4;
  std::this_thread::sleep_for(std::chrono::microseconds(std::strtoull(argv[3], nullptr, 10)));
  if (argc == 6) {
    const std::string log = std::string(argv[4]) + "/requests.log";
    const std::size_t before = std::strtoull(argv[5], nullptr, 10);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (lines_in(log) <= before) {
      if (std::chrono::steady_clock::now() > deadline) return 5;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::exit(0);
}
