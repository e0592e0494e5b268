#include "sync/shared.h"

#include <cassert>
#include <cstdlib>
#include <string>

#include "corvane/log.h"

namespace vesk::detail {

void enqueue_for_reclamation(CountedNode* node) noexcept {
  // 1. Take the collector pointer out of the link word; the word becomes the queue link.
  auto* inner = static_cast<CollectorInner*>(node->link.load(std::memory_order_relaxed));
  node->link.store(nullptr, std::memory_order_relaxed);
  // 2. Become the tail. 3. Link the previous tail to this node. Between the two steps the
  // consumer sees no successor for the previous tail and simply stops early.
  NodeHeader* prev = inner->tail.exchange(node, std::memory_order_acq_rel);
  prev->link.store(node, std::memory_order_release);
}

void count_allocation(CollectorInner* inner) noexcept { inner->allocs.fetch_add(1, std::memory_order_relaxed); }

namespace {
void free_stub(NodeHeader* stub) noexcept { delete stub; }
}  // namespace

}  // namespace vesk::detail

namespace vesk {

DeferredDropCollector::DeferredDropCollector()
    : head_(new detail::NodeHeader(nullptr, &detail::free_stub)),
      stub_(head_),
      inner_(new detail::CollectorInner(stub_)) {}

DeferredDropCollector::~DeferredDropCollector() {
  collect_all();
  const std::size_t allocs = inner_->allocs.load(std::memory_order_acquire);
  const std::size_t handles = inner_->handles.load(std::memory_order_acquire);
  assert(allocs == 0 && "a node outlives its collector");
  assert(handles == 0 && "a collector handle outlives its collector");
  if (allocs != 0 || handles != 0) {
    // Something still holds nodes or handles. Keep the queue's memory alive so that their
    // later release lands in valid (leaked) memory instead of freed memory.
    corvane::log::error("deferred drop collector destroyed with " + std::to_string(allocs) + " live nodes and " +
                        std::to_string(handles) + " live handles");
    return;
  }
  stub_->drop(stub_);
  delete inner_;
}

bool DeferredDropCollector::collect_one() noexcept {
  for (;;) {
    detail::NodeHeader* h = head_;
    auto* next = static_cast<detail::NodeHeader*>(h->link.load(std::memory_order_acquire));
    if (next == nullptr) return false;
    head_ = next;
    if (h == stub_) {
      // Re-queue the stub behind the newest node so that it gets a successor too.
      stub_->link.store(nullptr, std::memory_order_relaxed);
      detail::NodeHeader* prev = inner_->tail.exchange(stub_, std::memory_order_acq_rel);
      prev->link.store(stub_, std::memory_order_release);
      continue;
    }
    h->drop(h);
    inner_->allocs.fetch_sub(1, std::memory_order_acq_rel);
    return true;
  }
}

std::size_t DeferredDropCollector::collect_all() noexcept {
  std::size_t n = 0;
  while (collect_one()) ++n;
  return n;
}

std::size_t DeferredDropCollector::allocation_count() const noexcept {
  return inner_->allocs.load(std::memory_order_acquire);
}

std::size_t DeferredDropCollector::handle_count() const noexcept {
  return inner_->handles.load(std::memory_order_acquire);
}

}  // namespace vesk
