// A program that ends while its network worker is inside a request, for the network task's
// tests: it starts a network task, sends a request that the test server answers late, and
// calls exit(0): DELAY_US microseconds after the send (so that runs with different delays
// end during the connection, the TLS handshake or the wait), or, given the server's folder
// and its request count so far, once the server has the request. It must end with status 0
// and no sanitizer report, with nothing to wait for the worker.
//
// Given EXPECTED_BODY too, the worker's TLS work is made to happen while the program ends,
// in every run. The server holds the reply back (STATE_DIR/hold exists); the last exit
// handler, which runs after every handler that the libraries register when they start,
// first asks OpenSSL whether it still holds its state (once it has freed it, it refuses to
// start again), then lets the server answer and waits for the reply, which must be
// EXPECTED_BODY. Anything else is printed on standard error.
//
// Usage: drune_network_exit_child URL CA_FILE DELAY_US [STATE_DIR REQUESTS_BEFORE [EXPECTED_BODY]]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <openssl/crypto.h>

#include "controllers/network_task.h"

namespace {

std::size_t lines_in(const std::string& path) {
  std::ifstream in(path);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

// For the last exit handler.
drune::NetworkTask* task_at_exit = nullptr;
drune::RequestId request_at_exit = 0;
const char* state_dir_at_exit = nullptr;
const char* expected_at_exit = nullptr;

void answer_while_ending() {
  if (task_at_exit == nullptr) return;
  if (OPENSSL_init_crypto(0, nullptr) != 1) std::fprintf(stderr, "OpenSSL freed its state at exit\n");
  std::error_code ignored;
  std::filesystem::remove(std::filesystem::path(state_dir_at_exit) / "hold", ignored);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    task_at_exit->drain();
    if (auto reply = task_at_exit->take_body(request_at_exit)) {
      if (!*reply) {
        std::fprintf(stderr, "the reply failed: %s\n", reply->error().c_str());
      } else if (**reply != expected_at_exit) {
        std::fprintf(stderr, "the reply was %s\n", (*reply)->c_str());
      }
      return;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "no reply within 30 s\n");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 6 && argc != 7) {
    std::fprintf(stderr, "usage: %s URL CA_FILE DELAY_US [STATE_DIR REQUESTS_BEFORE [EXPECTED_BODY]]\n", argv[0]);
    return 2;
  }
  // Registered before anything starts a library, so that it runs after their handlers.
  if (argc == 7 && std::atexit(answer_while_ending) != 0) return 6;
  drune::HttpsOptions options;
  options.extra_ca_file = argv[2];
  auto task = drune::NetworkTask::start(drune::https_transport(options));
  if (!task) return 3;
  const std::optional<drune::RequestId> id = task->send({argv[1], {{"ms", "3000"}}});
  if (!id) return 4;
  std::this_thread::sleep_for(std::chrono::microseconds(std::strtoull(argv[3], nullptr, 10)));
  if (argc >= 6) {
    const std::string log = std::string(argv[4]) + "/requests.log";
    const std::size_t before = std::strtoull(argv[5], nullptr, 10);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (lines_in(log) <= before) {
      if (std::chrono::steady_clock::now() > deadline) return 5;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  if (argc == 7) {
    task_at_exit = &*task;
    request_at_exit = *id;
    state_dir_at_exit = argv[4];
    expected_at_exit = argv[6];
  }
  std::exit(0);
}
