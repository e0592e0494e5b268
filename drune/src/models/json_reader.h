#pragma once
// The JSON pull reader of the project file and of the other small documents the model reads
// (the recent-files list, the settings file, the update reply). There is no DOM: the caller
// asks for the value it expects next, and the reader hands it over or fails with one message
// that says what it found and where, for example
//   invalid type: string "x", expected u64 at line 3 column 12
//
// Usage: a document is one value; read it, then call finish(). Objects:
//   begin_object("struct Settings"); while (next_key(key)) { read or skip the value }
//   end_object();
// Arrays: begin_array("a sequence"); while (next_element()) { read one value } end_array();
// The value of a key that the caller did not read is skipped by the next next_key().
// peek() tells the kind of the next value where a caller accepts more than one (a string or
// null, for example).
// read_record(), read_u64_map(), read_sequence() and read_fixed_array() below do this for the
// usual shapes, with the usual messages; use them where they fit.
//
// Rules, the same for every document:
// - Every error found at a place in the text ends in " at line L column C". Lines count from
//   1; the column is the number of bytes read on that line, counting the one byte that the
//   reader has already looked ahead at (after a number, that is the byte after it); reading
//   a line feed starts the next line at column 0.
// - An error about a value already read (a missing or repeated field, a wrong length, bad
//   content such as invalid base64) goes through fail_here(), which places it at the first
//   byte after the white space that follows, like the reader's own checks.
// - White space is space, tab, line feed and carriage return (a byte-order mark is not).
// - Numbers: a literal without fraction or exponent is an integer; one above 2^64-1 or below
//   -2^63 counts as a float. "-0" is the integer 0, and -0.0 where a float is read. Floats
//   are rounded correctly; one that overflows is refused ("number out of range"), one that
//   underflows reads as zero.
// - Strings: every JSON escape, surrogate pairs joined; lone surrogates, raw control
//   characters and invalid UTF-8 are refused, so a text read here can always be written back.
// - Arrays and objects nest at most 128 levels ("recursion limit exceeded"), skipped values
//   included. Skipping is iterative, so no input can exhaust the stack. A skipped value must
//   be valid JSON, but as nothing of it is kept, its numbers may overflow and its strings
//   need not be valid UTF-8.
// The text must stay alive and unchanged while the reader uses it.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "corvane/result.h"

namespace drune::json {

inline constexpr int kMaxDepth = 128;

// What the next value is, by its first byte.
enum class Kind { end, null, boolean, number, string, array, object, other };

class Reader {
 public:
  explicit Reader(std::string_view text) noexcept;

  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The kind of the next value, reading only white space (and the colon after a key).
  corvane::Result<Kind> peek();

  // Scalars. `expected` names the wanted type in "invalid type: ..., expected <expected>".
  corvane::Result<bool> read_bool(std::string_view expected = "a boolean");
  // Integers of the range; a float literal is an invalid type, an integer out of the range
  // an invalid value ("invalid value: integer `-1`, expected u64").
  corvane::Result<std::uint64_t> read_u64(std::string_view expected = "u64");
  corvane::Result<std::int64_t> read_i64(std::string_view expected = "i64");
  // Any number.
  corvane::Result<double> read_f64(std::string_view expected = "f64");
  corvane::Result<std::string> read_string(std::string_view expected = "a string");
  // The text of a string, as a view into the document when it holds no escapes, otherwise
  // into `scratch`. Valid while both stay unchanged.
  corvane::Result<std::string_view> read_string_view(std::string& scratch,
                                                     std::string_view expected = "a string");
  // Reads `null` and answers true when it comes next; otherwise reads nothing and answers
  // false (for optional values: test for null, then read the value).
  corvane::Result<bool> read_null();

  // Arrays. begin_array fails with "invalid type: ..., expected <expected>" on anything
  // else. next_element() answers whether another element follows (the caller then reads or
  // skips it); end_array() closes the array, and when the caller stopped before its end it
  // fails with "trailing characters" (or "trailing comma") at the first extra byte.
  corvane::Result<void> begin_array(std::string_view expected);
  corvane::Result<bool> next_element();
  corvane::Result<void> end_array();

  // Objects. next_key() reads the next key (escapes decoded) and answers true, or answers
  // false at the end of the object; the view stays valid until the next key is read.
  // next_u64_key() is for maps keyed by numbers in quotes ("12"): digits only, no sign other
  // than "-" (which then fails as a negative u64), no white space, no leading zeros, no
  // escapes; anything else fails with "invalid value: expected key to be a number in quotes".
  // Of two equal keys the caller decides; the reader does not remember keys.
  corvane::Result<void> begin_object(std::string_view expected);
  corvane::Result<bool> next_key(std::string_view& key);
  corvane::Result<bool> next_u64_key(std::uint64_t& key);
  corvane::Result<void> end_object();

  // Skips one value of any kind, checking its syntax.
  corvane::Result<void> skip_value();

  // After the document's value: only white space may follow ("trailing characters").
  corvane::Result<void> finish();

  // "invalid type: <what the next value is>, expected <expected>". Reads a scalar to tell
  // what it is, so the error may instead be a syntax error in that scalar.
  corvane::Error invalid_type(std::string_view expected);

  // An error about the value just read or the container just ended, placed at the first
  // non-blank byte after it: "missing field `id`", "duplicate field `name`", "invalid length
  // 3, expected an array of length 4", base64 messages.
  corvane::Error fail_here(std::string_view message);

 private:
  struct Number {
    enum class Kind { unsigned_int, signed_int, floating } kind;
    bool minus_zero = false;  // "-0": the integer 0, but -0.0 as a float
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0.0;
  };

  int skip_blanks() noexcept;
  corvane::Result<void> value_start();
  corvane::Result<void> expect_ident(std::string_view rest);
  // At '-' or a digit. Without `convert` only the syntax is checked (for skipped values).
  corvane::Result<Number> parse_number(bool convert = true);
  corvane::Result<std::string_view> parse_string(std::string& scratch);
  corvane::Result<void> parse_escape(std::string& out);
  corvane::Result<std::uint16_t> hex_escape();
  corvane::Result<void> skip_string();
  corvane::Result<void> open_container();
  corvane::Result<bool> next_member();
  corvane::Error too_deep();
  std::string describe(const Number& n) const;

  corvane::Error fail_at(std::size_t bytes_read, std::string_view message) const;
  // At the byte the reader looks at (counted as read), or at the end of the text.
  corvane::Error fail_peek(std::string_view message) const;
  // Right after the last byte consumed, with nothing looked at beyond it.
  corvane::Error fail_consumed(std::string_view message) const;

  const unsigned char* text_;
  std::size_t size_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  bool colon_pending_ = false;
  std::bitset<kMaxDepth + 1> first_;
  std::string key_scratch_;
};

// How a record field behaves when it is absent.
enum class Presence {
  required,  // absent: "missing field `name`" (object) or "invalid length I, ..." (array)
  defaulted, // absent: keeps the value the caller put there before reading
  optional,  // absent from an object: keeps the caller's value; missing from an array form:
             // "invalid length I, ..." like a required field (an optional value without a
             // default behaves so in the reference reader)
};

struct Field {
  std::string_view name;
  Presence presence = Presence::required;
};

// Reads a record: either an object whose keys are field names (any order; other keys
// skipped; a field given twice fails with "duplicate field `name`"; an absent required
// field fails with "missing field `name`", in field order, at the closing brace), or an
// array of the field values in field order ("invalid length I, expected <what> with N
// elements" at its end when a value without default is missing; "trailing characters" at
// the first extra element). Anything else: "invalid type: ..., expected <what>", where
// `what` is "struct Name". read_field(i) reads the value of fields[i] through the reader.
// `fields` is an array of Field, or of any type with the same `name` and `presence` members.
template <class Fields, class ReadField>
corvane::Result<void> read_record(Reader& r, std::string_view what, const Fields& fields, ReadField&& read_field);

// Reads an object that maps numbers in quotes to values; read_entry(key) reads the value.
template <class ReadEntry>
corvane::Result<void> read_u64_map(Reader& r, std::string_view what, ReadEntry&& read_entry);

// Reads an array of any length; read_element() reads one element.
template <class ReadElement>
corvane::Result<void> read_sequence(Reader& r, std::string_view what, ReadElement&& read_element);

// Reads an array of exactly n elements, read_element(i) reading element i. Fewer: "invalid
// length I, expected an array of length N"; more: "trailing characters".
template <class ReadElement>
corvane::Result<void> read_fixed_array(Reader& r, std::size_t n, ReadElement&& read_element);

// ---------------------------------------------------------------------------------------

namespace detail {
std::string duplicate_field(std::string_view name);
std::string missing_field(std::string_view name);
std::string invalid_length(std::size_t found, std::string_view expected);
std::string record_length(std::string_view what, std::size_t fields);
}  // namespace detail

template <class Fields, class ReadField>
corvane::Result<void> read_record(Reader& r, std::string_view what, const Fields& fields, ReadField&& read_field) {
  const std::size_t count = std::size(fields);
  auto kind = r.peek();
  if (!kind) return corvane::pass_on(kind);
  if (*kind == Kind::array) {
    if (auto opened = r.begin_array(what); !opened) return opened;
    for (std::size_t i = 0; i < count; ++i) {
      auto more = r.next_element();
      if (!more) return corvane::pass_on(more);
      if (!*more) {
        if (fields[i].presence == Presence::defaulted) continue;
        return r.fail_here(detail::invalid_length(i, detail::record_length(what, count)));
      }
      if (auto done = read_field(i); !done) return done;
    }
    return r.end_array();
  }
  // Anything but an array: an object, or the error begin_object gives for it.
  if (auto opened = r.begin_object(what); !opened) return opened;
  std::uint64_t seen = 0;  // one bit per field; records have far fewer than 64 fields
  std::string_view key;
  for (;;) {
    auto more = r.next_key(key);
    if (!more) return corvane::pass_on(more);
    if (!*more) break;
    std::size_t index = 0;
    while (index < count && fields[index].name != key) ++index;
    if (index == count) {
      if (auto skipped = r.skip_value(); !skipped) return skipped;
      continue;
    }
    const std::uint64_t bit = std::uint64_t{1} << index;
    if (seen & bit) return r.fail_here(detail::duplicate_field(fields[index].name));
    seen |= bit;
    if (auto done = read_field(index); !done) return done;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!(seen & (std::uint64_t{1} << i)) && fields[i].presence == Presence::required) {
      return r.fail_here(detail::missing_field(fields[i].name));
    }
  }
  return r.end_object();
}

template <class ReadEntry>
corvane::Result<void> read_u64_map(Reader& r, std::string_view what, ReadEntry&& read_entry) {
  if (auto opened = r.begin_object(what); !opened) return opened;
  std::uint64_t key = 0;
  for (;;) {
    auto more = r.next_u64_key(key);
    if (!more) return corvane::pass_on(more);
    if (!*more) break;
    if (auto done = read_entry(key); !done) return done;
  }
  return r.end_object();
}

template <class ReadElement>
corvane::Result<void> read_sequence(Reader& r, std::string_view what, ReadElement&& read_element) {
  if (auto opened = r.begin_array(what); !opened) return opened;
  for (;;) {
    auto more = r.next_element();
    if (!more) return corvane::pass_on(more);
    if (!*more) break;
    if (auto done = read_element(); !done) return done;
  }
  return r.end_array();
}

template <class ReadElement>
corvane::Result<void> read_fixed_array(Reader& r, std::size_t n, ReadElement&& read_element) {
  const std::string what = "an array of length " + std::to_string(n);
  if (auto opened = r.begin_array(what); !opened) return opened;
  for (std::size_t i = 0; i < n; ++i) {
    auto more = r.next_element();
    if (!more) return corvane::pass_on(more);
    if (!*more) return r.fail_here(detail::invalid_length(i, what));
    if (auto done = read_element(i); !done) return done;
  }
  return r.end_array();
}

}  // namespace drune::json
