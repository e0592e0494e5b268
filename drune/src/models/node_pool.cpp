#include "models/node_pool.h"

#include <algorithm>

namespace drune {

namespace {

// Slabs stay below the size at which the heap maps memory of its own for them: such a
// block is given back to the system when freed and its pages are faulted in again later.
constexpr std::size_t kLargestSlab = 96 * 1024;

}  // namespace

NodePool::~NodePool() {
  for (void* slab : slabs_) ::operator delete(slab);
}

void* NodePool::allocate(std::size_t size) {
  if (block_size_ == 0) {
    // Rounded up so that every block keeps the alignment of the first.
    const std::size_t align = alignof(std::max_align_t);
    block_size_ = std::max((size + align - 1) / align * align, sizeof(FreeBlock));
  }
  if (!serves(size)) return nullptr;
  if (free_ != nullptr) {
    FreeBlock* block = free_;
    free_ = block->next;
    return block;
  }
  if (next_ == end_) add_slab();
  void* block = next_;
  next_ += block_size_;
  return block;
}

void NodePool::deallocate(void* block) noexcept {
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = free_;
  free_ = freed;
}

void NodePool::add_slab() {
  const std::size_t bytes = slab_blocks_ * block_size_;
  slabs_.reserve(slabs_.size() + 1);
  char* slab = static_cast<char*>(::operator new(bytes));
  slabs_.push_back(slab);
  next_ = slab;
  end_ = slab + bytes;
  if ((slab_blocks_ * 2) * block_size_ <= kLargestSlab) slab_blocks_ *= 2;
}

}  // namespace drune
