#include "models/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "corvane/file_system.h"

namespace drune {

namespace {

// Closes the descriptor on every path out.
class Fd {
 public:
  explicit Fd(int fd) noexcept : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const noexcept { return fd_; }
  // Closes now and reports the error close gives (a delayed write error, for example).
  int close_checked() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

corvane::Error os_error(int error_number) {
  return corvane::fail(corvane::os_error_text(error_number));
}

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows a chain of symbolic links at `path` to the file they finally name (which need not
// exist yet), so that the write replaces that file and keeps the links.
corvane::Result<std::string> resolve_symlinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return path;
      return os_error(errno);
    }
    if (!S_ISLNK(st.st_mode)) return path;
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    for (;;) {
      const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
      if (n < 0) return os_error(errno);
      if (static_cast<std::size_t>(n) < link.size()) {
        link.resize(static_cast<std::size_t>(n));
        break;
      }
      link.resize(link.size() * 2);
    }
    if (link.empty()) return os_error(ENOENT);
    if (link.front() == '/') {
      path = std::move(link);
    } else {
      const auto slash = path.rfind('/');
      path = slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
    }
  }
  return os_error(ELOOP);
}

bool cannot_create_in_folder(int error_number) noexcept {
  return error_number == EACCES || error_number == EPERM || error_number == EROFS;
}

// A target that is not a regular file (a pipe, a device) has no size to reserve or cut:
// it is opened and written as it is.
corvane::Result<void> write_through(const std::string& path, std::string_view bytes) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return os_error(errno);
  if (auto written = write_all(fd.get(), bytes); !written) return written;
  if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) return os_error(errno);
  if (const int err = fd.close_checked(); err != 0) return os_error(err);
  return {};
}

}  // namespace

corvane::Result<std::string> read_whole_file(std::string_view path) {
  const std::string name(path);
  // Not blocking, so that a pipe without a writer is refused instead of waited for.
  Fd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return os_error(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return os_error(errno);
  if (S_ISDIR(st.st_mode)) return os_error(EISDIR);
  if (!S_ISREG(st.st_mode)) return corvane::fail("not a regular file");
  const char* too_large = "file is larger than 1 GiB";
  if (static_cast<std::uint64_t>(st.st_size) > kMaxReadBytes) return corvane::fail(too_large);
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return os_error(errno);

  std::string data;
  data.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (static_cast<std::uint64_t>(n) > kMaxReadBytes - data.size()) return corvane::fail(too_large);
    data.append(buf, static_cast<std::size_t>(n));
  }
  return data;
}

corvane::Result<void> write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

// ---- mechanisms ----------------------------------------------------------------------------

TempFile::TempFile(TempFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
  other.path_.clear();
}

TempFile::~TempFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) ::unlink(path_.c_str());
}

corvane::Error TempFile::fail_and_remove(int error_number) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(path_.c_str());
  path_.clear();
  return os_error(error_number);
}

corvane::Result<void> TempFile::commit(const std::string& target) {
  if (::fsync(fd_) != 0) return fail_and_remove(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return fail_and_remove(errno);
  if (::rename(path_.c_str(), target.c_str()) != 0) return fail_and_remove(errno);
  path_.clear();  // it is the target now

  // Make the rename itself durable; a folder that cannot be synced changes nothing.
  Fd dir(::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return {};
}

corvane::Result<TempFile> create_temp_file_beside(const std::string& target, std::optional<mode_t> mode,
                                                 int* error_number) {
  // A fresh name beside the target; O_EXCL never opens somebody else's file.
  const std::string folder = folder_of(target);
  const auto slash = target.rfind('/');
  // The temporary name adds 22 bytes to the target's; a long target name is cut so that the
  // temporary one stays within the 255 bytes a file name may have.
  constexpr std::size_t kMaxBaseInTempName = 200;
  const std::string base = (slash == std::string::npos ? target : target.substr(slash + 1))
                               .substr(0, kMaxBaseInTempName);
  std::random_device seed;
  std::mt19937_64 rng((std::uint64_t{seed()} << 32) ^ seed() ^ static_cast<std::uint64_t>(::getpid()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(rng()));
    std::string temp = (folder == "/" ? std::string("/") : folder + "/") + "." + base + "." + suffix + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode ? 0600 : 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      if (error_number) *error_number = errno;
      return os_error(errno);
    }
    TempFile file(fd, std::move(temp));
    if (mode && ::fchmod(fd, *mode & 07777) != 0) {
      if (error_number) *error_number = errno;
      return file.fail_and_remove(errno);
    }
    return file;
  }
  if (error_number) *error_number = EEXIST;
  return os_error(EEXIST);
}

corvane::Result<void> replace_through_temp_file(const std::string& target, std::optional<mode_t> mode,
                                                const WriteContents& write, int* create_error) {
  auto temp = create_temp_file_beside(target, mode, create_error);
  if (!temp) return corvane::fail(std::move(temp.error()));
  if (auto written = write(temp->fd()); !written) return written;  // the temporary file goes
  return temp->commit(target);
}

corvane::Result<void> rewrite_in_place(const std::string& target, std::string_view bytes) {
  Fd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (fd.get() < 0) return os_error(errno);
  if (!bytes.empty()) {
    // Reserving fails with ENOSPC, EDQUOT or EFBIG before any byte has changed. A file
    // system without reservations (EOPNOTSUPP) or a size it refuses to reserve (EINVAL)
    // goes on without one.
    if (::fallocate(fd.get(), 0, 0, static_cast<off_t>(bytes.size())) != 0 && errno != EOPNOTSUPP &&
        errno != EINVAL)
      return os_error(errno);
  }
  if (auto written = write_all(fd.get(), bytes); !written) return written;
  if (::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0) return os_error(errno);
  if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) return os_error(errno);
  if (const int err = fd.close_checked(); err != 0) return os_error(err);
  return {};
}

// ---- policy --------------------------------------------------------------------------------

corvane::Result<void> write_file_safely(std::string_view path, std::string_view bytes) {
  auto resolved = resolve_symlinks(std::string(path));
  if (!resolved) return corvane::fail(resolved.error());
  const std::string& target = *resolved;

  struct stat old {};
  const bool target_exists = ::stat(target.c_str(), &old) == 0;
  if (target_exists && S_ISDIR(old.st_mode)) return os_error(EISDIR);
  if (target_exists) {
    // A file the user may not write stays protected, as a plain write would leave it.
    if (::access(target.c_str(), W_OK) != 0) return os_error(errno);
    if (!S_ISREG(old.st_mode)) return write_through(target, bytes);
    // A rename would part the other names from the file, or hand it to this user.
    if (old.st_nlink > 1 || old.st_uid != ::geteuid()) return rewrite_in_place(target, bytes);
  }

  const std::optional<mode_t> mode = target_exists ? std::optional<mode_t>(old.st_mode) : std::nullopt;
  int create_error = 0;
  auto replaced = replace_through_temp_file(
      target, mode, [bytes](int fd) { return write_all(fd, bytes); }, &create_error);
  // A folder that takes no new file: an existing file can still be rewritten where it is.
  if (!replaced && target_exists && cannot_create_in_folder(create_error)) return rewrite_in_place(target, bytes);
  return replaced;
}

corvane::Result<void> save_file(std::string_view path, std::string_view bytes) {
  auto parent = corvane::parent_dir(path);
  if (!parent) return corvane::fail(parent.error());
  if (auto created = corvane::create_folders(*parent); !created) return created;
  return write_file_safely(path, bytes);
}

}  // namespace drune
