#include "models/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "corvane/file_system.h"

namespace drune {

namespace {

corvane::Error os_error(int error_number) {
  return corvane::fail(corvane::os_error_text(error_number));
}

corvane::Result<void> write_bytes(int fd, std::string_view bytes) {
  if (const int err = corvane::write_all(fd, bytes.data(), bytes.size()); err != 0) return os_error(err);
  return {};
}

bool cannot_create_in_folder(int error_number) noexcept {
  return error_number == EACCES || error_number == EPERM || error_number == EROFS;
}

}  // namespace

std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  if (bytes % kGiB == 0 && bytes != 0) return std::to_string(bytes / kGiB) + " GiB";
  return std::to_string(bytes) + " bytes";
}

corvane::Result<std::string> read_whole_file(std::string_view path) { return read_whole_file(path, kMaxReadBytes); }

corvane::Result<std::string> read_whole_file(std::string_view path, std::uint64_t max_bytes) {
  const std::string name(path);
  // Not blocking, so that a pipe without a writer is refused instead of waited for.
  corvane::FileDescriptor fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return os_error(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return os_error(errno);
  if (S_ISDIR(st.st_mode)) return os_error(EISDIR);
  if (!S_ISREG(st.st_mode)) return corvane::fail(corvane::kNotARegularFile);
  const auto too_large = [max_bytes] { return corvane::fail("file is larger than " + size_text(max_bytes)); };
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return too_large();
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
    if (static_cast<std::uint64_t>(n) > max_bytes - data.size()) return too_large();
    data.append(buf, static_cast<std::size_t>(n));
  }
  return data;
}

// ---- mechanisms ----------------------------------------------------------------------------

corvane::Result<void> rewrite_in_place(const std::string& target, std::string_view bytes) {
  auto opened = corvane::open_regular_file_for_writing(target, false);
  if (!opened) return corvane::pass_on(opened);
  corvane::FileDescriptor fd = std::move(*opened);
  if (!bytes.empty()) {
    // Reserving fails with ENOSPC, EDQUOT or EFBIG before any byte has changed. A file
    // system without reservations (EOPNOTSUPP) or a size it refuses to reserve (EINVAL)
    // goes on without one.
    if (::fallocate(fd.get(), 0, 0, static_cast<off_t>(bytes.size())) != 0 && errno != EOPNOTSUPP &&
        errno != EINVAL)
      return os_error(errno);
  }
  if (auto written = write_bytes(fd.get(), bytes); !written) return written;
  if (::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0) return os_error(errno);
  if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) return os_error(errno);
  if (const int err = fd.close_checked(); err != 0) return os_error(err);
  return {};
}

// ---- policy --------------------------------------------------------------------------------

corvane::Result<void> write_file_safely(std::string_view path, std::string_view bytes) {
  auto resolved = corvane::resolve_symlinks(std::string(path));
  if (!resolved) return corvane::pass_on(resolved);
  const std::string& target = *resolved;

  // A folder, a pipe or a device is refused before anything could wait on it.
  auto existing = corvane::inspect_write_target(target);
  if (!existing) return corvane::pass_on(existing);
  const bool target_exists = existing->has_value();
  if (target_exists) {
    const struct stat& old = **existing;
    // A file the user may not write stays protected, as a plain write would leave it.
    if (::access(target.c_str(), W_OK) != 0) return os_error(errno);
    // A rename would part the other names from the file, or hand it to this user.
    if (old.st_nlink > 1 || old.st_uid != ::geteuid()) return rewrite_in_place(target, bytes);
  }

  const std::optional<mode_t> mode = target_exists ? std::optional<mode_t>((*existing)->st_mode) : std::nullopt;
  int create_error = 0;
  auto replaced = corvane::replace_through_temp_file(
      target, mode, [bytes](int fd) { return write_bytes(fd, bytes); }, &create_error);
  // A folder that takes no new file: an existing file can still be rewritten where it is.
  if (!replaced && target_exists && cannot_create_in_folder(create_error)) return rewrite_in_place(target, bytes);
  return replaced;
}

corvane::Result<void> save_file(std::string_view path, std::string_view bytes) {
  CORVANE_TRY(corvane::create_parent_folders(path));
  return write_file_safely(path, bytes);
}

}  // namespace drune
