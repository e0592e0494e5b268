/*
 * Parses version strings of the form major.minor.patch with optional "-" pre-release and "+" build
 * identifiers, writes them back as text, and orders them. parse moves one string_view cursor
 * through numeric_identifier, dot and identifiers, and each of them removes from the front only
 * what it accepted. Each error names the part being parsed, and where one applies, the character
 * found there. Comparison goes field by field: the three numbers, then the pre-release list, then
 * the build list. Because build metadata also takes part, two versions whose build lists differ
 * never compare equal.
 */
#include "controllers/semver.h"

#include <algorithm>
#include <utility>

#include "corvane/debug_text.h"
#include "corvane/utf8.h"

namespace drune {

namespace {

// Names the part being read; it feeds the error texts and decides where the leading-zero rule for
// identifiers applies.
enum class Position { Major, Minor, Patch, Pre, Build };

const char* position_name(Position pos) {
  switch (pos) {
    case Position::Major: return "major version number";
    case Position::Minor: return "minor version number";
    case Position::Patch: return "patch version number";
    case Position::Pre: return "pre-release identifier";
    case Position::Build: return "build metadata";
  }
  return "";
}

// The first character of `rest` (which must not be empty) in single quotes, escaped the
// way the messages show it; a malformed sequence reads as U+FFFD.
std::string quoted_char(std::string_view rest) {
  std::size_t pos = 0;
  // decode_utf8 advances pos past one code point, so only the first character of rest is shown.
  return corvane::debug_quoted_char(corvane::decode_utf8(rest, pos).value_or(U'\uFFFD'));
}

corvane::Error unexpected_end(Position pos) {
  return corvane::fail(std::string("unexpected end of input while parsing ") + position_name(pos));
}
corvane::Error unexpected_char(Position pos, std::string_view rest) {
  return corvane::fail("unexpected character " + quoted_char(rest) + " while parsing " +
                       position_name(pos));
}
corvane::Error unexpected_char_after(Position pos, std::string_view rest) {
  return corvane::fail("unexpected character " + quoted_char(rest) + " after " +
                       position_name(pos));
}
corvane::Error leading_zero(Position pos) {
  return corvane::fail(std::string("invalid leading zero in ") + position_name(pos));
}
corvane::Error overflow(Position pos) {
  return corvane::fail(std::string("value of ") + position_name(pos) + " exceeds u64::MAX");
}
corvane::Error empty_segment(Position pos) {
  return corvane::fail(std::string("empty identifier segment in ") + position_name(pos));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A run of digits without a leading zero (a lone "0" is fine) that fits 64 bits.
corvane::Result<std::uint64_t> numeric_identifier(std::string_view& text, Position pos) {
  std::size_t len = 0;
  std::uint64_t value = 0;
  while (len < text.size() && is_digit(text[len])) {
    // A zero value after at least one digit means the run began with '0' and another digit
    // follows, so "01" fails here while a lone "0" leaves the loop and passes.
    if (value == 0 && len > 0) return leading_zero(pos);
    const auto digit = static_cast<std::uint64_t>(text[len] - '0');
    // Refuses any digit that would push value past UINT64_MAX: for "18446744073709551616", value
    // 1844674407370955161 is above (UINT64_MAX - 6) / 10 = 1844674407370955160, so the last digit
    // fails.
    if (value > (UINT64_MAX - digit) / 10) return overflow(pos);
    value = value * 10 + digit;
    ++len;
  }
  // No digits at all: either the input ran out ("1.2.") or another byte stands there ("1.x.0").
  if (len == 0) {
    if (text.empty()) return unexpected_end(pos);
    return unexpected_char(pos, text);
  }
  text.remove_prefix(len);
  return value;
}

corvane::Result<void> dot(std::string_view& text, Position pos) {
  if (text.empty()) return unexpected_end(pos);
  // The error names the part just read, so "1x.0.0" reports 'x' after the major version number.
  if (text[0] != '.') return unexpected_char_after(pos, text);
  text.remove_prefix(1);
  return {};
}

// Dot-separated identifiers of [0-9A-Za-z-]. Stops at the first byte that belongs to no
// identifier; an empty segment (before, between or after dots) is an error. In a
// pre-release, a purely numeric identifier may not start with 0 unless it is "0".
corvane::Result<std::vector<std::string>> identifiers(std::string_view& text, Position pos) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (true) {
    const std::size_t start = i;
    bool has_nondigit = false;
    while (i < text.size()) {
      const char c = text[i];
      // Digits do not set has_nondigit; any byte outside the allowed set ends the segment without
      // consuming it.
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-') {
        has_nondigit = true;
      } else if (!is_digit(c)) {
        break;
      }
      ++i;
    }
    const std::size_t len = i - start;
    const bool at_dot = i < text.size() && text[i] == '.';
    // Catches "1.0.0-", "1.0.0-a..b" and a trailing dot as in "1.0.0-a.", since the loop comes
    // back for another segment after every dot.
    if (len == 0) return empty_segment(pos);
    // Only pre-release identifiers are checked; build metadata such as "+007" is accepted.
    if (pos == Position::Pre && len > 1 && !has_nondigit && text[start] == '0')
      return leading_zero(pos);
    out.emplace_back(text.substr(start, len));
    if (!at_dot) break;
    ++i;
  }
  // The cursor stops at the first byte no identifier can hold, such as the '+' after a
  // pre-release; parse decides whether that byte is allowed.
  text.remove_prefix(i);
  return out;
}

bool all_digits(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return is_digit(c); });
}

std::strong_ordering compare_text(const std::string& a, const std::string& b) {
  const int c = a.compare(b);
  return c < 0 ? std::strong_ordering::less
               : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

std::strong_ordering compare_pre(const std::vector<std::string>& a,
                                 const std::vector<std::string>& b) {
  // No pre-release is greater than any pre-release.
  if (a.empty() || b.empty()) return a.empty() <=> b.empty();
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const bool an = all_digits(a[i]);
    const bool bn = all_digits(b[i]);
    std::strong_ordering o = std::strong_ordering::equal;
    if (an && bn) {
      // Comparing by length first gives numeric order without converting, because parse refuses
      // leading zeros here.
      o = a[i].size() <=> b[i].size();
      if (o == 0) o = compare_text(a[i], b[i]);
    } else if (an) {
      return std::strong_ordering::less;
    } else if (bn) {
      return std::strong_ordering::greater;
    } else {
      o = compare_text(a[i], b[i]);
    }
    if (o != 0) return o;
  }
  // All shared identifiers are equal, so the longer list is greater: "alpha" < "alpha.1".
  return a.size() <=> b.size();
}

std::strong_ordering compare_build(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b) {
  // No build metadata is less than any; otherwise identifiers pair up.
  if (a.empty() || b.empty()) return b.empty() <=> a.empty();
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const bool an = all_digits(a[i]);
    const bool bn = all_digits(b[i]);
    std::strong_ordering o = std::strong_ordering::equal;
    if (an && bn) {
      // By value (length without leading zeros, then digits), then by full length:
      // 0 < 00 < 1 < 01 < 001 < 2 < 10.
      const std::string av = a[i].substr(std::min(a[i].find_first_not_of('0'), a[i].size()));
      const std::string bv = b[i].substr(std::min(b[i].find_first_not_of('0'), b[i].size()));
      o = av.size() <=> bv.size();
      if (o == 0) o = compare_text(av, bv);
      if (o == 0) o = a[i].size() <=> b[i].size();
    } else if (an) {
      return std::strong_ordering::less;
    } else if (bn) {
      return std::strong_ordering::greater;
    } else {
      o = compare_text(a[i], b[i]);
    }
    if (o != 0) return o;
  }
  return a.size() <=> b.size();
}

void append_joined(std::string& out, const std::vector<std::string>& ids) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) out.push_back('.');
    out += ids[i];
  }
}

}  // namespace

corvane::Result<SemanticVersion> SemanticVersion::parse(std::string_view text) {
  if (text.empty()) return corvane::fail("empty string, expected a semver version");
  SemanticVersion v;
  std::string_view rest = text;

  auto major = numeric_identifier(rest, Position::Major);
  if (!major) return corvane::pass_on(major);
  CORVANE_TRY(dot(rest, Position::Major));
  auto minor = numeric_identifier(rest, Position::Minor);
  if (!minor) return corvane::pass_on(minor);
  CORVANE_TRY(dot(rest, Position::Minor));
  auto patch = numeric_identifier(rest, Position::Patch);
  if (!patch) return corvane::pass_on(patch);
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;

  Position pos = Position::Patch;
  // pos tracks the last part read, so trailing bytes are reported after it: "1.0.0-a!" names the
  // pre-release identifier.
  if (!rest.empty() && rest[0] == '-') {
    rest.remove_prefix(1);
    pos = Position::Pre;
    auto pre = identifiers(rest, pos);
    if (!pre) return corvane::pass_on(pre);
    v.pre = std::move(*pre);
  }
  // Build metadata may follow the patch number directly or a pre-release.
  if (!rest.empty() && rest[0] == '+') {
    rest.remove_prefix(1);
    pos = Position::Build;
    auto build = identifiers(rest, pos);
    if (!build) return corvane::pass_on(build);
    v.build = std::move(*build);
  }
  if (!rest.empty()) return unexpected_char_after(pos, rest);
  return v;
}

std::string SemanticVersion::to_string() const {
  std::string out = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  if (!pre.empty()) {
    out.push_back('-');
    append_joined(out, pre);
  }
  if (!build.empty()) {
    out.push_back('+');
    append_joined(out, build);
  }
  return out;
}

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto o = a.major <=> b.major; o != 0) return o;
  if (auto o = a.minor <=> b.minor; o != 0) return o;
  if (auto o = a.patch <=> b.patch; o != 0) return o;
  if (auto o = compare_pre(a.pre, b.pre); o != 0) return o;
  return compare_build(a.build, b.build);
}

}  // namespace drune
