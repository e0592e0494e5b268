/*
 * Reads JSON text on demand: the caller asks for the value it expects next (read_u64,
 * read_string_view, begin_object and the rest), and the reader moves one byte position through the
 * text, returning the value or an error with line and column. After next_key or next_u64_key,
 * colon_pending_ is set, and the next value read consumes the `:` in value_start; next_member
 * skips a value the caller left unread. Containers are tracked by depth_, with one first_ flag per
 * level, so a comma is needed between elements but not before the first. skip_value walks nested
 * values with a loop and its own bracket stack, still capped at kMaxDepth. Unescaped strings come
 * back as views into the text; escaped ones are decoded into a scratch string.
 */
#include "models/json_reader.h"

#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

#include "corvane/debug_text.h"
#include "corvane/utf8.h"
#include "models/json_writer.h"

namespace drune::json {

namespace {

// Bytes that end a run of plain string content: the quote, the backslash, control characters.
constexpr std::array<bool, 256> make_string_stops() {
  // All entries start false; only the 32 control bytes, the quote and the backslash are set, so
  // every byte from 0x80 up counts as plain content.
  std::array<bool, 256> stops{};
  for (int c = 0; c < 0x20; ++c) stops[static_cast<std::size_t>(c)] = true;
  stops['"'] = true;
  stops['\\'] = true;
  return stops;
}
// Computed at compile time. Used by the byte-at-a-time loops that finish what the eight-byte scan
// of parse_string and skip_string leaves.
constexpr std::array<bool, 256> kStringStop = make_string_stops();

// Whether none of the eight bytes of `w` ends plain string content (a quote, a backslash
// or a control character); the usual test for a zero byte, exact as a yes or no.
constexpr bool plain_word(std::uint64_t w) noexcept {
  // Each line flags a byte by setting its bit 7. A quote byte 0x22 xor-ed with 0x22 becomes 0x00,
  // and 0x00 - 0x01 & ~0x00 = 0xFF sets it. A control byte 0x1F gives 0x1F - 0x20 = 0xFF
  // (borrowing from the next byte) & ~0x1F = 0xE0, which also sets it. 'A' (0x41) gives 0x21 &
  // 0xBE = 0x20, which does not. The `& ~w` keeps bytes of 0x80 and above from ever counting.
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  const std::uint64_t control = (w - kOnes * 0x20) & ~w;
  const std::uint64_t q = w ^ (kOnes * '"');
  const std::uint64_t b = w ^ (kOnes * '\\');
  return ((control | ((q - kOnes) & ~q) | ((b - kOnes) & ~b)) & kHighs) == 0;
}

constexpr bool is_blank(int c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }

// -1 for any byte that is not a hexadecimal digit, in either case.
int hex_value(unsigned char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

namespace detail {

std::string duplicate_field(std::string_view name) {
  return "duplicate field `" + std::string(name) + "`";
}

std::string missing_field(std::string_view name) {
  return "missing field `" + std::string(name) + "`";
}

// For example, (2, "3") gives "invalid length 2, expected 3".
std::string invalid_length(std::size_t found, std::string_view expected) {
  return "invalid length " + std::to_string(found) + ", expected " + std::string(expected);
}

// The element count picks singular or plural: 1 gives "... with 1 element", 3 gives "... with 3
// elements".
std::string record_length(std::string_view what, std::size_t fields) {
  return std::string(what) + " with " + std::to_string(fields) +
         (fields == 1 ? " element" : " elements");
}

}  // namespace detail

// Keeps only a pointer and a length. The text must outlive the reader and every string view it has
// returned, since unescaped strings point into it.
Reader::Reader(std::string_view text) noexcept
    : text_(reinterpret_cast<const unsigned char*>(text.data())), size_(text.size()) {}

// ---- positions and errors ----------------------------------------------------------------

corvane::Error Reader::fail_at(std::size_t bytes_read, std::string_view message) const {
  std::size_t line = 1;
  std::size_t line_start = 0;
  const unsigned char* p = text_;
  const unsigned char* end = text_ + bytes_read;
  while (p < end) {
    const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (nl == nullptr) break;
    p = static_cast<const unsigned char*>(nl) + 1;
    ++line;
    line_start = static_cast<std::size_t>(p - text_);
  }
  std::string text(message);
  text += " at line ";
  text += std::to_string(line);
  text += " column ";
  text += std::to_string(bytes_read - line_start);
  return corvane::fail(std::move(text));
}

corvane::Error Reader::fail_peek(std::string_view message) const {
  // Blames the byte at pos_, which is not yet consumed, by counting it as read; at the end of the
  // text it blames the end.
  return fail_at(pos_ < size_ ? pos_ + 1 : size_, message);
}

// Blames the last byte consumed, the one at pos_ - 1, which shows as column pos_ - line_start.
corvane::Error Reader::fail_consumed(std::string_view message) const {
  return fail_at(pos_, message);
}

// Skips blanks first, so the position shown is that of the next meaningful byte, not of the
// whitespace before it.
corvane::Error Reader::fail_here(std::string_view message) {
  skip_blanks();
  return fail_peek(message);
}

corvane::Error Reader::too_deep() { return fail_peek("recursion limit exceeded"); }

// ---- basics ----------------------------------------------------------------------------

int Reader::skip_blanks() noexcept {
  while (pos_ < size_ && is_blank(text_[pos_])) ++pos_;
  // Does not consume the byte it returns; callers switch on it, with -1 meaning the text is used
  // up.
  return pos_ < size_ ? text_[pos_] : -1;
}

// Every value-reading entry calls this first. After a key it requires and consumes the `:`;
// otherwise it does nothing. The flag is cleared before the check, so a failed colon is not looked
// for again.
corvane::Result<void> Reader::value_start() {
  if (!colon_pending_) return {};
  colon_pending_ = false;
  const int c = skip_blanks();
  if (c == ':') {
    ++pos_;
    return {};
  }
  if (c < 0) return fail_peek("EOF while parsing an object");
  return fail_peek("expected `:`");
}

// Decides from the first byte alone and consumes only the colon and blanks: "tru" still reports
// boolean, and the full check waits for the read.
corvane::Result<Kind> Reader::peek() {
  CORVANE_TRY(value_start());
  switch (skip_blanks()) {
    case -1: return Kind::end;
    case 'n': return Kind::null;
    case 't':
    case 'f': return Kind::boolean;
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': return Kind::number;
    case '"': return Kind::string;
    case '[': return Kind::array;
    case '{': return Kind::object;
    default: return Kind::other;
  }
}

// The caller has consumed the first letter already. Only the letters are matched, so "nullx" is
// accepted here and the `x` is left for the next call to reject.
corvane::Result<void> Reader::expect_ident(std::string_view rest) {
  for (const char expected : rest) {
    if (pos_ >= size_) return fail_at(size_, "EOF while parsing a value");
    if (text_[pos_++] != static_cast<unsigned char>(expected)) return fail_consumed("expected ident");
  }
  return {};
}

// ---- numbers ---------------------------------------------------------------------------

corvane::Result<Reader::Number> Reader::parse_number(bool convert) {
  // Needs pos_ < size_ on entry, since it reads the byte there. The start is kept so that
  // from_chars re-reads the whole number, sign included.
  const std::size_t start = pos_;
  bool negative = false;
  if (text_[pos_] == '-') {
    negative = true;
    ++pos_;
  }
  // A lone "-" at the end of the text.
  if (pos_ >= size_) return fail_at(size_, "EOF while parsing a value");
  const unsigned char first = text_[pos_++];
  std::uint64_t significand = 0;
  bool too_long = false;  // more than u64 holds: read as a float
  std::int64_t int_digits = 0;  // digits of a non-zero integer part
  // A leading zero must stand alone: "0" and "0.5" pass, "01" fails at the second digit.
  if (first == '0') {
    if (pos_ < size_ && is_digit(text_[pos_])) return fail_peek("invalid number");
  } else if (first >= '1' && first <= '9') {
    significand = first - '0';
    int_digits = 1;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    while (pos_ < size_ && is_digit(text_[pos_])) {
      const unsigned digit = text_[pos_] - '0';
      // significand * 10 + digit exceeds the u64 maximum exactly when significand > (max - digit)
      // / 10. So 18446744073709551615 still fits, and one more digit sets too_long. Digits keep
      // being counted so that int_digits stays right for the range check below.
      if (!too_long && significand > (kMax - digit) / 10) too_long = true;
      if (!too_long) significand = significand * 10 + digit;
      ++int_digits;
      ++pos_;
    }
  } else {
    // The byte after a minus sign is not a digit, as in "-x".
    return fail_consumed("invalid number");
  }

  bool is_float = too_long;
  std::int64_t fraction_zeros = 0;  // zeros after the point before the first other digit
  if (pos_ < size_ && text_[pos_] == '.') {
    is_float = true;
    ++pos_;
    bool any = false;
    bool nonzero_seen = false;
    while (pos_ < size_ && is_digit(text_[pos_])) {
      if (text_[pos_] != '0') nonzero_seen = true;
      if (!nonzero_seen) ++fraction_zeros;
      any = true;
      ++pos_;
    }
    // A point with no digits after it, as in "1." or "1.e5".
    if (!any) {
      if (pos_ >= size_) return fail_at(size_, "EOF while parsing a value");
      return fail_peek("invalid number");
    }
  }
  std::int64_t exponent = 0;
  if (pos_ < size_ && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    is_float = true;
    ++pos_;
    bool exponent_negative = false;
    if (pos_ < size_ && (text_[pos_] == '+' || text_[pos_] == '-')) {
      exponent_negative = text_[pos_] == '-';
      ++pos_;
    }
    // "1e" or "1e+" at the end of the text.
    if (pos_ >= size_) return fail_at(size_, "EOF while parsing a value");
    const unsigned char digit = text_[pos_++];
    if (!is_digit(digit)) return fail_consumed("invalid number");
    exponent = digit - '0';
    while (pos_ < size_ && is_digit(text_[pos_])) {
      // The exponent stops growing past a billion, so it cannot overflow. It only decides overflow
      // against underflow; from_chars converts the value from the text itself.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text_[pos_] - '0');
      ++pos_;
    }
    if (exponent_negative) exponent = -exponent;
  }

  Number n{};
  // Returns an empty Number without calling from_chars; skip_value passes false.
  if (!convert) return n;  // skipped: the syntax is all that counts
  if (!is_float) {
    // "-0" becomes the unsigned 0 with minus_zero set, so read_f64 can still give -0.0.
    if (!negative || significand == 0) {  // "-0" is the integer 0
      n.kind = Number::Kind::unsigned_int;
      n.u = significand;
      n.minus_zero = negative;
      return n;
    }
    // A negative magnitude up to 2^63 fits in i64. Exactly 2^63 is the minimum, which cannot be
    // produced by negating a positive i64, so it is written directly. "-9223372036854775809" goes
    // on to the float path.
    constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
    if (significand <= kMinMagnitude) {
      n.kind = Number::Kind::signed_int;
      n.i = significand == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                         : -static_cast<std::int64_t>(significand);
      return n;
    }
  }
  // A float, or an integer beyond the 64-bit ranges.
  n.kind = Number::Kind::floating;
  const char* begin = reinterpret_cast<const char*>(text_ + start);
  const char* end = reinterpret_cast<const char*>(text_ + pos_);
  // The general format accepts both fixed and scientific forms.
  const auto [ptr, ec] = std::from_chars(begin, end, n.f, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Overflow or underflow: the value is at least 1 exactly when its first significant
    // digit stands at or left of the units place.
    const std::int64_t magnitude =
        (int_digits > 0 ? int_digits : -fraction_zeros) + exponent;
    // "1e400": int_digits 1 + 400 = 401 > 0, so it is out of range. "0.0001e-400": int_digits 0,
    // fraction_zeros 3, so -3 - 400 = -403, which is zero; with a minus sign the result is -0.0.
    if (magnitude > 0) return fail_peek("number out of range");
    n.f = negative ? -0.0 : 0.0;
  } else if (ec != std::errc() || ptr != end) {
    return fail_peek("invalid number");
  }
  return n;
}

// Used in error messages. An integer "-0" shows as "integer `0`", since it is stored unsigned.
std::string Reader::describe(const Number& n) const {
  switch (n.kind) {
    case Number::Kind::unsigned_int: return "integer `" + std::to_string(n.u) + "`";
    case Number::Kind::signed_int: return "integer `" + std::to_string(n.i) + "`";
    case Number::Kind::floating: break;
  }
  return "floating point `" + format_float(n.f) + "`";
}

// ---- strings ---------------------------------------------------------------------------

corvane::Result<std::uint16_t> Reader::hex_escape() {
  // Four digits, most significant first: "00e9" gives 0xE9. An error points at the bad digit or at
  // the end of the text.
  unsigned value = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos_ >= size_) return fail_at(size_, "EOF while parsing a string");
    const int digit = hex_value(text_[pos_++]);
    if (digit < 0) return fail_consumed("invalid escape");
    value = (value << 4) | static_cast<unsigned>(digit);
  }
  return static_cast<std::uint16_t>(value);
}

// The backslash is consumed on entry; the escape's output is appended to `out`.
corvane::Result<void> Reader::parse_escape(std::string& out) {
  if (pos_ >= size_) return fail_at(size_, "EOF while parsing a string");
  switch (text_[pos_++]) {
    case '"': out.push_back('"'); return {};
    case '\\': out.push_back('\\'); return {};
    case '/': out.push_back('/'); return {};
    case 'b': out.push_back('\b'); return {};
    case 'f': out.push_back('\f'); return {};
    case 'n': out.push_back('\n'); return {};
    case 'r': out.push_back('\r'); return {};
    case 't': out.push_back('\t'); return {};
    case 'u': break;
    default: return fail_consumed("invalid escape");
  }
  auto unit = hex_escape();
  if (!unit) return corvane::pass_on(unit);
  std::uint32_t cp = *unit;
  // A trailing surrogate with no leading one before it.
  if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_consumed("invalid unicode code point");
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    // A leading surrogate: the trailing one must follow at once.
    for (const unsigned char expected : {'\\', 'u'}) {
      if (pos_ >= size_) return fail_at(size_, "EOF while parsing a string");
      if (text_[pos_++] != expected) return fail_consumed("unexpected end of hex escape");
    }
    auto trail = hex_escape();
    if (!trail) return corvane::pass_on(trail);
    if (*trail < 0xDC00 || *trail > 0xDFFF) return fail_consumed("lone leading surrogate in hex escape");
    cp = 0x10000 + ((cp - 0xD800) << 10) + (*trail - 0xDC00u);
  }
  corvane::append_utf8(out, cp);
  return {};
}

// The returned view points into the text when the string has no escapes. Otherwise it points into
// scratch, where each run between escapes is copied and each escape decoded. The view lasts until
// scratch is next changed; for keys, that is the next escaped key read into key_scratch_.
corvane::Result<std::string_view> Reader::parse_string(std::string& scratch) {
  // The opening quote is consumed.
  std::size_t chunk = pos_;
  bool escaped = false;
  std::uint64_t high = 0;  // the bytes or-ed together: any non-ASCII byte sets bit 7
  for (;;) {
    // memcpy reads the word without an alignment requirement. A word holding a stop ends the scan
    // at its first byte, and the byte loop then finds the stop.
    for (std::uint64_t w; pos_ + 8 <= size_; pos_ += 8) {
      std::memcpy(&w, text_ + pos_, sizeof w);
      if (!plain_word(w)) break;
      // Bytes are OR-ed in only once they are known to be content, so high's bit 7 shows whether
      // any raw byte was non-ASCII.
      high |= w;
    }
    while (pos_ < size_ && !kStringStop[text_[pos_]]) high |= text_[pos_++];
    if (pos_ >= size_) return fail_at(size_, "EOF while parsing a string");
    const unsigned char c = text_[pos_];
    if (c == '"') {
      std::string_view text;
      if (escaped) {
        // The last run, from the last escape up to the closing quote.
        scratch.append(reinterpret_cast<const char*>(text_ + chunk), pos_ - chunk);
        text = scratch;
      } else {
        text = std::string_view(reinterpret_cast<const char*>(text_ + chunk), pos_ - chunk);
      }
      ++pos_;
      // Text that is all ASCII is valid UTF-8, so the check is paid only when some raw byte had
      // bit 7 set.
      if ((high & 0x8080808080808080u) != 0 && !corvane::is_valid_utf8(text)) {
        return fail_consumed("invalid unicode code point");
      }
      return text;
    }
    if (c != '\\') {
      ++pos_;
      // The control byte is consumed, so the error points at it.
      return fail_consumed("control character (\\u0000-\\u001F) found while parsing a string");
    }
    // Scratch is cleared only at the first escape, so a string without escapes leaves the caller's
    // scratch as it was.
    if (!escaped) {
      scratch.clear();
      escaped = true;
    }
    scratch.append(reinterpret_cast<const char*>(text_ + chunk), pos_ - chunk);
    ++pos_;
    CORVANE_TRY(parse_escape(scratch));
    chunk = pos_;
  }
}

// Keeps the string and escape syntax checks of parse_string but copies nothing, pairs no
// surrogates and checks no UTF-8.
corvane::Result<void> Reader::skip_string() {
  // Checks the syntax only: a skipped text is never kept.
  for (;;) {
    for (std::uint64_t w; pos_ + 8 <= size_; pos_ += 8) {
      std::memcpy(&w, text_ + pos_, sizeof w);
      if (!plain_word(w)) break;
    }
    while (pos_ < size_ && !kStringStop[text_[pos_]]) ++pos_;
    if (pos_ >= size_) return fail_at(size_, "EOF while parsing a string");
    const unsigned char c = text_[pos_++];
    if (c == '"') return {};
    if (c != '\\') {
      return fail_consumed("control character (\\u0000-\\u001F) found while parsing a string");
    }
    if (pos_ >= size_) return fail_at(size_, "EOF while parsing a string");
    switch (text_[pos_++]) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
      case 'u':
        CORVANE_TRY(hex_escape());
        break;
      default: return fail_consumed("invalid escape");
    }
  }
}

// ---- scalars ---------------------------------------------------------------------------

corvane::Error Reader::invalid_type(std::string_view expected) {
  // Reads the whole scalar that is there, so the message can show it.
  CORVANE_TRY(value_start());
  std::string found;
  bool looked_ahead = false;  // the reference position counts the byte after the value
  switch (skip_blanks()) {
    case -1: return fail_at(size_, "EOF while parsing a value");
    case 'n':
      ++pos_;
      CORVANE_TRY(expect_ident("ull"));
      found = "null";
      break;
    case 't':
      ++pos_;
      CORVANE_TRY(expect_ident("rue"));
      found = "boolean `true`";
      break;
    case 'f':
      ++pos_;
      CORVANE_TRY(expect_ident("alse"));
      found = "boolean `false`";
      break;
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      auto n = parse_number();
      if (!n) return corvane::pass_on(n);
      found = describe(*n);
      looked_ahead = true;
      break;
    }
    case '"': {
      ++pos_;
      std::string scratch;
      auto text = parse_string(scratch);
      if (!text) return corvane::pass_on(text);
      found = "string " + corvane::debug_quoted(*text);
      break;
    }
    case '[':
      found = "sequence";
      looked_ahead = true;
      break;
    case '{':
      found = "map";
      looked_ahead = true;
      break;
    default: return fail_peek("expected value");
  }
  std::string message = "invalid type: " + found + ", expected " + std::string(expected);
  // Numbers stop after their last byte and containers are not entered, so both blame the byte
  // after pos_. For "12," that is the comma; for "[" it is the bracket. Strings and words blame
  // the last byte consumed: the closing quote, or the final letter.
  return looked_ahead ? fail_peek(message) : fail_consumed(message);
}

corvane::Result<bool> Reader::read_bool(std::string_view expected) {
  CORVANE_TRY(value_start());
  const int c = skip_blanks();
  if (c < 0) return fail_at(size_, "EOF while parsing a value");
  // Anything but t or f becomes an invalid-type error that describes what is there.
  if (c == 't' || c == 'f') {
    ++pos_;
    CORVANE_TRY(expect_ident(c == 't' ? "rue" : "alse"));
    return c == 't';
  }
  return invalid_type(expected);
}

corvane::Result<std::uint64_t> Reader::read_u64(std::string_view expected) {
  CORVANE_TRY(value_start());
  const int c = skip_blanks();
  if (c < 0) return fail_at(size_, "EOF while parsing a value");
  if (c != '-' && !is_digit(c)) return invalid_type(expected);
  auto n = parse_number();
  if (!n) return corvane::pass_on(n);
  switch (n->kind) {
    case Number::Kind::unsigned_int: return n->u;
    // A negative integer is the right type with a wrong value. A float, even "1.0" or "1e2", is
    // the wrong type.
    case Number::Kind::signed_int:
      return fail_peek("invalid value: " + describe(*n) + ", expected " + std::string(expected));
    case Number::Kind::floating: break;
  }
  return fail_peek("invalid type: " + describe(*n) + ", expected " + std::string(expected));
}

corvane::Result<std::int64_t> Reader::read_i64(std::string_view expected) {
  CORVANE_TRY(value_start());
  const int c = skip_blanks();
  if (c < 0) return fail_at(size_, "EOF while parsing a value");
  if (c != '-' && !is_digit(c)) return invalid_type(expected);
  auto n = parse_number();
  if (!n) return corvane::pass_on(n);
  switch (n->kind) {
    case Number::Kind::unsigned_int:
      // Only values up to the i64 maximum convert; 9223372036854775808 is an invalid value.
      if (n->u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return static_cast<std::int64_t>(n->u);
      }
      return fail_peek("invalid value: " + describe(*n) + ", expected " + std::string(expected));
    case Number::Kind::signed_int: return n->i;
    case Number::Kind::floating: break;
  }
  return fail_peek("invalid type: " + describe(*n) + ", expected " + std::string(expected));
}

corvane::Result<double> Reader::read_f64(std::string_view expected) {
  CORVANE_TRY(value_start());
  const int c = skip_blanks();
  if (c < 0) return fail_at(size_, "EOF while parsing a value");
  if (c != '-' && !is_digit(c)) return invalid_type(expected);
  auto n = parse_number();
  if (!n) return corvane::pass_on(n);
  switch (n->kind) {
    // Integers are converted to the nearest double, and "-0" keeps its sign.
    case Number::Kind::unsigned_int: return n->minus_zero ? -0.0 : static_cast<double>(n->u);
    case Number::Kind::signed_int: return static_cast<double>(n->i);
    case Number::Kind::floating: break;
  }
  return n->f;
}

corvane::Result<std::string_view> Reader::read_string_view(std::string& scratch,
                                                           std::string_view expected) {
  CORVANE_TRY(value_start());
  const int c = skip_blanks();
  if (c < 0) return fail_at(size_, "EOF while parsing a value");
  if (c != '"') return invalid_type(expected);
  ++pos_;
  return parse_string(scratch);
}

corvane::Result<std::string> Reader::read_string(std::string_view expected) {
  std::string scratch;
  auto text = read_string_view(scratch, expected);
  if (!text) return corvane::pass_on(text);
  // If the string was decoded into scratch, scratch already holds the text; otherwise the view
  // into the text is copied.
  if (text->data() == scratch.data()) return scratch;
  return std::string(*text);
}

corvane::Result<bool> Reader::read_null() {
  CORVANE_TRY(value_start());
  // Returns false without consuming anything when no null is next, so the caller can read the real
  // value. The colon is already consumed, so that read's value_start does nothing. At the end of
  // the text it also gives false.
  if (skip_blanks() != 'n') return false;
  ++pos_;
  CORVANE_TRY(expect_ident("ull"));
  return true;
}

// ---- containers ------------------------------------------------------------------------

corvane::Result<void> Reader::open_container() {
  // depth_ is raised before first_ is indexed, so the flags used run from 1 to kMaxDepth. The
  // bracket is consumed.
  if (depth_ >= kMaxDepth) return too_deep();
  ++depth_;
  first_[static_cast<std::size_t>(depth_)] = true;
  ++pos_;
  return {};
}

corvane::Result<void> Reader::begin_array(std::string_view expected) {
  if (auto started = value_start(); !started) return started;
  const int c = skip_blanks();
  if (c < 0) return fail_at(size_, "EOF while parsing a value");
  if (c != '[') return invalid_type(expected);
  return open_container();
}

// Returns false at `]` without consuming it; end_array consumes it. Between calls the caller must
// read exactly one element; otherwise its bytes meet the comma check here.
corvane::Result<bool> Reader::next_element() {
  int c = skip_blanks();
  if (c == ']') return false;
  // A reference into first_, so clearing it here persists for the next element.
  decltype(first_)::reference first = first_[static_cast<std::size_t>(depth_)];
  if (c == ',' && !first) {
    ++pos_;
    c = skip_blanks();
  } else if (c >= 0) {
    if (!first) return fail_peek("expected `,` or `]`");
    first = false;
  } else {
    return fail_peek("EOF while parsing a list");
  }
  // "[1,]": the comma is consumed, and the `]` after it is reported.
  if (c == ']') return fail_peek("trailing comma");
  if (c < 0) return fail_peek("EOF while parsing a value");
  return true;
}

corvane::Result<void> Reader::end_array() {
  const int c = skip_blanks();
  if (c == ']') {
    ++pos_;
    if (depth_ > 0) --depth_;
    return {};
  }
  // The caller expected the array to end. "[1,]" at this point gives "trailing comma", and "[1,2]"
  // gives "trailing characters".
  if (c == ',') {
    ++pos_;
    return fail_peek(skip_blanks() == ']' ? "trailing comma" : "trailing characters");
  }
  if (c < 0) return fail_peek("EOF while parsing a list");
  return fail_peek("trailing characters");
}

corvane::Result<void> Reader::begin_object(std::string_view expected) {
  if (auto started = value_start(); !started) return started;
  const int c = skip_blanks();
  if (c < 0) return fail_at(size_, "EOF while parsing a value");
  if (c != '{') return invalid_type(expected);
  return open_container();
}

corvane::Result<bool> Reader::next_member() {
  if (colon_pending_) {
    // The caller did not read the last key's value.
    CORVANE_TRY(skip_value());
  }
  int c = skip_blanks();
  if (c == '}') return false;
  decltype(first_)::reference first = first_[static_cast<std::size_t>(depth_)];
  if (c == ',' && !first) {
    ++pos_;
    c = skip_blanks();
  } else if (c >= 0) {
    if (!first) return fail_peek("expected `,` or `}`");
    first = false;
  } else {
    return fail_peek("EOF while parsing an object");
  }
  // The key's opening quote is left unconsumed for next_key or next_u64_key.
  if (c == '"') return true;
  if (c == '}') return fail_peek("trailing comma");
  if (c < 0) return fail_peek("EOF while parsing a value");
  return fail_peek("key must be a string");
}

corvane::Result<bool> Reader::next_key(std::string_view& key) {
  auto more = next_member();
  if (!more || !*more) return more;
  ++pos_;
  // The key may point into key_scratch_, which the next escaped key overwrites.
  auto text = parse_string(key_scratch_);
  if (!text) return corvane::pass_on(text);
  key = *text;
  colon_pending_ = true;
  return true;
}

corvane::Result<bool> Reader::next_u64_key(std::uint64_t& key) {
  auto more = next_member();
  if (!more || !*more) return more;
  ++pos_;
  // The key's digits are parsed straight from the text, so "\"42\"" gives 42. A space, a leading
  // zero, a plus sign or an escape inside the quotes is rejected. A leading minus is let through
  // so that "-1" gets the invalid-value message.
  const int c = pos_ < size_ ? text_[pos_] : -1;
  if (c != '-' && !is_digit(c)) {
    return fail_peek("invalid value: expected key to be a number in quotes");
  }
  auto n = parse_number();
  if (!n) return corvane::pass_on(n);
  switch (n->kind) {
    case Number::Kind::unsigned_int: key = n->u; break;
    case Number::Kind::signed_int: return fail_peek("invalid value: " + describe(*n) + ", expected u64");
    case Number::Kind::floating: return fail_peek("invalid type: " + describe(*n) + ", expected u64");
  }
  if (pos_ >= size_ || text_[pos_] != '"') return fail_peek("expected `\"`");
  ++pos_;
  colon_pending_ = true;
  return true;
}

corvane::Result<void> Reader::end_object() {
  const int c = skip_blanks();
  if (c == '}') {
    ++pos_;
    if (depth_ > 0) --depth_;
    return {};
  }
  // Unlike end_array, a comma here is always called a trailing comma.
  if (c == ',') return fail_peek("trailing comma");
  if (c < 0) return fail_peek("EOF while parsing an object");
  return fail_peek("trailing characters");
}

// ---- skipping --------------------------------------------------------------------------

corvane::Result<void> Reader::skip_value() {
  // Changes neither depth_ nor first_: a skipped container moves only pos_. The stack fits, since
  // the check before each opening keeps level below kMaxDepth - depth_.
  if (auto started = value_start(); !started) return started;
  // The brackets opened by this skip; together with depth_ at most kMaxDepth.
  std::array<unsigned char, kMaxDepth> open{};
  int level = 0;
  for (;;) {
    // One value, or the opening of a container.
    const int c = skip_blanks();
    bool opened = false;
    switch (c) {
      case -1: return fail_at(size_, "EOF while parsing a value");
      case 'n':
        ++pos_;
        if (auto ok = expect_ident("ull"); !ok) return ok;
        break;
      case 't':
        ++pos_;
        if (auto ok = expect_ident("rue"); !ok) return ok;
        break;
      case 'f':
        ++pos_;
        if (auto ok = expect_ident("alse"); !ok) return ok;
        break;
      case '-':
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        CORVANE_TRY(parse_number(false));
        break;
      case '"':
        ++pos_;
        if (auto ok = skip_string(); !ok) return ok;
        break;
      case '[':
      case '{':
        if (depth_ + level >= kMaxDepth) return too_deep();
        open[static_cast<std::size_t>(level++)] = static_cast<unsigned char>(c);
        ++pos_;
        opened = true;
        break;
      default: return fail_peek("expected value");
    }
    // A scalar at the top level is the whole value.
    if (!opened && level == 0) return {};

    // After it: close containers until a comma leads to the next value.
    bool accept_comma = !opened;
    for (;;) {
      const unsigned char frame = open[static_cast<std::size_t>(level - 1)];
      const int next = skip_blanks();
      if (next == ',' && accept_comma) {
        ++pos_;
        break;
      }
      // The closer must match its own opener: "[1}" fails with "expected `,` or `]`".
      if ((next == ']' && frame == '[') || (next == '}' && frame == '{')) {
        ++pos_;
        if (--level == 0) return {};
        accept_comma = true;
        continue;
      }
      if (next < 0) {
        return fail_peek(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
      }
      if (accept_comma) return fail_peek(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
      break;  // the first element or member
    }

    // Inside an object, each member starts with a key and a colon before its value.
    if (open[static_cast<std::size_t>(level - 1)] == '{') {
      const int quote = skip_blanks();
      if (quote < 0) return fail_at(size_, "EOF while parsing a value");
      if (quote != '"') return fail_peek("key must be a string");
      ++pos_;
      if (auto ok = skip_string(); !ok) return ok;
      const int colon = skip_blanks();
      if (colon < 0) return fail_peek("EOF while parsing an object");
      if (colon != ':') return fail_peek("expected `:`");
      ++pos_;
    }
  }
}

corvane::Result<void> Reader::finish() {
  // Call after the top-level value; anything but blanks after it is an error.
  if (skip_blanks() >= 0) return fail_peek("trailing characters");
  return {};
}

}  // namespace drune::json
