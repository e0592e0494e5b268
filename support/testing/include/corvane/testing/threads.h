#pragma once
// Looks at the threads of the test process by their OS names (15 bytes at most), so that a
// test can see that a worker has ended.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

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

}  // namespace corvane::testing
