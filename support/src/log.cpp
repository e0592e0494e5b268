#include "corvane/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace corvane::log {

namespace {
// Never destroyed: a detached worker may print a late line while the program ends.
std::mutex& log_mutex() {
  static std::mutex* const m = new std::mutex;
  return *m;
}
}  // namespace

void line(std::string_view prefix, std::string_view message) {
  std::string text;
  text.reserve(prefix.size() + message.size() + 1);
  text.append(prefix).append(message).push_back('\n');
  write_whole_line(Stream::standard_output, text);
}

void write_whole_line(Stream stream, std::string_view text) {
  std::FILE* const file = stream == Stream::standard_error ? stderr : stdout;
  std::lock_guard lock(log_mutex());
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

}  // namespace corvane::log
