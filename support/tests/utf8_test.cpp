/*
 * Checks the UTF-8 helpers against fixed byte strings. The validator must reject overlong forms,
 * surrogates, values above U+10FFFF, stray continuation bytes and truncated sequences, and must
 * accept an embedded NUL. Encoding and decoding must round-trip at each encoded-length boundary.
 * to_valid_utf8 must keep valid text and replace bad bytes so that its result always validates.
 */
#include "corvane/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One validator case; the name is streamed on failure to identify it.
struct Case {
  const char* name;
  std::string bytes;
  bool valid;
};

TEST(Utf8, ValidatorTable) {
  const Case cases[] = {
      {"empty", "", true},
      {"ascii", "hello", true},
      {"two-byte", "\xC3\xA9", true},
      {"three-byte", "\xE2\x82\xAC", true},
      {"four-byte", "\xF0\x9F\x8E\x99", true},
      {"max code point", "\xF4\x8F\xBF\xBF", true},
      {"embedded NUL is valid UTF-8", std::string("a\0b", 3), true},
      {"overlong slash", "\xC0\xAF", false},
      {"overlong two-byte C1", "\xC1\xBF", false},
      {"overlong three-byte", "\xE0\x80\xAF", false},
      {"overlong four-byte", "\xF0\x80\x80\xAF", false},
      {"lead surrogate", "\xED\xA0\x80", false},
      {"trail surrogate", "\xED\xBF\xBF", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"F5 lead", "\xF5\x80\x80\x80", false},
      {"lone continuation", "\x80", false},
      {"truncated two-byte", "\xC3", false},
      {"truncated four-byte", "\xF0\x9F\x8E", false},
      {"bad continuation", "\xE2\x28\xA1", false},
      {"FF byte", "\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(corvane::is_valid_utf8(c.bytes), c.valid) << c.name;
}

TEST(Utf8, DecodeAndAppendRoundTrip) {
  // Code points at both ends of each encoded length, from NUL to the highest code point, so every
  // length of append_utf8 output and decode_utf8 input is covered.
  for (const char32_t cp : {U'\0', U'A', char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF},
                            char32_t{0x800}, char32_t{0xFFFD}, char32_t{0x10000},
                            char32_t{0x10FFFF}}) {
    std::string text;
    corvane::append_utf8(text, cp);
    std::size_t pos = 0;
    EXPECT_EQ(corvane::decode_utf8(text, pos), cp);
    EXPECT_EQ(pos, text.size());
  }
  // Decoding starts mid-string at pos 1. On an overlong form it returns an empty result and leaves
  // pos where it was.
  std::size_t pos = 1;
  EXPECT_FALSE(corvane::decode_utf8("a\xC0\xAF", pos));
  EXPECT_EQ(pos, 1u);  // unchanged on failure
}

TEST(Utf8, ToValidReplacesEachBadByte) {
  struct Replace {
    const char* name;
    std::string in;
    std::string out;
  };
  // Replacement goes byte by byte: a two-byte truncated tail gives two replacements, and each byte
  // of an overlong form is replaced on its own.
  const Replace cases[] = {
      {"valid text is kept", "a\xC3\xA4\xF0\x9F\x8E\x99", "a\xC3\xA4\xF0\x9F\x8E\x99"},
      {"a stray byte", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"a truncated sequence at the end, byte by byte", "b\xE2\x82", "b\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"an overlong form", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"empty", "", ""},
  };
  for (const Replace& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(corvane::to_valid_utf8(c.in), c.out);
    // Whatever the input, the output must pass the validator.
    EXPECT_TRUE(corvane::is_valid_utf8(corvane::to_valid_utf8(c.in)));
  }
}

}  // namespace
