/*
 * Turns values into JSON text. The free functions format doubles and quote strings. The Writer
 * appends to one string and keeps a stack of Levels, one per open container, each recording
 * whether a member was already written, so that before_value() can emit the comma and, in pretty
 * layout, the line break and indentation. key() sets after_key_ so that the value written next
 * gets no separator of its own. Each begin call needs its matching end call, and each key needs
 * one value after it.
 */
#include "models/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "models/base64.h"

namespace drune::json {

namespace {

void append_zeros(std::string& out, int count) {
  if (count > 0) out.append(static_cast<std::size_t>(count), '0');
}

void append_exponent(std::string& out, int exponent) {
  char buf[8];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, exponent);
  (void)ec;
  out.push_back('e');
  out.append(buf, end);
}

}  // namespace

void append_float(std::string& out, double value) {
  // The sign goes first so that -0.0 comes out as "-0.0".
  if (std::signbit(value)) out.push_back('-');
  if (value == 0.0) {
    out.append("0.0");
    return;
  }
  // Shortest round-trip digits: "d[.ddd]e[+-]xx".
  char buf[40];
  // Scientific format without a precision gives the shortest digits that round-trip, for example
  // 1500.0 gives "1.5e+03".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  (void)ec;
  char digits[24];
  int len = 0;
  const char* p = buf;
  // The significand's digits are collected without the point: for "1.5e+03", digits is "15", len
  // is 2 and e is 3.
  digits[len++] = *p++;
  if (*p == '.') {
    ++p;
    while (*p != 'e') digits[len++] = *p++;
  }
  ++p;  // 'e'
  const bool negative_exponent = *p == '-';
  ++p;  // sign
  int e = 0;
  for (; p < end; ++p) e = e * 10 + (*p - '0');
  if (negative_exponent) e = -e;

  // kk is where the decimal point falls, counted from the first digit, and k is the number of
  // zeros still missing before the point: for 1500, kk is 4 and k is 2.
  const int kk = e + 1;
  const int k = kk - len;
  // An integral value below 1e16: "15", then "00", then ".0" gives "1500.0".
  if (k >= 0 && kk <= 16) {
    out.append(digits, static_cast<std::size_t>(len));
    append_zeros(out, k);
    out.append(".0");
  } else if (kk > 0 && kk <= 16) {
    out.append(digits, static_cast<std::size_t>(kk));
    out.push_back('.');
    out.append(digits + kk, static_cast<std::size_t>(len - kk));
  } else if (kk > -5 && kk <= 0) {
    out.append("0.");
    append_zeros(out, -kk);
    out.append(digits, static_cast<std::size_t>(len));
  } else if (len == 1) {
    out.push_back(digits[0]);
    append_exponent(out, kk - 1);
  } else {
    out.push_back(digits[0]);
    out.push_back('.');
    out.append(digits + 1, static_cast<std::size_t>(len - 1));
    append_exponent(out, kk - 1);
  }
}

std::string format_float(double value) {
  std::string out;
  append_float(out, value);
  return out;
}

void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  const char* run = text.data();
  const char* const end = text.data() + text.size();
  for (const char* p = run; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    // Plain bytes are copied in runs, with one append when an escape or the end of the text is
    // reached.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(run, p);
    run = p + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default: {
        const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(esc, sizeof esc);
      }
    }
  }
  out.append(run, end);
  out.push_back('"');
}

void Writer::newline_indent(std::size_t depth) {
  out_.push_back('\n');
  out_.append(depth * 2, ' ');
}

// After a key, the value follows the colon directly. At the top level no separator is written.
// Inside a container, every member after the first gets a comma.
void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.has_members) out_.push_back(',');
  level.has_members = true;
  if (layout_ == Layout::pretty) newline_indent(levels_.size());
}

void Writer::open(char bracket) {
  before_value();
  out_.push_back(bracket);
  levels_.push_back(Level{});
}

void Writer::close(char bracket) {
  // An empty container stays as {} or []. The closing bracket is indented at the parent's depth,
  // which is why pop_back comes first.
  const bool had_members = levels_.back().has_members;
  levels_.pop_back();
  if (had_members && layout_ == Layout::pretty) newline_indent(levels_.size());
  out_.push_back(bracket);
}

void Writer::begin_object() { open('{'); }
void Writer::end_object() { close('}'); }
void Writer::begin_array() { open('['); }
void Writer::end_array() { close(']'); }

void Writer::key(std::string_view name) {
  before_value();
  append_string(out_, name);
  out_.append(layout_ == Layout::pretty ? ": " : ":");
  after_key_ = true;
}

// The id is written as a quoted string, like any other key: 12 becomes "12".
void Writer::key(std::uint64_t id) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, id);
  (void)ec;
  key(std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

void Writer::null_value() {
  before_value();
  out_.append("null");
}

void Writer::bool_value(bool value) {
  before_value();
  out_.append(value ? "true" : "false");
}

void Writer::int_value(std::int64_t value) {
  before_value();
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out_.append(buf, end);
}

void Writer::uint_value(std::uint64_t value) {
  before_value();
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out_.append(buf, end);
}

bool Writer::float_value(double value) {
  // A non-finite value returns before before_value(), so neither a comma nor the member flag is
  // written.
  if (!std::isfinite(value)) return false;
  before_value();
  append_float(out_, value);
  return true;
}

void Writer::string_value(std::string_view text) {
  before_value();
  append_string(out_, text);
}

void Writer::base64_value(std::span<const std::uint8_t> bytes) {
  before_value();
  // Room is reserved for the encoded text plus its two quotes.
  out_.reserve(out_.size() + base64::encoded_size(bytes.size()) + 2);
  out_.push_back('"');
  base64::encode_append(out_, bytes);
  out_.push_back('"');
}

}  // namespace drune::json
