#pragma once
// Reading a file's bytes as the little-endian integers that WAV headers and 16-bit samples
// are made of, for tests that check what the engine wrote field by field.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vesk_test {

inline std::uint16_t u16_at(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

inline std::uint32_t u32_at(const std::string& bytes, std::size_t offset) {
  std::uint32_t v = 0;
  for (std::size_t i = 4; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return v;
}

}  // namespace vesk_test
