#pragma once
// A broken internal invariant of the engine (an index out of range, a value of the wrong
// shape) stops the program. Safe on the audio thread: writes one line to standard error
// without allocating, then aborts.

namespace vesk {

[[noreturn]] void broken_invariant(const char* what) noexcept;

}  // namespace vesk
