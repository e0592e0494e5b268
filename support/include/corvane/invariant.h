#pragma once
// A broken internal invariant of the core (an index out of range, a value of the wrong
// shape) stops the program: nothing recovers from it. Safe on the audio thread: it writes
// one line to standard error without allocating, then aborts.

namespace corvane {

[[noreturn]] void broken_invariant(const char* what) noexcept;

}  // namespace corvane
