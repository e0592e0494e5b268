// Strings and id vectors.

#include <cstdio>
#include <cstdlib>

#include "ffi_support.h"

extern "C" {

// Uses std::free, so every string handed out must come from the malloc family; freeing NULL does
// nothing.
CORVANE_API void string_free(char* s) { std::free(s); }

CORVANE_API U64Vec* u64_vec_new(void) {
  return ffi::guard<U64Vec*>("u64_vec_new", nullptr, [] { return new U64Vec(); });
}

CORVANE_API void u64_vec_push(U64Vec* vec, uint64_t id) {
  // A null vector only writes a line to stderr.
  if (vec == nullptr) {
    std::fputs("assertion failed: !u64_vec.is_null()\n", stderr);
    std::fflush(stderr);
    return;
  }
  ffi::guard_void("u64_vec_push", [&] { vec->ids.push_back(id); });
}

// Deleting a null vector does nothing.
CORVANE_API void u64_vec_free(U64Vec* vec) { delete vec; }

}  // extern "C"
