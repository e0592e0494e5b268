#pragma once
// Helpers that every file of the flat interface uses: strings in and out, caller errors,
// and the boundary guard that keeps exceptions from crossing the interface.

#define CORVANE_CORE_BUILD 1
#include "corvane_ffi.h"

#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/log.h"
#include "corvane/saturating.h"

struct U64Vec {
  std::vector<std::uint64_t> ids;
};

namespace ffi {

// An incoming string as UTF-8 text, or nullopt when it is not valid UTF-8 (or NULL, which
// is reported as a caller error of `function`).
std::optional<std::string_view> str_in(const char* function, const char* s);

// The same, with invalid text taken as the empty string.
std::string_view str_in_or_empty(const char* function, const char* s);

// A newly allocated NUL-terminated copy for the caller, released with string_free; ""
// when the text holds a NUL. Throws std::bad_alloc when memory runs out.
char* str_out(std::string_view text);

// The fallback of functions that return a string: a new "" (NULL only when even that
// cannot be allocated).
char* empty_str_out() noexcept;

// A record id for the caller: the id, or -1 for none.
inline std::int64_t id_or_none(std::optional<std::uint64_t> id) noexcept {
  return id ? static_cast<std::int64_t>(*id) : -1;
}

// Prints "[ERROR] caller error in <function>: <what>".
void caller_error(const char* function, std::string_view what) noexcept;

// Runs `body` and turns any exception (allocation failure) into `fallback` with an
// "[ERROR] " line naming the function.
template <class R, class F>
R guard(const char* function, R fallback, F&& body) noexcept {
  try {
    return std::forward<F>(body)();
  } catch (const std::exception& e) {
    try {
      corvane::log::error(std::string(function) + ": " + e.what());
    } catch (...) {
    }
  } catch (...) {
    try {
      corvane::log::error(std::string(function) + ": unknown failure");
    } catch (...) {
    }
  }
  return fallback;
}

template <class F>
void guard_void(const char* function, F&& body) noexcept {
  guard<int>(function, 0, [&] {
    std::forward<F>(body)();
    return 0;
  });
}

}  // namespace ffi
