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

// Writes all of `bytes`, retrying short writes and interruptions. Returns 0 or errno.
int write_all(int fd, std::string_view bytes) noexcept {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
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

corvane::Result<void> write_in_place(const std::string& path, std::string_view bytes) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return os_error(errno);
  if (const int err = write_all(fd.get(), bytes); err != 0) return os_error(err);
  if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) return os_error(errno);
  if (const int err = fd.close_checked(); err != 0) return os_error(err);
  return {};
}

}  // namespace

corvane::Result<std::string> read_whole_file(std::string_view path) {
  const std::string name(path);
  Fd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return os_error(errno);
  std::string data;
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    data.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  return data;
}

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
    // Something that is not a regular file (a device, a pipe) is written to, never replaced.
    if (!S_ISREG(old.st_mode)) return write_in_place(target, bytes);
  }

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
  std::string temp;
  int fd = -1;
  int open_error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(rng()));
    temp = (folder == "/" ? std::string("/") : folder + "/") + "." + base + "." + suffix + ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) break;
    open_error = errno;
    if (open_error != EEXIST) break;
  }
  if (fd < 0) {
    if (cannot_create_in_folder(open_error)) return write_in_place(target, bytes);
    return os_error(open_error);
  }

  Fd file(fd);
  auto fail_and_remove = [&](int error_number) {
    if (file.get() >= 0) file.close_checked();
    ::unlink(temp.c_str());
    return os_error(error_number);
  };
  if (const int err = write_all(file.get(), bytes); err != 0) return fail_and_remove(err);
  if (target_exists && ::fchmod(file.get(), old.st_mode & 07777) != 0) return fail_and_remove(errno);
  if (::fsync(file.get()) != 0) return fail_and_remove(errno);
  if (const int err = file.close_checked(); err != 0) return fail_and_remove(err);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail_and_remove(errno);

  // Make the rename itself durable; a folder that cannot be synced changes nothing.
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return {};
}

corvane::Result<void> save_file(std::string_view path, std::string_view bytes) {
  auto parent = corvane::parent_dir(path);
  if (!parent) return corvane::fail(parent.error());
  if (auto created = corvane::create_folders(*parent); !created) return created;
  return write_file_safely(path, bytes);
}

}  // namespace drune
