#include "buffer/chunk_memory.h"

#include <sys/mman.h>

#include <bit>
#include <cstdint>
#include <mutex>
#include <new>
#include <unordered_map>

#include "sync/invariant.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VESK_POISON(at, bytes) ASAN_POISON_MEMORY_REGION(at, bytes)
#define VESK_UNPOISON(at, bytes) ASAN_UNPOISON_MEMORY_REGION(at, bytes)
#else
#define VESK_POISON(at, bytes) ((void)(at), (void)(bytes))
#define VESK_UNPOISON(at, bytes) ((void)(at), (void)(bytes))
#endif

namespace vesk {

namespace {

constexpr std::size_t kBlocksPerSlab = kChunkSlabBytes / kChunkChannelBytes;  // 32
static_assert(kBlocksPerSlab == 32, "a slab's free blocks are one 32-bit mask");
constexpr std::uint32_t kAllFree = ~std::uint32_t{0};

struct Slab {
  std::uintptr_t base = 0;        // its first byte
  std::uint32_t free = kAllFree;  // bit i: block i is free
  Slab* prev = nullptr;           // in the list of slabs with a free block
  Slab* next = nullptr;
};

// A 2 MiB-aligned mapping of kChunkSlabBytes advised for huge pages, or null.
void* map_slab() noexcept {
  // Map twice the size and cut off what lies outside an aligned slab.
  const std::size_t span = 2 * kChunkSlabBytes;
  void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto begin = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (begin + kChunkSlabBytes - 1) & ~(std::uintptr_t{kChunkSlabBytes} - 1);
  if (aligned > begin) ::munmap(raw, aligned - begin);
  const std::uintptr_t end = begin + span;
  if (end > aligned + kChunkSlabBytes) {
    ::munmap(reinterpret_cast<void*>(aligned + kChunkSlabBytes), end - (aligned + kChunkSlabBytes));
  }
  void* slab = reinterpret_cast<void*>(aligned);
  // Not every kernel offers huge pages; the slab then works with small ones.
  (void)::madvise(slab, kChunkSlabBytes, MADV_HUGEPAGE);
  return slab;
}

class SlabPool {
 public:
  void* allocate() {
    std::lock_guard lock(mutex_);
    if (open_ == nullptr) {
      void* memory = map_slab();
      if (memory == nullptr) throw std::bad_alloc();
      const auto base = reinterpret_cast<std::uintptr_t>(memory);
      std::unordered_map<std::uintptr_t, Slab>::iterator it;
      try {
        it = slabs_.try_emplace(base).first;
      } catch (...) {
        ::munmap(memory, kChunkSlabBytes);
        throw;
      }
      it->second.base = base;
      push_open(&it->second);
      VESK_POISON(memory, kChunkSlabBytes);
    }
    Slab& slab = *open_;
    const int index = std::countr_zero(slab.free);
    slab.free &= ~(std::uint32_t{1} << index);
    if (slab.free == 0) unlink(&slab);
    if (&slab == empty_) empty_ = nullptr;
    ++blocks_;
    void* block = reinterpret_cast<void*>(slab.base + static_cast<std::size_t>(index) * kChunkChannelBytes);
    VESK_UNPOISON(block, kChunkChannelBytes);
    return block;
  }

  void free(void* block) noexcept {
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t base = address & ~(std::uintptr_t{kChunkSlabBytes} - 1);
    std::lock_guard lock(mutex_);
    const auto it = slabs_.find(base);
    if (it == slabs_.end() || (address - base) % kChunkChannelBytes != 0) broken_invariant("not a chunk block");
    Slab& slab = it->second;
    const auto bit = std::uint32_t{1} << ((address - base) / kChunkChannelBytes);
    if ((slab.free & bit) != 0) broken_invariant("chunk block freed twice");
    VESK_POISON(block, kChunkChannelBytes);
    if (slab.free == 0) push_open(&slab);
    slab.free |= bit;
    --blocks_;
    if (slab.free != kAllFree) return;
    // Keep one empty slab for the next allocation; unmap any other.
    if (empty_ == nullptr) {
      empty_ = &slab;
      return;
    }
    unlink(&slab);
    slabs_.erase(it);
    VESK_UNPOISON(reinterpret_cast<void*>(base), kChunkSlabBytes);
    ::munmap(reinterpret_cast<void*>(base), kChunkSlabBytes);
  }

  ChunkMemoryUse use() {
    std::lock_guard lock(mutex_);
    return {slabs_.size(), blocks_};
  }

 private:
  void push_open(Slab* slab) noexcept {
    slab->prev = nullptr;
    slab->next = open_;
    if (open_ != nullptr) open_->prev = slab;
    open_ = slab;
  }

  void unlink(Slab* slab) noexcept {
    if (slab->prev != nullptr) slab->prev->next = slab->next;
    if (slab->next != nullptr) slab->next->prev = slab->prev;
    if (open_ == slab) open_ = slab->next;
    slab->prev = slab->next = nullptr;
  }

  std::mutex mutex_;
  std::unordered_map<std::uintptr_t, Slab> slabs_;  // by base address; nodes stay put
  Slab* open_ = nullptr;   // slabs with at least one free block
  Slab* empty_ = nullptr;  // the one empty slab kept mapped
  std::size_t blocks_ = 0;
};

SlabPool& pool() {
  // Never destroyed: chunks of objects with static storage may be freed during exit.
  static SlabPool* const instance = new SlabPool;
  return *instance;
}

}  // namespace

void* allocate_chunk_channel() { return pool().allocate(); }

void free_chunk_channel(void* block) noexcept { pool().free(block); }

ChunkMemoryUse chunk_memory_use() { return pool().use(); }

}  // namespace vesk
