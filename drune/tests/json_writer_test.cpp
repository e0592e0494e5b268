/*
 * Checks the JSON writer in four ways. It checks how format_float lays out doubles as plain
 * decimals or exponents, and how append_string escapes text, parsing each result back with
 * nlohmann. It checks the pretty and compact layouts a Writer builds from nested calls. It also
 * checks that non-finite floats are refused without touching the text.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "models/json_writer.h"

namespace drune::json {
namespace {

// In these cases integral values up to 2^53 keep a plain decimal with ".0", while 1e16 switches to
// an exponent. Small values stay plain down to 0.00001, and 1e-6 takes an exponent. Exponents have
// no plus sign and no leading zeros.
TEST(JsonWriter, FloatLayout) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1.0, "1.0"},
      {24.0, "24.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {0.003, "0.003"},
      {12.5, "12.5"},
      {-12.5, "-12.5"},
      {0.00001, "0.00001"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1e15, "1000000000000000.0"},
      {9007199254740992.0, "9007199254740992.0"},
      {1e16, "1e16"},
      {-1e16, "-1e16"},
      {1.2345678901234568e20, "1.2345678901234568e20"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {0.30000000000000004, "0.30000000000000004"},
      {123456.789, "123456.789"},
      {0.000123, "0.000123"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_float(c.value), c.text) << c.text;
  }
}

TEST(JsonWriter, StringEscapes) {
  const struct {
    std::string text;
    const char* json;
  } cases[] = {
      {"plain", R"("plain")"},
      {"\"", R"("\"")"},
      {"\\", R"("\\")"},
      {"\x01", R"("\u0001")"},
      {"\x1f", R"("\u001f")"},
      {std::string(1, '\0'), R"("\u0000")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"\x0b", R"("\u000b")"},
      {"C:\\Audio\\take 1.wav", R"("C:\\Audio\\take 1.wav")"},
      {"/home/a/b.wav", R"("/home/a/b.wav")"},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"\x7f", "\"\x7f\""},
      {"\xF0\x9F\x8E\x99 mic", "\"\xF0\x9F\x8E\x99 mic\""},
  };
  for (const auto& c : cases) {
    std::string out;
    append_string(out, c.text);
    EXPECT_EQ(out, c.json);
    // Each escaped string is parsed back with nlohmann to confirm it decodes to the original text.
    EXPECT_EQ(nlohmann::json::parse(out).get<std::string>(), c.text) << c.json;
  }
}

TEST(JsonWriter, PrettyAndCompactLayouts) {
  auto build = [](Layout layout) {
    Writer w(layout);
    w.begin_object();
    w.key("numbers");
    w.begin_array();
    w.int_value(-3);
    w.uint_value(18446744073709551615u);
    EXPECT_TRUE(w.float_value(0.5));
    w.end_array();
    w.key("empty_object");
    w.begin_object();
    w.end_object();
    w.key("empty_array");
    w.begin_array();
    w.end_array();
    // An integer key is written as a quoted string, "10".
    w.key(10);
    w.begin_object();
    w.key("flag");
    w.bool_value(false);
    w.key("none");
    w.null_value();
    w.end_object();
    w.key("state");
    const std::uint8_t bytes[] = {'a', 'b'};
    // The two bytes "ab" are written as the base64 string "YWI=".
    w.base64_value(bytes);
    w.end_object();
    return w.take();
  };
  EXPECT_EQ(build(Layout::pretty),
            "{\n"
            "  \"numbers\": [\n"
            "    -3,\n"
            "    18446744073709551615,\n"
            "    0.5\n"
            "  ],\n"
            "  \"empty_object\": {},\n"
            "  \"empty_array\": [],\n"
            "  \"10\": {\n"
            "    \"flag\": false,\n"
            "    \"none\": null\n"
            "  },\n"
            "  \"state\": \"YWI=\"\n"
            "}");
  EXPECT_EQ(build(Layout::compact),
            R"({"numbers":[-3,18446744073709551615,0.5],"empty_object":{},"empty_array":[],)"
            R"("10":{"flag":false,"none":null},"state":"YWI="})");
}

TEST(JsonWriter, TopLevelStringArrayInThePrettyLayout) {
  Writer w(Layout::pretty);
  w.begin_array();
  w.string_value("/home/me/one.corvane");
  w.string_value("/home/me/two.corvane");
  w.end_array();
  EXPECT_EQ(w.text(), "[\n  \"/home/me/one.corvane\",\n  \"/home/me/two.corvane\"\n]");

  Writer empty(Layout::pretty);
  empty.begin_array();
  empty.end_array();
  // An empty array stays "[]" even in the pretty layout, with no newline inside.
  EXPECT_EQ(empty.text(), "[]");
}

TEST(JsonWriter, NonFiniteNumbersAreRefused) {
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    Writer w(Layout::compact);
    w.begin_array();
    // float_value returns false for NaN and the infinities and writes nothing, so the text stays
    // "[".
    EXPECT_FALSE(w.float_value(bad));
    EXPECT_EQ(w.text(), "[");
  }
}

}  // namespace
}  // namespace drune::json
