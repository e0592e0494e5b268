#pragma once
// Counting allocations made on the "audio thread" in tests.
//
// Including this header replaces the program's global allocation and deallocation
// functions (every form of operator new and operator delete) with ones that count each
// call made while the calling thread is inside an `AudioThreadScope`. Include it from
// exactly one source file of a test program (each test program here is one file). The
// engine's audio-thread code must show 0 allocations and 0 frees inside the scope.
//
// Allocation through malloc directly is not seen; the engine allocates only through
// operator new (containers, make_unique, ...).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace vesk_test {

struct AllocationCounts {
  std::uint64_t allocations = 0;
  std::uint64_t frees = 0;
};

namespace allocation_counter_detail {
inline thread_local bool in_audio_scope = false;
inline std::atomic<std::uint64_t> allocations{0};
inline std::atomic<std::uint64_t> frees{0};

inline void* allocate(std::size_t size, std::size_t alignment) noexcept {
  if (in_audio_scope) allocations.fetch_add(1, std::memory_order_relaxed);
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
  return std::aligned_alloc(alignment, rounded);
}

inline void release(void* p) noexcept {
  if (p == nullptr) return;
  if (in_audio_scope) frees.fetch_add(1, std::memory_order_relaxed);
  std::free(p);
}

inline void* allocate_or_throw(std::size_t size, std::size_t alignment) {
  void* p = allocate(size, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
}  // namespace allocation_counter_detail

// Marks the calling thread as the audio thread while the scope lives.
class AudioThreadScope {
 public:
  AudioThreadScope() noexcept : previous_(allocation_counter_detail::in_audio_scope) {
    allocation_counter_detail::in_audio_scope = true;
  }
  ~AudioThreadScope() { allocation_counter_detail::in_audio_scope = previous_; }
  AudioThreadScope(const AudioThreadScope&) = delete;
  AudioThreadScope& operator=(const AudioThreadScope&) = delete;

 private:
  bool previous_;
};

// Allocations and frees made inside any AudioThreadScope since the last reset.
inline AllocationCounts audio_allocation_counts() noexcept {
  return {allocation_counter_detail::allocations.load(), allocation_counter_detail::frees.load()};
}

inline void reset_audio_allocation_counts() noexcept {
  allocation_counter_detail::allocations.store(0);
  allocation_counter_detail::frees.store(0);
}

}  // namespace vesk_test

// The replacements (replacement allocation functions must not be inline, hence the
// one-file rule above).
void* operator new(std::size_t size) {
  return vesk_test::allocation_counter_detail::allocate_or_throw(size, 0);
}
void* operator new[](std::size_t size) {
  return vesk_test::allocation_counter_detail::allocate_or_throw(size, 0);
}
void* operator new(std::size_t size, std::align_val_t al) {
  return vesk_test::allocation_counter_detail::allocate_or_throw(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al) {
  return vesk_test::allocation_counter_detail::allocate_or_throw(size, static_cast<std::size_t>(al));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return vesk_test::allocation_counter_detail::allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return vesk_test::allocation_counter_detail::allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return vesk_test::allocation_counter_detail::allocate(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return vesk_test::allocation_counter_detail::allocate(size, static_cast<std::size_t>(al));
}

void operator delete(void* p) noexcept { vesk_test::allocation_counter_detail::release(p); }
void operator delete[](void* p) noexcept { vesk_test::allocation_counter_detail::release(p); }
void operator delete(void* p, std::size_t) noexcept { vesk_test::allocation_counter_detail::release(p); }
void operator delete[](void* p, std::size_t) noexcept { vesk_test::allocation_counter_detail::release(p); }
void operator delete(void* p, std::align_val_t) noexcept { vesk_test::allocation_counter_detail::release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { vesk_test::allocation_counter_detail::release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  vesk_test::allocation_counter_detail::release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  vesk_test::allocation_counter_detail::release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { vesk_test::allocation_counter_detail::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { vesk_test::allocation_counter_detail::release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  vesk_test::allocation_counter_detail::release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  vesk_test::allocation_counter_detail::release(p);
}
