// The document's id map (an ordered map over a node pool, with a lookup table beside it)
// against a plain std::map, the map it stands for: the same elements in the same order,
// and every lookup agreeing, after any mix of insertions, replacements, removals, copies,
// moves and assignments. Under the address sanitizer this also shows that no node outlives
// its pool and no table entry outlives its node.

#include "models/id_map.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace drune {
namespace {

// A value with heap memory of its own, as a clip's path has.
using Value = std::string;
using Model = std::map<Id, Value>;

Value value_for(Id id, int version) {
  return "/home/user/Recordings/take " + std::to_string(id) + " version " + std::to_string(version) + ".wav";
}

// Every element, in order, and every lookup of `ids` (held or not).
::testing::AssertionResult same(const IdMap<Value>& map, const Model& model, const std::vector<Id>& ids) {
  if (map.size() != model.size() || map.empty() != model.empty()) {
    return ::testing::AssertionFailure() << "size " << map.size() << ", the model's " << model.size();
  }
  if (!std::equal(map.begin(), map.end(), model.begin(), model.end())) {
    return ::testing::AssertionFailure() << "the elements differ in order or value";
  }
  if (!std::equal(map.rbegin(), map.rend(), model.rbegin(), model.rend())) {
    return ::testing::AssertionFailure() << "the elements differ backwards";
  }
  // The walk in no particular order meets every value once.
  std::vector<Value> walked;
  map.for_each_value([&](const Value& value) { walked.push_back(value); });
  std::vector<Value> values;
  for (const auto& [id, value] : model) values.push_back(value);
  std::sort(walked.begin(), walked.end());
  std::sort(values.begin(), values.end());
  if (walked != values) return ::testing::AssertionFailure() << "the unordered walk meets other values";
  for (const Value& value : {values.empty() ? Value("none") : values[values.size() / 2], Value("none")}) {
    const bool held = std::binary_search(values.begin(), values.end(), value);
    if (map.any_value([&](const Value& v) { return v == value; }) != held) {
      return ::testing::AssertionFailure() << "any_value is wrong about \"" << value << "\"";
    }
  }
  for (const Id id : ids) {
    const auto theirs = model.find(id);
    const auto ours = map.find(id);
    if ((theirs == model.end()) != (ours == map.end()) || map.contains(id) != (theirs != model.end()) ||
        map.count(id) != model.count(id)) {
      return ::testing::AssertionFailure() << "id " << id << " is found by one map only";
    }
    if (ours != map.end() && (ours->first != id || ours->second != theirs->second || map.at(id) != theirs->second)) {
      return ::testing::AssertionFailure() << "id " << id << " finds another element";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(IdMap, AgreesWithAnOrderedMapThroughRandomChanges) {
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    // The ids: 3 000 in a row, as the document hands them out (the table grows); 40 in a
    // row, so that replacements and removals of held ids are common; or 12 from the whole
    // range, so that a small table's probe sequences wrap around its end.
    std::vector<Id> ids;
    if (seed % 3 == 0) {
      for (int i = 0; i < 12; ++i) ids.push_back(rng());
    } else {
      for (Id id = 0; id < (seed % 3 == 1 ? 3000u : 40u); ++id) ids.push_back(id);
    }
    const Id largest = *std::max_element(ids.begin(), ids.end());
    const auto any_id = [&] { return ids[std::uniform_int_distribution<std::size_t>(0, ids.size() - 1)(rng)]; };
    IdMap<Value> map;
    Model model;
    for (int step = 0; step < 6000; ++step) {
      const Id id = any_id();
      // The copies, moves and assignments (7 to 9) walk the whole map: one step in ten.
      const int draw = std::uniform_int_distribution<int>(0, 29)(rng);
      switch (draw < 10 ? draw : draw % 7) {
        case 0:
        case 1: {
          const auto placed = map.emplace(id, value_for(id, step));
          ASSERT_EQ(placed.second, model.emplace(id, value_for(id, step)).second);
          ASSERT_EQ(placed.first->first, id);
          break;
        }
        case 2: {
          // After the largest id, as the reader adds them, or anywhere with a wrong hint.
          const auto hint = rng() % 2 == 0 ? map.end() : map.find(id);
          const auto placed = map.emplace_hint(hint, id, value_for(id, step));
          model.emplace(id, value_for(id, step));
          ASSERT_EQ(placed->first, id);
          break;
        }
        case 3:
          if (rng() % 2 == 0) {
            ASSERT_EQ(map.insert_or_assign(id, value_for(id, step)).second,
                      model.insert_or_assign(id, value_for(id, step)).second);
          } else {
            // An id held keeps its value, and the value offered is not taken from.
            Value offered = value_for(id, step);
            const auto placed = map.try_insert(id, std::move(offered));
            ASSERT_EQ(placed.second, model.try_emplace(id, value_for(id, step)).second);
            ASSERT_EQ(placed.first->first, id);
            if (!placed.second) {
              ASSERT_EQ(offered, value_for(id, step));  // NOLINT(bugprone-use-after-move)
            }
          }
          break;
        case 4:
          ASSERT_EQ(map.erase(id), model.erase(id));
          break;
        case 5: {
          const auto found = map.find(id);
          if (found != map.end()) {
            const auto next = map.erase(found);
            const auto model_next = model.erase(model.find(id));
            ASSERT_EQ(next == map.end(), model_next == model.end());
            if (next != map.end()) {
              ASSERT_EQ(next->first, model_next->first);
            }
          }
          break;
        }
        case 6: {
          // A value changed in place through the lookup.
          const auto found = map.find(id);
          if (found != map.end()) {
            found->second = value_for(id, -step);
            model.at(id) = value_for(id, -step);
          }
          break;
        }
        case 7: {
          // A copy is independent of the original: the original changes, then goes.
          auto original = std::make_unique<IdMap<Value>>(map);
          IdMap<Value> copy(*original);
          original->erase(id);
          original->emplace(largest ^ 1, "gone with the original");
          original.reset();
          map = copy;
          copy.clear();
          copy.emplace(id, "only in the cleared copy");
          break;
        }
        case 8: {
          // Moved away and back; the map moved from is empty and still takes elements.
          IdMap<Value> moved(std::move(map));
          ASSERT_TRUE(map.empty());
          ASSERT_EQ(map.find(id), map.end());
          map.emplace(id, "left behind");
          ASSERT_EQ(map.at(id), "left behind");
          map = std::move(moved);
          ASSERT_TRUE(moved.empty());
          moved.emplace(id, "in the map moved from");
          break;
        }
        default: {
          // Assigned over a map that holds other elements.
          IdMap<Value> other;
          for (Id i = 0; i < 50; ++i) other.emplace(i * 7, "other");
          other = map;
          map = std::move(other);
          break;
        }
      }
      if (step % (ids.size() < 100 ? 20 : 500) == 0) {
        ASSERT_TRUE(same(map, model, ids)) << "step " << step;
      }
    }
    ASSERT_TRUE(same(map, model, ids));
    map.clear();
    ASSERT_TRUE(same(map, Model{}, ids));
  }
}

TEST(IdMap, ReadsAsAMapDoes) {
  IdMap<Value> map;
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.find(1), map.end());
  EXPECT_THROW((void)map.at(1), std::out_of_range);
  EXPECT_THROW((void)std::as_const(map).at(1), std::out_of_range);
  map.emplace(9, "nine");
  map.emplace(2, "two");
  map.emplace(5, "five");
  EXPECT_FALSE(map.emplace(5, "again").second);
  EXPECT_EQ(map.at(5), "five");
  std::vector<Id> ids;
  for (const auto& [id, value] : map) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<Id>{2, 5, 9}));
  EXPECT_EQ(map.rbegin()->first, 9u);

  IdMap<Value> copy = map;
  EXPECT_TRUE(copy == map);
  copy.at(2) = "changed";
  EXPECT_FALSE(copy == map);
  EXPECT_EQ(map.at(2), "two");
  EXPECT_EQ(copy.erase(7), 0u);
  EXPECT_EQ(copy.erase(2), 1u);
  EXPECT_FALSE(copy.contains(2));
  EXPECT_TRUE(map.contains(2));
}

// A value whose copy fails on request, as a copy fails when memory runs out.
struct FailingCopy {
  static inline bool fail = false;
  int n = 0;
  explicit FailingCopy(int value) : n(value) {}
  FailingCopy(const FailingCopy& other) : n(other.n) {
    if (fail) throw std::runtime_error("copy failed");
  }
  FailingCopy& operator=(const FailingCopy& other) = default;
  bool operator==(const FailingCopy&) const = default;
};

TEST(IdMap, AFailedInsertionLeavesNoEntryBehind) {
  IdMap<FailingCopy> map;
  const FailingCopy value(7);
  for (Id id = 1; id <= 20; ++id) map.insert_or_assign(id * 2, value);
  FailingCopy::fail = true;
  // Past the last id (the hinted place) and between two others.
  for (const Id id : {Id{100}, Id{5}}) {
    EXPECT_THROW(map.insert_or_assign(id, value), std::runtime_error);
    EXPECT_FALSE(map.contains(id));
    EXPECT_EQ(map.find(id), map.end());
  }
  FailingCopy::fail = false;
  EXPECT_EQ(map.size(), 20u);
  map.insert_or_assign(5, FailingCopy(9));
  EXPECT_EQ(map.at(5).n, 9);
  EXPECT_EQ(map.find(5)->first, 5u);
}

}  // namespace
}  // namespace drune
