#pragma once
// Fixed-capacity lock-free single-producer single-consumer ring.
//
// Holds exactly `capacity` elements: the push after the ring holds `capacity` elements
// fails and leaves the value with the caller. Elements only need to be move-constructible.
// One thread pushes, one thread pops; both sides are wait-free and never allocate, so
// either side may be the audio thread. The storage is allocated once, in the constructor,
// and freed (with any elements still inside) in the destructor: construct and destroy the
// ring off the audio thread.

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

namespace vesk {

template <class T>
class SpscRing {
  static_assert(std::is_nothrow_move_constructible_v<T>, "ring elements must be nothrow move-constructible");

 public:
  explicit SpscRing(std::size_t capacity)
      : capacity_(capacity), slot_count_(capacity + 1), slots_(new Slot[capacity + 1]) {}

  ~SpscRing() {
    std::size_t h = head_.load(std::memory_order_relaxed);
    const std::size_t t = tail_.load(std::memory_order_relaxed);
    while (h != t) {
      std::destroy_at(&slots_[h].value);
      h = advance(h);
    }
  }

  SpscRing(const SpscRing&) = delete;
  SpscRing& operator=(const SpscRing&) = delete;

  std::size_t capacity() const noexcept { return capacity_; }

  // ---- producer side ----

  // Moves `value` in; false (value untouched) when the ring is full.
  bool try_push(T&& value) noexcept { return try_emplace(std::move(value)); }
  bool try_push(const T& value) noexcept(
      std::is_nothrow_copy_constructible_v<T>) requires std::is_copy_constructible_v<T> {
    return try_emplace(value);
  }

  template <class... Args>
  bool try_emplace(Args&&... args) noexcept(std::is_nothrow_constructible_v<T, Args...>) {
    const std::size_t t = tail_.load(std::memory_order_relaxed);
    const std::size_t next = advance(t);
    if (next == head_cache_) {
      head_cache_ = head_.load(std::memory_order_acquire);
      if (next == head_cache_) return false;
    }
    std::construct_at(&slots_[t].value, std::forward<Args>(args)...);
    tail_.store(next, std::memory_order_release);
    return true;
  }

  // Copies as many leading elements of `values` as fit; returns how many.
  std::size_t push_slice(std::span<const T> values) noexcept requires std::is_nothrow_copy_constructible_v<T> {
    std::size_t t = tail_.load(std::memory_order_relaxed);
    const std::size_t room = free_slots_from(t, head_.load(std::memory_order_acquire));
    const std::size_t n = values.size() < room ? values.size() : room;
    for (std::size_t i = 0; i < n; ++i) {
      std::construct_at(&slots_[t].value, values[i]);
      t = advance(t);
    }
    tail_.store(t, std::memory_order_release);
    return n;
  }

  // Free places as seen by the producer (exact for it; may grow concurrently).
  std::size_t free_slots() const noexcept {
    return free_slots_from(tail_.load(std::memory_order_relaxed), head_.load(std::memory_order_acquire));
  }

  // ---- consumer side ----

  std::optional<T> try_pop() noexcept {
    const std::size_t h = head_.load(std::memory_order_relaxed);
    if (h == tail_cache_) {
      tail_cache_ = tail_.load(std::memory_order_acquire);
      if (h == tail_cache_) return std::nullopt;
    }
    std::optional<T> out(std::move(slots_[h].value));
    std::destroy_at(&slots_[h].value);
    head_.store(advance(h), std::memory_order_release);
    return out;
  }

  // Moves up to out.size() elements into `out`; returns how many.
  std::size_t pop_slice(std::span<T> out) noexcept requires std::is_nothrow_move_assignable_v<T> {
    std::size_t h = head_.load(std::memory_order_relaxed);
    const std::size_t avail = used_from(h, tail_.load(std::memory_order_acquire));
    const std::size_t n = out.size() < avail ? out.size() : avail;
    for (std::size_t i = 0; i < n; ++i) {
      out[i] = std::move(slots_[h].value);
      std::destroy_at(&slots_[h].value);
      h = advance(h);
    }
    head_.store(h, std::memory_order_release);
    return n;
  }

  // Elements ready as seen by the consumer (exact for it; may grow concurrently).
  std::size_t size() const noexcept {
    return used_from(head_.load(std::memory_order_relaxed), tail_.load(std::memory_order_acquire));
  }
  bool empty() const noexcept { return size() == 0; }

 private:
  union Slot {
    Slot() noexcept {}
    ~Slot() {}
    T value;
  };

  std::size_t advance(std::size_t i) const noexcept { return i + 1 == slot_count_ ? 0 : i + 1; }
  std::size_t used_from(std::size_t h, std::size_t t) const noexcept { return t >= h ? t - h : t + slot_count_ - h; }
  std::size_t free_slots_from(std::size_t t, std::size_t h) const noexcept { return capacity_ - used_from(h, t); }

  static constexpr std::size_t kLine = 64;

  const std::size_t capacity_;
  const std::size_t slot_count_;  // one place stays free to tell full from empty
  const std::unique_ptr<Slot[]> slots_;

  alignas(kLine) std::atomic<std::size_t> head_{0};  // next slot to pop (consumer writes)
  std::size_t tail_cache_ = 0;                       // consumer's view of tail_
  alignas(kLine) std::atomic<std::size_t> tail_{0};  // next slot to fill (producer writes)
  std::size_t head_cache_ = 0;                       // producer's view of head_
};

}  // namespace vesk
