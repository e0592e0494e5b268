#pragma once
// Captures what the process writes to standard output (file descriptor 1), or to another
// descriptor such as standard error (2), including the lines of worker threads, into a
// temporary file that the test can read at any time.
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
  explicit StdoutCapture(int captured_fd = 1) : captured_fd_(captured_fd) {
    char name[] = "/tmp/corvane-stdout-XXXXXX";
    fd_ = mkstemp(name);
    if (fd_ >= 0) unlink(name);
    std::fflush(stdout);
    std::fflush(stderr);
    saved_ = dup(captured_fd_);
    if (fd_ >= 0 && saved_ >= 0) dup2(fd_, captured_fd_);
  }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  ~StdoutCapture() {
    const std::string captured = text();
    if (saved_ >= 0) {
      std::fflush(stderr);
      dup2(saved_, captured_fd_);
      close(saved_);
    }
    if (fd_ >= 0) close(fd_);
    if (::testing::Test::HasFailure())
      std::fprintf(stderr, "--- captured output of descriptor %d ---\n%s--- end ---\n", captured_fd_, captured.c_str());
  }

  // Everything written so far.
  std::string text() const {
    std::fflush(stdout);
    std::fflush(stderr);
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
  int captured_fd_ = 1;
  int fd_ = -1;
  int saved_ = -1;
};

}  // namespace corvane::testing
