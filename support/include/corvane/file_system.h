#pragma once
// Operating-system file helpers shared by the engine and the model. Paths are opaque UTF-8
// text. OS errors read as "<strerror text> (os error <errno>)".

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "corvane/result.h"

namespace corvane {

// "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

// The folder a file at `path` goes into. Trailing "/" are dropped (a lone "/" stays);
// "" and "/" have none: "unable to get parent dir of '<path>'". A name without "/" has the
// empty parent (the working folder). Otherwise the text before the last "/", or "/".
Result<std::string> parent_dir(std::string_view path);

// Creates `folder` with every missing ancestor. An existing folder, or "", is no error.
Result<void> create_folders(std::string_view folder);

// Owns a file descriptor and closes it on every path out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) noexcept : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    FileDescriptor(std::move(other)).swap(*this);
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int get() const noexcept { return fd_; }
  bool is_open() const noexcept { return fd_ >= 0; }
  // Closes now; 0, or the errno that close reports (a delayed write error, for example).
  int close_checked() noexcept;
  void swap(FileDescriptor& other) noexcept { std::swap(fd_, other.fd_); }

 private:
  int fd_;
};

// Writes all `size` bytes at the file position, retrying short writes and interruptions.
// 0 or errno; `written`, when given, counts the bytes that reached the file either way.
int write_all(int fd, const void* data, std::size_t size, std::size_t* written = nullptr) noexcept;

// The same at `offset`, leaving the file position alone.
int pwrite_all(int fd, const void* data, std::size_t size, off_t offset) noexcept;

}  // namespace corvane
