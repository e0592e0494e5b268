#pragma once
// Memory for the samples of buffer chunks.
//
// A decoded source is hundreds of megabytes of chunk channels, each one 16384 floats
// (64 KiB). Taken from the general allocator, every 4 KiB page of them costs a page fault on
// first touch, and a fresh process pays that for every import. Here they are cut instead
// from slabs of 2 MiB, mapped 2 MiB-aligned and advised for transparent huge pages, so that
// the kernel can map a slab's memory with one fault. A slab whose last block is freed goes
// back to the system at once (one empty slab is kept to spare a map and unmap at each
// edge), so dropping a source returns its memory.
//
// The waveform summary of a chunk (all its levels, 511 points) is cut the same way from slabs
// of 4 KiB blocks: from the general allocator each of them would take a fresh page of its own.
//
// Every other size is left to the general allocator; a block is freed with the size it was
// allocated with.
//
// Threads: any thread but the audio thread. Allocating and freeing take a mutex (and may map
// and unmap memory); chunks reach the audio thread only through deferred reclamation, which
// frees them on the GUI thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "engine_constants.h"

namespace vesk {

// Bytes of one chunk channel: the size that slabs serve.
inline constexpr std::size_t kChunkChannelBytes = kChunkFrames * sizeof(float);
// Bytes of a slab: one huge page on x86-64 and on most 64-bit ARM systems.
inline constexpr std::size_t kChunkSlabBytes = std::size_t{2} << 20;

// A block of kChunkChannelBytes from a slab; throws std::bad_alloc when no slab can be mapped.
void* allocate_chunk_channel();
// Returns a block made by allocate_chunk_channel.
void free_chunk_channel(void* block) noexcept;

// Bytes of a summary block: the points of every level of one chunk's summary fit in one.
inline constexpr std::size_t kSummaryBlockBytes = 4096;

// A block of kSummaryBlockBytes from a slab; throws std::bad_alloc when no slab can be mapped.
void* allocate_summary_block();
// Returns a block made by allocate_summary_block.
void free_summary_block(void* block) noexcept;

struct ChunkMemoryUse {
  std::size_t slabs = 0;   // slabs mapped, the kept empty one included
  std::size_t blocks = 0;  // blocks in use
};
ChunkMemoryUse chunk_memory_use();
ChunkMemoryUse summary_memory_use();

// The allocator of chunk channels: blocks of exactly one chunk channel come from the slabs,
// other sizes from operator new. Elements made without a value are left uninitialised, so
// that a channel can be made for a decoder to write rather than zero-filled first (a second
// pass over fresh memory costs about as much as the decoding); elements made with a value
// (`ChunkSamples(n, 0.0f)`) get it.
template <class T>
struct ChunkAllocator {
  using value_type = T;

  ChunkAllocator() noexcept = default;
  template <class U>
  ChunkAllocator(const ChunkAllocator<U>&) noexcept {}  // NOLINT: converting, as allocators are

  T* allocate(std::size_t n) {
    if (is_chunk_channel(n)) return static_cast<T*>(allocate_chunk_channel());
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (is_chunk_channel(n)) {
      free_chunk_channel(p);
      return;
    }
    std::allocator<T>().deallocate(p, n);
  }

  template <class U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }

  static constexpr bool is_chunk_channel(std::size_t n) noexcept {
    return kChunkChannelBytes % sizeof(T) == 0 && n == kChunkChannelBytes / sizeof(T);
  }

  template <class U>
  friend bool operator==(const ChunkAllocator&, const ChunkAllocator<U>&) noexcept {
    return true;
  }
};

// The allocator of summary points: a block of more than half a summary block and at most one
// comes from the summary slabs (a chunk's whole summary), other sizes from operator new.
// Elements are left uninitialised as with ChunkAllocator.
template <class T>
struct SummaryAllocator {
  using value_type = T;

  SummaryAllocator() noexcept = default;
  template <class U>
  SummaryAllocator(const SummaryAllocator<U>&) noexcept {}  // NOLINT: converting, as allocators are

  T* allocate(std::size_t n) {
    if (is_summary_block(n)) return static_cast<T*>(allocate_summary_block());
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (is_summary_block(n)) {
      free_summary_block(p);
      return;
    }
    std::allocator<T>().deallocate(p, n);
  }

  template <class U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }

  static constexpr bool is_summary_block(std::size_t n) noexcept {
    return n > kSummaryBlockBytes / 2 / sizeof(T) && n <= kSummaryBlockBytes / sizeof(T);
  }

  template <class U>
  friend bool operator==(const SummaryAllocator&, const SummaryAllocator<U>&) noexcept {
    return true;
  }
};

}  // namespace vesk
