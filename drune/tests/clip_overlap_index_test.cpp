// The overlap index against a walk over every clip, the answer it stands for: the clips of
// the track that overlap the range, in the order of their latest append. Thousands of clips
// per track, so that the runs fill, are cut in two and join again, with insertions in the
// middle, moves past neighbours, regions that are not numbers, ends moved again and again
// and copies of the index.

#include "models/clip_overlap_index.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace drune {
namespace {

struct ModelClip {
  Id track_id = 0;
  double from_sec = 0.0;
  double to_sec = 0.0;
  std::uint64_t order = 0;
};

class Model {
 public:
  // `stamp`: what the index gave the clip for this append.
  void append(Id id, Id track, double from, double to, std::uint64_t stamp) { clips_[id] = {track, from, to, stamp}; }
  void erase(Id id) { clips_.erase(id); }
  void set_region(Id id, double from, double to) {
    const auto found = clips_.find(id);
    if (found == clips_.end()) return;
    found->second.from_sec = from;
    found->second.to_sec = to;
  }
  void move_to_track(Id id, Id track, std::uint64_t stamp) {
    const auto found = clips_.find(id);
    if (found != clips_.end()) append(id, track, found->second.from_sec, found->second.to_sec, stamp);
  }
  std::vector<Id> overlapping(Id track, double from, double to) const {
    std::vector<std::pair<std::uint64_t, Id>> hits;
    for (const auto& [id, c] : clips_) {
      if (c.track_id == track && c.from_sec < to && c.to_sec > from) hits.emplace_back(c.order, id);
    }
    std::sort(hits.begin(), hits.end());
    std::vector<Id> ids;
    for (const auto& hit : hits) ids.push_back(hit.second);
    return ids;
  }
  std::size_t count(Id track) const {
    return static_cast<std::size_t>(
        std::count_if(clips_.begin(), clips_.end(), [&](const auto& c) { return c.second.track_id == track; }));
  }
  const std::map<Id, ModelClip>& clips() const { return clips_; }

 private:
  std::map<Id, ModelClip> clips_;
};

// The index's changes, named as the document names them: by the clip's track and region
// as the model holds them. A removal gives back the stamp of the clip's latest append.
void append(ClipOverlapIndex& index, Model& model, Id id, Id track, double from, double to) {
  model.append(id, track, from, to, index.append(id, track, from, to));
}
void erase(ClipOverlapIndex& index, Model& model, Id id) {
  const ModelClip c = model.clips().at(id);
  EXPECT_EQ(index.erase(id, c.track_id, c.from_sec, c.to_sec), c.order) << "clip " << id;
  model.erase(id);
}
void set_region(ClipOverlapIndex& index, Model& model, Id id, double from, double to) {
  const ModelClip c = model.clips().at(id);
  index.set_region(id, c.track_id, c.from_sec, c.to_sec, from, to);
  model.set_region(id, from, to);
}
void move_to_track(ClipOverlapIndex& index, Model& model, Id id, Id track) {
  const ModelClip c = model.clips().at(id);
  // As the document moves a clip: out of the old track, appended to the new one.
  EXPECT_EQ(index.erase(id, c.track_id, c.from_sec, c.to_sec), c.order) << "clip " << id;
  model.move_to_track(id, track, index.append(id, track, c.from_sec, c.to_sec));
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

::testing::AssertionResult agree(const ClipOverlapIndex& index, const Model& model, std::mt19937_64& rng, int queries) {
  std::uniform_real_distribution<double> at(-10.0, 1100.0);
  for (Id track = 1; track <= 3; ++track) {
    if (index.count(track) != model.count(track)) {
      return ::testing::AssertionFailure()
             << "track " << track << " counts " << index.count(track) << ", not " << model.count(track);
    }
    for (int q = 0; q < queries; ++q) {
      double from = at(rng);
      double to = from + std::uniform_real_distribution<double>(0.0, q % 7 == 0 ? 200.0 : 3.0)(rng);
      if (q % 11 == 0) from = -kInf;
      if (q % 13 == 0) to = kInf;
      if (q % 17 == 0) to = from;
      if (q % 19 == 0) from = kNaN;
      const auto found = index.overlapping(track, from, to);
      const auto expected = model.overlapping(track, from, to);
      if (found != expected) {
        return ::testing::AssertionFailure()
               << "track " << track << " over " << from << ".." << to << " finds " << ::testing::PrintToString(found)
               << ", a walk finds " << ::testing::PrintToString(expected);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(ClipOverlapIndex, ManyClipsAgainstAWalk) {
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    ClipOverlapIndex index;
    Model model;
    Id next_id = 1;
    auto random_region = [&](double& from, double& to) {
      from = std::uniform_real_distribution<double>(0.0, 1000.0)(rng);
      to = from + std::uniform_real_distribution<double>(0.1, rng() % 50 == 0 ? 40.0 : 2.0)(rng);
      const auto odd = rng() % 100;
      if (odd == 0) from = kNaN;
      if (odd == 1) to = kInf;
      if (odd == 2) std::swap(from, to);  // reversed
    };
    auto add = [&](Id track, double from, double to) { append(index, model, next_id++, track, from, to); };
    auto add_anywhere = [&](Id track) {
      double from = 0, to = 0;
      random_region(from, to);
      add(track, from, to);
    };
    // A narration laid end to end on track 1, as a rebuild takes it (time order), then
    // clips in any order on tracks 2 and 3.
    double t = 0.0;
    for (int i = 0; i < 1500; ++i, t += 0.7) add(1, t, t + 0.6);
    for (int i = 0; i < 1500; ++i) add_anywhere(2 + rng() % 2);
    ASSERT_TRUE(agree(index, model, rng, 60));

    for (int step = 0; step < 6000; ++step) {
      const auto& clips = model.clips();
      const Id some =
          clips.empty() ? next_id : std::next(clips.begin(), static_cast<long>(rng() % clips.size()))->first;
      const auto kind = clips.empty() ? 0 : rng() % 100;
      if (kind < 25) {  // a new clip
        add_anywhere(1 + rng() % 3);
      } else if (kind < 45) {  // a removal, sometimes of a whole stretch
        const int count = rng() % 10 == 0 ? 200 : 1;
        for (int i = 0; i < count && !model.clips().empty(); ++i) {
          const Id id = i == 0 ? some : model.clips().begin()->first;
          erase(index, model, id);
        }
      } else if (kind < 50) {  // one clip's end moved again and again, as a running recording's
        const double from = clips.at(some).from_sec;
        double to = clips.at(some).to_sec;
        for (int poll = 0; poll < 6; ++poll) {
          to += std::uniform_real_distribution<double>(-0.3, 3.0)(rng);
          set_region(index, model, some, from, to);
          if (poll % 2 == 1) {
            ASSERT_TRUE(agree(index, model, rng, 4)) << "a growing clip, step " << step;
          }
        }
        const ClipOverlapIndex copy = index;
        ASSERT_TRUE(agree(copy, model, rng, 4)) << "a copy of a growing clip's index, step " << step;
      } else if (kind < 60) {  // a small shift, mostly keeping the clip's place
        const ModelClip c = clips.at(some);
        const double by = std::uniform_real_distribution<double>(-0.5, 0.5)(rng);
        set_region(index, model, some, c.from_sec + by, c.to_sec + by);
      } else if (kind < 75) {  // anywhere, or to a region that is not a number and back
        double from = 0, to = 0;
        random_region(from, to);
        set_region(index, model, some, from, to);
      } else if (kind < 85) {
        move_to_track(index, model, some, 1 + rng() % 3);
      } else if (kind < 88) {  // clips that the index does not hold are ignored
        const ModelClip c = clips.at(some);
        const Id other_track = c.track_id % 3 + 1;
        for (const auto& [id, track] : {std::pair{next_id + 5, c.track_id}, std::pair{some, other_track}}) {
          EXPECT_EQ(index.erase(id, track, c.from_sec, c.to_sec), 0u);
          index.set_region(id, track, c.from_sec, c.to_sec, 1, 2);
        }
        // Nor under another start, where the clip's start is a number.
        if (std::isfinite(c.from_sec) && !std::isnan(c.to_sec) && !std::isnan(c.to_sec - c.from_sec)) {
          for (const double off : {-0.25, 0.5}) {
            EXPECT_EQ(index.erase(some, c.track_id, c.from_sec + off, c.to_sec), 0u);
            index.set_region(some, c.track_id, c.from_sec + off, c.to_sec, 1, 2);
          }
        }
      } else if (kind < 89) {  // a copy answers as the original, and the two go on apart
        ClipOverlapIndex copy = index;
        Model copied = model;
        ASSERT_TRUE(agree(copy, copied, rng, 3)) << "a copy, after step " << step;
        const ModelClip c = copied.clips().at(some);
        set_region(copy, copied, some, c.from_sec + 0.25, c.to_sec + 0.25);
        append(copy, copied, next_id++, c.track_id, c.from_sec, c.to_sec);
        ASSERT_TRUE(agree(index, model, rng, 3)) << "the original, after changes to a copy, step " << step;
        ASSERT_TRUE(agree(copy, copied, rng, 3)) << "a changed copy, after step " << step;
        index = std::move(copy);
        model = copied;
      } else {
        ASSERT_TRUE(agree(index, model, rng, 3)) << "after step " << step;
      }
    }
    ASSERT_TRUE(agree(index, model, rng, 100));
  }
}

// A few clips coming and going with ids from a wide range: the table stays small, so its
// probe sequences wrap around its end.
TEST(ClipOverlapIndex, FewClipsComingAndGoing) {
  std::mt19937_64 rng(7);
  ClipOverlapIndex index;
  Model model;
  std::vector<Id> held;
  for (int step = 0; step < 20000; ++step) {
    if (held.size() < 11 && rng() % 2 == 0) {
      const Id id = 1 + rng() % 100000;
      if (model.clips().count(id) != 0) continue;
      const double from = std::uniform_real_distribution<double>(0.0, 20.0)(rng);
      append(index, model, id, 1, from, from + 1.0);
      held.push_back(id);
    } else if (!held.empty()) {
      const std::size_t at = rng() % held.size();
      erase(index, model, held[at]);
      held.erase(held.begin() + static_cast<long>(at));
    }
    ASSERT_EQ(index.overlapping(1, -kInf, kInf), model.overlapping(1, -kInf, kInf)) << "step " << step;
  }
}

// Cleared, or rebuilt (which clears first), the index holds only what comes after.
TEST(ClipOverlapIndex, AClearedIndexStartsAgain) {
  ClipOverlapIndex index;
  for (Id id = 1; id <= 100; ++id) index.append(id, 1, static_cast<double>(id), id + 0.5);
  index.clear();
  EXPECT_EQ(index.count(1), 0u);
  index.append(7, 1, 3.0, 4.0);
  EXPECT_EQ(index.overlapping(1, 0.0, 10.0), std::vector<Id>{7});
  index.rebuild([](auto append) {
    append(8, 1, 1.0, 2.0);
    append(9, 2, 1.0, 2.0);
  });
  EXPECT_EQ(index.overlapping(1, 0.0, 10.0), std::vector<Id>{8});
  EXPECT_EQ(index.overlapping(2, 0.0, 10.0), std::vector<Id>{9});
  EXPECT_EQ(index.count(1), 1u);
}

TEST(ClipOverlapIndex, EqualityIsThatOfTheClips) {
  ClipOverlapIndex a;
  ClipOverlapIndex b;
  EXPECT_TRUE(a == b);
  for (Id id = 1; id <= 300; ++id) a.append(id, 1, static_cast<double>(id), id + 0.5);
  b = a;
  EXPECT_TRUE(a == b);
  b.set_region(150, 1, 150.0, 150.5, 150.0, 150.25);
  EXPECT_FALSE(a == b);
  b.set_region(150, 1, 150.0, 150.25, 150.0, 150.5);
  EXPECT_TRUE(a == b);
  b.erase(7, 1, 7.0, 7.5);
  EXPECT_FALSE(a == b);
  a.clear();
  b.clear();
  EXPECT_TRUE(a == b);
}

}  // namespace
}  // namespace drune
