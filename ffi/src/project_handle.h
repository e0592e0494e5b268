#pragma once
// What a `ProjectController` handle holds: the project controller of the program, with its
// document, undo and redo stacks, clipboard and services.
//
// Threads: one thread at a time (the GUI thread) uses a handle; the flat layer adds no
// locks. The update check's network worker belongs to the controller and ends by itself
// when the handle is freed.

#include <cmath>
#include <utility>

#include "controllers/project_controller.h"
#include "ffi_support.h"

struct ProjectController {
  drune::ProjectController inner;
};

namespace ffi {

// The boundary of every function on the handle: a NULL handle is a caller error answered
// with `fallback`; otherwise `body(controller)` runs under ffi::guard.
template <class R, class F>
R with_project(const char* function, ProjectController* handle, R fallback, F&& body) noexcept {
  if (handle == nullptr) {
    caller_error(function, "null project controller");
    return fallback;
  }
  return guard<R>(function, fallback, [&]() -> R { return std::forward<F>(body)(handle->inner); });
}

template <class F>
void with_project_void(const char* function, ProjectController* handle, F&& body) noexcept {
  if (handle == nullptr) return caller_error(function, "null project controller");
  guard_void(function, [&] { std::forward<F>(body)(handle->inner); });
}

// A time or gain that the document would store: NaN and the infinities are refused with a
// caller-error line, since the project writer refuses them and the project could then no
// longer be saved.
inline bool finite_or_caller_error(const char* function, double value) noexcept {
  if (std::isfinite(value)) return true;
  caller_error(function, "number is not finite");
  return false;
}

// A string result: a NULL handle or a failure gives a new "".
template <class F>
char* with_project_str(const char* function, ProjectController* handle, F&& body) noexcept {
  char* out = with_project<char*>(function, handle, nullptr, std::forward<F>(body));
  return out != nullptr ? out : empty_str_out();
}

}  // namespace ffi
