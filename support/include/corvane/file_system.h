#pragma once
// Operating-system file helpers shared by the engine and the model. Paths are opaque UTF-8
// text. OS errors read as "<strerror text> (os error <errno>)".

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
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

// ---- replacing a file through a temporary file beside it ----------------------------------

class TempFile;

// Makes the temporary file in the target's folder, under a fresh name (".<target name>.<16 hex
// digits>.tmp", the target name cut to 200 bytes so that it stays within the 255 bytes a file
// name may have; O_EXCL never opens somebody else's file). With `mode`, the file is created
// 0600 and has `mode` (permission bits) before it is handed out, so that the contents of a
// private file never stand in a file others may read; without it, it is created 0666 less the
// umask. The error is the creation's OS error (EACCES where the folder takes no new file),
// whose number goes to `error_number` when given.
Result<TempFile> create_temp_file_beside(const std::string& target, std::optional<mode_t> mode,
                                         int* error_number = nullptr);

// A new file beside a target under a fresh name, open for writing. Dropping it before
// commit() closes and removes it.
class TempFile {
 public:
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  int fd() const noexcept { return fd_.get(); }
  const std::string& path() const noexcept { return path_; }

  // Syncs and closes the file, renames it over `target`, then syncs the folder (a folder
  // that cannot be synced changes nothing). On failure the temporary file is removed.
  Result<void> commit(const std::string& target);

 private:
  friend Result<TempFile> create_temp_file_beside(const std::string& target, std::optional<mode_t> mode,
                                                  int* error_number);
  TempFile(FileDescriptor fd, std::string path) noexcept : fd_(std::move(fd)), path_(std::move(path)) {}
  Error fail_and_remove(int error_number);

  FileDescriptor fd_;
  std::string path_;
};

// Writes the new contents into the temporary file (the descriptor is at offset 0).
using WriteContents = std::function<Result<void>(int fd)>;

// Replaces `target` whole: a temporary file beside it gets the contents, then takes its place
// by rename, so a failure at any step leaves the old file as it was. The rename makes a new
// file: it keeps `mode` but not the old file's owner, group, ACLs or extended attributes, and
// it parts the target's name from other hard links. When the temporary file cannot be made,
// the OS error number goes to `create_error` (left alone otherwise).
Result<void> replace_through_temp_file(const std::string& target, std::optional<mode_t> mode,
                                       const WriteContents& write, int* create_error = nullptr);

}  // namespace corvane
