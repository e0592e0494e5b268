#pragma once
// LogFormatted: one log line from a printf-style format, for the host's messages with fields
// ("%s", "%.2f", "%d"). GUI thread or any thread but the audio thread: it allocates and logs.

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

#include "corvane/log.h"

namespace morvish::tarnu {

[[gnu::format(printf, 2, 3)]] inline void LogFormatted(std::string_view prefix, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list measure;
  va_copy(measure, args);
  const int size = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  corvane::log::line(prefix, text);
}

}  // namespace morvish::tarnu
