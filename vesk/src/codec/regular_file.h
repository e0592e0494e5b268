#pragma once
// A file opened for reading that is known to be a regular file. Import paths come from
// outside (a dropped file, every source of a loaded project), and a FIFO or a device named
// "x.wav" would block the one decoding worker in open or read for good; opening without
// blocking and checking the type first refuses those at once.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "corvane/result.h"

namespace vesk {

class RegularFile {
 public:
  // Opens `path` with O_RDONLY | O_NONBLOCK | O_CLOEXEC, refuses anything that is not a
  // regular file ("not a regular file"), then clears O_NONBLOCK. Other errors read
  // "<strerror text> (os error N)".
  static corvane::Result<RegularFile> open(std::string_view path);

  RegularFile() = default;
  RegularFile(RegularFile&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}
  RegularFile& operator=(RegularFile&& other) noexcept {
    RegularFile(std::move(other)).swap(*this);
    return *this;
  }
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  int fd() const noexcept { return fd_; }
  // The size when the file was opened, in bytes.
  std::uint64_t size() const noexcept { return size_; }

  struct ReadOutcome {
    std::size_t bytes = 0;  // bytes read
    int error = 0;          // errno of the I/O error that stopped the read, or 0
  };
  // Reads up to `length` bytes at `offset`, retrying interruptions and short reads; stops at
  // the end of the file or at an I/O error.
  ReadOutcome read_at(std::uint64_t offset, void* into, std::size_t length) const noexcept;

 private:
  void swap(RegularFile& other) noexcept {
    std::swap(fd_, other.fd_);
    std::swap(size_, other.size_);
  }
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace vesk
