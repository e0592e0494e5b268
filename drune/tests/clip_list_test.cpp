// The clip list of a track against a plain vector of ids, the list it stands for: the same
// ids in the same order after any mix of appends, removals (first occurrence), closing of
// gaps, copies and moves.

#include "models/clip_list.h"

#include <algorithm>
#include <bit>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace drune {
namespace {

// Takes the first occurrence out, as the list does.
bool erase_first(std::vector<Id>& ids, Id id) {
  const auto found = std::find(ids.begin(), ids.end(), id);
  if (found == ids.end()) return false;
  ids.erase(found);
  return true;
}

::testing::AssertionResult same(const ClipList& list, const std::vector<Id>& model) {
  if (list.size() != model.size()) {
    return ::testing::AssertionFailure() << "size " << list.size() << ", the vector's " << model.size();
  }
  if (list.empty() != model.empty()) return ::testing::AssertionFailure() << "empty() differs";
  if (!(list == model)) {
    return ::testing::AssertionFailure() << ::testing::PrintToString(list) << " against "
                                         << ::testing::PrintToString(model);
  }
  for (std::size_t i = 0; i < model.size(); ++i) {
    if (list[i] != model[i] || list.at(i) != model[i]) {
      return ::testing::AssertionFailure() << "position " << i << " holds " << list[i] << ", the vector's " << model[i];
    }
  }
  return ::testing::AssertionSuccess();
}

// The random steps (kind 85 to 99) that leave the ids as they are: a closing of the gaps
// (some runs leave that to the list itself, which closes them once they outnumber its ids),
// copies and moves.
template <class Below>
void keep_as_it_is(ClipList& list, std::uint64_t kind, std::uint64_t seed, Below& below) {
  if (kind < 92) {
    if (seed % 3 != 0) list.close_gaps();
  } else if (kind < 96) {
    ClipList copy = list;
    if (below(2) == 0) {
      list = std::move(copy);
    } else {
      list = copy;
    }
  } else {
    list = ClipList(list);
  }
}

// From every hint, the place that a binary search over the whole range gives.
TEST(ClipList, ASearchNearAHintFindsWhatABinarySearchFinds) {
  for (std::size_t n = 0; n <= 70; ++n) {
    std::vector<int> values(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<int>(2 * (i / 3));  // repeats
    for (int sought = -1; sought <= static_cast<int>(2 * n / 3) + 2; ++sought) {
      const auto expected =
          static_cast<std::size_t>(std::lower_bound(values.begin(), values.end(), sought) - values.begin());
      for (std::size_t hint = 0; hint <= n + 1; ++hint) {
        std::size_t probes = 0;
        const std::size_t found = partition_point_near(n, hint, [&](std::size_t i) {
          ++probes;
          EXPECT_LT(i, n) << "a probe past the end";
          return i < n && values[i] < sought;
        });
        ASSERT_EQ(found, expected) << "n " << n << ", sought " << sought << ", hint " << hint;
        ASSERT_LE(probes, 2 * static_cast<std::size_t>(std::bit_width(n)) + 1)
            << "n " << n << ", sought " << sought << ", hint " << hint;
      }
    }
  }
}

TEST(ClipList, RemovalTakesTheFirstOccurrenceAndKeepsTheOrder) {
  struct Row {
    const char* what;
    std::vector<Id> start;
    std::vector<Id> removed;
    std::vector<Id> expected;
  };
  const Row rows[] = {
      {"one from the middle", {5, 3, 9, 1}, {9}, {5, 3, 1}},
      {"the first and the last", {5, 3, 9, 1}, {5, 1}, {3, 9}},
      {"every id", {5, 3, 9}, {9, 5, 3}, {}},
      {"an id named twice loses its first occurrence", {4, 7, 4, 8}, {4}, {7, 4, 8}},
      {"then its second", {4, 7, 4, 8}, {4, 4}, {7, 8}},
      {"an id named three times", {2, 2, 6, 2}, {2, 6, 2}, {2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ClipList list;
    for (const Id id : row.start) list.push_back(id);
    for (const Id id : row.removed) EXPECT_TRUE(list.erase(id));
    EXPECT_TRUE(same(list, row.expected));
    list.close_gaps();
    EXPECT_FALSE(list.has_gaps());
    EXPECT_TRUE(same(list, row.expected));
  }
}

TEST(ClipList, AnIdItDoesNotHoldIsNotRemoved) {
  ClipList list{1, 2, 3};
  EXPECT_FALSE(list.erase(4));
  EXPECT_TRUE(list.erase(2));
  EXPECT_FALSE(list.erase(2));
  EXPECT_TRUE(same(list, {1, 3}));
  EXPECT_THROW((void)list.at(2), std::out_of_range);
  ClipList empty;
  EXPECT_FALSE(empty.erase(0));
  EXPECT_TRUE(same(empty, {}));
}

TEST(ClipList, CopiesAndMovesHoldTheSameListAndGoOnAlone) {
  ClipList list{10, 11, 12, 13};
  ASSERT_TRUE(list.erase(11));
  ClipList copy = list;
  EXPECT_FALSE(copy.has_gaps());
  EXPECT_TRUE(same(copy, {10, 12, 13}));
  copy.push_back(11);
  ASSERT_TRUE(copy.erase(10));
  EXPECT_TRUE(same(copy, {12, 13, 11}));
  EXPECT_TRUE(same(list, {10, 12, 13}));
  EXPECT_FALSE(list == copy);

  ClipList assigned{99};
  ASSERT_TRUE(assigned.erase(99));
  assigned = list;
  ASSERT_TRUE(assigned.erase(13));
  EXPECT_TRUE(same(assigned, {10, 12}));
  ClipList moved = std::move(assigned);
  ASSERT_TRUE(moved.erase(10));
  moved.push_back(10);
  EXPECT_TRUE(same(moved, {12, 10}));
  // What was moved from is an empty list that can be used again.
  EXPECT_TRUE(same(assigned, {}));  // NOLINT(bugprone-use-after-move)
  assigned.push_back(7);
  EXPECT_TRUE(assigned.erase(7));
  EXPECT_TRUE(same(assigned, {}));
  ClipList gapped{1, 2, 3};
  ASSERT_TRUE(gapped.erase(2));
  moved = std::move(gapped);
  EXPECT_TRUE(same(moved, {1, 3}));
  EXPECT_TRUE(same(gapped, {}));  // NOLINT(bugprone-use-after-move)
}

// Random appends, removals of held and unheld ids, closings, copies and moves, each followed
// by a comparison with the vector. Ids come from a small range, so that some are named
// more than once, as a list of a broken document could name them.
TEST(ClipList, RandomEditsMatchAPlainVector) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    auto below = [&](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng); };
    const Id id_range = seed % 4 == 0 ? 8 : 400;
    ClipList list;
    std::vector<Id> model;
    for (int step = 0; step < 600; ++step) {
      const std::uint64_t kind = below(100);
      if (kind < 45) {
        const Id id = below(id_range);
        list.push_back(id);
        model.push_back(id);
      } else if (kind < 85) {
        // Mostly an id the list holds.
        const Id id = !model.empty() && below(5) != 0 ? model[below(model.size())] : below(id_range);
        ASSERT_EQ(list.erase(id), erase_first(model, id)) << "id " << id;
      } else {
        keep_as_it_is(list, kind, seed, below);
      }
      ASSERT_TRUE(same(list, model)) << "after step " << step << " of kind " << kind;
    }
  }
}

// As the document uses the list: each id appended under a stamp from a counter shared with
// other lists (so stamps skip), and taken out with the stamp it was appended under. Also
// stamps that do not name the id (none, another id's, one already taken out, one from the
// future), for ids held and ids taken out before; appends without a stamp or with one that
// is not larger; ids appended again after note_repeat(). Each removal must still take the
// first occurrence.
TEST(ClipList, StampedEditsMatchAPlainVector) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    auto below = [&](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng); };
    ClipList list;
    std::vector<Id> model;
    std::vector<std::uint64_t> stamps;  // the stamp each id of the model was appended under
    std::uint64_t counter = 0;
    Id next_id = 1;
    for (int step = 0; step < 800; ++step) {
      const std::uint64_t kind = below(100);
      if (kind < 40 || model.empty()) {
        counter += 1 + below(3);
        list.push_back(next_id, counter);
        model.push_back(next_id++);
        stamps.push_back(counter);
      } else if (kind < 75) {
        // The stamp of any occurrence; the first goes.
        const std::size_t some = below(model.size());
        const Id id = model[some];
        const std::uint64_t stamp = stamps[some];
        ASSERT_TRUE(list.erase(id, stamp)) << "id " << id << " under " << stamp;
        const auto first = std::find(model.begin(), model.end(), id);
        stamps.erase(stamps.begin() + (first - model.begin()));
        model.erase(first);
      } else if (kind < 82) {
        // A stamp that does not name the id: the id (or one it does not hold) is still
        // taken out as by erase(id).
        const std::uint64_t which = below(4);
        const Id id = which == 0   ? next_id + 7
                      : which == 1 ? 1 + below(next_id - 1)  // mostly one taken out before
                                   : model[below(model.size())];
        const std::uint64_t wrong[] = {0, stamps[below(stamps.size())], counter + 5, counter - below(counter)};
        const std::uint64_t stamp = wrong[below(4)];
        const auto first = std::find(model.begin(), model.end(), id);
        const bool holds = first != model.end();
        ASSERT_EQ(list.erase(id, stamp), holds) << "id " << id << " under " << stamp;
        if (holds) {
          stamps.erase(stamps.begin() + (first - model.begin()));
          model.erase(first);
        }
      } else if (kind < 85) {
        // An id appended again (as a replaced clip is), after the repeat is noted, or an
        // append without a stamp, or with one that is not larger than the last.
        const Id id = model[below(model.size())];
        const std::uint64_t how = below(3);
        if (how == 0) {
          list.note_repeat();
          counter += 1;
          list.push_back(id, counter);
        } else if (how == 1) {
          list.push_back(id);
        } else {
          list.push_back(id, counter > 2 ? counter - 2 : 0);
        }
        model.push_back(id);
        stamps.push_back(how == 0 ? counter : 0);
      } else {
        keep_as_it_is(list, kind, seed, below);
      }
      ASSERT_TRUE(same(list, model)) << "after step " << step << " of kind " << kind;
    }
  }
}

}  // namespace
}  // namespace drune
