#pragma once
// Debug renderings of texts for the dispatcher's log lines.
//
// A quoted text is '"' + text + '"' with \\ for a backslash, \" for a double quote, \n, \r,
// \t and \0, and \u{hex} (lowercase, no leading zeros) for every other control character
// and for the invisible code points: non-breaking and other non-ASCII spaces, line and
// paragraph separators, format characters (soft hyphen, zero-width and bidirectional
// controls, the byte-order mark, tag characters), private-use characters, noncharacters,
// combining marks of the general combining blocks and variation selectors. Other non-ASCII
// text stays as it is; the single quote is not escaped. Bytes that are not UTF-8 are
// written as \x followed by two uppercase hex digits.

#include <string>
#include <string_view>
#include <vector>

namespace calderwyn {

std::string debug_quoted(std::string_view text);

// "[" + the quoted items joined by ", " + "]"; "[]" when empty.
std::string debug_list(const std::vector<std::string>& items);

}  // namespace calderwyn
