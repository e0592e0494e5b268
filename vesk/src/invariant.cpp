/*
 * Prints the broken invariant on standard error, flushes it, then aborts the program.
 */
#include "invariant.h"

#include <cstdio>
#include <cstdlib>

namespace vesk {

void broken_invariant(const char* what) noexcept {
  std::fprintf(stderr, "[FATAL] broken invariant: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

}  // namespace vesk
