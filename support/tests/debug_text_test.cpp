#include "corvane/debug_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "corvane/utf8.h"

using corvane::debug_quoted;
using corvane::debug_quoted_char;

TEST(DebugQuoted, EscapesLikeTheLogLinesExpect) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"/usr/bin/scanner", R"("/usr/bin/scanner")"},
      {R"(C:\Program Files\Common Files\VST3)", R"("C:\\Program Files\\Common Files\\VST3")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {"it's", R"("it's")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {std::string("nul\0byte", 8), R"("nul\0byte")"},
      {"\x01\x1b\x1f\x7f", R"("\u{1}\u{1b}\u{1f}\u{7f}")"},
      {"\xc2\x85", R"("\u{85}")"},                         // C1 control
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x99", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x99\""},
      {"\xc2\xa0", R"("\u{a0}")"},                         // no-break space
      {"e\xcc\x81", R"("e\u{301}")"},                      // combining acute accent
      {"\xe2\x80\x8b\xe2\x80\xae", R"("\u{200b}\u{202e}")"},  // zero-width space, RLO
      {"\xef\xbb\xbf", R"("\u{feff}")"},
      {"\xee\x80\x80", R"("\u{e000}")"},                   // private use
      {"\xef\xbf\xbf", R"("\u{ffff}")"},                   // noncharacter
      {"\xe4\xb8\xad\xe6\x96\x87", "\"\xe4\xb8\xad\xe6\x96\x87\""},
      {"bad\xff\xc3", R"("bad\xFF\xC3")"},                 // not UTF-8
  };
  // The expected text is streamed on failure so that the failing case can be told apart.
  for (const Case& c : cases) EXPECT_EQ(debug_quoted(c.text), c.expected) << c.expected;
}

// Inside single quotes only the single quote is escaped and a double quote passes unchanged, the
// reverse of debug_quoted. 0xE9 lies in no escaped range, so it comes out as its UTF-8 encoding.
TEST(DebugQuotedChar, EscapesTheSingleQuoteNotTheDoubleQuote) {
  EXPECT_EQ(debug_quoted_char(U'a'), "'a'");
  EXPECT_EQ(debug_quoted_char(U'\''), R"('\'')");
  EXPECT_EQ(debug_quoted_char(U'"'), R"('"')");
  EXPECT_EQ(debug_quoted_char(U'\n'), R"('\n')");
  EXPECT_EQ(debug_quoted_char(0x7F), R"('\u{7f}')");
  EXPECT_EQ(debug_quoted_char(0x200B), R"('\u{200b}')");
  EXPECT_EQ(debug_quoted_char(0xE9), "'\xc3\xa9'");
}

// Every range of escaped code points above U+009F, at both ends and just outside: escaped
// inside, shown as they are outside. Only U+009F (a C1 control) and U+EFFFF (a noncharacter)
// next to a range are escaped for a reason of their own.
TEST(DebugQuoted, EscapedRangesEndWhereTheyShould) {
  struct Range {
    char32_t first;
    char32_t last;
  };
  const Range ranges[] = {
      {0x00A0, 0x00A0},   {0x00AD, 0x00AD},   {0x0300, 0x036F},   {0x0600, 0x0605},
      {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x1680, 0x1680},
      {0x180E, 0x180E},   {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF},   {0x2000, 0x200F},
      {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},   {0x20D0, 0x20FF},
      {0x3000, 0x3000},   {0xE000, 0xF8FF},   {0xFDD0, 0xFDEF},   {0xFE00, 0xFE0F},
      {0xFE20, 0xFE2F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
      {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
      {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF}, {0xF0000, 0x10FFFF},
  };
  auto escaped = [](char32_t cp) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(cp));
    return "'\\u{" + std::string(hex) + "}'";
  };
  // Expected form of a code point shown as it is: its UTF-8 encoding between single quotes.
  auto plain = [](char32_t cp) {
    std::string out = "'";
    corvane::append_utf8(out, cp);
    return out + "'";
  };
  for (const Range& r : ranges) {
    for (const char32_t cp : {r.first, r.last}) EXPECT_EQ(debug_quoted_char(cp), escaped(cp));
    // The point just below a range must be shown as it is, except where it is escaped itself. 0x9F
    // lies below the 0xA0 range and 0xEFFFF below the 0xF0000 range, and both are checked as
    // escaped after the loop.
    if (r.first - 1 != 0x9F && r.first - 1 != 0xEFFFF) {
      EXPECT_EQ(debug_quoted_char(r.first - 1), plain(r.first - 1));
    }
    // The last range ends at 0x10FFFF, the highest code point, so nothing above it is checked.
    if (r.last < 0x10FFFF) {
      EXPECT_EQ(debug_quoted_char(r.last + 1), plain(r.last + 1));
    }
  }
  EXPECT_EQ(debug_quoted_char(0x9F), escaped(0x9F));
  EXPECT_EQ(debug_quoted_char(0xEFFFF), escaped(0xEFFFF));
  EXPECT_EQ(debug_quoted("\xe1\xa0\x8e"), R"("\u{180e}")");  // Mongolian vowel separator
}
