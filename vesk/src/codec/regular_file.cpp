/*
 * Opens import sources as regular files and reads them by offset. The RegularFile owns its
 * descriptor and its destructor closes it, so each early return in open closes it too.
 */
#include "codec/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "corvane/file_system.h"

namespace vesk {

corvane::Result<RegularFile> RegularFile::open(std::string_view path) {
  const std::string name(path);
  RegularFile file;
  do {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, so the type check below can
    // refuse it at once.
    file.fd_ = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (file.fd_ < 0 && errno == EINTR);
  if (file.fd_ < 0) return corvane::fail(corvane::os_error_text(errno));
  struct stat st {};
  if (::fstat(file.fd_, &st) != 0) return corvane::fail(corvane::os_error_text(errno));
  if (!S_ISREG(st.st_mode)) return corvane::fail("not a regular file");
  const int flags = ::fcntl(file.fd_, F_GETFL);
  // Once the flag is cleared, reads from the regular file block as usual.
  if (flags < 0 || ::fcntl(file.fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return corvane::fail(corvane::os_error_text(errno));
  }
  file.size_ = static_cast<std::uint64_t>(st.st_size);
  return file;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

RegularFile::ReadOutcome RegularFile::read_at(std::uint64_t offset, void* into,
                                              std::size_t length) const noexcept {
  auto* p = static_cast<unsigned char*>(into);
  ReadOutcome out;
  while (out.bytes < length) {
    const ssize_t n = ::pread(fd_, p + out.bytes, length - out.bytes, static_cast<off_t>(offset + out.bytes));
    if (n < 0) {
      if (errno == EINTR) continue;
      out.error = errno;
      break;
    }
    // Zero bytes means end of file: the outcome has fewer bytes than asked for and error 0.
    if (n == 0) break;
    out.bytes += static_cast<std::size_t>(n);
  }
  return out;
}

}  // namespace vesk
