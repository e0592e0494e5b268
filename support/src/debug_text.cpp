#include "corvane/debug_text.h"

#include <cstdint>
#include <optional>

#include "corvane/utf8.h"

namespace corvane {

namespace {

// Both ends are inclusive; a single code point has first equal to last.
struct Range {
  char32_t first;
  char32_t last;
};

// Code points above U+009F that are written escaped, in ascending order.
constexpr Range kInvisible[] = {
    {0x00A0, 0x00A0},   {0x00AD, 0x00AD},   {0x0300, 0x036F},   {0x0600, 0x0605},
    {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x1680, 0x1680},
    {0x180E, 0x180E},   {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF},   {0x2000, 0x200F},
    {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},   {0x20D0, 0x20FF},
    {0x3000, 0x3000},   {0xE000, 0xF8FF},   {0xFDD0, 0xFDEF},   {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF}, {0xF0000, 0x10FFFF},
};

// Writes at least min_digits hex digits, most significant first, through an 8-byte buffer that
// holds any 32-bit value: 0x7 with 2 digits gives 07, and 0x1F in lower case with 1 digit gives
// 1f.
void append_hex(std::string& out, std::uint32_t value, bool upper, int min_digits) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char buffer[8];
  int n = 0;
  do {
    buffer[n++] = digits[value & 0xF];
    value >>= 4;
  } while (value != 0 || n < min_digits);
  while (n > 0) out.push_back(buffer[--n]);
}

// Appends the escape of `cp` shared by strings and characters; false when it has none.
bool append_common_escape(std::string& out, char32_t cp) {
  switch (cp) {
    case U'\\': out.append("\\\\"); return true;
    case U'\n': out.append("\\n"); return true;
    case U'\r': out.append("\\r"); return true;
    case U'\t': out.append("\\t"); return true;
    case U'\0': out.append("\\0"); return true;
    default:
      if (!is_shown_escaped(cp)) return false;
      out.append("\\u{");
      append_hex(out, cp, false, 1);
      out.push_back('}');
      return true;
  }
}

}  // namespace

bool is_shown_escaped(char32_t c) noexcept {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if ((c & 0xFFFE) == 0xFFFE) return true;  // U+xxFFFE and U+xxFFFF are noncharacters
  for (const Range& r : kInvisible) {
    // The table is ascending, so once c is below a range it is below every later one too.
    if (c < r.first) return false;
    if (c <= r.last) return true;
  }
  return false;
}

std::string debug_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const std::optional<char32_t> cp = decode_utf8(text, pos);
    if (!cp) {
      out.append("\\x");
      append_hex(out, static_cast<unsigned char>(text[pos]), true, 2);
      ++pos;
      continue;
    }
    if (*cp == U'"') {
      out.append("\\\"");
    } else if (!append_common_escape(out, *cp)) {
      out.append(text.substr(start, pos - start));
    }
  }
  out.push_back('"');
  return out;
}

std::string debug_quoted_char(char32_t cp) {
  std::string out = "'";
  if (cp == U'\'') {
    out.append("\\'");
  } else if (!append_common_escape(out, cp)) {
    append_utf8(out, cp);
  }
  out.push_back('\'');
  return out;
}

}  // namespace corvane
