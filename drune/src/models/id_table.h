#pragma once
// A table from clip id to a small value, for the lookups that an edit makes for every clip
// it touches: open addressing with linear probing, at most three quarters full; a removal
// shifts the entries after it back, so there are no tombstones. A default-made value marks
// a free slot (`Used` tells a taken one), so the values of held ids must never look free.
//
// GUI thread only, like the document.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace drune {

using Id = std::uint64_t;  // as in data_source.h

template <class T, bool (*Used)(const T&)>
class IdTable {
 public:
  std::size_t size() const noexcept { return size_; }

  T* find(Id id) noexcept {
    const std::size_t i = find_slot(id);
    return i == slots_.size() ? nullptr : &slots_[i].value;
  }
  const T* find(Id id) const noexcept {
    const std::size_t i = find_slot(id);
    return i == slots_.size() ? nullptr : &slots_[i].value;
  }

  // For an id the table does not hold.
  void insert_new(Id id, const T& value) {
    if ((size_ + 1) > slots_.size() / 4 * 3) reserve(size_ + 1);
    std::size_t i = home(id);
    while (Used(slots_[i].value)) i = (i + 1) & mask();
    slots_[i] = Slot{id, value};
    ++size_;
  }

  // Inserts `value` under `id` unless the id is held, in one pass along the probe
  // sequence. The value now held, and whether it was inserted.
  std::pair<T*, bool> try_insert(Id id, const T& value) {
    if ((size_ + 1) > slots_.size() / 4 * 3) reserve(size_ + 1);
    std::size_t i = home(id);
    for (; Used(slots_[i].value); i = (i + 1) & mask()) {
      if (slots_[i].id == id) return {&slots_[i].value, false};
    }
    slots_[i] = Slot{id, value};
    ++size_;
    return {&slots_[i].value, true};
  }

  // An id the table does not hold is ignored.
  void erase(Id id) noexcept {
    const std::size_t at = find_slot(id);
    if (at != slots_.size()) erase_slot(at);
  }
  // Erases the entry whose value `find` has just given, without looking for it again.
  void erase_found(const T* value) noexcept {
    const auto offset = reinterpret_cast<const char*>(value) - reinterpret_cast<const char*>(slots_.data());
    erase_slot(static_cast<std::size_t>(offset) / sizeof(Slot));
  }

  void clear() noexcept {
    slots_.clear();
    bits_ = 0;
    size_ = 0;
  }

  // Makes room for `count` ids.
  void reserve(std::size_t count) {
    std::size_t capacity = 16;
    while (capacity / 4 * 3 < count) capacity *= 2;
    if (capacity > slots_.size()) grow_to(capacity);
  }

  // Calls f(id, value) for every id held, in no particular order.
  template <class F>
  void for_each(F f) const {
    for (const Slot& slot : slots_) {
      if (Used(slot.value)) f(slot.id, slot.value);
    }
  }
  // Whether f(id, value) is true for some id held; stops at the first.
  template <class F>
  bool any_of(F f) const {
    for (const Slot& slot : slots_) {
      if (Used(slot.value) && f(slot.id, slot.value)) return true;
    }
    return false;
  }

 private:
  struct Slot {
    Id id = 0;
    T value{};
  };

  void erase_slot(std::size_t gap) noexcept {
    // Every entry of the probe sequence after the gap that could live in the gap moves
    // there, so that no lookup meets a free slot before its entry.
    for (std::size_t i = (gap + 1) & mask(); Used(slots_[i].value); i = (i + 1) & mask()) {
      const std::size_t wanted = home(slots_[i].id);
      const bool between = gap <= i ? (gap < wanted && wanted <= i) : (gap < wanted || wanted <= i);
      if (between) continue;
      slots_[gap] = slots_[i];
      gap = i;
    }
    slots_[gap] = Slot{};
    --size_;
  }

  std::size_t mask() const noexcept { return slots_.size() - 1; }
  std::size_t home(Id id) const noexcept {
    // Ids are handed out one after another; the multiplication spreads them over the table,
    // so that a run of live ids never forms one long probe sequence for the ids after it.
    return static_cast<std::size_t>((id * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
  }
  // The slot's index, or slots_.size().
  std::size_t find_slot(Id id) const noexcept {
    if (slots_.empty()) return 0;
    for (std::size_t i = home(id);; i = (i + 1) & mask()) {
      if (!Used(slots_[i].value)) return slots_.size();
      if (slots_[i].id == id) return i;
    }
  }
  void grow_to(std::size_t capacity) {
    std::vector<Slot> old(capacity);
    old.swap(slots_);
    bits_ = 0;
    while ((std::size_t{1} << bits_) < capacity) ++bits_;
    for (const Slot& slot : old) {
      if (!Used(slot.value)) continue;
      std::size_t i = home(slot.id);
      while (Used(slots_[i].value)) i = (i + 1) & mask();
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;  // 2^bits_ in length (at least 16), or empty
  unsigned bits_ = 0;
  std::size_t size_ = 0;
};

}  // namespace drune
