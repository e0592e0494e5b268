#pragma once
// The document's clips by id: an ordered map (the file, the selection and the rebuilt clip
// lists go through the clips in id order) with a lookup table beside it, so that finding a
// clip by id does not walk a tree. An edit of a long narration looks up every clip it
// changes, trims or cuts, and an undo as many again; on 5 000 clips the walk down the tree
// (a dozen dependent loads and branches each) is most of such an undo.
//
// Reads and iterates as the std::map it wraps; every change goes through its own members,
// which keep the table in step (an element's value may be changed in place, its key not).
// A copy is deep and builds its own table. GUI thread only, like the document.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "models/id_table.h"
#include "models/node_pool.h"

namespace drune {

using Id = std::uint64_t;  // as in data_source.h

template <class Value>
class IdMap {
 public:
  using Map = std::map<Id, Value, std::less<Id>, NodePoolAllocator<std::pair<const Id, Value>>>;
  using key_type = Id;
  using mapped_type = Value;
  using value_type = typename Map::value_type;
  using size_type = typename Map::size_type;
  using difference_type = typename Map::difference_type;
  using reference = value_type&;
  using const_reference = const value_type&;
  using iterator = typename Map::iterator;
  using const_iterator = typename Map::const_iterator;
  using reverse_iterator = typename Map::reverse_iterator;
  using const_reverse_iterator = typename Map::const_reverse_iterator;

  IdMap() = default;
  IdMap(const IdMap& other) : map_(other.map_) { rebuild_table(); }
  IdMap(IdMap&& other) noexcept : map_(std::move(other.map_)), table_(std::move(other.table_)) { other.forget(); }
  IdMap& operator=(const IdMap& other) {
    if (this != &other) {
      map_ = other.map_;
      rebuild_table();
    }
    return *this;
  }
  IdMap& operator=(IdMap&& other) noexcept {
    if (this != &other) {
      map_ = std::move(other.map_);
      table_ = std::move(other.table_);
      other.forget();
    }
    return *this;
  }

  iterator begin() noexcept { return map_.begin(); }
  iterator end() noexcept { return map_.end(); }
  const_iterator begin() const noexcept { return map_.begin(); }
  const_iterator end() const noexcept { return map_.end(); }
  const_iterator cbegin() const noexcept { return map_.cbegin(); }
  const_iterator cend() const noexcept { return map_.cend(); }
  reverse_iterator rbegin() noexcept { return map_.rbegin(); }
  reverse_iterator rend() noexcept { return map_.rend(); }
  const_reverse_iterator rbegin() const noexcept { return map_.rbegin(); }
  const_reverse_iterator rend() const noexcept { return map_.rend(); }

  bool empty() const noexcept { return map_.empty(); }
  size_type size() const noexcept { return map_.size(); }

  iterator find(Id id) {
    const Entry* entry = table_.find(id);
    return entry == nullptr ? map_.end() : entry->at;
  }
  const_iterator find(Id id) const {
    const Entry* entry = table_.find(id);
    return entry == nullptr ? map_.end() : const_iterator(entry->at);
  }
  bool contains(Id id) const { return table_.find(id) != nullptr; }
  size_type count(Id id) const { return contains(id) ? 1 : 0; }
  Value& at(Id id) {
    const Entry* entry = table_.find(id);
    if (entry == nullptr) throw std::out_of_range("no element with this id");
    return entry->at->second;
  }
  const Value& at(Id id) const {
    const Entry* entry = table_.find(id);
    if (entry == nullptr) throw std::out_of_range("no element with this id");
    return entry->at->second;
  }

  template <class... Args>
  std::pair<iterator, bool> emplace(Args&&... args) {
    auto placed = map_.emplace(std::forward<Args>(args)...);
    if (placed.second) table_.insert_new(placed.first->first, Entry{placed.first, true});
    return placed;
  }
  template <class... Args>
  iterator emplace_hint(const_iterator hint, Args&&... args) {
    const size_type before = map_.size();
    const iterator placed = map_.emplace_hint(hint, std::forward<Args>(args)...);
    if (map_.size() != before) table_.insert_new(placed->first, Entry{placed, true});
    return placed;
  }
  // Stores `value` under `id` unless the id is held: then `value` is left as it was. The
  // element under the id, and whether it was stored.
  template <class V>
  std::pair<iterator, bool> try_insert(Id id, V&& value) {
    // The table's entry is made first (one pass along its probe sequence) and names the
    // element once it is in the map.
    const auto [entry, inserted] = table_.try_insert(id, Entry{map_.end(), true});
    if (!inserted) return {entry->at, false};
    // Ids are handed out in rising order, so a new record mostly goes after every other;
    // the hint then spares the walk down the tree.
    const const_iterator hint = !map_.empty() && std::prev(map_.end())->first < id ? map_.end() : map_.upper_bound(id);
    try {
      entry->at = map_.emplace_hint(hint, id, std::forward<V>(value));
    } catch (...) {
      table_.erase(id);
      throw;
    }
    return {entry->at, true};
  }
  template <class V>
  std::pair<iterator, bool> insert_or_assign(Id id, V&& value) {
    const auto placed = try_insert(id, std::forward<V>(value));
    // Not stored, so not moved from.
    if (!placed.second) placed.first->second = std::forward<V>(value);
    return placed;
  }
  iterator erase(const_iterator at) {
    table_.erase(at->first);
    return map_.erase(at);
  }
  iterator erase(iterator at) { return erase(const_iterator(at)); }
  size_type erase(Id id) {
    const iterator at = find(id);
    if (at == map_.end()) return 0;
    erase(at);
    return 1;
  }
  void clear() noexcept {
    map_.clear();
    table_.clear();
  }

  // Every value, or whether some value passes, in no particular order. These go along the
  // lookup table, whose entries lie side by side, instead of following the tree's links one
  // node after the other: a look at every clip of a long narration takes a third of the time.
  template <class F>
  void for_each_value(F f) {
    table_.for_each([&](Id, const Entry& entry) { f(entry.at->second); });
  }
  template <class F>
  void for_each_value(F f) const {
    table_.for_each([&](Id, const Entry& entry) { f(std::as_const(entry.at->second)); });
  }
  template <class P>
  bool any_value(P pass) const {
    return table_.any_of([&](Id, const Entry& entry) { return pass(std::as_const(entry.at->second)); });
  }

  bool operator==(const IdMap& other) const { return map_ == other.map_; }

 private:
  struct Entry {
    iterator at{};
    bool used = false;
  };
  static bool used(const Entry& entry) noexcept { return entry.used; }
  using Table = IdTable<Entry, &IdMap::used>;

  void rebuild_table() {
    table_.clear();
    table_.reserve(map_.size());
    for (auto at = map_.begin(); at != map_.end(); ++at) table_.insert_new(at->first, Entry{at, true});
  }
  // After a move: the map moved from is left empty, and so is its table.
  void forget() noexcept {
    map_.clear();
    table_.clear();
  }

  Map map_;
  Table table_;
};

}  // namespace drune
