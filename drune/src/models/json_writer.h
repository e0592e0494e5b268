#pragma once
// The JSON writer of the project file and of the other small documents (recent files,
// settings). Two layouts:
//  - pretty: each member of a non-empty object or array on a line of its own, indented by
//    two spaces per level, the closing bracket on a line at the parent's indentation,
//    "key": value; empty containers as {} and []; line feeds only, none at the end;
//  - compact: no white space outside strings.
// Strings escape only '"', '\' and U+0000..U+001F (\b \t \n \f \r, others \u00xx in lower
// case); "/" and non-ASCII are written as they are. The writer does not check UTF-8: the
// caller does, for the messages it owns.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace drune::json {

enum class Layout { pretty, compact };

// Appends a finite double as the shortest text that reads back as the same double:
// integral values keep ".0" (1.0, -0.0, 1000000000000000.0); magnitudes from 1e-5 to below
// 1e16 in plain notation (0.003, 0.00001); others as digits with at most one before the
// point and an exponent without "+" or leading zeros (1e16, 1.5e-7, 5e-324).
// The result for NaN or an infinity is unspecified; callers check std::isfinite.
void append_float(std::string& out, double value);
std::string format_float(double value);

// Appends `text` quoted and escaped.
void append_string(std::string& out, std::string_view text);

class Writer {
 public:
  explicit Writer(Layout layout) : layout_(layout) {}

  void reserve(std::size_t bytes) { out_.reserve(bytes); }

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();

  // The key of the next member of the open object; the value follows with one call.
  void key(std::string_view name);
  // A map key: the decimal text of an id.
  void key(std::uint64_t id);

  void null_value();
  void bool_value(bool value);
  void int_value(std::int64_t value);
  void uint_value(std::uint64_t value);
  // Writes nothing and returns false for NaN or an infinity, which JSON cannot hold.
  [[nodiscard]] bool float_value(double value);
  void string_value(std::string_view text);
  // The bytes as a base64 string with padding.
  void base64_value(std::span<const std::uint8_t> bytes);

  const std::string& text() const noexcept { return out_; }
  std::string take() noexcept { return std::move(out_); }

 private:
  void before_value();
  void open(char bracket);
  void close(char bracket);
  void newline_indent(std::size_t depth);

  struct Level {
    bool has_members = false;
  };

  Layout layout_;
  std::string out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

}  // namespace drune::json
