#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Strict UTF-8: refuses overlong forms, surrogates (U+D800..U+DFFF), code points above
// U+10FFFF and truncated sequences.
bool is_valid_utf8(std::string_view text) noexcept;

// Decodes the strict UTF-8 sequence that starts at `pos` and moves `pos` past it; nullopt
// (with `pos` unchanged) when no valid sequence starts there. `pos` must be inside `text`.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos) noexcept;

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t cp);

// The text as valid UTF-8: every byte that starts no valid sequence becomes U+FFFD, the rest
// is kept as it is.
std::string to_valid_utf8(std::string_view text);

}  // namespace corvane
