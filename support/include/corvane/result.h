#pragma once
// Fallible results inside the core. The error is the message that the caller logs or
// turns into a failure value at the flat interface.

#include <expected>
#include <string>

namespace corvane {

template <class T>
using Result = std::expected<T, std::string>;

using Error = std::unexpected<std::string>;

inline Error fail(std::string message) { return Error(std::move(message)); }

}  // namespace corvane
