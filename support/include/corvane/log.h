#pragma once
// The core's log: one line per message on standard output. Each line is written whole
// under a mutex and flushed at once, so lines from worker threads never interleave and a
// reader at the other end of a pipe sees them immediately. Never call it from the audio thread.
//
// The desktop application's Qt message handler writes its lines through write_whole_line, under
// the same mutex, to standard output or standard error.

#include <string_view>

namespace corvane::log {

// Writes `prefix` + `message` + "\n" as one line.
void line(std::string_view prefix, std::string_view message);

inline void error(std::string_view message) { line("[ERROR] ", message); }
inline void warn(std::string_view message) { line("[WARN] ", message); }
inline void debug(std::string_view message) { line("[DEBUG] ", message); }

enum class Stream { standard_output, standard_error };

// Writes `text` (a whole line with its line break, formatted by the caller) in one write to
// `stream` and flushes it, under the log's mutex.
void write_whole_line(Stream stream, std::string_view text);

}  // namespace corvane::log
