#pragma once
// Captures what the process writes to standard output (file descriptor 1), including the
// lines of worker threads, into a temporary file that the test can read at any time.
// Gtest's own failure messages printed meanwhile are echoed to standard error when the
// capture ends in a failed test.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

namespace corvane::testing {

class StdoutCapture {
 public:
  StdoutCapture() {
    char name[] = "/tmp/corvane-stdout-XXXXXX";
    fd_ = mkstemp(name);
    if (fd_ >= 0) unlink(name);
    std::fflush(stdout);
    saved_ = dup(1);
    if (fd_ >= 0 && saved_ >= 0) dup2(fd_, 1);
  }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  ~StdoutCapture() {
    const std::string captured = text();
    if (saved_ >= 0) {
      dup2(saved_, 1);
      close(saved_);
    }
    if (fd_ >= 0) close(fd_);
    if (::testing::Test::HasFailure())
      std::fprintf(stderr, "--- captured standard output ---\n%s--- end ---\n", captured.c_str());
  }

  // Everything written so far.
  std::string text() const {
    std::fflush(stdout);
    std::string out;
    char buf[4096];
    off_t offset = 0;
    while (true) {
      const ssize_t n = pread(fd_, buf, sizeof buf, offset);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
      offset += n;
    }
    return out;
  }

  // Waits, up to `limit`, until `needle` has been written; true when it has.
  bool wait_for(std::string_view needle,
                std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
      if (text().find(needle) != std::string::npos) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  int fd_ = -1;
  int saved_ = -1;
};

}  // namespace corvane::testing
