#pragma once
// The clip list of one track: clip ids in the order in which they arrived (an inserted or
// moved clip goes to the end). The order is observable (the clip at a position of a track)
// and decides which clip a trim cuts first, so it is kept exactly.
//
// Taking a clip out must not walk the list: an edit of 500 clips of a long narration would
// otherwise walk 5 000 ids 500 times. Each id therefore carries its arrival number, a lookup
// from id to arrival number finds it by a binary search, and a removed id leaves a gap that
// every read skips. close_gaps() (which the project controller runs after every edit) and
// a removal that leaves more gaps than ids close them in one pass, so positions are read
// directly again. The lookup is built at the first removal, not by a copy or a rebuild.
//
// A list should name each clip once; one that names a clip twice still behaves as a plain
// list would: a removal takes the first occurrence.
//
// GUI thread only, like the document. Reads never change the list.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "models/id_table.h"

namespace drune {

using Id = std::uint64_t;  // as in data_source.h

class ClipList {
  // An id with its arrival number, doubled; the lowest bit is set once the id is removed.
  // Arrival numbers grow along the list, so the slots stay sorted by them, gaps included.
  struct Slot {
    std::uint64_t arrival = 0;
    Id id = 0;
    bool removed() const noexcept { return (arrival & 1) != 0; }
  };

 public:
  // Reads the ids in list order, skipping the gaps.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Id;
    using difference_type = std::ptrdiff_t;
    using pointer = const Id*;
    using reference = const Id&;

    const_iterator() = default;
    reference operator*() const noexcept { return slot_->id; }
    pointer operator->() const noexcept { return &slot_->id; }
    const_iterator& operator++() noexcept {
      ++slot_;
      skip_gaps();
      return *this;
    }
    const_iterator operator++(int) noexcept {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const noexcept { return slot_ == other.slot_; }

   private:
    friend class ClipList;
    const_iterator(const Slot* slot, const Slot* end) noexcept : slot_(slot), end_(end) { skip_gaps(); }
    void skip_gaps() noexcept {
      while (slot_ != end_ && slot_->removed()) ++slot_;
    }
    const Slot* slot_ = nullptr;
    const Slot* end_ = nullptr;
  };
  using iterator = const_iterator;
  using value_type = Id;
  using size_type = std::size_t;

  ClipList() = default;
  ClipList(std::initializer_list<Id> ids);
  // A copy holds the ids without gaps, and builds its own lookup when it first needs one.
  ClipList(const ClipList& other);
  ClipList& operator=(const ClipList& other);
  // A list that was moved from is empty.
  ClipList(ClipList&& other) noexcept;
  ClipList& operator=(ClipList&& other) noexcept;
  ~ClipList() = default;

  // Appends the id.
  void push_back(Id id);
  // Takes the first occurrence of the id out of the list; false when the list does not hold
  // it.
  bool erase(Id id);
  // Closes the gaps that removals left, in one pass; the order stays.
  void close_gaps();
  bool has_gaps() const noexcept { return gaps_ != 0; }

  std::size_t size() const noexcept { return slots_.size() - gaps_; }
  bool empty() const noexcept { return size() == 0; }
  // The id at `position` (< size()): direct without gaps, a walk while there are gaps.
  Id operator[](std::size_t position) const noexcept;
  // As [], but throws std::out_of_range at or past size().
  Id at(std::size_t position) const;
  const_iterator begin() const noexcept { return {slots_.data(), slots_.data() + slots_.size()}; }
  const_iterator end() const noexcept {
    const Slot* end = slots_.data() + slots_.size();
    return {end, end};
  }

  // The same ids in the same order; gaps and lookups do not count.
  bool operator==(const ClipList& other) const noexcept;
  friend bool operator==(const ClipList& list, const std::vector<Id>& ids) noexcept;

 private:
  void copy_without_gaps(const ClipList& other);
  void build_lookup();
  // Enters a live id into the lookup, unless an earlier occurrence is there already.
  void note_arrival(Id id, std::uint64_t arrival);
  // The slot of a live id with this arrival number (doubled), which the list holds.
  Slot& slot_of(std::uint64_t arrival);

  std::vector<Slot> slots_;
  std::size_t gaps_ = 0;
  // The place of the first gap, while there are gaps.
  std::size_t first_gap_ = 0;
  std::uint64_t next_arrival_ = 0;
  // Each id's first live occurrence, by its arrival number (doubled). Built at the first
  // removal and kept from then on. An open-addressed table, so that an insertion or removal
  // of a clip takes no heap call once the table has grown.
  struct FirstArrival {
    std::uint64_t arrival = 0;
    bool used = false;
  };
  static bool used(const FirstArrival& first) noexcept { return first.used; }
  IdTable<FirstArrival, &ClipList::used> first_arrival_;
  bool lookup_built_ = false;
  // Some id occurs more than once: a removal then looks for the next occurrence.
  bool repeats_ = false;
};

}  // namespace drune
