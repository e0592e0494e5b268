#pragma once
// What the processor offers beyond the baseline x86-64 the engine is built for, asked once
// when the program loads. The signal path's loops choose their vector forms from it; each
// form does the same float operations in the same order, so the choice never changes a
// result.

namespace vesk {

#if defined(__x86_64__)
inline const bool kCpuHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

inline const bool kCpuHasAvx512 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0;
}();
#else
inline const bool kCpuHasAvx2 = false;
inline const bool kCpuHasAvx512 = false;
#endif

}  // namespace vesk
