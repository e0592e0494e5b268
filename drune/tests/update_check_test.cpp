#include "controllers/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using drune::SemanticVersion;

namespace {

struct ParseCase {
  std::string text;
  std::string result;  // the standard form, or the error message
};

std::string parse_result(const std::string& text) {
  auto v = SemanticVersion::parse(text);
  return v ? v->to_string() : "error: " + v.error();
}

}  // namespace

TEST(SemanticVersion, ParsesTheStandardFormAndWritesItBack) {
  const std::vector<ParseCase> cases = {
      {"0.4.0", "0.4.0"},
      {"0.0.0", "0.0.0"},
      {"10.20.30", "10.20.30"},
      {"18446744073709551615.0.0", "18446744073709551615.0.0"},
      {"1.0.0-alpha", "1.0.0-alpha"},
      {"1.0.0-alpha.1", "1.0.0-alpha.1"},
      {"1.0.0-0.3.7", "1.0.0-0.3.7"},
      {"1.0.0-x.7.z.92", "1.0.0-x.7.z.92"},
      {"1.0.0-x-y-z.--", "1.0.0-x-y-z.--"},
      {"1.0.0-0a", "1.0.0-0a"},
      {"1.0.0+20130313144700", "1.0.0+20130313144700"},
      {"1.0.0+001.0-x", "1.0.0+001.0-x"},  // leading zeros are allowed in build metadata
      {"1.0.0-beta+exp.sha.5114f85", "1.0.0-beta+exp.sha.5114f85"},
      {"1.0.0-rc.1+build.1", "1.0.0-rc.1+build.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_result(c.text), c.result) << c.text;

  const auto v = SemanticVersion::parse("1.2.3-rc.1+b.7");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 2u);
  EXPECT_EQ(v->patch, 3u);
  EXPECT_EQ(v->pre, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(v->build, (std::vector<std::string>{"b", "7"}));
}

TEST(SemanticVersion, RefusesEverythingElseWithTheParsersMessages) {
  const std::vector<ParseCase> cases = {
      {"", "empty string, expected a semver version"},
      {"latest", "unexpected character 'l' while parsing major version number"},
      {"v1.0.0", "unexpected character 'v' while parsing major version number"},
      {" 1.0.0", "unexpected character ' ' while parsing major version number"},
      {"1", "unexpected end of input while parsing major version number"},
      {"1.", "unexpected end of input while parsing minor version number"},
      {"0.5", "unexpected end of input while parsing minor version number"},
      {"1.2.", "unexpected end of input while parsing patch version number"},
      {"1.x.0", "unexpected character 'x' while parsing minor version number"},
      {"1.2.y", "unexpected character 'y' while parsing patch version number"},
      {"1a.0.0", "unexpected character 'a' after major version number"},
      {"1.0,0", "unexpected character ',' after minor version number"},
      {"1.0.0 ", "unexpected character ' ' after patch version number"},
      {"1.0.0\n", "unexpected character '\\n' after patch version number"},
      {"1.0.0\t", "unexpected character '\\t' after patch version number"},
      {"1.0.0\r", "unexpected character '\\r' after patch version number"},
      {std::string("1.0.0\0", 6), "unexpected character '\\0' after patch version number"},
      {"1.0.0\x7f", "unexpected character '\\u{7f}' after patch version number"},
      {"1.0.0\x01", "unexpected character '\\u{1}' after patch version number"},
      {"1.0.0'", "unexpected character '\\'' after patch version number"},
      {"1.0.0\\", "unexpected character '\\\\' after patch version number"},
      {"1.0.0\"", "unexpected character '\"' after patch version number"},
      {"1.0.0é", "unexpected character 'é' after patch version number"},
      {"1.0.0\u200b", "unexpected character '\\u{200b}' after patch version number"},
      {"1.0.0.1", "unexpected character '.' after patch version number"},
      {"1.0.0-", "empty identifier segment in pre-release identifier"},
      {"1.0.0-!", "empty identifier segment in pre-release identifier"},
      {"1.0.0-a..b", "empty identifier segment in pre-release identifier"},
      {"1.0.0-a.", "empty identifier segment in pre-release identifier"},
      {"1.0.0+", "empty identifier segment in build metadata"},
      {"1.0.0+a..b", "empty identifier segment in build metadata"},
      {"1.0.0-a+", "empty identifier segment in build metadata"},
      {"1.0.0-a b", "unexpected character ' ' after pre-release identifier"},
      {"1.0.0+a b", "unexpected character ' ' after build metadata"},
      {"1.0.0+a+b", "unexpected character '+' after build metadata"},
      {"1.0.0-a_b", "unexpected character '_' after pre-release identifier"},
      {"01.0.0", "invalid leading zero in major version number"},
      {"1.00.0", "invalid leading zero in minor version number"},
      {"1.0.01", "invalid leading zero in patch version number"},
      {"1.0.0-01", "invalid leading zero in pre-release identifier"},
      {"1.0.0-a.00", "invalid leading zero in pre-release identifier"},
      {"18446744073709551616.0.0", "value of major version number exceeds u64::MAX"},
      {"0.99999999999999999999.0", "value of minor version number exceeds u64::MAX"},
      {"0.0.18446744073709551616", "value of patch version number exceeds u64::MAX"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_result(c.text), "error: " + c.result) << c.text;
}

TEST(SemanticVersion, OrdersByNumbersThenPreReleaseThenBuild) {
  // Each version is less than the next one.
  const std::vector<std::string> ascending = {
      "0.0.0",
      "0.3.9",
      "0.4.0-0",
      "0.4.0-1",
      "0.4.0-2",
      "0.4.0-10",  // numeric identifiers by value
      "0.4.0-10.a",
      "0.4.0-A",  // numeric is less than alphanumeric; then ASCII
      "0.4.0-Z",
      "0.4.0-a",
      "0.4.0-alpha",
      "0.4.0-alpha.1",
      "0.4.0-alpha.beta",
      "0.4.0-beta",
      "0.4.0-beta.2",
      "0.4.0-beta.11",
      "0.4.0-rc.1",
      "0.4.0-rc.1+build",  // build metadata counts after the pre-release
      "0.4.0",             // a release is greater than its pre-releases
      "0.4.0+0",           // and less than itself with build metadata
      "0.4.0+00",
      "0.4.0+1",
      "0.4.0+01",
      "0.4.0+001",
      "0.4.0+2",
      "0.4.0+10",
      "0.4.0+10.0",
      "0.4.0+a",
      "0.4.0+b",
      "0.4.1",
      "0.5.0-beta.1",
      "0.5.0",
      "0.10.0",
      "1.0.0",
      "18446744073709551615.0.0",
  };
  std::vector<SemanticVersion> versions;
  for (const auto& text : ascending) {
    auto v = SemanticVersion::parse(text);
    ASSERT_TRUE(v) << text << ": " << v.error();
    versions.push_back(*v);
  }
  for (std::size_t i = 0; i < versions.size(); ++i) {
    for (std::size_t j = 0; j < versions.size(); ++j) {
      const auto expected = i <=> j;
      EXPECT_EQ(versions[i] <=> versions[j], expected) << ascending[i] << " vs " << ascending[j];
      EXPECT_EQ(versions[i] == versions[j], i == j) << ascending[i] << " vs " << ascending[j];
    }
  }
}
