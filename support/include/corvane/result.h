#pragma once
// Fallible results inside the core. The error is the message that the caller logs or
// turns into a failure value at the flat interface.

#include <expected>
#include <string>
#include <utility>

namespace corvane {

template <class T>
using Result = std::expected<T, std::string>;

using Error = std::unexpected<std::string>;

inline Error fail(std::string message) { return Error(std::move(message)); }

// Hands the error of a failed step on to the caller, whatever the two value types:
//   auto text = read_whole_file(path);
//   if (!text) return corvane::pass_on(text);
template <class T>
Error pass_on(Result<T>& failed) {
  return Error(std::move(failed.error()));
}

}  // namespace corvane

// Runs a step whose value is not needed and returns its error from the enclosing function
// when it fails: CORVANE_TRY(write_all(fd, bytes));
#define CORVANE_TRY(...)                                                             \
  do {                                                                               \
    if (auto corvane_step_ = (__VA_ARGS__); !corvane_step_) return ::corvane::pass_on(corvane_step_); \
  } while (false)
