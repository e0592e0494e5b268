// The JSON pull reader: syntax, positions, numbers, strings, numeric keys, skipping, depth,
// and the record helpers. nlohmann-json serves as an independent parser for random documents.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "corvane/utf8.h"
#include "models/json_reader.h"

namespace {

using drune::json::Field;
using drune::json::Kind;
using drune::json::Presence;
using drune::json::Reader;
using Json = nlohmann::ordered_json;

// Reads any value through the pull interface into a nlohmann value (numbers as doubles).
corvane::Result<Json> read_any(Reader& r) {
  // The kind is peeked without consuming anything, so each branch can call the matching read. A
  // number always goes through read_f64, so integers come back as doubles.
  auto kind = r.peek();
  if (!kind) return corvane::fail(kind.error());
  switch (*kind) {
    case Kind::null: {
      if (auto n = r.read_null(); !n) return corvane::fail(n.error());
      return Json(nullptr);
    }
    case Kind::boolean: {
      auto b = r.read_bool();
      if (!b) return corvane::fail(b.error());
      return Json(*b);
    }
    case Kind::number: {
      auto f = r.read_f64();
      if (!f) return corvane::fail(f.error());
      return Json(*f);
    }
    case Kind::string: {
      auto s = r.read_string();
      if (!s) return corvane::fail(s.error());
      return Json(*s);
    }
    case Kind::array: {
      // Each element is preceded by a next_element call. It returns false at the closing bracket,
      // and end_array then finishes the list.
      if (auto ok = r.begin_array("a sequence"); !ok) return corvane::fail(ok.error());
      Json out = Json::array();
      for (;;) {
        auto more = r.next_element();
        if (!more) return corvane::fail(more.error());
        if (!*more) break;
        auto item = read_any(r);
        if (!item) return item;
        out.push_back(std::move(*item));
      }
      if (auto ok = r.end_array(); !ok) return corvane::fail(ok.error());
      return out;
    }
    case Kind::object: {
      if (auto ok = r.begin_object("a map"); !ok) return corvane::fail(ok.error());
      Json out = Json::object();
      // The key is copied into a std::string before its value is read, so the stored name does not
      // rely on the view surviving further reads.
      std::string_view key;
      for (;;) {
        auto more = r.next_key(key);
        if (!more) return corvane::fail(more.error());
        if (!*more) break;
        std::string name(key);
        auto item = read_any(r);
        if (!item) return item;
        // With ordered_json, a repeated key keeps its first position and takes the later value.
        out[name] = std::move(*item);
      }
      if (auto ok = r.end_object(); !ok) return corvane::fail(ok.error());
      return out;
    }
    case Kind::end:
    case Kind::other: break;
  }
  // Only Kind::end and Kind::other reach here, and they are reported as an invalid type against
  // "any value".
  return r.invalid_type("any value");
}

// The whole document read as a value ("" on success) or the error.
std::string read_document(std::string_view text) {
  // After the value, finish must also succeed, so anything but whitespace after it fails as
  // trailing characters.
  Reader r(text);
  auto value = read_any(r);
  if (!value) return value.error();
  if (auto done = r.finish(); !done) return done.error();
  return "";
}

// Same shape as read_document, but the value is passed over by skip_value instead of being built.
// Some cases therefore expect skip errors that differ from read errors.
std::string skip_document(std::string_view text) {
  Reader r(text);
  if (auto skipped = r.skip_value(); !skipped) return skipped.error();
  if (auto done = r.finish(); !done) return done.error();
  return "";
}

// Runs `check` on copies of `text` that show a reader looking past the end of its text: one
// in a heap block of exactly its size (the asan preset reports any overread), and views into
// larger buffers whose next byte is a NUL, a digit or a quote (each changes what a look past
// the end would find).
void in_tight_buffers(std::string_view text, const std::function<void(std::string_view)>& check) {
  // make_unique_for_overwrite leaves the bytes uninitialised, and the block is exactly text.size()
  // long. Any access one byte past the end lands outside the allocation.
  const auto exact = std::make_unique_for_overwrite<char[]>(text.size());
  std::memcpy(exact.get(), text.data(), text.size());
  {
    SCOPED_TRACE("in a block of its size");
    check(std::string_view(exact.get(), text.size()));
  }
  // The buffer holds one extra byte, but the view covers only the original length. A reader that
  // wrongly looks past the end would see a NUL, a digit or a quote there.
  for (const char next : {'\0', '7', '"'}) {
    std::string buffer(text);
    buffer.push_back(next);
    SCOPED_TRACE("followed by byte " + std::to_string(static_cast<int>(next)));
    check(std::string_view(buffer).substr(0, text.size()));
  }
}

// One document, with the error expected from reading it and from skipping it.
struct SyntaxCase {
  std::string text;
  std::string read_error;  // "" for a document that reads
  std::string skip_error;  // "=" for the same as read_error
};

TEST(JsonReader, SyntaxErrorsAndTheirPositions) {
  const std::vector<SyntaxCase> cases = {
      {"", "EOF while parsing a value at line 1 column 0", "="},
      {"hello", "expected value at line 1 column 1", "="},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1", "="},
      {"  \t\r\n {} \n\t\r ", "", "="},
      {"{} x", "trailing characters at line 1 column 4", "="},
      {"{}\n\n  }", "trailing characters at line 3 column 3", "="},
      {"nul", "EOF while parsing a value at line 1 column 3", "="},
      {"nulx", "expected ident at line 1 column 4", "="},
      {"\n\n  [tru]", "expected ident at line 3 column 7", "="},
      {"[", "EOF while parsing a list at line 1 column 1", "="},
      {"[1,2", "EOF while parsing a list at line 1 column 4", "="},
      {"[1 2]", "expected `,` or `]` at line 1 column 4", "="},
      {"[1,]", "trailing comma at line 1 column 4", "expected value at line 1 column 4"},
      {"[,1]", "expected value at line 1 column 2", "="},
      {"[1}", "expected `,` or `]` at line 1 column 3", "="},
      {"{", "EOF while parsing an object at line 1 column 1", "="},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4", "="},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5", "="},
      {"{\"a\" 1}", "expected `:` at line 1 column 6", "="},
      {"{\"a\":1,}", "trailing comma at line 1 column 8", "key must be a string at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2", "="},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8", "="},
      {"{\"a\":1]", "expected `,` or `}` at line 1 column 7", "="},
      {"[\"abc", "EOF while parsing a string at line 1 column 5", "="},
      {"[\"a\nb\"]", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0", "="},
      {"[\"a\tb\"]", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4", "="},
      {"[\"\\x\"]", "invalid escape at line 1 column 4", "="},
      {"[\"\\u12G4\"]", "invalid escape at line 1 column 7", "="},
      {"[\"\\u12", "EOF while parsing a string at line 1 column 6", "="},
      // Surrogates and UTF-8: checked for kept strings; a skipped text is only scanned.
      {"[\"\\uD800\"]", "unexpected end of hex escape at line 1 column 9", ""},
      {"[\"\\uD800\\n\"]", "unexpected end of hex escape at line 1 column 10", ""},
      {"[\"\\uD800\\u0041\"]", "lone leading surrogate in hex escape at line 1 column 14", ""},
      {"[\"\\uDC00\"]", "invalid unicode code point at line 1 column 8", ""},
      {"[\"\xff\"]", "invalid unicode code point at line 1 column 4", ""},
      {"[\"\xC3\x28\"]", "invalid unicode code point at line 1 column 5", ""},
      {"[\"\xED\xA0\x80\"]", "invalid unicode code point at line 1 column 6", ""},
      {"[\"\\uD83D\\uDE00 \xC3\xA9\"]", "", "="},
      {"[01]", "invalid number at line 1 column 3", "="},
      {"[-]", "invalid number at line 1 column 3", "="},
      {"-", "EOF while parsing a value at line 1 column 1", "="},
      {"[1.]", "invalid number at line 1 column 4", "="},
      {"1.", "EOF while parsing a value at line 1 column 2", "="},
      {"[1e]", "invalid number at line 1 column 4", "="},
      {"[1e+]", "invalid number at line 1 column 5", "="},
      {"[.5]", "expected value at line 1 column 2", "="},
      {"[+1]", "expected value at line 1 column 2", "="},
      {"[1e400]", "number out of range at line 1 column 7", ""},
      {"[-1e400]", "number out of range at line 1 column 8", ""},
      {"[1e-400, -1e-400, 0e999999999999]", "", "="},
      // At the very end of the text: a number, a backslash in a string, a NUL byte.
      {"0", "", "="},
      {"[\"\\", "EOF while parsing a string at line 1 column 3", "="},
      {"{\"a\\", "EOF while parsing a string at line 1 column 4", "="},
      {std::string("\0", 1), "expected value at line 1 column 1", "="},
      {std::string("[-\0]", 4), "invalid number at line 1 column 3", "="},
  };
  // Every case runs both reads in all four buffer placements, so each expectation must hold no
  // matter what byte follows the text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    in_tight_buffers(c.text, [&](std::string_view text) {
      EXPECT_EQ(read_document(text), c.read_error);
      // A skip_error of "=" stands for the read error. An empty skip_error means skipping succeeds
      // where reading fails, as for bad surrogates, bad UTF-8 and out-of-range numbers.
      EXPECT_EQ(skip_document(text), c.skip_error == "=" ? c.read_error : c.skip_error);
    });
  }
}

// Each text is read as u64, i64 and f64 by separate readers. The message text shows a float in its
// shortest form, such as `1.8446744073709552e19`, while the f64 column uses 17 digits.
TEST(JsonReader, UnsignedSignedAndFloatNumbers) {
  struct Case {
    std::string text;
    std::string u64;  // value or error
    std::string i64;
    std::string f64;  // printed with %.17g
  };
  // "-0" reads as the integer 0 but keeps its sign as a double. "18446744073709551616" is one past
  // the u64 maximum, so it becomes a float that both integer reads reject. An empty u64 or i64
  // entry means that read is not tried.
  const std::vector<Case> cases = {
      {"0", "0", "0", "0"},
      {"-0", "0", "0", "-0"},
      {"-0.0", "invalid type: floating point `-0.0`, expected u64 at line 1 column 4",
       "invalid type: floating point `-0.0`, expected i64 at line 1 column 4", "-0"},
      {"7 ", "7", "7", "7"},
      {"18446744073709551615", "18446744073709551615",
       "invalid value: integer `18446744073709551615`, expected i64 at line 1 column 20",
       "1.8446744073709552e+19"},
      {"18446744073709551616",
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 20",
       "invalid type: floating point `1.8446744073709552e19`, expected i64 at line 1 column 20",
       "1.8446744073709552e+19"},
      {"9223372036854775808", "9223372036854775808",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19",
       "9.2233720368547758e+18"},
      {"-9223372036854775808",
       "invalid value: integer `-9223372036854775808`, expected u64 at line 1 column 20",
       "-9223372036854775808", "-9.2233720368547758e+18"},
      {"-9223372036854775809",
       "invalid type: floating point `-9.223372036854776e18`, expected u64 at line 1 column 20",
       "invalid type: floating point `-9.223372036854776e18`, expected i64 at line 1 column 20",
       "-9.2233720368547758e+18"},
      {"-1", "invalid value: integer `-1`, expected u64 at line 1 column 2", "-1", "-1"},
      {"1.0", "invalid type: floating point `1.0`, expected u64 at line 1 column 3",
       "invalid type: floating point `1.0`, expected i64 at line 1 column 3", "1"},
      {"1e2,", "invalid type: floating point `100.0`, expected u64 at line 1 column 4",
       "invalid type: floating point `100.0`, expected i64 at line 1 column 4", "100"},
      {"\"5\"", "invalid type: string \"5\", expected u64 at line 1 column 3",
       "invalid type: string \"5\", expected i64 at line 1 column 3",
       "invalid type: string \"5\", expected f64 at line 1 column 3"},
      {"true", "invalid type: boolean `true`, expected u64 at line 1 column 4",
       "invalid type: boolean `true`, expected i64 at line 1 column 4",
       "invalid type: boolean `true`, expected f64 at line 1 column 4"},
      {"null", "invalid type: null, expected u64 at line 1 column 4",
       "invalid type: null, expected i64 at line 1 column 4",
       "invalid type: null, expected f64 at line 1 column 4"},
      {"[5]", "invalid type: sequence, expected u64 at line 1 column 1",
       "invalid type: sequence, expected i64 at line 1 column 1",
       "invalid type: sequence, expected f64 at line 1 column 1"},
      {"\n {", "invalid type: map, expected u64 at line 2 column 2",
       "invalid type: map, expected i64 at line 2 column 2",
       "invalid type: map, expected f64 at line 2 column 2"},
      {"0.1", "", "", "0.10000000000000001"},
      {"2.2250738585072014e-308", "", "", "2.2250738585072014e-308"},
      {"5e-324", "", "", "4.9406564584124654e-324"},
      {"1.7976931348623157e308", "", "", "1.7976931348623157e+308"},
      {"1.7976931348623159e308", "", "", "number out of range at line 1 column 22"},
      {"123456789012345678901234567890", "", "", "1.2345678901234568e+29"},
      {"1e-400", "", "", "0"},
      {"-1e-400", "", "", "-0"},
      {"0." + std::string(400, '0') + "1e2", "", "", "0"},
      {std::string(400, '9'), "", "", "number out of range at line 1 column 400"},
      {"1E5", "", "", "100000"},
      {"1.5e+3", "", "", "1500"},
      {"12", "12", "12", "12"},
      {std::string("\0", 1), "expected value at line 1 column 1", "expected value at line 1 column 1",
       "expected value at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    in_tight_buffers(c.text, [&](std::string_view text) {
      // Only run when a u64 expectation is given; float-only rows leave it empty.
      if (!c.u64.empty()) {
        Reader r(text);
        auto v = r.read_u64();
        EXPECT_EQ(v ? std::to_string(*v) : v.error(), c.u64);
      }
      if (!c.i64.empty()) {
        Reader r(text);
        auto v = r.read_i64();
        EXPECT_EQ(v ? std::to_string(*v) : v.error(), c.i64);
      }
      Reader r(text);
      auto v = r.read_f64();
      std::string got;
      if (v) {
        // 64 bytes hold any %.17g rendering of a double, which is at most about 24 characters.
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", *v);
        got = buf;
        // A successful read must be finite: overflow shows up as "number out of range", never as
        // an infinity. Underflow such as 1e-400 gives a signed zero.
        EXPECT_TRUE(std::isfinite(*v));
      } else {
        got = v.error();
      }
      EXPECT_EQ(got, c.f64);
    });
  }
}

TEST(JsonReader, StringsDecodeEveryEscape) {
  struct Case {
    std::string text;
    std::string value;
  };
  const std::vector<Case> cases = {
      {R"("")", ""},
      {R"("plain / text")", "plain / text"},
      {R"("\" \\ \/ \b \f \n \r \t")", "\" \\ / \b \f \n \r \t"},
      {R"("\u0000\u001f\u0041\u00e9\u20AC")", std::string("\0\x1f" "A\xC3\xA9\xE2\x82\xAC", 8)},
      {R"("\uD834\uDD1E")", "\xF0\x9D\x84\x9E"},
      {"\"raw \xC3\xA9 \xF0\x9F\x98\x80 \x7f\"", "raw \xC3\xA9 \xF0\x9F\x98\x80 \x7f"},
      {R"("a\nb" )", "a\nb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Reader r(c.text);
    auto s = r.read_string();
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(*s, c.value);
    // finish also checks that only whitespace follows, as in the case with a trailing space.
    EXPECT_TRUE(r.finish());
  }
  // A string without escapes is handed out as a view into the document.
  const std::string doc = R"(["abc", "a\tc"])";
  Reader r(doc);
  ASSERT_TRUE(r.begin_array("a sequence"));
  std::string scratch;
  ASSERT_TRUE(*r.next_element());
  auto plain = r.read_string_view(scratch);
  ASSERT_TRUE(plain);
  // "abc" has no escapes, so the view must point into doc itself at offset 2, just after the
  // opening bracket and quote.
  EXPECT_EQ(plain->data(), doc.data() + 2);
  ASSERT_TRUE(*r.next_element());
  // The raw bytes hold a backslash and a t, so this result cannot be a view into doc. It is
  // checked by value, decoded to a real tab.
  auto escaped = r.read_string_view(scratch);
  ASSERT_TRUE(escaped);
  EXPECT_EQ(*escaped, "a\tc");

  // What an invalid type says about a string it found.
  Reader t(R"("q\"\\\n\u0001")");
  EXPECT_EQ(t.read_u64().error(),
            R"(invalid type: string "q\"\\\n\u{1}", expected u64 at line 1 column 15)");
}

// Long strings are scanned eight bytes at a time: put each kind of special byte at every
// place of strings of many lengths.
TEST(JsonReader, SpecialBytesAnywhereInLongStrings) {
  // Lengths 1 to 40 span several eight-byte words with every remainder. Each special byte lands at
  // every offset within a word and in the tail.
  for (std::size_t length = 1; length <= 40; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      SCOPED_TRACE("length " + std::to_string(length) + ", at " + std::to_string(at));
      const std::string before(at, 'a');
      const std::string after(length - at - 1, 'b');
      auto read = [](const std::string& text) {
        Reader r(text);
        auto s = r.read_string();
        return s ? "=" + *s : s.error();
      };
      // The opening quote is column 1, so the byte at index `at` sits at column at + 2; for
      // example, at 0 it is column 2.
      const std::string column = std::to_string(at + 2);
      EXPECT_EQ(read("\"" + before + "\x01" + after + "\""),
                "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " + column);
      EXPECT_EQ(skip_document("\"" + before + "\x1f" + after + "\""),
                "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " + column);
      EXPECT_EQ(read("\"" + before + "\\n" + after + "\""), "=" + before + "\n" + after);
      EXPECT_EQ(read("\"" + before + "\\\"" + after + "\""), "=" + before + "\"" + after);
      EXPECT_EQ(read("\"" + before + "\xC3\xA9" + after + "\""), "=" + before + "\xC3\xA9" + after);
      // The invalid byte is reported at column length + 2, the closing quote. UTF-8 is checked
      // once the whole string has been scanned, not at the bad byte.
      EXPECT_EQ(read("\"" + before + "\xFF" + after + "\""),
                "invalid unicode code point at line 1 column " + std::to_string(length + 2));
      // A quote inside the text ends the string early. read does not call finish, so the bytes
      // after it are never looked at.
      EXPECT_EQ(read("\"" + before + "\"" + after), "=" + before);
      // An escaped quote must not end a skipped string; the skip reaches the real closing quote
      // and finish succeeds.
      EXPECT_EQ(skip_document("\"" + before + "\\\"" + after + "\""), "");
    }
  }
}

// read_u64_map parses each key as an unsigned integer and calls back once per key in document
// order, not sorted, as "1 10 2 0" shows. The callback must consume the value. Keys must be plain
// digits: escapes, spaces, signs and empty keys fail at column 3, the key's first byte. Leading
// zeros and lone minus signs fail as invalid numbers. Digits followed by anything but the closing
// quote fail with expected `"`.
TEST(JsonReader, NumericMapKeys) {
  struct Case {
    std::string text;
    std::string result;  // the keys in order, or the error
  };
  const std::vector<Case> cases = {
      {R"({"1":0,"10":0,"2":0, "0" : 0})", "1 10 2 0"},
      {R"({"18446744073709551615":0})", "18446744073709551615"},
      {R"({})", ""},
      {R"({"a":0})", "invalid value: expected key to be a number in quotes at line 1 column 3"},
      {R"({"":0})", "invalid value: expected key to be a number in quotes at line 1 column 3"},
      {R"({" 1":0})", "invalid value: expected key to be a number in quotes at line 1 column 3"},
      {R"({"+1":0})", "invalid value: expected key to be a number in quotes at line 1 column 3"},
      {R"({"\u0031":0})", "invalid value: expected key to be a number in quotes at line 1 column 3"},
      {R"({"01":0})", "invalid number at line 1 column 4"},
      {R"({"-":0})", "invalid number at line 1 column 4"},
      {R"({"-1":0})", "invalid value: integer `-1`, expected u64 at line 1 column 5"},
      {R"({"-0":0})", "0"},
      {R"({"1.5":0})", "invalid type: floating point `1.5`, expected u64 at line 1 column 6"},
      {R"({"18446744073709551616":0})",
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 23"},
      {R"({"1 ":0})", "expected `\"` at line 1 column 4"},
      {R"({"1a":0})", "expected `\"` at line 1 column 4"},
      {R"({"1")", "EOF while parsing an object at line 1 column 4"},
      {R"({1:0})", "key must be a string at line 1 column 2"},
      {R"({"1":0,})", "trailing comma at line 1 column 8"},
      {"[]", "invalid type: sequence, expected a map at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Reader r(c.text);
    std::string keys;
    // The callback returns skip_value's result, so each value is consumed and any error in it ends
    // the map read.
    auto ok = drune::json::read_u64_map(r, "a map", [&](std::uint64_t key) {
      keys += (keys.empty() ? "" : " ") + std::to_string(key);
      return r.skip_value();
    });
    EXPECT_EQ(ok ? keys : ok.error(), c.result);
  }
}

// Builds `levels` copies of open followed by `levels` copies of close.
std::string nested(int levels, std::string_view open, std::string_view close) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += open;
  for (int i = 0; i < levels; ++i) text += close;
  return text;
}

// At 129 levels the error is at the 129th opening byte, column 129. Each object level `{"k":` is 5
// bytes, and replace puts the innermost value 0 after all the openers. With 129 levels the error
// is at 128 * 5 + 1 = 641, the 129th brace.
TEST(JsonReader, NestingStopsAt128LevelsSkippedValuesIncluded) {
  EXPECT_EQ(read_document(nested(128, "[", "]")), "");
  EXPECT_EQ(skip_document(nested(128, "[", "]")), "");
  EXPECT_EQ(read_document(nested(129, "[", "]")), "recursion limit exceeded at line 1 column 129");
  EXPECT_EQ(skip_document(nested(129, "[", "]")), "recursion limit exceeded at line 1 column 129");
  EXPECT_EQ(skip_document(nested(128, "{\"k\":", "}").replace(128 * 5, 0, "0")), "");
  EXPECT_EQ(skip_document(nested(129, "{\"k\":", "}").replace(129 * 5, 0, "0")),
            "recursion limit exceeded at line 1 column 641");

  // A value skipped inside an object counts the levels around it.
  const std::string inside = "{\"unknown\":" + nested(127, "[", "]") + "}";
  EXPECT_EQ(read_document(inside), "");
  const std::string too_deep = "{\"unknown\":" + nested(128, "[", "]") + "}";
  Reader r(too_deep);
  ASSERT_TRUE(r.begin_object("a map"));
  std::string_view key;
  ASSERT_TRUE(*r.next_key(key));
  EXPECT_EQ(r.skip_value().error(), "recursion limit exceeded at line 1 column 139");

  // A million levels: refused at the limit, without recursion.
  const std::string deep(1'000'000, '[');
  EXPECT_EQ(skip_document(deep), "recursion limit exceeded at line 1 column 129");
  EXPECT_EQ(read_document(deep), "recursion limit exceeded at line 1 column 129");
}

TEST(JsonReader, UnreadValuesAreSkippedAndEarlyEndsAreTrailingCharacters) {
  // Calling next_key while a value is still unread skips that value, here the whole array under
  // "a".
  Reader r(R"({"a": [1, {"b": 2}], "c": 3})");
  ASSERT_TRUE(r.begin_object("a map"));
  std::string_view key;
  ASSERT_TRUE(*r.next_key(key));
  EXPECT_EQ(key, "a");
  ASSERT_TRUE(*r.next_key(key));  // the value of "a" was not read
  EXPECT_EQ(key, "c");
  EXPECT_EQ(*r.read_u64(), 3u);
  EXPECT_FALSE(*r.next_key(key));
  EXPECT_TRUE(r.end_object());
  EXPECT_TRUE(r.finish());

  struct Case {
    std::string text;
    std::string error;
  };
  // Arrays left after their first element.
  for (const Case& c : std::vector<Case>{{"[1, 2]", "trailing characters at line 1 column 5"},
                                         {"[1,]", "trailing comma at line 1 column 4"},
                                         {"[1 2]", "trailing characters at line 1 column 4"},
                                         {"[1,", "trailing characters at line 1 column 3"},
                                         {"[1", "EOF while parsing a list at line 1 column 2"}}) {
    SCOPED_TRACE(c.text);
    Reader a(c.text);
    ASSERT_TRUE(a.begin_array("a sequence"));
    ASSERT_TRUE(*a.next_element());
    ASSERT_TRUE(a.read_u64());
    EXPECT_EQ(a.end_array().error(), c.error);
  }
}

// A record with one field of each presence: "a" (u64, required), "b" (string, default
// "dflt"), "c" (bool, optional).
struct Thing {
  // The defaults match the Case defaults in RecordsAsObjectsAndArrays, so untouched fields compare
  // equal.
  std::uint64_t a = 0;
  std::string b = "dflt";
  bool c = false;
};

std::string read_thing(std::string_view text, Thing& out) {
  // The position of each field in this table is the index the callback receives: 0 for "a", 1 for
  // "b", 2 for "c".
  static constexpr Field kFields[] = {
      {"a", Presence::required}, {"b", Presence::defaulted}, {"c", Presence::optional}};
  Reader r(text);
  // read_record accepts an object with named fields in any order or an array with positional
  // fields. It calls back with the field index for each value to read.
  auto ok = drune::json::read_record(r, "struct Thing", kFields, [&](std::size_t i) -> corvane::Result<void> {
    switch (i) {
      case 0: {
        auto v = r.read_u64();
        if (!v) return corvane::fail(v.error());
        out.a = *v;
        return {};
      }
      case 1: {
        auto v = r.read_string();
        if (!v) return corvane::fail(v.error());
        out.b = *v;
        return {};
      }
      // Index 2, field "c", is the only other index in kFields.
      default: {
        auto v = r.read_bool();
        if (!v) return corvane::fail(v.error());
        out.c = *v;
        return {};
      }
    }
  });
  if (!ok) return ok.error();
  // finish rejects anything after the record, as in `{"a": 1} {}`.
  if (auto done = r.finish(); !done) return done.error();
  return "";
}

TEST(JsonReader, RecordsAsObjectsAndArrays) {
  struct Case {
    std::string text;
    std::string error;
    std::uint64_t a = 0;
    std::string b = "dflt";
    bool c = false;
  };
  const std::vector<Case> cases = {
      {R"({"c": true, "x": [1, {"y": null}], "b": "B", "a": 5})", "", 5, "B", true},
      {R"({"a": 5})", "", 5},
      {R"({"\u0061": 5})", "", 5},
      {R"({"b": "B"})", "missing field `a` at line 1 column 10"},
      {"{\n  \"b\": \"B\"\n}", "missing field `a` at line 3 column 1"},
      {R"({"a": 1, "a" : 2})", "duplicate field `a` at line 1 column 14"},
      {R"({"a": 1, "b": 2})", "invalid type: integer `2`, expected a string at line 1 column 16"},
      {R"([5, "B", true])", "", 5, "B", true},
      {R"([5, "B"])", "invalid length 2, expected struct Thing with 3 elements at line 1 column 8"},
      {R"([5])", "invalid length 2, expected struct Thing with 3 elements at line 1 column 3"},
      {R"([])", "invalid length 0, expected struct Thing with 3 elements at line 1 column 2"},
      {R"([5, "B", true, 1])", "trailing characters at line 1 column 16"},
      {R"([5, "B", true,])", "trailing comma at line 1 column 15"},
      {R"("thing")", "invalid type: string \"thing\", expected struct Thing at line 1 column 7"},
      {R"(7)", "invalid type: integer `7`, expected struct Thing at line 1 column 1"},
      {R"({"a": 1} {})", "trailing characters at line 1 column 10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Thing thing;
    // Each case starts from a fresh Thing, so values are only compared when the read succeeded.
    EXPECT_EQ(read_thing(c.text, thing), c.error);
    if (c.error.empty()) {
      EXPECT_EQ(thing.a, c.a);
      EXPECT_EQ(thing.b, c.b);
      EXPECT_EQ(thing.c, c.c);
    }
  }
}

// read_fixed_array demands exactly 4 elements. A short array fails at its closing bracket, and a
// fifth element reports trailing characters after the fourth.
TEST(JsonReader, FixedArrays) {
  struct Case {
    std::string text;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"[1, null, 3, null]", "1 - 3 -"},
      {"[1, null, 3]", "invalid length 3, expected an array of length 4 at line 1 column 12"},
      {"[\n  1\n]", "invalid length 1, expected an array of length 4 at line 3 column 1"},
      {"[1, 2, 3, 4, 5]", "trailing characters at line 1 column 14"},
      {"[1, 2, 3, 4, ]", "trailing comma at line 1 column 14"},
      {"{}", "invalid type: map, expected an array of length 4 at line 1 column 1"},
      {"[1, \"2\", 3, 4]", "invalid type: string \"2\", expected u64 at line 1 column 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Reader r(c.text);
    std::string got;
    // read_null gives true only when a null was consumed, so other values fall through to
    // read_u64.
    auto ok = drune::json::read_fixed_array(r, 4, [&](std::size_t i) -> corvane::Result<void> {
      if (i > 0) got += ' ';
      auto null = r.read_null();
      if (!null) return corvane::fail(null.error());
      if (*null) {
        got += '-';
        return {};
      }
      auto v = r.read_u64();
      if (!v) return corvane::fail(v.error());
      got += std::to_string(*v);
      return {};
    });
    EXPECT_EQ(ok ? got : ok.error(), c.result);
  }
}

// Random documents written by nlohmann (an independent writer) read back to equal values.
Json random_value(std::mt19937_64& rng, int depth) {
  // From depth 5 only kinds 0 to 4 are drawn, which are all scalars, so nesting stops there. Kinds
  // 3 and 4 both give strings, making strings twice as likely as the other scalars.
  const int kind = static_cast<int>(rng() % (depth >= 5 ? 5 : 7));
  switch (kind) {
    case 0: return nullptr;
    case 1: return rng() % 2 == 0;
    case 2: {
      switch (rng() % 4) {
        // Signed and unsigned 64-bit integers plus right shifts of 0 to 63 bits spread integers
        // across all magnitudes and signs.
        case 0: return static_cast<double>(static_cast<std::int64_t>(rng()));
        case 1: return static_cast<std::uint64_t>(rng());
        case 2: return static_cast<std::int64_t>(rng()) >> (rng() % 64);
        default: {
          // Random bit patterns are redrawn until finite, since JSON has no NaN or infinity.
          double d;
          do {
            const std::uint64_t bits = rng();
            std::memcpy(&d, &bits, sizeof d);
          } while (!std::isfinite(d));
          return d;
        }
      }
    }
    case 3:
    case 4: {
      std::string s;
      const int n = static_cast<int>(rng() % 12);
      for (int i = 0; i < n; ++i) {
        std::uint32_t cp;
        switch (rng() % 4) {
          // The four ranges match UTF-8 sequences of one to four bytes; the last reaches at most
          // 0x10FFFF.
          case 0: cp = static_cast<std::uint32_t>(rng() % 0x80); break;
          case 1: cp = static_cast<std::uint32_t>(rng() % 0x800); break;
          case 2: cp = static_cast<std::uint32_t>(rng() % 0x10000); break;
          default: cp = static_cast<std::uint32_t>(0x10000 + rng() % 0x100000); break;
        }
        // Surrogate code points cannot be encoded in UTF-8, so they are replaced by U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
        corvane::append_utf8(s, cp);
      }
      return s;
    }
    case 5: {
      Json a = Json::array();
      const int n = static_cast<int>(rng() % 5);
      for (int i = 0; i < n; ++i) a.push_back(random_value(rng, depth + 1));
      return a;
    }
    default: {
      Json o = Json::object();
      const int n = static_cast<int>(rng() % 5);
      // Keys k0 to k4 are distinct and each carries a quote, a backslash and a slash, so the
      // writer must escape them.
      for (int i = 0; i < n; ++i) o["k" + std::to_string(i) + "\"\\/"] = random_value(rng, depth + 1);
      return o;
    }
  }
}

// Numbers compared as doubles, the way read_any reads them.
Json as_doubles(const Json& v) {
  // read_any reads every number as a double, so the expected value converts numbers the same way.
  // Large integers lose the same precision on both sides.
  if (v.is_number()) return v.get<double>();
  if (v.is_array() || v.is_object()) {
    Json out = v.is_array() ? Json::array() : Json::object();
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (v.is_array()) {
        out.push_back(as_doubles(*it));
      } else {
        out[it.key()] = as_doubles(it.value());
      }
    }
    return out;
  }
  return v;
}

TEST(JsonReader, RandomDocumentsReadAsAnIndependentWriterWroteThem) {
  // A fixed seed makes every run see the same 2000 documents.
  std::mt19937_64 rng(20240611);
  for (int i = 0; i < 2000; ++i) {
    const Json value = random_value(rng, 0);
    // An indent of -1 gives compact output, 0 newlines without indentation, and 1 one-space
    // indentation.
    const int indent = static_cast<int>(rng() % 3) - 1;
    const bool ascii = rng() % 2 == 0;
    const std::string text = value.dump(indent, ' ', ascii);
    SCOPED_TRACE(text);
    Reader r(text);
    auto read = read_any(r);
    ASSERT_TRUE(read) << read.error();
    ASSERT_TRUE(r.finish());
    EXPECT_EQ(*read, as_doubles(value));
    // Skipping must accept every text that reading accepts.
    EXPECT_EQ(skip_document(text), "");
  }
}

}  // namespace
