#pragma once
// Built-in effect state blobs written out independently of the effects' own code: each double
// as its 8 bytes, least significant first.

#include <bit>
#include <cstdint>
#include <vector>

namespace morvish::tarnu::testing {

inline std::vector<std::uint8_t> StateBlob(const std::vector<double>& values) {
  std::vector<std::uint8_t> blob;
  for (double value : values) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int byte = 0; byte < 8; ++byte) blob.push_back(static_cast<std::uint8_t>((bits >> (8 * byte)) & 0xff));
  }
  return blob;
}

}  // namespace morvish::tarnu::testing
