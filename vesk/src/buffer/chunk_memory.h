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

// Which blocks a slab allocator takes from its slabs, and the slabs' two functions.
// Chunk channels: blocks of exactly one chunk channel.
struct ChunkChannelSlabs {
  template <class T>
  static constexpr bool takes(std::size_t n) noexcept {
    return kChunkChannelBytes % sizeof(T) == 0 && n == kChunkChannelBytes / sizeof(T);
  }
  static void* allocate() { return allocate_chunk_channel(); }
  static void free(void* block) noexcept { free_chunk_channel(block); }
};

// Summary points: a block of more than half a summary block and at most one (a chunk's whole
// summary).
struct SummarySlabs {
  template <class T>
  static constexpr bool takes(std::size_t n) noexcept {
    return n > kSummaryBlockBytes / 2 / sizeof(T) && n <= kSummaryBlockBytes / sizeof(T);
  }
  static void* allocate() { return allocate_summary_block(); }
  static void free(void* block) noexcept { free_summary_block(block); }
};

// An allocator whose blocks of the sizes `Slabs` takes come from its slabs, other sizes from
// operator new. Elements made without a value are left uninitialised, so that a channel can
// be made for a decoder to write rather than zero-filled first (a second pass over fresh
// memory costs about as much as the decoding); elements made with a value
// (`ChunkSamples(n, 0.0f)`) get it.
template <class T, class Slabs>
struct SlabAllocator {
  using value_type = T;

  SlabAllocator() noexcept = default;
  template <class U>
  SlabAllocator(const SlabAllocator<U, Slabs>&) noexcept {}  // NOLINT: converting, as allocators are

  T* allocate(std::size_t n) {
    if (Slabs::template takes<T>(n)) return static_cast<T*>(Slabs::allocate());
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (Slabs::template takes<T>(n)) {
      Slabs::free(p);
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

  template <class U>
  friend bool operator==(const SlabAllocator&, const SlabAllocator<U, Slabs>&) noexcept {
    return true;
  }
};

// The allocator of chunk channels.
template <class T>
using ChunkAllocator = SlabAllocator<T, ChunkChannelSlabs>;
// The allocator of summary points.
template <class T>
using SummaryAllocator = SlabAllocator<T, SummarySlabs>;

}  // namespace vesk
