#pragma once
// An operating-system error number with the two renderings that the dispatcher's log lines
// use: the debug form, as in Os { code: 2, kind: NotFound, message: "No such file or
// directory" }, and the display form, as in "No such file or directory (os error 2)".

#include <string>
#include <string_view>

namespace calderwyn {

struct OsError {
  int code = 0;
  friend bool operator==(const OsError&, const OsError&) = default;
};

// The kind name of an error number (NotFound, PermissionDenied, ..., Uncategorized).
std::string_view os_error_kind(int code) noexcept;

// The system's message for an error number.
std::string os_error_message(int code);

std::string debug(OsError error);
std::string display(OsError error);

}  // namespace calderwyn
