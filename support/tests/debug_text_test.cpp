#include "corvane/debug_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  for (const Case& c : cases) EXPECT_EQ(debug_quoted(c.text), c.expected) << c.expected;
}

TEST(DebugQuotedChar, EscapesTheSingleQuoteNotTheDoubleQuote) {
  EXPECT_EQ(debug_quoted_char(U'a'), "'a'");
  EXPECT_EQ(debug_quoted_char(U'\''), R"('\'')");
  EXPECT_EQ(debug_quoted_char(U'"'), R"('"')");
  EXPECT_EQ(debug_quoted_char(U'\n'), R"('\n')");
  EXPECT_EQ(debug_quoted_char(0x7F), R"('\u{7f}')");
  EXPECT_EQ(debug_quoted_char(0x200B), R"('\u{200b}')");
  EXPECT_EQ(debug_quoted_char(0xE9), "'\xc3\xa9'");
}
