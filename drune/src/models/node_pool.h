#pragma once
// Memory for the nodes of the document's clips map. A long narration holds thousands of
// clips; with a heap allocation per node, walking the map meets nodes scattered between
// every other allocation of the program, and installing a document frees thousands of small
// blocks one by one into the heap. The pool carves the nodes out of a few slabs instead: they
// lie close together, a freed node is put on a list and handed out again, and the slabs go
// back to the heap only when the last map using the pool goes.
//
// Each map gets a pool of its own (a copy of the map too: the document copies deeply); a map
// moved from or into another takes its pool along, and the map left behind still shares it,
// so that it stays usable. GUI thread only, like the document.

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace drune {

// Equal-sized blocks, one at a time. The block size is fixed by the first request.
class NodePool {
 public:
  NodePool() = default;
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;
  ~NodePool();

  // A block of `size` bytes aligned for any object of at most that size, or nullptr when the
  // pool holds blocks of another size (the caller then uses the heap).
  void* allocate(std::size_t size);
  // A block this pool handed out.
  void deallocate(void* block) noexcept;
  // Whether requests of `size` bytes are served by the pool.
  bool serves(std::size_t size) const noexcept {
    return block_size_ != 0 && size <= block_size_ && block_size_ - size < alignof(std::max_align_t);
  }

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  void add_slab();

  std::size_t block_size_ = 0;
  FreeBlock* free_ = nullptr;
  char* next_ = nullptr;  // the unused rest of the newest slab
  char* end_ = nullptr;
  std::size_t slab_blocks_ = 32;  // the size of the next slab, in blocks
  std::vector<void*> slabs_;
};

// A standard allocator over a shared NodePool: single objects come from the pool, arrays
// and objects of another size from the heap.
template <class T>
class NodePoolAllocator {
 public:
  using value_type = T;
  // A copied map gets a pool of its own; a moved or swapped one takes its pool along.
  using propagate_on_container_copy_assignment = std::false_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  NodePoolAllocator() : pool_(std::make_shared<NodePool>()) {}
  // Copies share the pool. There is no moving constructor: a container moved from keeps
  // a pool to allocate from.
  NodePoolAllocator(const NodePoolAllocator&) noexcept = default;
  NodePoolAllocator& operator=(const NodePoolAllocator&) noexcept = default;
  template <class U>
  NodePoolAllocator(const NodePoolAllocator<U>& other) noexcept : pool_(other.pool_) {}

  NodePoolAllocator select_on_container_copy_construction() const { return NodePoolAllocator(); }

  T* allocate(std::size_t n) {
    if (n == 1) {
      static_assert(alignof(T) <= alignof(std::max_align_t));
      if (void* block = pool_->allocate(sizeof(T))) return static_cast<T*>(block);
    }
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n == 1 && pool_->serves(sizeof(T))) {
      pool_->deallocate(p);
    } else {
      std::allocator<T>().deallocate(p, n);
    }
  }

  template <class U>
  bool operator==(const NodePoolAllocator<U>& other) const noexcept {
    return pool_ == other.pool_;
  }

 private:
  template <class U>
  friend class NodePoolAllocator;
  std::shared_ptr<NodePool> pool_;
};

}  // namespace drune
