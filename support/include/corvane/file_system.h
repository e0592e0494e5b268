#pragma once
// Operating-system file helpers shared by the engine and the model. Paths are opaque UTF-8
// text. OS errors read as "<strerror text> (os error <errno>)".

#include <sys/stat.h>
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
// The same text as a failure.
inline Error os_error(int error_number) { return fail(os_error_text(error_number)); }

// The folder a file at `path` goes into. Trailing "/" are dropped (a lone "/" stays);
// "" and "/" have none: "unable to get parent dir of '<path>'". A name without "/" has the
// empty parent (the working folder). Otherwise the text before the last "/", or "/".
Result<std::string> parent_dir(std::string_view path);

// Creates `folder` with every missing ancestor. An existing folder, or "", is no error.
Result<void> create_folders(std::string_view folder);

// Creates the folder a file at `path` goes into (parent_dir, then create_folders).
Result<void> create_parent_folders(std::string_view path);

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
  // Hands the descriptor over to the caller, who closes it.
  int release() noexcept { return std::exchange(fd_, -1); }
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

// ---- the targets of every file the core writes -----------------------------------------

// A file the core writes (a project, the recent-files and settings lists, a recording, an
// export) is a regular file or does not exist yet. Anything else at its path is refused
// before anything could wait on it: a folder with "Is a directory (os error 21)", anything
// else that is not a regular file (a pipe, a device, a socket) with "not a regular file".
inline constexpr const char* kNotARegularFile = "not a regular file";

// What stands at `path` (symbolic links followed) before a file is written there: none when
// nothing does, the status of a regular file, or the refusal above. The path is opened with
// O_PATH, which never waits and needs no permission on the file itself, and checked with
// fstat. Other errors are OS error texts.
Result<std::optional<struct stat>> inspect_write_target(std::string_view path);

// Opens `path` for writing, creating it (0666 less the umask) when missing. The open does
// not block (O_NONBLOCK), so a pipe without a reader or a device cannot make it wait; fstat
// then refuses anything that is not a regular file as above, before a byte is written or
// cut, and the descriptor is made blocking again. `truncate` empties the file after the
// check.
Result<FileDescriptor> open_regular_file_for_writing(std::string_view path, bool truncate);

// A new or emptied file at `path` for a writer: create_parent_folders, then
// open_regular_file_for_writing(path, true).
Result<FileDescriptor> create_file_for_writing(std::string_view path);

// Follows a chain of symbolic links at `path` to the file they finally name (which need not
// exist yet), so that a write replaces that file and keeps the links. A relative link is
// taken from the link's folder; more than 40 links: "Too many levels of symbolic links".
Result<std::string> resolve_symlinks(std::string path);

// ---- replacing a file through a temporary file beside it ----------------------------------

class TempFile;

// Makes the temporary file in the target's folder, under a fresh name (".<target name>.<16 hex
// digits>.tmp", the target name cut to 200 bytes so that it stays within the 255 bytes a file
// name may have; O_EXCL never opens somebody else's file). The file is 0600 while it is
// written, so that no half-written contents stand in a file others may read; `commit` gives
// it `mode` (permission bits: the old file's, when one is replaced) or, without one, the mode
// a new file gets (0666 less the umask). The error is the creation's OS error (EACCES where
// the folder takes no new file), whose number goes to `error_number` when given.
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

  // Gives the file its final mode, syncs and closes it, renames it over `target`, then
  // syncs the folder (a folder that cannot be synced changes nothing). On failure the
  // temporary file is removed.
  Result<void> commit(const std::string& target);

 private:
  friend Result<TempFile> create_temp_file_beside(const std::string& target, std::optional<mode_t> mode,
                                                  int* error_number);
  TempFile(FileDescriptor fd, std::string path, mode_t final_mode) noexcept
      : fd_(std::move(fd)), path_(std::move(path)), final_mode_(final_mode) {}
  Error fail_and_remove(int error_number);

  FileDescriptor fd_;
  std::string path_;
  mode_t final_mode_;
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
