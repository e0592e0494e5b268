#pragma once
// Broken internal invariants stop the program: an index out of range or a buffer shorter
// than the block it is asked to hold is a programming error that nothing recovers from.

namespace vesk {

// Prints "[FATAL] broken invariant: <what>" on standard error and aborts.
[[noreturn]] void broken_invariant(const char* what) noexcept;

inline void check_invariant(bool holds, const char* what) noexcept {
  if (!holds) [[unlikely]]
    broken_invariant(what);
}

}  // namespace vesk
