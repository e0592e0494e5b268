#pragma once
// The clip list of one track: clip ids in the order in which they arrived (an inserted or
// moved clip goes to the end). The order is observable (the clip at a position of a track)
// and decides which clip a trim cuts first, so it is kept exactly.
//
// Taking a clip out must not walk the list: an edit of 500 clips of a long narration would
// otherwise walk 5 000 ids 500 times. Each id therefore carries its arrival number, and a
// removed id leaves a gap that every read skips. close_gaps() (which the project controller
// runs after every edit) and a removal that leaves more gaps than ids close them in one
// pass, so positions are read directly again.
//
// The document numbers the arrivals itself: it appends each clip with the stamp that the
// overlap index gives the clip for that append, and names the stamp when it takes the
// clip out, which then is found by a search over the arrival numbers that starts at the
// last removal. An id taken out without its stamp (or with one that does not name it) is
// looked up in a table from id to arrival number, built at the first such removal and kept
// from then on.
//
// A list should name each clip once; one that names a clip twice still behaves as a plain
// list would: a removal takes the first occurrence. A stamp then no longer says which
// occurrence is the first, so the document notes the repeat (note_repeat), and every
// removal looks the id up in the table.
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

// The first place in 0..n at which below(place) is false, where `below` holds up to some
// place and not from there on (n when it holds everywhere): sought outward from `hint` in
// steps of growing length, then by halving the last step. A place near the hint costs a
// few probes; any other, twice a binary search's.
template <class Below>
std::size_t partition_point_near(std::size_t n, std::size_t hint, Below below) {
  if (n == 0) return 0;
  // The answer lies in first..last, both included.
  std::size_t first = 0;
  std::size_t last = n;
  hint = hint < n ? hint : n - 1;
  std::size_t step = 1;
  if (below(hint)) {
    first = hint + 1;
    for (;;) {
      const std::size_t next = hint + step;
      if (next >= n) break;
      if (!below(next)) {
        last = next;
        break;
      }
      first = next + 1;
      hint = next;
      step *= 2;
    }
  } else {
    last = hint;
    while (last > 0) {
      const std::size_t next = last > step ? last - step : 0;
      if (below(next)) {
        first = next + 1;
        break;
      }
      last = next;
      step *= 2;
    }
  }
  while (first < last) {
    const std::size_t middle = first + (last - first) / 2;
    if (below(middle)) {
      first = middle + 1;
    } else {
      last = middle;
    }
  }
  return first;
}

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
  // Appends the id under `stamp` (from 1), which must be larger than every stamp appended
  // before; one that is not is not kept, and the id is then appended as by push_back(id).
  void push_back(Id id, std::uint64_t stamp);
  // The list names, or is about to name, some id twice.
  void note_repeat() noexcept { stamps_only_ = false; }
  // Takes the first occurrence of the id out of the list; false when the list does not hold
  // it.
  bool erase(Id id);
  // The same, for an id appended under `stamp`: without the table, where the stamp names
  // the id.
  bool erase(Id id, std::uint64_t stamp);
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
  // Appends the id under `arrival` (doubled), which is not below next_arrival_.
  void append_slot(Id id, std::uint64_t arrival);
  // Enters a live id into the lookup, unless an earlier occurrence is there already.
  void note_arrival(Id id, std::uint64_t arrival);
  // Marks the slot at `at` removed.
  void take_out(std::size_t at) noexcept;
  // Closes the gaps once they outnumber the ids.
  void close_gaps_if_many();
  // The place of the first slot whose arrival number is not below `arrival`, or
  // slots_.size(), searched outward from the place of the last removal.
  std::size_t place_of(std::uint64_t arrival) const noexcept;

  std::vector<Slot> slots_;
  std::size_t gaps_ = 0;
  // The place of the first gap, while there are gaps.
  std::size_t first_gap_ = 0;
  // The place of the last removal: the removals of an edit, and of its undo going back,
  // mostly lie close together.
  std::size_t last_taken_out_ = 0;
  std::uint64_t next_arrival_ = 0;
  // Each id's first live occurrence, by its arrival number (doubled). Built at the first
  // removal that cannot go by a stamp, and kept from then on. An open-addressed table, so
  // that an insertion or removal of a clip takes no heap call once the table has grown.
  struct FirstArrival {
    std::uint64_t arrival = 0;
    bool used = false;
  };
  static bool used(const FirstArrival& first) noexcept { return first.used; }
  IdTable<FirstArrival, &ClipList::used> first_arrival_;
  bool lookup_built_ = false;
  // Some id occurs more than once: a removal then looks for the next occurrence.
  bool repeats_ = false;
  // Every id was appended with a stamp, and none was noted as repeated: a removal with a
  // stamp may trust it.
  bool stamps_only_ = true;
};

}  // namespace drune
