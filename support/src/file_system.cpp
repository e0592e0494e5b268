/*
 * File-system helpers that the core's writes rest on: OS error texts, parent folders, full writes
 * that retry EINTR and short writes, regular-file checks on write targets, and symlink resolution.
 * Replacing a file goes through replace_through_temp_file: create_temp_file_beside makes a
 * private, uniquely named file in the target's folder, the caller's WriteContents fills it, and
 * TempFile::commit sets its final mode, syncs, closes and renames it over the target. A TempFile
 * owns its path until commit renames it, so a failure before that unlinks the temporary file and
 * the target keeps its old content.
 */
#include "corvane/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace corvane {

// ENOENT, for one, gives the system's text followed by (os error 2).
std::string os_error_text(int error_number) {
  char buf[256];
  // The GNU strerror_r returns the text, which may or may not live in buf.
  const char* text = ::strerror_r(error_number, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

Result<std::string> parent_dir(std::string_view path) {
  // Trailing slashes go first, but a lone / stays: a/b// gives a, a//b gives a, /x gives /, a bare
  // name gives an empty string, and an empty path or / fails.
  std::string_view trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  if (trimmed.empty() || trimmed == "/") {
    return fail("unable to get parent dir of '" + std::string(path) + "'");
  }
  const auto slash = trimmed.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  std::string_view parent = trimmed.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  if (parent.empty()) return std::string("/");
  return std::string(parent);
}

Result<void> create_folders(std::string_view folder) {
  // An empty folder is what parent_dir returns for a bare name, meaning the current folder, so
  // there is nothing to create.
  if (folder.empty()) return {};
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(folder), ec);
  if (ec) {
    if (ec.category() == std::generic_category() || ec.category() == std::system_category()) {
      return fail(os_error_text(ec.value()));
    }
    return fail(ec.message());
  }
  return {};
}

Result<void> create_parent_folders(std::string_view path) {
  auto parent = parent_dir(path);
  if (!parent) return pass_on(parent);
  return create_folders(*parent);
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

int FileDescriptor::close_checked() noexcept {
  // fd_ is -1 before close runs, so the destructor never closes this descriptor again; the result
  // is 0 or the errno of the failed close.
  return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

// Returns 0 or the errno that stopped the loop; *written, when given, holds the bytes written by
// then, including on failure.
int write_all(int fd, const void* data, std::size_t size, std::size_t* written) noexcept {
  const auto* p = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  int error = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (written) *written = done;
  return error;
}

int pwrite_all(int fd, const void* data, std::size_t size, off_t offset) noexcept {
  const auto* p = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, p + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// ---- the targets of every file the core writes -----------------------------------------

namespace {

Result<void> require_regular_file(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return fail(os_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail(kNotARegularFile);
  return {};
}

}  // namespace

Result<std::optional<struct stat>> inspect_write_target(std::string_view path) {
  const std::string name(path);
  // O_PATH needs no read or write access and follows symlinks, so fstat describes the file the
  // path finally names; a missing file is an empty optional, not an error.
  FileDescriptor fd(::open(name.c_str(), O_PATH | O_CLOEXEC));
  if (!fd.is_open()) {
    if (errno == ENOENT) return std::optional<struct stat>();
    return fail(os_error_text(errno));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(os_error_text(errno));
  CORVANE_TRY(require_regular_file(st));
  return std::optional<struct stat>(st);
}

Result<FileDescriptor> open_regular_file_for_writing(std::string_view path, bool truncate) {
  const std::string name(path);
  FileDescriptor fd;
  do {
    // O_NONBLOCK keeps the open of a pipe without a reader from hanging; such an open fails with
    // ENXIO instead.
    fd = FileDescriptor(::open(name.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
  } while (!fd.is_open() && errno == EINTR);
  if (!fd.is_open()) {
    // A pipe without a reader and a socket refuse a non-blocking open for writing.
    if (errno == ENXIO) return fail(kNotARegularFile);
    return fail(os_error_text(errno));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(os_error_text(errno));
  CORVANE_TRY(require_regular_file(st));
  const int flags = ::fcntl(fd.get(), F_GETFL);
  // Cleared once the file is known to be regular, so later writes block as usual; truncation
  // likewise waits until after the type check.
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(os_error_text(errno));
  if (truncate && ::ftruncate(fd.get(), 0) != 0) return fail(os_error_text(errno));
  return fd;
}

Result<FileDescriptor> create_file_for_writing(std::string_view path) {
  CORVANE_TRY(create_parent_folders(path));
  return open_regular_file_for_writing(path, true);
}

Result<std::string> resolve_symlinks(std::string path) {
  // At most 40 links are followed, then ELOOP; a path that does not exist is returned as resolved
  // so far.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return path;
      return fail(os_error_text(errno));
    }
    if (!S_ISLNK(st.st_mode)) return path;
    // One byte more than lstat reports, so a result that fills the buffer means a longer link and
    // the buffer doubles; a size of 0 starts at 256 bytes.
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    for (;;) {
      const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
      if (n < 0) return fail(os_error_text(errno));
      if (static_cast<std::size_t>(n) < link.size()) {
        link.resize(static_cast<std::size_t>(n));
        break;
      }
      link.resize(link.size() * 2);
    }
    if (link.empty()) return fail(os_error_text(ENOENT));
    if (link.front() == '/') {
      path = std::move(link);
    } else {
      const auto slash = path.rfind('/');
      // A relative link counts from the link's folder: /a/b/l pointing to x gives /a/b/x.
      path = slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
    }
  }
  return fail(os_error_text(ELOOP));
}

// ---- replacing a file through a temporary file beside it ----------------------------------

namespace {

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

TempFile::TempFile(TempFile&& other) noexcept
    : fd_(std::move(other.fd_)), path_(std::move(other.path_)), final_mode_(other.final_mode_) {
  other.path_.clear();
}

TempFile::~TempFile() {
  // Closed before the unlink; an empty path_ means committed, moved from or already removed.
  fd_ = FileDescriptor();
  if (!path_.empty()) ::unlink(path_.c_str());
}

Error TempFile::fail_and_remove(int error_number) {
  fd_ = FileDescriptor();
  ::unlink(path_.c_str());
  path_.clear();
  return fail(os_error_text(error_number));
}

Result<void> TempFile::commit(const std::string& target) {
  // Mode, fsync, close, then rename: the target's name moves only after the data and mode are
  // synced, and close_checked catches an error that close reports.
  if (::fchmod(fd_.get(), final_mode_) != 0) return fail_and_remove(errno);
  if (::fsync(fd_.get()) != 0) return fail_and_remove(errno);
  if (const int err = fd_.close_checked(); err != 0) return fail_and_remove(err);
  if (::rename(path_.c_str(), target.c_str()) != 0) return fail_and_remove(errno);
  path_.clear();  // it is the target now

  // Make the rename itself durable; a folder that cannot be synced changes nothing.
  FileDescriptor dir(::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.is_open()) ::fsync(dir.get());
  return {};
}

Result<TempFile> create_temp_file_beside(const std::string& target, std::optional<mode_t> mode, int* error_number) {
  const std::string folder = folder_of(target);
  const auto slash = target.rfind('/');
  // The temporary name adds 22 bytes to the target's; a long target name is cut so that the
  // temporary one stays within the 255 bytes a file name may have.
  constexpr std::size_t kMaxBaseInTempName = 200;
  // A target /d/song.xml gives temporary names like /d/.song.xml.<16 hex digits>.tmp.
  const std::string base = (slash == std::string::npos ? target : target.substr(slash + 1))
                               .substr(0, kMaxBaseInTempName);
  std::random_device seed;
  // Two random_device draws and the process id seed the generator, so processes writing the same
  // target draw different suffixes.
  std::mt19937_64 rng((std::uint64_t{seed()} << 32) ^ seed() ^ static_cast<std::uint64_t>(::getpid()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(rng()));
    std::string temp = (folder == "/" ? std::string("/") : folder + "/") + "." + base + "." + suffix + ".tmp";
    // Created with the mode a new file gets, which fstat reads back (the umask or the
    // folder's default ACL applied), then made private while it is written.
    FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    // O_EXCL refuses any existing file; each collision draws a new suffix, up to 100 times, then
    // EEXIST.
    if (!fd.is_open()) {
      if (errno == EEXIST) continue;
      if (error_number) *error_number = errno;
      return fail(os_error_text(errno));
    }
    TempFile file(std::move(fd), std::move(temp), 0600);
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0 || ::fchmod(file.fd(), 0600) != 0) {
      if (error_number) *error_number = errno;
      return file.fail_and_remove(errno);
    }
    // Keeps the permission, setuid, setgid and sticky bits; without a requested mode the file
    // takes the mode its creation gave it.
    file.final_mode_ = (mode ? *mode : st.st_mode) & 07777;
    return file;
  }
  if (error_number) *error_number = EEXIST;
  return fail(os_error_text(EEXIST));
}

Result<void> replace_through_temp_file(const std::string& target, std::optional<mode_t> mode,
                                       const WriteContents& write, int* create_error) {
  // create_error receives the errno only when the temporary file could not be made or prepared,
  // which tells that case apart from a failed write or commit.
  auto temp = create_temp_file_beside(target, mode, create_error);
  if (!temp) return pass_on(temp);
  if (auto written = write(temp->fd()); !written) return written;  // the temporary file goes
  return temp->commit(target);
}

}  // namespace corvane
