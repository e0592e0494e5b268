#pragma once
// Base64 with the standard alphabet (A-Z, a-z, 0-9, "+", "/"), as the project file stores
// plugin states.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/result.h"

namespace drune::base64 {

// Length of the encoded text of n bytes, padding included.
constexpr std::size_t encoded_size(std::size_t n) noexcept { return (n + 2) / 3 * 4; }

// Appends the encoding of `bytes`, padded with "=" to a multiple of four characters. No
// bytes give no characters.
void encode_append(std::string& out, std::span<const std::uint8_t> bytes);
std::string encode(std::span<const std::uint8_t> bytes);

// Decodes `text`. Padding is optional and need not complete the last quad. Errors, exactly:
//   "Invalid byte B, offset I."          a byte outside the alphabet, or misplaced "="
//   "Encoded text cannot have a 6-bit remainder."   a length of 8k+1 or 8k+5
//   "Invalid last symbol B, offset I."   the last symbol carries bits beyond the last byte
// B is the byte's value in decimal and I its 0-based position in `text`.
corvane::Result<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace drune::base64
