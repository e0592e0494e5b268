/*
 * Implements the string helpers and the caller-error log line. Incoming C strings become views
 * checked as UTF-8, and outgoing text becomes a malloc'd copy that the caller frees. Caller errors
 * are logged without ever throwing.
 */
#include "ffi_support.h"

#include <cstdlib>
#include <cstring>

#include "corvane/utf8.h"

namespace ffi {

std::optional<std::string_view> str_in(const char* function, const char* s) {
  if (s == nullptr) {
    caller_error(function, "null string");
    return std::nullopt;
  }
  std::string_view text(s);
  if (!corvane::is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::string_view str_in_or_empty(const char* function, const char* s) {
  return str_in(function, s).value_or(std::string_view());
}

char* str_out(std::string_view text) {
  // A NUL inside the text would cut the C copy short without notice, so such text is replaced as a
  // whole by "".
  if (text.find('\0') != std::string_view::npos) text = {};
  auto* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out == nullptr) throw std::bad_alloc();
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

char* empty_str_out() noexcept {
  auto* out = static_cast<char*>(std::malloc(1));
  if (out != nullptr) out[0] = '\0';
  return out;
}

void caller_error(const char* function, std::string_view what) noexcept {
  // The try swallows an allocation failure while building the message, which keeps the noexcept
  // promise.
  try {
    std::string message("caller error in ");
    message.append(function).append(": ").append(what);
    corvane::log::error(message);
  } catch (...) {
  }
}

}  // namespace ffi
