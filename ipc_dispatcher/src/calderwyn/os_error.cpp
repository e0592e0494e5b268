/*
 * Turns an error number into a kind name and the system's message, and joins them into the debug
 * and display texts used in log lines; each rendering asks strerror_r for the message afresh.
 */
#include "calderwyn/os_error.h"

#include <cerrno>
#include <cstring>

#include "calderwyn/debug_format.h"

namespace calderwyn {

std::string_view os_error_kind(int code) noexcept {
  switch (code) {
    case ENOENT: return "NotFound";
    // EACCES and EPERM share one kind; any number not listed here falls to Uncategorized.
    case EACCES:
    case EPERM: return "PermissionDenied";
    case ENOMEM: return "OutOfMemory";
    case EAGAIN: return "WouldBlock";
    case ENOTDIR: return "NotADirectory";
    case EISDIR: return "IsADirectory";
    case ETXTBSY: return "ExecutableFileBusy";
    case E2BIG: return "ArgumentListTooLong";
    default: return "Uncategorized";
  }
}

std::string os_error_message(int code) {
  // The text is copied into a std::string before returning, since strerror_r may hand back a
  // pointer into this local buffer.
  char buffer[256];
  // The GNU strerror_r: thread-safe, returns either `buffer` or a static text.
  return std::string(strerror_r(code, buffer, sizeof buffer));
}

std::string debug(OsError error) {
  std::string text("Os { code: ");
  text.append(std::to_string(error.code))
      .append(", kind: ")
      .append(os_error_kind(error.code))
      .append(", message: ")
      .append(debug_quoted(os_error_message(error.code)))
      .append(" }");
  return text;
}

std::string display(OsError error) {
  return os_error_message(error.code) + " (os error " + std::to_string(error.code) + ")";
}

}  // namespace calderwyn
