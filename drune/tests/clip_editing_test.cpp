// Clip editing through the controller: adding, selecting, fading, adjusting, cutting and
// deleting clips, each edit one undo step.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "controllers/project_controller.h"
#include "corvane/testing/test_files.h"
#include "edit_steps.h"
#include "models/data_source.h"

namespace drune {
namespace {

using corvane::testing::TempFolder;
using testing::compact_bytes;
using testing::indexes_agree;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Tracks 1, 2, 3, 4 in that order; no clips; the counter at 4.
ProjectController four_tracks() {
  DataSource doc = DataSource::new_document();
  for (const Id id : {2, 3, 4}) {
    doc.tracks.emplace(id, Track(id, "T" + std::to_string(id)));
    doc.track_order.push_back(id);
  }
  doc.increasing_number = 4;
  return ProjectController{std::move(doc)};
}

Id add(ProjectController& c, std::size_t position, double start, double length) {
  return c.add_clip(position, "/takes/a.wav", length, start).value().id();
}

AudioRegion region_of(const ProjectController& c, Id id) { return c.clip(id)->track_region(); }

std::vector<Id> selected(const ProjectController& c) {
  std::vector<Id> ids;
  for (const auto& [id, clip] : c.document().clips) {
    if (clip.is_selected()) ids.push_back(id);
  }
  return ids;
}

TEST(ClipEditing, AddClipCutsWhatItCoversAndOneUndoTakesItAllBack) {
  ProjectController c = four_tracks();
  const Id old = add(c, 0, 0.0, 10.0);
  EXPECT_EQ(old, 5u);
  const std::string before = compact_bytes(c.document(), false);

  const std::optional<Clip> added = c.add_clip(0, "/takes/b.wav", 3.0, 2.0);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->id(), 6u);
  EXPECT_EQ(added->source_region(), (AudioRegion{0, 3}));
  EXPECT_EQ(added->track_region(), (AudioRegion{2, 5}));
  EXPECT_EQ(added->fade_in_duration(), 0.003);
  EXPECT_EQ(added->fade_out_duration(), 0.003);
  EXPECT_EQ(region_of(c, 5), (AudioRegion{0, 2}));
  EXPECT_EQ(c.clip(5)->fade_out_duration(), 0.003);
  ASSERT_NE(c.clip(7), nullptr);
  EXPECT_EQ(region_of(c, 7), (AudioRegion{5, 10}));
  EXPECT_EQ(c.clip(7)->source_region(), (AudioRegion{5, 10}));
  EXPECT_EQ(c.clip(7)->fade_in_duration(), 0.003);
  EXPECT_EQ(c.clip_count_on_track(1), 3u);
  EXPECT_EQ(c.clip_id_on_track(1, 0), std::optional<Id>(5));
  EXPECT_EQ(c.clip_id_on_track(1, 1), std::optional<Id>(6));
  EXPECT_EQ(c.clip_id_on_track(1, 2), std::optional<Id>(7));
  EXPECT_EQ(c.clip_id_on_track(1, 3), std::nullopt);
  EXPECT_EQ(c.clip_id_on_track(2, 0), std::nullopt);
  EXPECT_EQ(c.clip_count_on_track(2), 0u);
  EXPECT_EQ(c.undo_stack().size(), 2u);

  c.undo();
  EXPECT_EQ(compact_bytes(c.document(), false), before);
  EXPECT_EQ(c.clip_count_on_track(1), 1u);
  EXPECT_TRUE(indexes_agree(c.document(), false));
}

TEST(ClipEditing, AddClipRefusesTimesThatAreNotNumbersOrReversed) {
  ProjectController c = four_tracks();
  struct Row {
    double duration;
    double start;
  };
  // A start before 0 would lose the clip's head to the next cut; one so far out that start
  // and end round together would lose its length.
  for (const Row row : {Row{kNaN, 0}, Row{1, kNaN}, Row{kInf, 0}, Row{1, -kInf}, Row{-1, 5},
                        Row{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()},
                        Row{10, -5}, Row{1, -1e-9}, Row{2, 1e17}, Row{1, 1e308}}) {
    EXPECT_EQ(c.add_clip(0, "/a.wav", row.duration, row.start), std::nullopt) << row.duration << " at " << row.start;
  }
  EXPECT_FALSE(c.can_undo());
  EXPECT_TRUE(c.document().clips.empty());
  EXPECT_EQ(c.document().increasing_number, 4u);
}

TEST(ClipEditingDeathTest, AddClipPastTheLastTrackStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ProjectController c = four_tracks();
        c.add_clip(4, "/a.wav", 1.0, 0.0);
      },
      "broken invariant: clip added at track position 4 of 4 tracks");
}

// Clips: A 0..1 and B 1..2 on track 1, C 1.5..3 on track 2, D 0..5 on track 3.
struct Selection : ::testing::Test {
  ProjectController c = four_tracks();
  Id a = add(c, 0, 0, 1), b = add(c, 0, 1, 1), cc = add(c, 1, 1.5, 1.5), d = add(c, 2, 0, 5);
};

TEST_F(Selection, EachStyle) {
  struct Row {
    const char* name;
    std::vector<Id> before;
    std::vector<Id> tracks;
    double from, to;
    SelectionStyle style;
    std::vector<Id> after;
  };
  const std::vector<Row> rows{
      {"Mono over track 1 from 1 to 2 deselects every other clip", {cc, d}, {1}, 1, 2, SelectionStyle::Mono, {b}},
      {"Union keeps the others", {cc, d}, {1}, 1, 2, SelectionStyle::Union, {b, cc, d}},
      {"Toggle flips the hits", {a, b}, {1, 2}, 0.5, 2, SelectionStyle::Toggle, {cc}},
      {"Empty changes nothing", {a}, {1, 2, 3}, 0, 10, SelectionStyle::Empty, {a}},
      {"an empty track list changes nothing, even with Mono", {a, d}, {}, 0, 10, SelectionStyle::Mono, {a, d}},
      {"a negative end is no upper bound", {}, {1, 2, 3}, 1.2, -1, SelectionStyle::Mono, {b, cc, d}},
      {"a clip from 1 to 2 is not hit by 2..3", {}, {1}, 2, 3, SelectionStyle::Mono, {}},
      {"a range that is not a number hits nothing", {a}, {1, 2, 3}, kNaN, 10, SelectionStyle::Mono, {}},
      {"an infinite range hits every listed clip", {}, {2, 3}, -kInf, kInf, SelectionStyle::Mono, {cc, d}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    c.deselect_all_clips();
    for (const Id id : row.before) c.select_clips({c.clip(id)->track_id()}, c.clip(id)->track_region().from_sec,
                                                  c.clip(id)->track_region().from_sec + 0.01, SelectionStyle::Union);
    ASSERT_EQ(selected(c), row.before);
    c.select_clips(row.tracks, row.from, row.to, row.style);
    EXPECT_EQ(selected(c), row.after);
  }
  // Toggle twice restores.
  c.select_clip(a);
  c.select_clips({1, 2, 3}, 0.5, 2, SelectionStyle::Toggle);
  c.select_clips({1, 2, 3}, 0.5, 2, SelectionStyle::Toggle);
  EXPECT_EQ(selected(c), std::vector<Id>{a});
}

TEST_F(Selection, SelectingIsNeitherAnEditNorAChange) {
  c.take_modified();
  const std::size_t steps = c.undo_stack().size();
  c.select_clip(b);
  EXPECT_EQ(selected(c), std::vector<Id>{b});
  EXPECT_TRUE(c.has_selected_clips());
  c.select_clip(999);
  EXPECT_FALSE(c.has_selected_clips());
  c.select_clips({1}, 0, 10, SelectionStyle::Mono);
  c.deselect_all_clips();
  EXPECT_FALSE(c.has_selected_clips());
  EXPECT_EQ(c.undo_stack().size(), steps);
  EXPECT_FALSE(c.take_modified());
  DataSource saved = c.document();
  for (auto& [id, clip] : saved.clips) clip.set_selected(false);
  c.select_clip(a);
  EXPECT_EQ(compact_bytes(c.document(), false), compact_bytes(saved, false));
}

TEST_F(Selection, DeletingTheSelectionIsOneStepInIdOrder) {
  c.select_clips({1, 3}, 0, 10, SelectionStyle::Mono);
  c.take_modified();
  c.delete_selected_clips();
  EXPECT_TRUE(c.take_modified());
  EXPECT_EQ(c.document().clips.size(), 1u);
  ASSERT_TRUE(c.can_undo());
  const auto& batch = std::get<Batch>(c.undo_stack().back().kind);
  ASSERT_EQ(batch.commands.size(), 3u);  // newest first: the inverses of a, b, d reversed
  EXPECT_EQ(std::get<InsertClip>(batch.commands[0].kind).clip.id(), d);
  EXPECT_EQ(std::get<InsertClip>(batch.commands[2].kind).clip.id(), a);
  c.undo();
  EXPECT_EQ(c.document().clips.size(), 4u);

  const std::size_t steps = c.undo_stack().size();
  c.delete_selected_clips();  // nothing selected now: nothing recorded
  EXPECT_EQ(c.undo_stack().size(), steps);
  c.delete_clip(cc);
  EXPECT_EQ(c.clip(cc), nullptr);
  c.undo();
  EXPECT_NE(c.clip(cc), nullptr);
}

TEST_F(Selection, FadesAreStoredAsGivenAndAnUnknownClipRecordsNothing) {
  c.set_fade_in(a, 0.25);
  c.set_fade_out(a, 0.5);
  EXPECT_EQ(c.clip(a)->fade_in_duration(), 0.25);
  EXPECT_EQ(c.clip(a)->fade_out_duration(), 0.5);
  c.undo();
  EXPECT_TRUE(c.can_redo());
  c.set_fade_in(999, 1.0);
  EXPECT_TRUE(c.can_redo());
  EXPECT_EQ(c.clip(a)->fade_out_duration(), 0.003);
}

TEST(ClipEditing, AdjustClipRegion) {
  struct Row {
    const char* name;
    double from, to;
    AudioRegion track_after, source_after;
  };
  // A clip 1..5 playing its source 0..4, of a source of 6 s.
  const std::vector<Row> rows{
      {"trim both edges", 2, 4, {2, 4}, {1, 3}},
      {"widening is limited to the source", 0, 9, {1, 7}, {0, 6}},
      {"a negative start does nothing", -1, 4, {1, 5}, {0, 4}},
      {"a reversed range does nothing", 4, 3, {1, 5}, {0, 4}},
      {"a source start past its end does nothing", 8, 9, {1, 5}, {0, 4}},
      {"an empty region at the source's end is kept", 7, 8, {7, 7}, {6, 6}},
      {"a start that is not a number does nothing", kNaN, 4, {1, 5}, {0, 4}},
      {"an infinite end is limited to the source", 1, kInf, {1, 7}, {0, 6}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProjectController c = four_tracks();
    const Id id = c.next_id();
    Clip clip(id, 1, "/a.wav", 6.0, {0, 4}, {1, 5});
    c.record(InsertClip{clip});
    const std::size_t steps = c.undo_stack().size();
    c.adjust_clip_region(id, row.from, row.to);
    EXPECT_EQ(region_of(c, id), row.track_after);
    EXPECT_EQ(c.clip(id)->source_region(), row.source_after);
    EXPECT_EQ(c.undo_stack().size(), steps + (row.track_after == AudioRegion{1, 5} ? 0 : 1));
  }
  // Stretching over a neighbour cuts it; one undo restores both.
  ProjectController c = four_tracks();
  const Id left = add(c, 0, 0, 2);
  const Id right = add(c, 0, 3, 2);
  c.adjust_clip_region(right, 2.5, 5);  // its source starts at 0: limited there
  EXPECT_EQ(region_of(c, right), (AudioRegion{3, 5}));
  c.adjust_clip_region(left, 0, 4);
  EXPECT_EQ(region_of(c, left), (AudioRegion{0, 2}));  // a 2 s source cannot reach 4
  const Id long_one = c.add_clip(0, "/long.wav", 10, 20)->id();
  c.adjust_clip_region(long_one, 20, 30);
  c.undo();
  EXPECT_TRUE(indexes_agree(c.document(), false));
}

TEST(ClipEditing, CutClipByRegion) {
  struct Row {
    const char* name;
    double from, to;
    std::vector<AudioRegion> after;  // the clips of track 1 in list order
  };
  const std::vector<Row> rows{
      {"a split", 2, 3, {{1, 2}, {3, 5}}},
      {"the head", 4, 6, {{1, 4}}},
      {"everything", 0, 9, {}},
      {"a negative end overlaps nothing here", 2, -1, {{1, 5}}},
      {"a range outside the clip does nothing", 7, 9, {{1, 5}}},
      {"a range that is not a number does nothing", kNaN, 3, {{1, 5}}},
      {"a range ending at the clip's end leaves no empty tail", 2, 5, {{1, 2}}},
      {"a range starting at the clip's start leaves no empty head", 1, 3, {{3, 5}}},
      {"a reversed range is refused", 4, 2, {{1, 5}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProjectController c = four_tracks();
    const Id id = add(c, 0, 1, 4);
    const std::string before = compact_bytes(c.document(), false);
    const std::size_t steps = c.undo_stack().size();
    c.cut_clip_by_region(id, row.from, row.to);
    EXPECT_EQ(c.undo_stack().size(), steps + (row.after == std::vector<AudioRegion>{{1, 5}} ? 0 : 1));
    std::vector<AudioRegion> regions;
    for (std::size_t i = 0; i < c.clip_count_on_track(1); ++i) regions.push_back(region_of(c, *c.clip_id_on_track(1, i)));
    EXPECT_EQ(regions, row.after);
    if (c.undo_stack().size() > steps) c.undo();
    EXPECT_EQ(compact_bytes(c.document(), false), before);
  }
}

TEST(ClipEditing, MovingAClipIsAChangeAndSelectingIsNot) {
  ProjectController c = four_tracks();
  const Id id = add(c, 0, 1, 4);
  c.select_clip(id);
  EXPECT_EQ(c.has_changes_against(std::nullopt), corvane::Result<bool>(true));  // the clip itself
  DataSource with_clip = c.document();
  ProjectController reference{std::move(with_clip)};
  c.select_clip(id);
  EXPECT_EQ(compact_bytes(c.document(), false), compact_bytes(reference.document(), false));
  c.adjust_clip_region(id, 2, 5);
  EXPECT_NE(compact_bytes(c.document(), false), compact_bytes(reference.document(), false));
}

// Moves: clips at 3..4 on position 1 and 5..6 on position 2 of four tracks.
struct Moves : ::testing::Test {
  ProjectController c = four_tracks();
  Id first = add(c, 1, 3, 1), second = add(c, 2, 5, 1);
  void select_both() { c.select_clips({2, 3}, 0, -1, SelectionStyle::Mono); }
};

TEST_F(Moves, Limits) {
  EXPECT_EQ(c.limit_move_offset_seconds(-5), 0.0);  // nothing selected
  EXPECT_EQ(c.limit_move_offset_tracks(2), 0);
  select_both();
  EXPECT_EQ(c.limit_move_offset_seconds(-5), -3.0);
  EXPECT_EQ(c.limit_move_offset_seconds(2), 2.0);
  EXPECT_EQ(c.limit_move_offset_tracks(2), 1);
  EXPECT_EQ(c.limit_move_offset_tracks(-3), -1);
  EXPECT_EQ(c.limit_move_offset_tracks(std::numeric_limits<std::int64_t>::min()), -1);
  EXPECT_EQ(c.limit_move_offset_tracks(std::numeric_limits<std::int64_t>::max()), 1);
  EXPECT_FALSE(c.shift_selected_clips(std::numeric_limits<std::int64_t>::min(), 0));
  EXPECT_FALSE(c.shift_selected_clips(std::numeric_limits<std::int64_t>::max(), 0));
  EXPECT_FALSE(c.shift_selected_clips(0, kNaN));
  EXPECT_FALSE(c.shift_selected_clips(0, kInf));
  EXPECT_EQ(region_of(c, first), (AudioRegion{3, 4}));
}

TEST_F(Moves, ShiftsAreRefusedOrClampedAndOneUndoRestores) {
  select_both();
  const std::string unmoved = compact_bytes(c.document(), false);
  EXPECT_FALSE(c.shift_selected_clips(2, 0));  // the second clip would leave the order
  EXPECT_EQ(c.undo_stack().size(), 2u);
  EXPECT_EQ(compact_bytes(c.document(), false), unmoved);
  EXPECT_TRUE(c.shift_selected_clips(0, 1));  // the earliest selected clip now at 4
  EXPECT_TRUE(c.shift_selected_clips(0, -10));  // clamped: every selected clip 4 s left
  EXPECT_EQ(region_of(c, first), (AudioRegion{0, 1}));
  EXPECT_EQ(region_of(c, second), (AudioRegion{2, 3}));
  EXPECT_TRUE(c.shift_selected_clips(1, 0));
  EXPECT_EQ(c.clip(first)->track_id(), 3u);
  EXPECT_EQ(c.clip(second)->track_id(), 4u);
  EXPECT_TRUE(c.clip(first)->is_selected());
  c.undo();
  c.undo();
  c.undo();
  EXPECT_EQ(region_of(c, first), (AudioRegion{3, 4}));
  EXPECT_EQ(c.clip(first)->track_id(), 2u);

  // Moving onto another clip cuts it; one undo restores both.
  const Id under = add(c, 1, 10, 4);
  c.select_clip(first);
  const std::string before = compact_bytes(c.document(), false);
  EXPECT_TRUE(c.shift_selected_clips(0, 8));  // 11..12 over 10..14
  EXPECT_EQ(region_of(c, under), (AudioRegion{10, 11}));
  c.undo();
  EXPECT_EQ(compact_bytes(c.document(), false), before);
  EXPECT_TRUE(indexes_agree(c.document(), false));
}

TEST_F(Moves, TheBoundsAreThoseOfTheSelectionNow) {
  const Id late = add(c, 0, 10, 1);
  c.select_clip(late);
  EXPECT_EQ(c.limit_move_offset_seconds(-5), -5.0);
  c.select_clip(first);  // at 3
  EXPECT_EQ(c.limit_move_offset_seconds(-5), -3.0);
  EXPECT_TRUE(c.shift_selected_clips(0, -5));
  EXPECT_EQ(region_of(c, first), (AudioRegion{0, 1}));
  // After a refused shift, the same.
  c.select_clip(late);
  EXPECT_FALSE(c.shift_selected_clips(-1, 0));
  c.select_clip(second);  // at 5
  EXPECT_TRUE(c.shift_selected_clips(0, -7));
  EXPECT_EQ(region_of(c, second), (AudioRegion{0, 1}));
  // An edit of a selected clip, and its undo, move the bounds with it.
  c.select_clip(late);  // at 10
  EXPECT_EQ(c.limit_move_offset_seconds(-20), -10.0);
  c.adjust_clip_region(late, 10.5, 11);
  EXPECT_EQ(c.limit_move_offset_seconds(-20), -10.5);
  c.undo();
  EXPECT_EQ(c.limit_move_offset_seconds(-20), -10.0);
}

TEST_F(Moves, SelectedClipsOfADeletedTrackStayWhereTheyAre) {
  select_both();
  c.record(RemoveTrack{2});  // the track of `second`
  EXPECT_EQ(c.limit_move_offset_seconds(-5), -3.0);
  EXPECT_EQ(c.limit_move_offset_tracks(5), 1);
  EXPECT_TRUE(c.shift_selected_clips(1, 1));
  EXPECT_EQ(region_of(c, first), (AudioRegion{4, 5}));
  EXPECT_EQ(region_of(c, second), (AudioRegion{5, 6}));
  EXPECT_TRUE(c.clip(second)->is_selected());
  c.select_clip(second);
  EXPECT_EQ(c.limit_move_offset_seconds(-5), 0.0);
  EXPECT_FALSE(c.shift_selected_clips(1, 0));
  EXPECT_TRUE(c.shift_selected_clips(0, 3));
  EXPECT_EQ(region_of(c, second), (AudioRegion{5, 6}));
}

TEST(ClipEditing, Clipboard) {
  ProjectController c = four_tracks();
  const Id a = add(c, 0, 2, 1);
  const Id b = add(c, 1, 4, 2);
  c.copy_selected_clips(false);
  EXPECT_FALSE(c.can_paste());
  EXPECT_EQ(c.paste_clips(1), std::nullopt);

  c.select_clips({1, 2}, 0, -1, SelectionStyle::Mono);
  c.copy_selected_clips(false);
  ASSERT_TRUE(c.can_paste());
  EXPECT_TRUE(c.clipboard()[0].is_selected());
  EXPECT_EQ(c.paste_clips(10), std::optional<double>(4.0));
  EXPECT_EQ(selected(c), (std::vector<Id>{7, 8}));
  EXPECT_EQ(region_of(c, 7), (AudioRegion{10, 11}));
  EXPECT_EQ(c.clip(7)->track_id(), 1u);
  EXPECT_EQ(region_of(c, 8), (AudioRegion{12, 14}));
  EXPECT_EQ(c.clip(8)->track_id(), 2u);
  EXPECT_EQ(c.paste_clips(20), std::optional<double>(4.0));
  EXPECT_EQ(selected(c), (std::vector<Id>{9, 10}));
  c.undo();
  EXPECT_EQ(c.clip(9), nullptr);
  EXPECT_EQ(c.paste_clips(kNaN), std::nullopt);

  // A clipboard clip whose track was deleted is skipped; the span is the rest's own.
  c.record(RemoveTrack{0});
  const std::size_t steps = c.undo_stack().size();
  const std::size_t clips = c.document().clips.size();
  EXPECT_EQ(c.paste_clips(30), std::optional<double>(2.0));
  EXPECT_EQ(c.undo_stack().size(), steps + 1);
  EXPECT_EQ(c.document().clips.size(), clips + 1);  // only the clip of the kept track
  c.record(RemoveTrack{0});  // now the other track too
  c.select_clip(a);
  const std::string before = compact_bytes(c.document(), false);
  const std::size_t steps_before = c.undo_stack().size();
  EXPECT_EQ(c.paste_clips(40), std::nullopt);
  EXPECT_EQ(compact_bytes(c.document(), false), before);
  EXPECT_EQ(c.undo_stack().size(), steps_before);
  EXPECT_EQ(selected(c), std::vector<Id>{a});  // not even deselected
  EXPECT_TRUE(c.can_paste());
  c.undo();  // the track comes back, and its clip is pasteable again
  EXPECT_EQ(c.paste_clips(50), std::optional<double>(2.0));

  // Cut: the copy, then the deletion as its own step.
  ProjectController d = four_tracks();
  const Id x = add(d, 0, 0, 1);
  d.select_clip(x);
  d.copy_selected_clips(true);
  EXPECT_EQ(d.clip(x), nullptr);
  d.undo();
  EXPECT_NE(d.clip(x), nullptr);
  (void)b;
}

// A move or a paste by a finite offset that would take a clip past the largest time is
// refused, as an offset that is not finite is: the save refuses a time that is not finite,
// so the project could no longer be saved. A clip of no length (a recording that took no
// audio) keeps its length anywhere short of it.
TEST(ClipEditing, MovesAndPastesPastTheLargestTimeAreRefused) {
  constexpr double kFar = 1e308;
  ProjectController c = four_tracks();
  add(c, 0, 0, 1);
  const Id far = c.next_id();
  c.record(InsertClip{Clip(far, 2, "/takes/a.wav", 0.0, {0, 0}, {kFar, kFar})});
  c.select_clips({1, 2}, 0, -1, SelectionStyle::Mono);
  c.copy_selected_clips(false);
  const std::string before = compact_bytes(c.document(), false);
  const std::size_t steps = c.undo_stack().size();
  EXPECT_FALSE(c.shift_selected_clips(0, kFar));
  EXPECT_FALSE(c.shift_selected_clips(1, kFar));
  EXPECT_EQ(c.paste_clips(kFar), std::nullopt);
  EXPECT_EQ(c.undo_stack().size(), steps);
  EXPECT_EQ(compact_bytes(c.document(), false), before);
  EXPECT_TRUE(c.save(TempFolder() / "far.corvane"));
  // Short of the largest time a clip of no length goes.
  c.select_clip(far);
  EXPECT_TRUE(c.shift_selected_clips(0, kFar / 2));
  EXPECT_EQ(region_of(c, far).from_sec, kFar + kFar / 2);
  c.copy_selected_clips(false);
  EXPECT_EQ(c.paste_clips(kFar / 2), std::optional<double>(0.0));
  EXPECT_TRUE(c.save(TempFolder() / "far.corvane"));
}

// A clip that starts before 0 would lose its head to a later cut, which keeps the part before
// its range only for clips starting at 0 or later: no edit puts a clip there.
TEST(ClipEditing, NoClipIsAddedOrPastedBeforeZero) {
  ProjectController c = four_tracks();
  const Id id = add(c, 0, 0, 5);
  EXPECT_EQ(c.add_clip(0, "/b.wav", 10, -5), std::nullopt);
  c.select_clip(id);
  c.copy_selected_clips(false);
  const std::string before = compact_bytes(c.document(), false);
  const std::size_t steps = c.undo_stack().size();
  EXPECT_EQ(c.paste_clips(-1), std::nullopt);
  EXPECT_EQ(c.paste_clips(-1e-300), std::nullopt);
  EXPECT_EQ(compact_bytes(c.document(), false), before);
  EXPECT_EQ(c.undo_stack().size(), steps);
  EXPECT_EQ(selected(c), std::vector<Id>{id});  // not even deselected
  EXPECT_EQ(c.paste_clips(0), std::optional<double>(5));
}

// A move, paste or add far enough from 0 that a clip's ends round together would leave a
// track region without the length of the audio it plays: refused, nothing changes. Within a
// sample at the engine's highest rate of its length, it goes.
TEST(ClipEditing, EditsThatWouldNotKeepAClipsLengthAreRefused) {
  ProjectController c = four_tracks();
  const Id a = add(c, 0, 0, 2);
  const Id b = add(c, 1, 3, 0.5);
  c.select_clips({1, 2}, 0, -1, SelectionStyle::Mono);
  c.copy_selected_clips(false);
  const std::string before = compact_bytes(c.document(), false);
  const std::size_t steps = c.undo_stack().size();
  for (const double far : {1e17, 1e20, 1e308}) {
    SCOPED_TRACE(far);
    EXPECT_FALSE(c.shift_selected_clips(0, far));
    EXPECT_FALSE(c.shift_selected_clips(1, far));
    EXPECT_EQ(c.paste_clips(far), std::nullopt);
    EXPECT_EQ(c.add_clip(2, "/b.wav", 2, far), std::nullopt);
    EXPECT_EQ(compact_bytes(c.document(), false), before);
    EXPECT_EQ(c.undo_stack().size(), steps);
  }
  // At 1e9 s the ends are a tenth of a microsecond apart at worst: well within a sample.
  EXPECT_TRUE(c.add_clip(2, "/b.wav", 2, 1e9 + 0.1));
  EXPECT_EQ(c.paste_clips(1e9 + 0.3), std::optional<double>(3.5));
  EXPECT_TRUE(c.shift_selected_clips(0, 1e9));
  for (const auto& [id, clip] : c.document().clips) {
    const AudioRegion t = clip.track_region();
    const AudioRegion s = clip.source_region();
    EXPECT_NEAR(t.to_sec - t.from_sec, s.to_sec - s.from_sec, 1.0 / 768000) << id;
  }
  EXPECT_TRUE(c.save(TempFolder() / "far.corvane"));
  (void)a;
  (void)b;
}

// A region whose end lies before its start (a negative end aside, which means no upper
// bound) holds no clip: cut out, 5..3 would keep 0..5 and 3..10 of a clip at 0..10, and the
// audio between them would play twice; copied, it would give reversed regions.
TEST(ClipEditing, ReversedRegionsChangeNothing) {
  ProjectController c = four_tracks();
  const Id id = add(c, 0, 0, 10);
  c.copy_clips_in_region(0, 1, 1, 2);
  const std::vector<Clip> clipboard = c.clipboard();
  const std::string before = compact_bytes(c.document(), false);
  const std::size_t steps = c.undo_stack().size();
  c.cut_clip_by_region(id, 5, 3);
  c.delete_clips_in_region(0, 1, 5, 3);
  c.cut_clips_in_region(0, 1, 5, 3);
  c.copy_clips_in_region(0, 1, 5, 3);
  c.copy_clips_in_region(0, 1, 5, 0);
  EXPECT_EQ(compact_bytes(c.document(), false), before);
  EXPECT_EQ(c.undo_stack().size(), steps);
  EXPECT_EQ(c.clipboard(), clipboard);
  // A negative end still means no upper bound.
  c.delete_clips_in_region(0, 1, 5, -1);
  EXPECT_EQ(region_of(c, id), (AudioRegion{0, 5}));
}

TEST(ClipEditing, Regions) {
  ProjectController c = four_tracks();
  const Id id = c.next_id();
  c.record(InsertClip{Clip(id, 1, "/a.wav", 5.0, {0, 5}, {0, 5})});
  c.copy_clips_in_region(0, 1, 1, 3);
  ASSERT_EQ(c.clipboard().size(), 1u);
  EXPECT_EQ(c.clipboard()[0].id(), 0u);
  EXPECT_EQ(c.clipboard()[0].track_region(), (AudioRegion{1, 3}));
  EXPECT_EQ(c.clipboard()[0].source_region(), (AudioRegion{1, 3}));
  EXPECT_EQ(c.clipboard()[0].fade_in_duration(), 0.003);
  c.copy_clips_in_region(0, 0, 0, 10);  // no position
  c.copy_clips_in_region(1, 4, 0, 10);  // no clip
  c.copy_clips_in_region(2, 1, 0, 10);  // first past end
  EXPECT_EQ(c.clipboard()[0].track_region(), (AudioRegion{1, 3}));
  c.copy_clips_in_region(0, 1, 4, -1);  // a negative end keeps the clip's end
  EXPECT_EQ(c.clipboard()[0].track_region(), (AudioRegion{4, 5}));

  c.delete_clips_in_region(0, 1, 1, 3);
  EXPECT_EQ(region_of(c, id), (AudioRegion{0, 1}));
  EXPECT_EQ(region_of(c, *c.clip_id_on_track(1, 1)), (AudioRegion{3, 5}));
  c.undo();
  c.delete_clips_in_region(0, 4, 2, -1);  // a negative end: everything after 2
  EXPECT_EQ(region_of(c, id), (AudioRegion{0, 2}));
  EXPECT_EQ(c.clip_count_on_track(1), 1u);
  c.undo();
  c.cut_clips_in_region(0, 1, 1, 3);
  EXPECT_EQ(c.clipboard()[0].track_region(), (AudioRegion{1, 3}));
  EXPECT_EQ(c.clip_count_on_track(1), 2u);
}

TEST(ClipEditing, RemoveGap) {
  ProjectController c = four_tracks();
  add(c, 0, 0, 3);
  const Id later = add(c, 0, 7, 2);
  c.remove_gap(1, 5);
  EXPECT_EQ(region_of(c, later), (AudioRegion{3, 5}));
  c.undo();
  ProjectController d = four_tracks();
  const Id only = add(d, 0, 7, 2);
  d.remove_gap(1, 5);
  EXPECT_EQ(region_of(d, only), (AudioRegion{0, 2}));
  const std::size_t steps = d.undo_stack().size();
  d.remove_gap(1, 50);  // nothing ends after 50
  d.remove_gap(1, kNaN);
  EXPECT_EQ(d.undo_stack().size(), steps);
}

// Clips that came onto their track out of time order: the later clips are found by time, not
// by their place in the track's list, and the earliest of them closes the gap.
TEST(ClipEditing, RemoveGapWithClipsOutOfTimeOrder) {
  ProjectController c = four_tracks();
  const Id first = add(c, 0, 0, 3);
  const Id last = add(c, 0, 7, 2);
  const Id middle = add(c, 0, 4, 1);
  c.remove_gap(1, 3.5);
  EXPECT_EQ(region_of(c, first), (AudioRegion{0, 3}));
  EXPECT_EQ(region_of(c, middle), (AudioRegion{3, 4}));
  EXPECT_EQ(region_of(c, last), (AudioRegion{6, 8}));
  c.undo();
  EXPECT_EQ(region_of(c, middle), (AudioRegion{4, 5}));
  EXPECT_EQ(region_of(c, last), (AudioRegion{7, 9}));
}

TEST(ClipEditing, AnInstallEmptiesTheClipboardAndTheBounds) {
  ProjectController c = four_tracks();
  const Id id = add(c, 0, 3, 1);
  c.select_clip(id);
  c.copy_selected_clips(false);
  EXPECT_EQ(c.limit_move_offset_seconds(-5), -3.0);
  c.replace_data_source(DataSource(c.document()));
  EXPECT_FALSE(c.can_paste());
  EXPECT_FALSE(c.selection_bounds().has_value());
}

// Random clip editing mixed with the shared random steps, track removals and undos: every
// recorded step walks back and forth through undo and redo (edit_steps.h), nothing that is
// not recorded changes the document, no clip ever starts before 0, and the indexes agree
// with a rebuild after every step.
TEST(ClipEditingProperty, RandomOperationsWalkBackAndForth) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    testing::EditSteps steps(seed);
    ProjectController c = four_tracks();
    for (int i = 0; i < 6; ++i) c.add_clip(steps.below(4), "/takes/a.wav", steps.real(0, 10), steps.real(0, 30));
    testing::EditChain chain(c.document());
    for (int i = 0; i < 80; ++i) {
      const std::size_t choice = steps.below(100);
      if (choice < 6) {
        // An undo, now and then redone: walk what came before, then start afresh from there.
        if (chain.size() > 0) {
          ASSERT_TRUE(chain.undo_and_redo_all(c));
        }
        c.undo();
        if (steps.chance(0.3)) c.redo();
        chain.start(c.document());
        continue;
      }
      const std::string before = compact_bytes(c.document(), false);
      const std::size_t depth = c.undo_stack().size();
      std::string what;
      bool chapters_rebuilt = false;
      if (choice < 14) {
        const EditCommand command = steps.command(c);
        c.record(command);
        what = ::testing::PrintToString(command);
        chapters_rebuilt = depth < c.undo_stack().size() && testing::rebuilt_chapter_order(command, c.undo_stack().back());
      } else {
        what = testing::clip_operation(steps, c);
      }
      SCOPED_TRACE(what);
      ASSERT_FALSE(::testing::Test::HasFailure());
      for (const auto& [id, clip] : c.document().clips) ASSERT_GE(clip.track_region().from_sec, 0.0) << id;
      if (c.undo_stack().size() == depth) {
        ASSERT_EQ(compact_bytes(c.document(), false), before);
        ASSERT_TRUE(indexes_agree(c.document(), false));
        continue;
      }
      ASSERT_EQ(c.undo_stack().size(), depth + 1) << "one undo step per operation";
      ASSERT_TRUE(chain.step(c.document(), c.undo_stack().back(), chapters_rebuilt));
    }
    if (chain.size() > 0) {
      ASSERT_TRUE(chain.undo_and_redo_all(c));
    }
  }
}

}  // namespace
}  // namespace drune
