#pragma once
// Texts shown inside log lines and messages, written so that they stay on one line and
// show what is really there: '"' + text + '"' with \\ for a backslash, \" for a double
// quote, \n, \r, \t, \0, \u{hex} (lower case, no leading zeros) for other control and
// invisible characters (format characters, unusual spaces, combining marks, private use,
// noncharacters), and \xHH for a byte that is not UTF-8. Printable text, non-ASCII
// included, stays as it is; the single quote is not escaped.

#include <string>
#include <string_view>

namespace corvane {

std::string debug_quoted(std::string_view text);

// One character between single quotes: the same escapes, but the single quote is escaped
// and the double quote is not.
std::string debug_quoted_char(char32_t cp);

// True for the code points written as \u{hex}.
bool is_shown_escaped(char32_t cp) noexcept;

}  // namespace corvane
