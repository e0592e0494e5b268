#pragma once
// Looks at the threads of the test process by their OS names (15 bytes at most), so that a
// test can see that a worker has ended.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

namespace corvane::testing {

// How many threads of this process carry the OS name `name`.
inline std::size_t threads_named(const std::string& name) {
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
       it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::ifstream comm(it->path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ++n;
  }
  return n;
}

// Waits, up to `limit`, until no thread of this process carries the OS name `name`: for a
// detached worker that ends on its own, before the leak checker looks at the heap at exit.
// True when none is left.
inline bool wait_until_no_threads_named(const std::string& name,
                                        std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (threads_named(name) > 0) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace corvane::testing
