#include "buffer/chunk_memory.h"

#include <sys/mman.h>

#include <array>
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

// A slab's free blocks, one bit each (set: free).
template <std::size_t kBlocks>
struct FreeBlocks {
  static constexpr std::size_t kWords = (kBlocks + 63) / 64;
  std::array<std::uint64_t, kWords> words;
  std::size_t count = kBlocks;

  FreeBlocks() noexcept {
    words.fill(~std::uint64_t{0});
    if (kBlocks % 64 != 0) words[kWords - 1] = (std::uint64_t{1} << (kBlocks % 64)) - 1;
  }
  bool all() const noexcept { return count == kBlocks; }
  bool none() const noexcept { return count == 0; }
  bool test(std::size_t i) const noexcept { return (words[i / 64] >> (i % 64) & 1u) != 0; }
  // Takes the lowest free block (there must be one).
  std::size_t take() noexcept {
    for (std::size_t w = 0; w < kWords; ++w) {
      if (words[w] == 0) continue;
      const auto bit = static_cast<std::size_t>(std::countr_zero(words[w]));
      words[w] &= ~(std::uint64_t{1} << bit);
      --count;
      return w * 64 + bit;
    }
    broken_invariant("no free block in an open slab");
  }
  void give(std::size_t i) noexcept {
    words[i / 64] |= std::uint64_t{1} << (i % 64);
    ++count;
  }
};

template <std::size_t kBlocks>
struct Slab {
  std::uintptr_t base = 0;  // its first byte
  FreeBlocks<kBlocks> free;
  Slab* prev = nullptr;  // in the list of slabs with a free block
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

// Blocks of kBlockBytes cut from 2 MiB slabs.
template <std::size_t kBlockBytes>
class SlabPool {
 public:
  void* allocate() {
    std::lock_guard lock(mutex_);
    if (open_ == nullptr) {
      void* memory = map_slab();
      if (memory == nullptr) throw std::bad_alloc();
      const auto base = reinterpret_cast<std::uintptr_t>(memory);
      typename std::unordered_map<std::uintptr_t, SlabType>::iterator it;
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
    SlabType& slab = *open_;
    const std::size_t index = slab.free.take();
    if (slab.free.none()) unlink(&slab);
    if (&slab == empty_) empty_ = nullptr;
    ++blocks_;
    void* block = reinterpret_cast<void*>(slab.base + index * kBlockBytes);
    VESK_UNPOISON(block, kBlockBytes);
    return block;
  }

  void free(void* block) noexcept {
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t base = address & ~(std::uintptr_t{kChunkSlabBytes} - 1);
    std::lock_guard lock(mutex_);
    const auto it = slabs_.find(base);
    if (it == slabs_.end() || (address - base) % kBlockBytes != 0) broken_invariant("not a chunk memory block");
    SlabType& slab = it->second;
    const std::size_t index = (address - base) / kBlockBytes;
    if (slab.free.test(index)) broken_invariant("chunk memory block freed twice");
    VESK_POISON(block, kBlockBytes);
    if (slab.free.none()) push_open(&slab);
    slab.free.give(index);
    --blocks_;
    if (!slab.free.all()) return;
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
  static constexpr std::size_t kBlocks = kChunkSlabBytes / kBlockBytes;
  static_assert(kChunkSlabBytes % kBlockBytes == 0);
  using SlabType = Slab<kBlocks>;

  void push_open(SlabType* slab) noexcept {
    slab->prev = nullptr;
    slab->next = open_;
    if (open_ != nullptr) open_->prev = slab;
    open_ = slab;
  }

  void unlink(SlabType* slab) noexcept {
    if (slab->prev != nullptr) slab->prev->next = slab->next;
    if (slab->next != nullptr) slab->next->prev = slab->prev;
    if (open_ == slab) open_ = slab->next;
    slab->prev = slab->next = nullptr;
  }

  std::mutex mutex_;
  std::unordered_map<std::uintptr_t, SlabType> slabs_;  // by base address; nodes stay put
  SlabType* open_ = nullptr;   // slabs with at least one free block
  SlabType* empty_ = nullptr;  // the one empty slab kept mapped
  std::size_t blocks_ = 0;
};

// Never destroyed: chunks of objects with static storage may be freed during exit.
SlabPool<kChunkChannelBytes>& channel_pool() {
  static auto* const instance = new SlabPool<kChunkChannelBytes>;
  return *instance;
}

SlabPool<kSummaryBlockBytes>& summary_pool() {
  static auto* const instance = new SlabPool<kSummaryBlockBytes>;
  return *instance;
}

}  // namespace

void* allocate_chunk_channel() { return channel_pool().allocate(); }

void free_chunk_channel(void* block) noexcept { channel_pool().free(block); }

ChunkMemoryUse chunk_memory_use() { return channel_pool().use(); }

void* allocate_summary_block() { return summary_pool().allocate(); }

void free_summary_block(void* block) noexcept { summary_pool().free(block); }

ChunkMemoryUse summary_memory_use() { return summary_pool().use(); }

}  // namespace vesk
