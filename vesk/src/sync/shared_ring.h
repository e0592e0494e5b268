#pragma once
// A single-producer single-consumer ring held by its two ends, for the rings between the
// GUI thread and the audio thread.
//
// The ring lives in a `Shared` node and each end holds one handle to it. Whichever end is
// let go of last only queues the ring for the collector, so either end may be dropped on
// either thread (the audio thread included) and each end stays usable on its own while the
// other is already gone: pushing into a ring whose consumer is gone just fills it, and what
// is still inside is released when the collector reclaims the ring. The collector must
// outlive both ends (see sync/shared.h).
//
// Ends are move-only: a copy would be a second producer or consumer. A default-made end
// holds no ring and must not be used until a real one is moved into it.

#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include "sync/shared.h"
#include "sync/spsc_ring.h"

namespace vesk {

template <class T>
struct SharedRing;

namespace detail {

// What both ends hold: one handle to the ring's node and the ring it holds.
template <class T>
class SharedRingEnd {
 public:
  SharedRingEnd() noexcept = default;
  SharedRingEnd(SharedRingEnd&&) noexcept = default;
  SharedRingEnd& operator=(SharedRingEnd&&) noexcept = default;
  SharedRingEnd(const SharedRingEnd&) = delete;
  SharedRingEnd& operator=(const SharedRingEnd&) = delete;

  explicit operator bool() const noexcept { return ring_ != nullptr; }
  std::size_t capacity() const noexcept { return ring_->capacity(); }

 protected:
  template <class U>
  friend struct vesk::SharedRing;
  Shared<SpscRing<T>> node_;
  SpscRing<T>* ring_ = nullptr;
};

}  // namespace detail

template <class T>
class SharedRingProducer : public detail::SharedRingEnd<T> {
 public:
  // See SpscRing: false (value left with the caller) when the ring is full.
  bool try_push(T&& value) noexcept { return this->ring_->try_push(std::move(value)); }
  bool try_push(const T& value) noexcept(noexcept(std::declval<SpscRing<T>&>().try_push(value))) {
    return this->ring_->try_push(value);
  }
  template <class... Args>
  bool try_emplace(Args&&... args) noexcept(noexcept(std::declval<SpscRing<T>&>().try_emplace(args...))) {
    return this->ring_->try_emplace(std::forward<Args>(args)...);
  }
  std::size_t push_slice(std::span<const T> values) noexcept { return this->ring_->push_slice(values); }
  std::size_t free_slots() const noexcept { return this->ring_->free_slots(); }
};

template <class T>
class SharedRingConsumer : public detail::SharedRingEnd<T> {
 public:
  std::optional<T> try_pop() noexcept { return this->ring_->try_pop(); }
  std::size_t pop_slice(std::span<T> out) noexcept { return this->ring_->pop_slice(out); }
  std::size_t size() const noexcept { return this->ring_->size(); }
  bool empty() const noexcept { return this->ring_->empty(); }
};

// A new ring of `capacity` elements and its two ends. Allocates (the node and the ring's
// storage): GUI thread or a worker, never the audio thread.
template <class T>
struct SharedRing {
  SharedRingProducer<T> producer;
  SharedRingConsumer<T> consumer;

  [[nodiscard]] static SharedRing make(const CollectorHandle& collector, std::size_t capacity) {
    Shared<SpscRing<T>> node = Shared<SpscRing<T>>::make(collector, capacity);
    // The only moment the ring has one holder: take the pointer both ends work through.
    SpscRing<T>* ring = node.get_mut();
    SharedRing ends;
    ends.producer.node_ = node;
    ends.producer.ring_ = ring;
    ends.consumer.node_ = std::move(node);
    ends.consumer.ring_ = ring;
    return ends;
  }
};

}  // namespace vesk
