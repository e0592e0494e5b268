#include "models/base64.h"

#include <array>

namespace drune::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = kInvalid;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}

constexpr std::array<std::uint8_t, 256> kDecode = make_decode_table();

// Two output characters for every 12-bit value, so the main loop does two lookups per
// three input bytes.
struct PairTable {
  std::array<char, 4096 * 2> chars{};
  constexpr PairTable() {
    for (unsigned v = 0; v < 4096; ++v) {
      chars[v * 2] = kAlphabet[v >> 6];
      chars[v * 2 + 1] = kAlphabet[v & 63];
    }
  }
};

constexpr PairTable kPairs{};

std::string invalid_byte(std::size_t offset, unsigned char byte) {
  return "Invalid byte " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

void encode_append(std::string& out, std::span<const std::uint8_t> bytes) {
  const std::size_t start = out.size();
  out.resize(start + encoded_size(bytes.size()));
  char* dst = out.data() + start;
  const std::uint8_t* src = bytes.data();
  std::size_t n = bytes.size();
  while (n >= 3) {
    const unsigned v = (unsigned{src[0]} << 16) | (unsigned{src[1]} << 8) | src[2];
    const char* hi = &kPairs.chars[(v >> 12) * 2];
    const char* lo = &kPairs.chars[(v & 0xFFF) * 2];
    dst[0] = hi[0];
    dst[1] = hi[1];
    dst[2] = lo[0];
    dst[3] = lo[1];
    src += 3;
    dst += 4;
    n -= 3;
  }
  if (n == 1) {
    const unsigned v = unsigned{src[0]} << 16;
    dst[0] = kAlphabet[(v >> 18) & 63];
    dst[1] = kAlphabet[(v >> 12) & 63];
    dst[2] = '=';
    dst[3] = '=';
  } else if (n == 2) {
    const unsigned v = (unsigned{src[0]} << 16) | (unsigned{src[1]} << 8);
    dst[0] = kAlphabet[(v >> 18) & 63];
    dst[1] = kAlphabet[(v >> 12) & 63];
    dst[2] = kAlphabet[(v >> 6) & 63];
    dst[3] = '=';
  }
}

std::string encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  encode_append(out, bytes);
  return out;
}

corvane::Result<std::vector<std::uint8_t>> decode(std::string_view text) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const std::size_t remainder = n % 8;

  // A length of 8k+1 or 8k+5 leaves 6 bits over whatever the bytes are; only the last byte
  // is looked at, for a better message when it is stray white space.
  if (remainder == 1 || remainder == 5) {
    const unsigned char last = in[n - 1];
    if (last != '=' && kDecode[last] == kInvalid) return corvane::fail(invalid_byte(n - 1, last));
    return corvane::fail("Encoded text cannot have a 6-bit remainder.");
  }

  // Everything before the last group of eight (or of the remainder) is plain symbols.
  const std::size_t tail_start = n - (remainder == 0 ? (n < 8 ? n : 8) : remainder);
  std::vector<std::uint8_t> out;
  out.resize(tail_start / 4 * 3 + 6);
  std::uint8_t* dst = out.data();
  for (std::size_t i = 0; i < tail_start; i += 4) {
    const std::uint8_t a = kDecode[in[i]];
    const std::uint8_t b = kDecode[in[i + 1]];
    const std::uint8_t c = kDecode[in[i + 2]];
    const std::uint8_t d = kDecode[in[i + 3]];
    if ((a | b | c | d) & 0x80) {
      for (std::size_t j = i;; ++j) {
        if (kDecode[in[j]] == kInvalid) return corvane::fail(invalid_byte(j, in[j]));
      }
    }
    const unsigned v = (unsigned{a} << 18) | (unsigned{b} << 12) | (unsigned{c} << 6) | d;
    dst[0] = static_cast<std::uint8_t>(v >> 16);
    dst[1] = static_cast<std::uint8_t>(v >> 8);
    dst[2] = static_cast<std::uint8_t>(v);
    dst += 3;
  }

  // The last group: symbols, then optional padding.
  std::uint64_t bits = 0;
  std::size_t symbols = 0;
  std::size_t padding = 0;
  std::size_t first_padding = 0;
  unsigned char last_symbol = 0;
  for (std::size_t i = 0; tail_start + i < n; ++i) {
    const std::size_t offset = tail_start + i;
    const unsigned char byte = in[offset];
    if (byte == '=') {
      // Padding may not start a quad or follow its first symbol.
      if (i % 4 < 2) return corvane::fail(invalid_byte(padding > 0 ? first_padding : offset, byte));
      if (padding == 0) first_padding = offset;
      ++padding;
      continue;
    }
    if (padding > 0) return corvane::fail(invalid_byte(first_padding, '='));
    const std::uint8_t morsel = kDecode[byte];
    if (morsel == kInvalid) return corvane::fail(invalid_byte(offset, byte));
    last_symbol = byte;
    bits = (bits << 6) | morsel;
    ++symbols;
  }

  // m symbols carry 6m bits, of which the whole bytes are used; the rest must be zero.
  const std::size_t total_bits = symbols * 6;
  const std::size_t used_bits = total_bits / 8 * 8;
  const std::size_t spare_bits = total_bits - used_bits;
  if (spare_bits > 0 && (bits & ((std::uint64_t{1} << spare_bits) - 1)) != 0) {
    return corvane::fail("Invalid last symbol " + std::to_string(last_symbol) + ", offset " +
                         std::to_string(tail_start + symbols - 1) + ".");
  }
  bits >>= spare_bits;
  for (std::size_t k = used_bits / 8; k > 0; --k) {
    *dst++ = static_cast<std::uint8_t>(bits >> ((k - 1) * 8));
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
  return out;
}

}  // namespace drune::base64
