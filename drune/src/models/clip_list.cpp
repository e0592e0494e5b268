#include "models/clip_list.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace drune {

namespace {

// A stamp that can serve as an arrival number: from 1, and doubled (with the removal bit
// set) still a number.
bool fits(std::uint64_t stamp) { return stamp != 0 && stamp < std::numeric_limits<std::uint64_t>::max() / 2; }

}  // namespace

ClipList::ClipList(std::initializer_list<Id> ids) {
  slots_.reserve(ids.size());
  for (const Id id : ids) push_back(id);
}

ClipList::ClipList(const ClipList& other) : stamps_only_(other.stamps_only_) { copy_without_gaps(other); }

ClipList& ClipList::operator=(const ClipList& other) {
  if (this != &other) {
    first_arrival_.clear();
    lookup_built_ = false;
    repeats_ = false;
    copy_without_gaps(other);
    stamps_only_ = other.stamps_only_;
  }
  return *this;
}

ClipList::ClipList(ClipList&& other) noexcept
    : slots_(std::move(other.slots_)),
      gaps_(std::exchange(other.gaps_, 0)),
      first_gap_(other.first_gap_),
      next_arrival_(std::exchange(other.next_arrival_, 0)),
      first_arrival_(std::move(other.first_arrival_)),
      lookup_built_(std::exchange(other.lookup_built_, false)),
      repeats_(std::exchange(other.repeats_, false)),
      stamps_only_(std::exchange(other.stamps_only_, true)) {
  other.slots_.clear();
  other.first_arrival_.clear();
}

ClipList& ClipList::operator=(ClipList&& other) noexcept {
  if (this != &other) {
    slots_ = std::move(other.slots_);
    gaps_ = std::exchange(other.gaps_, 0);
    first_gap_ = other.first_gap_;
    next_arrival_ = std::exchange(other.next_arrival_, 0);
    first_arrival_ = std::move(other.first_arrival_);
    lookup_built_ = std::exchange(other.lookup_built_, false);
    repeats_ = std::exchange(other.repeats_, false);
    stamps_only_ = std::exchange(other.stamps_only_, true);
    other.slots_.clear();
    other.first_arrival_.clear();
  }
  return *this;
}

void ClipList::copy_without_gaps(const ClipList& other) {
  if (other.gaps_ == 0) {
    slots_ = other.slots_;
  } else {
    slots_.clear();
    slots_.reserve(other.size());
    std::copy_if(other.slots_.begin(), other.slots_.end(), std::back_inserter(slots_),
                 [](const Slot& slot) { return !slot.removed(); });
  }
  gaps_ = 0;
  next_arrival_ = other.next_arrival_;
}

void ClipList::push_back(Id id) {
  stamps_only_ = false;
  append_slot(id, next_arrival_);
}

void ClipList::push_back(Id id, std::uint64_t stamp) {
  // Doubled, the stamp must still fit, and come after every arrival so far.
  if (!fits(stamp) || stamp * 2 < next_arrival_) {
    push_back(id);
    return;
  }
  append_slot(id, stamp * 2);
}

void ClipList::append_slot(Id id, std::uint64_t arrival) {
  next_arrival_ = arrival + 2;
  slots_.push_back(Slot{arrival, id});
  if (lookup_built_) note_arrival(id, arrival);
}

void ClipList::note_arrival(Id id, std::uint64_t arrival) {
  if (!first_arrival_.try_insert(id, FirstArrival{arrival, true}).second) repeats_ = true;
}

void ClipList::build_lookup() {
  first_arrival_.clear();
  first_arrival_.reserve(size());
  repeats_ = false;
  for (const Slot& slot : slots_) {
    if (!slot.removed()) note_arrival(slot.id, slot.arrival);
  }
  lookup_built_ = true;
}

void ClipList::take_out(std::size_t at) noexcept {
  slots_[at].arrival |= 1;
  last_taken_out_ = at;
  first_gap_ = gaps_ == 0 ? at : std::min(first_gap_, at);
  ++gaps_;
}

std::size_t ClipList::place_of(std::uint64_t arrival) const noexcept {
  // A removed slot sorts just after its live self, so the first slot not below the arrival
  // number of a live id is that id's.
  return partition_point_near(slots_.size(), last_taken_out_,
                              [&](std::size_t place) { return slots_[place].arrival < arrival; });
}

bool ClipList::erase(Id id, std::uint64_t stamp) {
  if (!stamps_only_ || !fits(stamp)) return erase(id);
  const auto slot = slots_.begin() + static_cast<std::ptrdiff_t>(place_of(stamp * 2));
  if (slot == slots_.end() || slot->arrival != stamp * 2 || slot->id != id) return erase(id);
  // Without repeats, the lookup (if built) holds this very slot for the id.
  if (lookup_built_) first_arrival_.erase(id);
  take_out(static_cast<std::size_t>(slot - slots_.begin()));
  close_gaps_if_many();
  return true;
}

bool ClipList::erase(Id id) {
  if (!lookup_built_) build_lookup();
  FirstArrival* const first = first_arrival_.find(id);
  if (first == nullptr) return false;
  const std::size_t at = place_of(first->arrival);
  take_out(at);
  if (repeats_) {
    // The next live occurrence, if any, is now the first.
    const auto next = std::find_if(slots_.begin() + static_cast<std::ptrdiff_t>(at), slots_.end(),
                                   [id](const Slot& s) { return !s.removed() && s.id == id; });
    if (next != slots_.end()) {
      first->arrival = next->arrival;
    } else {
      first_arrival_.erase_found(first);
    }
  } else {
    first_arrival_.erase_found(first);
  }
  close_gaps_if_many();
  return true;
}

void ClipList::close_gaps_if_many() {
  // Gaps never outnumber ids for long, so memory and walks stay in proportion to the list.
  if (gaps_ > 16 && gaps_ > size()) close_gaps();
}

void ClipList::close_gaps() {
  if (gaps_ == 0) return;
  // The slots before the first gap stay where they are.
  slots_.erase(std::remove_if(slots_.begin() + static_cast<std::ptrdiff_t>(first_gap_), slots_.end(),
                              [](const Slot& slot) { return slot.removed(); }),
               slots_.end());
  gaps_ = 0;
}

Id ClipList::operator[](std::size_t position) const noexcept {
  if (gaps_ == 0) return slots_[position].id;
  for (const Slot& slot : slots_) {
    if (slot.removed()) continue;
    if (position == 0) return slot.id;
    --position;
  }
  return slots_.back().id;  // not reached: position < size()
}

Id ClipList::at(std::size_t position) const {
  if (position >= size()) {
    throw std::out_of_range("clip list position " + std::to_string(position) + " of " + std::to_string(size()));
  }
  return (*this)[position];
}

bool ClipList::operator==(const ClipList& other) const noexcept {
  return size() == other.size() && std::equal(begin(), end(), other.begin());
}

bool operator==(const ClipList& list, const std::vector<Id>& ids) noexcept {
  return list.size() == ids.size() && std::equal(list.begin(), list.end(), ids.begin());
}

}  // namespace drune
