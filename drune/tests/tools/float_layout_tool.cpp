// Reads 64-bit patterns of doubles in hexadecimal, one per line, and prints each double in
// the project file's float layout, one per line. Driven by float_layout_vs_repr.py.

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "models/json_writer.h"

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  std::string out;
  while (std::getline(std::cin, line)) {
    const std::uint64_t bits = std::strtoull(line.c_str(), nullptr, 16);
    drune::json::append_float(out, std::bit_cast<double>(bits));
    out.push_back('\n');
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
