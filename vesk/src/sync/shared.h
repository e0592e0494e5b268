#pragma once
// Deferred reclamation for data that the audio thread may hold.
//
// `Shared<T>` is a reference-counted handle to a heap node. Releasing the last handle never
// frees anything on the releasing thread (which may be the audio thread): the node is pushed
// onto the intrusive multi-producer single-consumer queue of the `DeferredDropCollector`
// that made it, and the GUI thread later destroys it with `collect_one`/`collect_all`.
// Queueing costs one atomic exchange and two stores; it never allocates, locks or waits.
//
// `SharedCell<T>` is an atomically replaceable slot holding one node. Readers `acquire` a
// handle to the current node without locks; a writer `replace`s the node, waits (busy) until
// no reader is inside its three-step acquire, and then releases the old node.
//
// Thread contract:
//  - Any thread may clone and release handles (the last release only queues the node) and
//    acquire from a cell; none of these allocates, locks or waits.
//  - Nodes are made (`Shared::make`) only on the GUI thread and on the workers.
//  - The audio thread never writes a `SharedCell` (`replace`, `exchange`). A writer waits
//    for readers that are inside their acquire; if such a reader is preempted there, the
//    writer spins for as long as it stays off the processor, which for a real-time audio
//    thread sharing its core can be until the kernel's throttling lets the reader run, or
//    for good where throttling is off. What the audio thread takes in turns (a playback
//    sequence, say) travels through a ring into a plain `Shared` handle of its own.
//  - The cell's reader count and node pointer are read and written with sequentially
//    consistent operations, and must stay so. The writer's "swap the node, then see no
//    reader" and a reader's "announce myself, then load the node" are a store followed by
//    a load of another variable on each side; only a single total order over all four
//    rules out both sides missing each other (the writer seeing no reader while the reader
//    loaded the old node, which the writer then releases under it). Acquire/release
//    ordering allows exactly that reordering; x86 happens not to show it, which is why a
//    weaker order passes every test there and breaks on other processors.
//
// Lifetime: every node keeps a raw pointer to its collector's shared part, so the collector
// must outlive every node and every `CollectorHandle` it gave out. Destroy (or join) every
// holder first; the collector's destructor then reclaims what is queued. A debug build
// asserts that nothing made through the collector is still alive at that point.

#include <atomic>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "sync/invariant.h"

namespace vesk {

template <class T>
class Shared;
template <class T>
class SharedCell;
class CollectorHandle;
class DeferredDropCollector;

namespace detail {

// The part of a node that the queue sees. The stub consists of this alone.
struct NodeHeader {
  // While a node is alive: the owning CollectorInner. Once queued: the next queued node,
  // null while it has no successor yet.
  std::atomic<void*> link;
  // Destroys the value and frees the whole node.
  void (*drop)(NodeHeader*) noexcept;

  NodeHeader(void* l, void (*d)(NodeHeader*) noexcept) noexcept : link(l), drop(d) {}
};

struct CountedNode : NodeHeader {
  std::atomic<std::size_t> count{1};
  using NodeHeader::NodeHeader;
};

template <class T>
struct SharedNode final : CountedNode {
  T value;

  template <class... Args>
  explicit SharedNode(void* inner, Args&&... args)
      : CountedNode(inner, &SharedNode::destroy), value(std::forward<Args>(args)...) {}

  static void destroy(NodeHeader* header) noexcept { delete static_cast<SharedNode*>(header); }
};

struct CollectorInner {
  std::atomic<std::size_t> handles{0};  // live CollectorHandles
  std::atomic<std::size_t> allocs{0};   // nodes made and not yet reclaimed
  std::atomic<NodeHeader*> tail;        // most recently queued node (or the stub)
  explicit CollectorInner(NodeHeader* stub) noexcept : tail(stub) {}
};

// Pushes a node whose count reached 0 onto its collector's queue. Any thread.
void enqueue_for_reclamation(CountedNode* node) noexcept;

// Counts a node made through `inner`.
void count_allocation(CollectorInner* inner) noexcept;

inline void retain(CountedNode* node) noexcept { node->count.fetch_add(1, std::memory_order_relaxed); }

inline void release(CountedNode* node) noexcept {
  if (node->count.fetch_sub(1, std::memory_order_acq_rel) == 1) enqueue_for_reclamation(node);
}

inline void cpu_relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace detail

// A counted reference to a collector's shared part; needed to make nodes. Cheap to copy,
// safe to hand to worker threads. Always refers to a collector.
class CollectorHandle {
 public:
  // Implicit so that functions taking a handle accept the collector itself on the GUI thread.
  CollectorHandle(const DeferredDropCollector& collector) noexcept;  // NOLINT
  CollectorHandle(const CollectorHandle& other) noexcept : inner_(other.inner_) {
    inner_->handles.fetch_add(1, std::memory_order_relaxed);
  }
  CollectorHandle& operator=(const CollectorHandle& other) noexcept {
    CollectorHandle copy(other);
    std::swap(inner_, copy.inner_);
    return *this;
  }
  ~CollectorHandle() { inner_->handles.fetch_sub(1, std::memory_order_acq_rel); }

 private:
  template <class T>
  friend class Shared;
  detail::CollectorInner* inner_;
};

// Reclaims nodes whose last handle was released. Used on one thread only (the GUI thread);
// making a handle from it is also a GUI-thread operation. Neither copyable nor movable.
class DeferredDropCollector {
 public:
  DeferredDropCollector();
  ~DeferredDropCollector();
  DeferredDropCollector(const DeferredDropCollector&) = delete;
  DeferredDropCollector& operator=(const DeferredDropCollector&) = delete;

  CollectorHandle handle() const noexcept { return CollectorHandle(*this); }

  // Reclaims at most one queued node; false when there was none ready. A node is ready
  // once it has a successor in the queue (the stub is re-queued to give the newest one a
  // successor). Values released inside a drop are queued for later calls, never freed
  // recursively.
  bool collect_one() noexcept;

  // Calls collect_one until it returns false; returns the number of nodes reclaimed.
  std::size_t collect_all() noexcept;

  // Nodes made through this collector and not reclaimed yet (alive or queued).
  std::size_t allocation_count() const noexcept;
  // Live collector handles.
  std::size_t handle_count() const noexcept;

 private:
  friend class CollectorHandle;
  detail::NodeHeader* head_;
  detail::NodeHeader* stub_;
  detail::CollectorInner* inner_;
};

inline CollectorHandle::CollectorHandle(const DeferredDropCollector& collector) noexcept : inner_(collector.inner_) {
  inner_->handles.fetch_add(1, std::memory_order_relaxed);
}

// Reference-counted handle to a node made through a collector. A default-constructed or
// moved-from handle is empty. Copying clones (count + 1); destruction or reset releases
// (count - 1; the last release queues the node for reclamation).
//
// The value is shared: treat it as immutable unless `is_unique()` (or use `get_mut()`).
template <class T>
class Shared {
 public:
  using element_type = T;

  Shared() noexcept = default;

  // Makes a node holding T(args...), counted as one allocation of the collector. Allocates:
  // never call it on the audio thread.
  template <class... Args>
  [[nodiscard]] static Shared make(const CollectorHandle& collector, Args&&... args) {
    auto* node = new detail::SharedNode<T>(collector.inner_, std::forward<Args>(args)...);
    detail::count_allocation(collector.inner_);
    return Shared(node);
  }

  Shared(const Shared& other) noexcept : node_(other.node_) {
    if (node_) detail::retain(node_);
  }
  Shared(Shared&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
  Shared& operator=(const Shared& other) noexcept {
    Shared(other).swap(*this);
    return *this;
  }
  Shared& operator=(Shared&& other) noexcept {
    Shared(std::move(other)).swap(*this);
    return *this;
  }
  ~Shared() { reset(); }

  // Releases this handle (if any) and leaves it empty.
  void reset() noexcept {
    if (auto* n = std::exchange(node_, nullptr)) detail::release(n);
  }
  void swap(Shared& other) noexcept { std::swap(node_, other.node_); }

  // Reads through a const handle are reads only; modify through a non-const handle (the
  // value's own thread-safe operations, such as installing a chunk) or, in place, through
  // get_mut().
  const T* get() const noexcept { return node_ ? &node_->value : nullptr; }
  T* get() noexcept { return node_ ? &node_->value : nullptr; }
  const T& operator*() const noexcept { return node_->value; }
  T& operator*() noexcept { return node_->value; }
  const T* operator->() const noexcept { return &node_->value; }
  T* operator->() noexcept { return &node_->value; }
  explicit operator bool() const noexcept { return node_ != nullptr; }

  // True when this is the only handle to the node (count == 1).
  bool is_unique() const noexcept { return node_ && node_->count.load(std::memory_order_acquire) == 1; }
  // The value for modification in place, or null when another handle exists.
  T* get_mut() noexcept { return is_unique() ? &node_->value : nullptr; }
  std::size_t use_count() const noexcept { return node_ ? node_->count.load(std::memory_order_relaxed) : 0; }

  friend bool operator==(const Shared& a, const Shared& b) noexcept { return a.node_ == b.node_; }

 private:
  friend class SharedCell<T>;
  explicit Shared(detail::SharedNode<T>* adopted) noexcept : node_(adopted) {}
  detail::SharedNode<T>* release_to_raw() noexcept { return std::exchange(node_, nullptr); }

  detail::SharedNode<T>* node_ = nullptr;
};

// An atomically replaceable cell that always holds a node. Readers on any thread `acquire`
// without locks; writers `replace`/`exchange`. Holds atomics: it never moves, so keep cells
// in containers whose elements stay put (std::deque, or a vector of owning pointers).
template <class T>
class SharedCell {
 public:
  // `initial` must not be empty.
  explicit SharedCell(Shared<T> initial) noexcept : node_(initial.release_to_raw()) {
    if (!node_.load(std::memory_order_relaxed)) broken_invariant("SharedCell given an empty handle");
  }
  ~SharedCell() { detail::release(node_.load(std::memory_order_acquire)); }
  SharedCell(const SharedCell&) = delete;
  SharedCell& operator=(const SharedCell&) = delete;

  // A handle to the current node: readers + 1, load the node, count + 1, readers - 1.
  // Never allocates, locks or waits.
  Shared<T> acquire() const noexcept {
    readers_.fetch_add(1, std::memory_order_seq_cst);
    auto* node = node_.load(std::memory_order_seq_cst);
    detail::retain(node);
    readers_.fetch_sub(1, std::memory_order_seq_cst);
    return Shared<T>(node);
  }

  // Installs `next` (must not be empty) and returns the previous node once no reader can
  // still be about to raise its count. Waits for readers inside their acquire: never on
  // the audio thread (see the thread contract above).
  [[nodiscard]] Shared<T> exchange(Shared<T> next) noexcept {
    auto* raw = next.release_to_raw();
    if (!raw) broken_invariant("SharedCell given an empty handle");
    auto* old = node_.exchange(raw, std::memory_order_seq_cst);
    while (readers_.load(std::memory_order_seq_cst) != 0) detail::cpu_relax();
    return Shared<T>(old);
  }

  // Installs `next` and releases the previous node. Never on the audio thread.
  void replace(Shared<T> next) noexcept { (void)exchange(std::move(next)); }

  // Whether the cell holds `handle`'s node right now, i.e. whether an acquire at this moment
  // would return that node. Lets a reader that keeps a handle across reads check it is
  // still current with one load instead of acquiring again. Never allocates, locks or waits.
  bool holds(const Shared<T>& handle) const noexcept {
    return handle.node_ != nullptr && node_.load(std::memory_order_acquire) == handle.node_;
  }

 private:
  mutable std::atomic<std::size_t> readers_{0};
  std::atomic<detail::SharedNode<T>*> node_;
};

}  // namespace vesk
