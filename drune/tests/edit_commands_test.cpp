// The edit commands: one table of cases per kind (pre-state, command, then the post-state,
// the inverse and the modified flag), the precondition stops, and random chains of steps
// walked back and forth through the real writer.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "controllers/edit_command.h"
#include "controllers/project_controller.h"
#include "edit_steps.h"
#include "engine_constants.h"
#include "models/data_source.h"

namespace drune {
namespace {

using testing::compact_bytes;
using testing::indexes_agree;

// Quiet NaN used where a file could hold an undefined number: the tests expect a NaN master gain
// to be stored as given, and chapters with a NaN start to sort after every numbered one.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The path comes from the id, so clip 12 gets "/takes/12.wav". A piece cut from a clip keeps its
// parent's path, which is why the cut and trim rows overwrite the path of piece 31. The default
// fade-out of 0.003 matches the fade-out the rows expect on a head left by a cut.
Clip make_clip(Id id, Id track, AudioRegion source, AudioRegion on_track, double fade_out = 0.003) {
  Clip clip(id, track, "/takes/" + std::to_string(id) + ".wav", 10.0, source, on_track);
  clip.set_fade_out_duration(fade_out);
  return clip;
}

// Tracks 1 (selected, armed), 2 and 3 in that order; clips 10 (1..5, source 0..4, fade-out
// 0.5) and 11 (6..8) on track 1, 12 (0..10) on track 2; chapters 20 "Intro" at 0 and 21
// "Middle" at 5; master gain 0.5; the counter at 30.
DataSource fixture() {
  DataSource doc;
  // With the counter at 30, the first id that a cut or trim hands out is 31, which is the piece id
  // and the increasing_number the split rows expect.
  doc.increasing_number = 30;
  doc.project.set_master_gain(0.5);
  // Order matters here: track_order is pushed in the order 1, 2, 3, and only track 1 is flagged,
  // so each track-removal row can tell where the flags went.
  for (const auto& [id, name] : {std::pair<Id, const char*>{1, "One"}, {2, "Two"}, {3, "Three"}}) {
    Track track(id, name);
    track.set_selected(id == 1);
    track.set_armed_for_recording(id == 1);
    doc.tracks.emplace(id, track);
    doc.track_order.push_back(id);
  }
  // Only the records are filled. The lists come from rebuild_indexes below, and the rows rely on
  // them as track 1 = {10, 11} and track 2 = {12}, with no list at all for track 3.
  doc.clips.emplace(10, make_clip(10, 1, {0, 4}, {1, 5}, 0.5));
  doc.clips.emplace(11, make_clip(11, 1, {0, 2}, {6, 8}));
  doc.clips.emplace(12, make_clip(12, 2, {0, 10}, {0, 10}));
  doc.chapters.emplace(20, Chapter(20, "Intro", 0.0));
  doc.chapters.emplace(21, Chapter(21, "Middle", 5.0));
  doc.rebuild_indexes();
  return doc;
}

// Records, order, counter and the indexes (lists in their exact order).
void expect_same_document(const DataSource& actual, const DataSource& expected) {
  // Each part is compared on its own, so a failing row names the part that differs. The indexes
  // are included, so a command that leaves a stale list or position fails even when the records
  // match.
  EXPECT_EQ(actual.project, expected.project);
  EXPECT_EQ(actual.tracks, expected.tracks);
  EXPECT_EQ(actual.clips, expected.clips);
  EXPECT_EQ(actual.chapters, expected.chapters);
  EXPECT_EQ(actual.track_order, expected.track_order);
  EXPECT_EQ(actual.increasing_number, expected.increasing_number);
  EXPECT_EQ(actual.track_positions, expected.track_positions);
  EXPECT_EQ(actual.clips_by_track, expected.clips_by_track);
  EXPECT_EQ(actual.chapter_order, expected.chapter_order);
}

// Rows are written as positional brace lists in this field order. A `{}` for change means the
// post-state equals the pre-state. prepare and inverse_restores may be left off.
struct Row {
  std::string name;
  EditCommand command;
  // The expected post-state, made from the pre-state by hand.
  std::function<void(DataSource&)> change;
  // Expected return of apply. It is Nothing{} whenever the command changes nothing, for example on
  // an unknown id or an empty change list.
  EditCommand inverse;
  // Expected value of take_modified after the command. Clip and track-structure rows expect true
  // even when nothing changed, while chapter, rename and master-gain rows expect false.
  bool modified;
  // Changes the fixture before the controller takes it (which rebuilds the indexes).
  std::function<void(DataSource&)> prepare = {};
  // Whether applying the inverse gives back the pre-state's bytes (the counter aside).
  bool inverse_restores = true;
};

void run_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The controller gets a copy so that pre stays untouched for the byte comparison after the
    // inverse.
    DataSource pre = fixture();
    if (row.prepare) row.prepare(pre);
    ProjectController controller{DataSource(pre)};
    // The expectation starts from the controller's own document, not from pre, so any index
    // rebuild the controller does on construction after prepare is part of the expected state.
    DataSource expected = controller.document();
    if (row.change) row.change(expected);

    const EditCommand inverse = controller.apply(row.command);
    EXPECT_EQ(inverse, row.inverse);
    EXPECT_EQ(inverse.is_nothing(), row.inverse.is_nothing());
    // take_modified reads and clears the flag, so each row sees only the flag its own command
    // raised.
    EXPECT_EQ(controller.take_modified(), row.modified);
    expect_same_document(controller.document(), expected);
    EXPECT_TRUE(indexes_agree(controller.document(), false));

    // Bytes are compared with the counter aside. An inverse never takes back an id it handed out,
    // so after undoing a cut the counter stays at 31 while pre still holds 30.
    if (row.inverse_restores) {
      controller.apply(inverse);
      EXPECT_EQ(compact_bytes(controller.document(), false), compact_bytes(pre, false));
      EXPECT_TRUE(indexes_agree(controller.document(), false));
    }
  }
}

// Used to show that an inserted record keeps whatever selection and recording flags it carries.
Clip with_flags(Clip clip, bool selected, bool recording) {
  clip.set_selected(selected);
  clip.set_recording(recording);
  return clip;
}

TEST(EditCommands, InsertClip) {
  // No row changes increasing_number. Inserting a record under a given id, here 31, is expected to
  // leave the counter at 30.
  run_rows({
      {"appended to its track's list", InsertClip{make_clip(31, 2, {0, 2}, {12, 14})},
       [](DataSource& d) {
         // The first row appends 31 after 12 in track 2's list.
         d.clips.emplace(31, make_clip(31, 2, {0, 2}, {12, 14}));
         d.clips_by_track[2].push_back(31);
       },
       RemoveClip{31}, true},
      {"a track without a list gets one", InsertClip{with_flags(make_clip(31, 3, {0, 2}, {1, 3}), true, false)},
       [](DataSource& d) {
         d.clips.emplace(31, with_flags(make_clip(31, 3, {0, 2}, {1, 3}), true, false));
         // The second row expects track 3, which has no list in the fixture, to get a new list
         // holding only 31.
         d.clips_by_track[3] = {31};
       },
       RemoveClip{31}, true},
  });
}

TEST(EditCommands, UpdateClip) {
  using C = ClipChange;
  // In the first row the inverse carries the old fade-in, 0.003, which the fixture's clips have
  // without make_clip setting it. In the second row the inverse lists the old values in the same
  // order the command gave the new ones. Unknown ids and empty lists return Nothing but still set
  // the flag.
  run_rows({
      {"one fade", UpdateClip{10, {C::FadeIn{2.0}}}, [](DataSource& d) { d.clips.at(10).set_fade_in_duration(2.0); },
       UpdateClip{10, {C::FadeIn{0.003}}}, true},
      {"every property, in the given order",
       UpdateClip{10, {C::TrackRegion{{2, 6}}, C::SourceRegion{{1, 5}}, C::FadeOut{0.1}, C::FadeIn{0.2}}},
       [](DataSource& d) {
         Clip& c = d.clips.at(10);
         c.set_track_region({2, 6});
         c.set_source_region({1, 5});
         c.set_fade_out_duration(0.1);
         c.set_fade_in_duration(0.2);
       },
       UpdateClip{10, {C::TrackRegion{{1, 5}}, C::SourceRegion{{0, 4}}, C::FadeOut{0.5}, C::FadeIn{0.003}}}, true},
      {"unknown id: Nothing, flag set", UpdateClip{99, {C::FadeIn{1.0}}}, {}, Nothing{}, true},
      {"empty list: Nothing, flag set", UpdateClip{10, {}}, {}, Nothing{}, true},
  });
}

TEST(EditCommands, RemoveClip) {
  // The first row's prepare selects clip 10 and sets it recording, yet the expected inverse is the
  // plain make_clip record. The list entry is removed in place, so 11 remains.
  run_rows({
      {"the inverse inserts it unselected and not recording", RemoveClip{10},
       [](DataSource& d) {
         d.clips.erase(10);
         d.clips_by_track[1] = {11};
       },
       InsertClip{make_clip(10, 1, {0, 4}, {1, 5}, 0.5)}, true,
       [](DataSource& d) {
         d.clips.at(10).set_selected(true);
         d.clips.at(10).set_recording(true);
       }},
      {"an emptied list stays", RemoveClip{12},
       [](DataSource& d) {
         d.clips.erase(12);
         // The emptied list stays as an empty vector under track 2 rather than being erased.
         d.clips_by_track[2] = {};
       },
       InsertClip{make_clip(12, 2, {0, 10}, {0, 10})}, true},
      {"unknown id: Nothing, flag set", RemoveClip{99}, {}, Nothing{}, true},
  });
}

TEST(EditCommands, TrimOverlaps) {
  using C = ClipChange;
  // Adds clip 13 on track 2 straight into the records during prepare. The controller's rebuild
  // then puts it in track 2's list after 12.
  auto add_13 = [](AudioRegion on_track) {
    return [on_track](DataSource& d) { d.clips.emplace(13, make_clip(13, 2, {0, 2}, on_track)); };
  };
  // In the first row, clip 13 at 2..4 lies inside 12 at 0..10. Clip 12 keeps its head 0..2 (source
  // 0..2, fade-out 0.003), and the tail 4..10 becomes piece 31 with source 4..10. The inverse is a
  // Batch holding one cut inverse per clip cut, each shaped like CutClip's. Clip 13 itself is
  // untouched.
  run_rows({
      {"2..4 over 0..10 splits the longer clip into 0..2 and 4..10", TrimOverlaps{13},
       [](DataSource& d) {
         Clip& c = d.clips.at(12);
         c.set_track_region({0, 2});
         c.set_source_region({0, 2});
         c.set_fade_out_duration(0.003);
         Clip piece = make_clip(31, 2, {4, 10}, {4, 10});
         piece.set_source_audio_id("/takes/12.wav");
         d.clips.emplace(31, piece);
         d.clips_by_track[2].push_back(31);
         d.increasing_number = 31;
       },
       Batch{{Batch{{RemoveClip{31},
                     UpdateClip{12, {C::TrackRegion{{0, 10}}, C::SourceRegion{{0, 10}}, C::FadeOut{0.003}}}}}}},
       true, add_13({2, 4})},
      {"touching edges are not trimmed", TrimOverlaps{13}, {}, Nothing{}, true, add_13({10, 12})},
      {"no overlap: Nothing", TrimOverlaps{11}, {}, Nothing{}, true},
      {"unknown id: Nothing, flag set", TrimOverlaps{99}, {}, Nothing{}, true},
  });
}

TEST(EditCommands, CutClip) {
  using C = ClipChange;
  // Clip 10 sits at 1..5 on the track and 0..4 in its source, so the source is the track time
  // minus 1. A cut that trims only one end changes just the two regions, and this undoes it.
  const EditCommand restore_regions = UpdateClip{10, {C::TrackRegion{{1, 5}}, C::SourceRegion{{0, 4}}}};
  // The cut range is in track time. For (2, 3), the head 1..2 maps to source 0..1, and the piece
  // 3..5 maps to source 2..4. The piece takes the old fade-out 0.5, and the head gets 0.003. With
  // an end of -1, as in (4, -1), the expected head 1..4 shows the cut running to the clip's end. A
  // range covering the whole clip removes it.
  run_rows({
      {"(2, 3) splits: the piece takes the next id, fade-in 0.003 and the old fade-out", CutClip{10, 2, 3},
       [](DataSource& d) {
         Clip& c = d.clips.at(10);
         c.set_track_region({1, 2});
         c.set_source_region({0, 1});
         c.set_fade_out_duration(0.003);
         Clip piece = make_clip(31, 1, {2, 4}, {3, 5}, 0.5);
         piece.set_source_audio_id("/takes/10.wav");
         d.clips.emplace(31, piece);
         d.clips_by_track[1] = {10, 11, 31};
         d.increasing_number = 31;
       },
       Batch{{RemoveClip{31}, UpdateClip{10, {C::TrackRegion{{1, 5}}, C::SourceRegion{{0, 4}}, C::FadeOut{0.5}}}}},
       true},
      {"(0, 3) keeps the tail, fades unchanged", CutClip{10, 0, 3},
       [](DataSource& d) {
         d.clips.at(10).set_track_region({3, 5});
         d.clips.at(10).set_source_region({2, 4});
       },
       restore_regions, true},
      {"(4, -1) keeps the head", CutClip{10, 4, -1},
       [](DataSource& d) {
         d.clips.at(10).set_track_region({1, 4});
         d.clips.at(10).set_source_region({0, 3});
       },
       restore_regions, true},
      {"(0, 10) removes it", CutClip{10, 0, 10},
       [](DataSource& d) {
         d.clips.erase(10);
         d.clips_by_track[1] = {11};
       },
       InsertClip{make_clip(10, 1, {0, 4}, {1, 5}, 0.5)}, true},
      {"unknown id: Nothing, flag set", CutClip{99, 0, 1}, {}, Nothing{}, true},
  });
}

TEST(EditCommands, MoveClipToTrack) {
  // A moved clip goes to the end of the target track's list. The source list keeps its other
  // entries and stays even when emptied, and the inverse is a move back.
  run_rows({
      {"to the end of the other track's list", MoveClipToTrack{10, 2},
       [](DataSource& d) {
         d.clips.at(10).set_track_id(2);
         d.clips_by_track[1] = {11};
         d.clips_by_track[2] = {12, 10};
       },
       MoveClipToTrack{10, 1}, true},
      {"a track without a list gets one", MoveClipToTrack{12, 3},
       [](DataSource& d) {
         d.clips.at(12).set_track_id(3);
         d.clips_by_track[2] = {};
         d.clips_by_track[3] = {12};
       },
       MoveClipToTrack{12, 2}, true},
      {"unknown id: Nothing, flag set", MoveClipToTrack{99, 2}, {}, Nothing{}, true},
  });
}

TEST(EditCommands, Chapters) {
  using C = ChapterChange;
  // Every chapter row expects the flag to stay clear. Insertions re-sort chapter_order by start:
  // 31 at 2.0 lands between 20 at 0 and 21 at 5. On an equal start of 5.0, the lower id 21 comes
  // first. An update moving 20 to 7.0 leaves the order {20, 21} as it was.
  run_rows({
      {"insert rebuilds the order", InsertChapter{Chapter(31, "New", 2.0)},
       [](DataSource& d) {
         d.chapters.emplace(31, Chapter(31, "New", 2.0));
         d.chapter_order = {20, 31, 21};
       },
       RemoveChapter{31}, false},
      {"an equal start goes after the lower id", InsertChapter{Chapter(31, "Same", 5.0)},
       [](DataSource& d) {
         d.chapters.emplace(31, Chapter(31, "Same", 5.0));
         d.chapter_order = {20, 21, 31};
       },
       RemoveChapter{31}, false},
      {"update keeps the order as it was", UpdateChapter{20, {C::Title{"Opening"}, C::FromSec{7.0}}},
       [](DataSource& d) {
         d.chapters.at(20).set_title("Opening");
         d.chapters.at(20).set_from_sec(7.0);
       },
       UpdateChapter{20, {C::Title{"Intro"}, C::FromSec{0.0}}}, false},
      {"update of an unknown id: Nothing, flag clear", UpdateChapter{99, {C::Title{"X"}}}, {}, Nothing{}, false},
      {"update with an empty list: Nothing", UpdateChapter{20, {}}, {}, Nothing{}, false},
      {"remove: the inverse inserts it unselected", RemoveChapter{20},
       [](DataSource& d) {
         d.chapters.erase(20);
         d.chapter_order = {21};
       },
       InsertChapter{Chapter(20, "Intro", 0.0)}, false, [](DataSource& d) { d.chapters.at(20).set_selected(true); }},
      {"remove of an unknown id: Nothing", RemoveChapter{99}, {}, Nothing{}, false},
  });
}

// Returns a copy with both flags set as given. The track rows use it to place or expect selection
// and arming.
Track flagged(Track track, bool selected, bool armed) {
  track.set_selected(selected);
  track.set_armed_for_recording(armed);
  return track;
}

TEST(EditCommands, Tracks) {
  // Sets the order and then rebuilds the positions from it, so the expected track_positions agree
  // with the order that the row writes by hand.
  auto order = [](DataSource& d, std::vector<Id> ids) {
    d.track_order = std::move(ids);
    d.rebuild_track_positions();
  };
  auto no_tracks = [](DataSource& d) {
    d.tracks.clear();
    d.track_order.clear();
  };
  auto flags_on_3 = [](DataSource& d) {
    d.tracks.at(1) = flagged(d.tracks.at(1), false, false);
    d.tracks.at(3) = flagged(d.tracks.at(3), true, true);
  };
  // InsertTrack takes a record and a position, and its inverse is RemoveTrack at that same
  // position, so the inverses name positions, not ids.
  run_rows({
      {"insert in the middle keeps the record's flags", InsertTrack{flagged(Track(31, "New"), true, false), 1},
       [&](DataSource& d) {
         d.tracks.emplace(31, flagged(Track(31, "New"), true, false));
         order(d, {1, 31, 2, 3});
       },
       RemoveTrack{1}, true, {}, false},
      {"insert at the end appends", InsertTrack{Track(31, "New"), 3},
       [&](DataSource& d) {
         d.tracks.emplace(31, Track(31, "New"));
         order(d, {1, 2, 3, 31});
       },
       RemoveTrack{3}, true},
      {"the first track of an empty document is selected and armed", InsertTrack{Track(31, "First"), 0},
       [&](DataSource& d) {
         d.tracks.emplace(31, flagged(Track(31, "First"), true, true));
         order(d, {31});
       },
       RemoveTrack{0}, true, no_tracks},
      {"rename", UpdateTrack{2, {TrackChange::Name{"Voice"}}},
       [](DataSource& d) { d.tracks.at(2).set_name("Voice"); }, UpdateTrack{2, {TrackChange::Name{"Two"}}}, false},
      {"rename of an unknown id: Nothing", UpdateTrack{99, {TrackChange::Name{"X"}}}, {}, Nothing{}, false},
      {"rename with an empty list: Nothing", UpdateTrack{2, {}}, {}, Nothing{}, false},
      {"removing the selected and armed last of three passes both flags to the new last", RemoveTrack{2},
       [&](DataSource& d) {
         // With flags_on_3 the selected and armed track is 3, at position 2. Removing it passes
         // both flags to track 2, the new last. The inverse reinserts 3 without flags, so the
         // restore check is off.
         d.tracks.erase(3);
         d.tracks.at(2) = flagged(d.tracks.at(2), true, true);
         order(d, {1, 2});
       },
       InsertTrack{Track(3, "Three"), 2}, true, flags_on_3, false},
      {"removing the first passes its flags to the track now first; its clips stay", RemoveTrack{0},
       [&](DataSource& d) {
         // Removing position 0 passes track 1's flags to track 2. Clips 10 and 11 remain stored
         // under track 1, because the change lambda erases no clip.
         d.tracks.erase(1);
         d.tracks.at(2) = flagged(d.tracks.at(2), true, true);
         order(d, {2, 3});
       },
       InsertTrack{Track(1, "One"), 0}, true, {}, false},
      {"removing an unflagged track passes nothing; mute and solo come back", RemoveTrack{1},
       [&](DataSource& d) {
         d.tracks.erase(2);
         order(d, {1, 3});
       },
       InsertTrack{[] {
                     Track t(2, "Two");
                     t.set_mute(true);
                     t.set_solo(true);
                     return t;
                   }(),
                   1},
       true,
       [](DataSource& d) {
         d.tracks.at(2).set_mute(true);
         d.tracks.at(2).set_solo(true);
       }},
      {"removing the only track leaves none", RemoveTrack{0},
       [&](DataSource& d) {
         // prepare left only track 1, so removing position 0 empties both the records and the
         // order.
         d.tracks.clear();
         order(d, {});
       },
       InsertTrack{Track(1, "One"), 0}, true,
       [](DataSource& d) {
         d.tracks.erase(2);
         d.tracks.erase(3);
         d.track_order = {1};
       }},
      {"an order entry without a record: Nothing, nothing changes", RemoveTrack{2}, {}, Nothing{}, true,
       [](DataSource& d) { d.tracks.erase(3); }},
      {"an insertion into as many tracks as the engine has strips: Nothing, nothing changes",
       InsertTrack{Track(31, "Seventeenth"), 16}, {}, Nothing{}, false,
       [](DataSource& d) {
         // Ids 4 up to kTrackStripCount join 1..3, so the order holds kTrackStripCount tracks
         // before the insertion at position 16 is refused.
         for (Id id = 4; id <= vesk::kTrackStripCount; ++id) {
           d.tracks.emplace(id, Track(id, "More"));
           d.track_order.push_back(id);
         }
       }},
      {"swap", SwapTracks{0, 2}, [&](DataSource& d) { order(d, {3, 2, 1}); }, SwapTracks{0, 2}, true},
      {"swap with itself", SwapTracks{1, 1}, {}, SwapTracks{1, 1}, true},
  });
}

TEST(EditCommands, UndoingATrackRemovalBringsItBackUnflagged) {
  DataSource doc = fixture();
  // Track 3 holds the flags, so removing it at position 2 passes them to track 2.
  doc.tracks.at(1) = flagged(doc.tracks.at(1), false, false);
  doc.tracks.at(3) = flagged(doc.tracks.at(3), true, true);
  ProjectController controller{std::move(doc)};
  const EditCommand inverse = controller.apply(RemoveTrack{2});
  // The undo reinserts 3 unflagged. The flags stay on track 2, so the state differs from before
  // the removal, as the checks below show.
  controller.apply(inverse);
  const DataSource& d = controller.document();
  EXPECT_EQ(d.track_order, (std::vector<Id>{1, 2, 3}));
  EXPECT_FALSE(d.tracks.at(3).is_selected());
  EXPECT_FALSE(d.tracks.at(3).is_armed_for_recording());
  EXPECT_TRUE(d.tracks.at(2).is_selected());
  EXPECT_TRUE(d.tracks.at(2).is_armed_for_recording());

  // Swapping twice restores the order.
  controller.apply(SwapTracks{0, 2});
  controller.apply(SwapTracks{0, 2});
  EXPECT_EQ(controller.document().track_order, (std::vector<Id>{1, 2, 3}));
}

TEST(EditCommands, MasterGain) {
  using P = ProjectChange;
  run_rows({
      {"above 1 stores 1", UpdateProject{{P::MasterGain{1.5}}},
       [](DataSource& d) { d.project.set_master_gain(1.0); }, UpdateProject{{P::MasterGain{0.5}}}, false},
      {"below 0 stores 0", UpdateProject{{P::MasterGain{-0.2}}},
       [](DataSource& d) { d.project.set_master_gain(0.0); }, UpdateProject{{P::MasterGain{0.5}}}, false},
      {"within stores it", UpdateProject{{P::MasterGain{0.25}}},
       [](DataSource& d) { d.project.set_master_gain(0.25); }, UpdateProject{{P::MasterGain{0.5}}}, false},
      {"empty list: Nothing", UpdateProject{{}}, {}, Nothing{}, false},
  });

  // NaN passes through unclamped. The inverse still carries 0.5, and the flag stays clear.
  ProjectController controller{fixture()};
  const EditCommand inverse = controller.apply(UpdateProject{{P::MasterGain{kNaN}}});
  EXPECT_TRUE(std::isnan(controller.document().project.master_gain()));
  EXPECT_EQ(inverse, EditCommand(UpdateProject{{P::MasterGain{0.5}}}));
  EXPECT_FALSE(controller.take_modified());
}

TEST(EditCommands, GroupsAndNothing) {
  using C = ClipChange;
  // A Batch applies its members in order, and its inverse lists their inverses in reverse. A
  // member returning Nothing is left out of the inverse. A batch with no member left returns
  // Nothing, yet an unknown-id clip update inside it still sets the flag. Unrecorded applies its
  // command and returns Nothing, so that row cannot check a restore.
  run_rows({
      {"Batch[A, B] gives Batch[inverse of B, inverse of A]", Batch{{UpdateClip{10, {C::FadeIn{1.0}}}, RemoveClip{11}}},
       [](DataSource& d) {
         d.clips.at(10).set_fade_in_duration(1.0);
         d.clips.erase(11);
         d.clips_by_track[1] = {10};
       },
       Batch{{InsertClip{make_clip(11, 1, {0, 2}, {6, 8})}, UpdateClip{10, {C::FadeIn{0.003}}}}}, true},
      {"a Nothing member is left out", Batch{{RemoveChapter{99}, UpdateChapter{20, {ChapterChange::Title{"A"}}}}},
       [](DataSource& d) { d.chapters.at(20).set_title("A"); },
       Batch{{UpdateChapter{20, {ChapterChange::Title{"Intro"}}}}}, false},
      {"empty batch: Nothing", Batch{}, {}, Nothing{}, false},
      {"all members Nothing: Nothing", Batch{{UpdateClip{99, {C::FadeIn{1.0}}}, RemoveChapter{99}}}, {}, Nothing{},
       true},
      {"Unrecorded applies and drops the inverse", Unrecorded{RemoveClip{11}},
       [](DataSource& d) {
         d.clips.erase(11);
         d.clips_by_track[1] = {10};
       },
       Nothing{}, true, {}, false},
      {"Nothing", Nothing{}, {}, Nothing{}, false},
  });
}

TEST(EditCommands, Transactions) {
  using C = ChapterChange;
  // A pending step around an insertion, then the committing step around a trim that cuts
  // one clip: one Batch, newest first, and the key is gone.
  {
    // A pending Transaction (false) returns Nothing and stores the command's inverse under the
    // key.
    ProjectController controller{fixture()};
    const std::string key = "recording_31";
    Clip clip = make_clip(31, 2, {0, 2}, {4, 6});
    EXPECT_EQ(controller.apply(Transaction{false, key, InsertClip{clip}}), EditCommand(Nothing{}));
    ASSERT_EQ(controller.transactions().count(key), 1u);
    EXPECT_EQ(controller.transactions().at(key), std::vector<EditCommand>{RemoveClip{31}});
    // Clears the flag that the pending insertion raised, so the check after the commit sees only
    // the commit's flag.
    controller.take_modified();

    // Works out what TrimOverlaps{31} returns on the same state, built on a separate controller,
    // without hard-coding the trim's inverse.
    const EditCommand trim_inverse = [] {
      ProjectController scratch{fixture()};
      scratch.apply(InsertClip{make_clip(31, 2, {0, 2}, {4, 6})});
      return scratch.apply(TrimOverlaps{31});
    }();
    ASSERT_FALSE(trim_inverse.is_nothing());
    // The commit returns a Batch: its own command's inverse first, then the stored inverses newest
    // first. It also drops the key.
    const EditCommand committed = controller.apply(Transaction{true, key, TrimOverlaps{31}});
    EXPECT_EQ(committed, EditCommand(Batch{{trim_inverse, RemoveClip{31}}}));
    EXPECT_TRUE(controller.take_modified());
    EXPECT_TRUE(controller.transactions().empty());

    // Applying that Batch undoes both the trim and the insertion, giving back the fixture's bytes.
    controller.apply(committed);
    EXPECT_EQ(compact_bytes(controller.document(), false), compact_bytes(fixture(), false));
  }
  // A committing step without a list gives its command's own inverse, and sets the flag even
  // around a chapter edit.
  {
    ProjectController controller{fixture()};
    // Without a stored list, the commit returns the bare inverse rather than a Batch. It sets the
    // flag although a chapter edit alone would not.
    EXPECT_EQ(controller.apply(Transaction{true, "k", UpdateChapter{20, {C::Title{"A"}}}}),
              EditCommand(UpdateChapter{20, {C::Title{"Intro"}}}));
    EXPECT_TRUE(controller.take_modified());
    EXPECT_TRUE(controller.transactions().empty());
  }
  // A pending step under a key that has a list adds to it (Nothing included); the commit
  // undoes every step, newest first. Pending steps leave the flag to their commands.
  {
    ProjectController controller{fixture()};
    // Pending steps store their inverses even when they are Nothing, so the list reaches 3
    // entries. Unlike a plain Batch, the committed Batch below keeps the Nothing member in place.
    EXPECT_TRUE(controller.apply(Transaction{false, "k", UpdateChapter{20, {C::Title{"A"}}}}).is_nothing());
    EXPECT_TRUE(controller.apply(Transaction{false, "k", RemoveChapter{99}}).is_nothing());
    EXPECT_TRUE(controller.apply(Transaction{false, "k", UpdateChapter{21, {C::Title{"B"}}}}).is_nothing());
    EXPECT_FALSE(controller.take_modified());
    EXPECT_EQ(controller.transactions().at("k").size(), 3u);
    const EditCommand committed = controller.apply(Transaction{true, "k", UpdateProject{{ProjectChange::MasterGain{1}}}});
    EXPECT_EQ(committed, EditCommand(Batch{{UpdateProject{{ProjectChange::MasterGain{0.5}}},
                                            UpdateChapter{21, {C::Title{"Middle"}}}, Nothing{},
                                            UpdateChapter{20, {C::Title{"Intro"}}}}}));
    controller.apply(committed);
    EXPECT_EQ(compact_bytes(controller.document(), false), compact_bytes(fixture(), false));
  }
}

TEST(EditCommands, ListsKeepTheOrderOfArrival) {
  ProjectController controller{fixture()};
  // A re-inserted clip goes to the end of its list ...
  controller.apply(controller.apply(RemoveClip{10}));
  EXPECT_EQ(controller.document().clips_by_track.at(1), (std::vector<Id>{11, 10}));
  // ... and a trim cuts in list order: 11 first, so its inverse comes last.
  controller.apply(InsertClip{make_clip(13, 1, {0, 9}, {0, 9})});
  const EditCommand inverse = controller.apply(TrimOverlaps{13});
  EXPECT_EQ(inverse, EditCommand(Batch{{InsertClip{make_clip(10, 1, {0, 4}, {1, 5}, 0.5)},
                                        InsertClip{make_clip(11, 1, {0, 2}, {6, 8})}}}));
  EXPECT_EQ(controller.document().clips_by_track.at(1), (std::vector<Id>{13}));

  // A changed start reorders the chapters only at the next insertion or removal.
  controller.apply(UpdateChapter{20, {ChapterChange::FromSec{9.0}}});
  EXPECT_EQ(controller.document().chapter_order, (std::vector<Id>{20, 21}));
  controller.apply(InsertChapter{Chapter(controller.next_id(), "Late", 20.0)});
  // next_id raises the counter and returns it, which is why the new chapter's id equals
  // increasing_number.
  EXPECT_EQ(controller.document().chapter_order, (std::vector<Id>{21, 20, controller.document().increasing_number}));
}

// A clip stored over a stored id leaves the id in the list it was in. Once that list names
// the id twice, on the same track or after a move back to it, a removal takes the first
// occurrence, as it does in any list.
TEST(EditCommands, AListNamingAnIdTwiceLosesTheFirstOccurrence) {
  // With track 1, the insertion appends 10 to track 1's list a second time. With track 2, track 1
  // still names 10, and the move back appends it again. Either way the list reads {10, 11, 10}
  // before the removal.
  for (const Id track : {Id{1}, Id{2}}) {
    SCOPED_TRACE(::testing::Message() << "stored over on track " << track);
    ProjectController controller{fixture()};
    controller.apply(InsertClip{make_clip(10, track, {0, 1}, {20, 21})});
    if (track != 1) controller.apply(MoveClipToTrack{10, 1});
    EXPECT_EQ(controller.document().clips_by_track.at(1), (std::vector<Id>{10, 11, 10}));
    controller.apply(RemoveClip{10});
    EXPECT_EQ(controller.document().clips_by_track.at(1), (std::vector<Id>{11, 10}));
  }
}

// The overlap index against a scan of the list, on a document such as a file may hold:
// clips that overlap, an empty one, a reversed one, ones with infinite or undefined ends,
// and a long clip whose length rounds down, so that a range starting just before its end
// reaches past where a plain subtraction of the longest length would begin the search.
TEST(EditCommands, OverlapIndexIsExactForAnyDocument) {
  const double inf = std::numeric_limits<double>::infinity();
  // On track 1 these get ids 100 to 112 in order. Examples: 103 is reversed, 104 and 105 are
  // unbounded, 106 and 107 carry a NaN end, and 112 runs from -0.0 to 0.0.
  const std::vector<AudioRegion> regions{
      {0, 10},   {2, 4},         {3, 3},         {6, 5},       {-inf, 1},     {7, inf}, {kNaN, 2},
      {1, kNaN}, {inf, inf},     {-inf, -inf},   {9, 9.5},     {9.5, 12},     {-0.0, 0.0}};
  DataSource doc;
  doc.tracks.emplace(1, Track(1, "T"));
  doc.tracks.emplace(2, Track(2, "U"));
  doc.track_order = {1, 2};
  Id id = 100;
  // The comma operator advances id after each emplace, so each region gets the next id.
  for (const AudioRegion& r : regions) doc.clips.emplace(id, make_clip(id, 1, {0, 1}, r)), ++id;
  // Its length, 16386.82201914868, lies below the true one by almost half a unit in the
  // last place; track 2 has no infinite clip, so the search does not start at the first.
  const AudioRegion rounded{-16378.448648562318, 8.373370586362864};
  doc.clips.emplace(200, make_clip(200, 2, {0, 1}, rounded));
  doc.clips.emplace(201, make_clip(201, 2, {0, 1}, {20, 30}));
  // Setting the counter to the highest stored id keeps any id the controller hands out clear of
  // these clips.
  doc.increasing_number = 201;
  ProjectController controller{std::move(doc)};
  // Rearrange the list so that its order is not the id order.
  controller.apply(controller.apply(RemoveClip{102}));
  controller.apply(controller.apply(RemoveClip{100}));

  // The probe times include every region end plus 8.373370586362862, two units in the last place
  // below the rounded clip's end. Every ordered pair is tried, reversed and NaN ranges included.
  std::vector<double> times{-inf, -1, 0, 2, 3, 4, 5, 6, 8.373370586362862, 9.5, 10, 12, inf, kNaN};
  for (const AudioRegion& r : regions) {
    times.push_back(r.from_sec);
    times.push_back(r.to_sec);
  }
  times.push_back(rounded.from_sec);
  times.push_back(rounded.to_sec);
  const DataSource& d = controller.document();
  for (const Id track : {1, 2}) {
    for (const double from : times) {
      for (const double to : times) {
        EXPECT_EQ(d.clips_overlapping(track, from, to),
                  testing::overlapping_by_scan(d, d.clips_by_track.at(track), from, to))
            << "track " << track << ", range " << from << ".." << to;
      }
    }
  }
  // Results follow list order. On track 1, from just below 8.3734, the unbounded 105, then 110
  // (9..9.5) and 111 (9.5..12) match, and 100 (0..10) comes last because it was moved to the end.
  // On track 2 the rounded clip still ends after the start, so 200 is found ahead of 201.
  EXPECT_EQ(d.clips_overlapping(1, 8.373370586362862, 100), (std::vector<Id>{105, 110, 111, 100}));
  EXPECT_EQ(d.clips_overlapping(2, 8.373370586362862, 100), (std::vector<Id>{200, 201}));
}

TEST(EditCommands, IdsAreNeverHandedOutTwice) {
  ProjectController controller{fixture()};
  // next_id raises the counter, so the chapter inserted next uses the highest id handed out so
  // far.
  const Id highest = controller.next_id();
  controller.apply(InsertChapter{Chapter(highest, "Last", 1.0)});
  const EditCommand inverse = controller.apply(RemoveChapter{highest});
  // Removing that chapter does not lower the counter, so the next id is highest + 1.
  const Id next = controller.next_id();
  EXPECT_EQ(next, highest + 1);
  controller.apply(InsertChapter{Chapter(next, "Next", 2.0)});
  EXPECT_EQ(inverse, EditCommand(InsertChapter{Chapter(highest, "Last", 1.0)}));
  // Reinserting the removed chapter restores the record under its old id and leaves the counter at
  // next.
  controller.apply(inverse);
  EXPECT_EQ(controller.document().chapters.count(highest), 1u);
  EXPECT_EQ(controller.document().increasing_number, next);
}

TEST(EditCommands, ChaptersWithoutANumberStartSortLast) {
  ProjectController controller{fixture()};
  // Chapter 20 gets a NaN start, and chapter 31 arrives with one. Inserting 32 at 1.0 re-sorts the
  // order to 32 (1), 21 (5), then the NaN starts 20 and 31 by id.
  controller.apply(UpdateChapter{20, {ChapterChange::FromSec{kNaN}}});
  controller.apply(InsertChapter{Chapter(31, "NaN too", kNaN)});
  controller.apply(InsertChapter{Chapter(32, "Early", 1.0)});
  EXPECT_EQ(controller.document().chapter_order, (std::vector<Id>{32, 21, 20, 31}));
  EXPECT_TRUE(indexes_agree(controller.document(), true));
}

TEST(EditCommands, RecordKeepsOnlyInversesThatUndoSomething) {
  ProjectController controller{fixture()};
  EXPECT_FALSE(controller.take_modified());
  // record applies the command and pushes its inverse onto the undo stack only when that inverse
  // is not Nothing. It returns whether it did. The second removal of 11 finds nothing, so it
  // returns false and the stack keeps one entry.
  EXPECT_TRUE(controller.record(RemoveClip{11}));
  EXPECT_EQ(controller.undo_stack(), std::vector<EditCommand>{InsertClip{make_clip(11, 1, {0, 2}, {6, 8})}});
  EXPECT_FALSE(controller.record(RemoveClip{11}));
  EXPECT_EQ(controller.undo_stack().size(), 1u);
  EXPECT_TRUE(controller.take_modified());
  EXPECT_FALSE(controller.take_modified());
  EXPECT_TRUE(controller.redo_stack().empty());
}

TEST(EditCommands, NewControllerHoldsTheNewDocument) {
  // A default controller holds DataSource::new_document(), with the flag clear and nothing to
  // undo.
  ProjectController controller;
  EXPECT_EQ(controller.document().to_compact_json(), DataSource::new_document().to_compact_json());
  EXPECT_FALSE(controller.take_modified());
  EXPECT_TRUE(controller.undo_stack().empty());

  // A prepared document with an empty order gets its tracks in ascending id.
  DataSource doc = fixture();
  // Clearing the order and swapping the records under keys 1 and 3 leaves map keys and record
  // contents at odds. The controller is still expected to build the order 1, 2, 3, with track 3 at
  // position 2.
  doc.track_order.clear();
  std::swap(doc.tracks.at(1), doc.tracks.at(3));
  ProjectController prepared{std::move(doc)};
  EXPECT_EQ(prepared.document().track_order, (std::vector<Id>{1, 2, 3}));
  EXPECT_EQ(prepared.document().track_positions.at(3), 2u);
}

TEST(EditCommands, PrintsAsWritten) {
  using C = ClipChange;
  // Nests every wrapper kind so the printed form of each, including the escaped quote in the key,
  // is checked in one string.
  const EditCommand command =
      Batch{{UpdateClip{7, {C::FadeIn{0.003}, C::TrackRegion{{1, 2.5}}}}, Transaction{true, "k\"", CutClip{7, 2, -1}},
             Unrecorded{UpdateProject{{ProjectChange::MasterGain{1}}}}, Nothing{}}};
  EXPECT_EQ(::testing::PrintToString(command),
            "Batch[UpdateClip(7, [FadeIn(0.003), TrackRegion(1..2.5)]), Transaction(commit, \"k\\\"\", CutClip(7, 2, "
            "-1)), Unrecorded(UpdateProject([MasterGain(1)])), Nothing]");
}

// The stops are death tests, run in a fresh process each.
TEST(EditCommandsDeathTest, BreachedPreconditionsStopTheProgram) {
  using testing::DeathRow;
  // Each row gets a fresh process and a controller. expect_stops receives the fixture function,
  // and the message must appear in the dying output.
  const std::vector<DeathRow> rows{
      {"insertion past the order", [](ProjectController& c) { c.apply(InsertTrack{Track(31, "X"), 4}); },
       "broken invariant: track inserted at position 4 of a track order of length 3"},
      {"removal at the end of the order", [](ProjectController& c) { c.apply(RemoveTrack{3}); },
       "broken invariant: track removed at position 3 of a track order of length 3"},
      {"swap past the order (first)", [](ProjectController& c) { c.apply(SwapTracks{3, 0}); },
       "broken invariant: tracks swapped at positions 3 and 0 of a track order of length 3"},
      {"swap past the order (second)", [](ProjectController& c) { c.apply(SwapTracks{0, 7}); },
       "broken invariant: tracks swapped at positions 0 and 7"},
      {"a clip list naming a clip that is not stored",
       [](ProjectController& c) {
         // An insertion under a stored id on another track leaves the id in the old list.
         c.apply(InsertClip{make_clip(10, 2, {0, 1}, {20, 21})});
         // The insertion on track 2 left 10 in track 1's list. After the removal, track 1's list
         // names 10 and 11 while only 11 is stored there, and the trim stops on that mismatch.
         c.apply(RemoveClip{10});
         c.apply(TrimOverlaps{11});
       },
       "broken invariant: the clip list of track 1 names 2 clips, but the track holds 1"},
      {"a plugin slot index of 4", [](ProjectController&) { Track(1, "T").set_plugin_slot(4, 5); },
       "broken invariant: plugin slot index 4 is out of range"},
      {"every id handed out",
       [](ProjectController&) {
         DataSource doc;
         doc.increasing_number = std::numeric_limits<Id>::max();
         // With the counter at the largest Id, asking for another id stops the program.
         doc.next_id();
       },
       "broken invariant: the document has handed out every id"},
  };
  testing::expect_stops(rows, fixture);
#ifndef NDEBUG
  // A cut for a range after the clip would lengthen it; builds with assertions refuse it.
  EXPECT_DEATH(
      {
        ProjectController controller{fixture()};
        controller.apply(CutClip{10, 7, 9});
      },
      "a cut must overlap its clip");
#endif
}

// Random chains of every kind, walked back and forth: each inverse restores the bytes of
// the state before its step, and each inverse of an inverse the state after it.
TEST(EditCommandsProperty, InverseChainsRestoreEveryState) {
  // One hundred seeds are run. Even seeds start from the new document, and odd seeds first apply a
  // random number of steps drawn by below(40).
  for (std::uint64_t seed = 1; seed <= 100; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    testing::EditSteps steps(seed);
    ProjectController controller;
    // Start from the new document and from documents built by such steps.
    const std::size_t warm_up = seed % 2 == 0 ? 0 : steps.below(40);
    for (std::size_t i = 0; i < warm_up; ++i) controller.apply(steps.command(controller));
    ASSERT_TRUE(indexes_agree(controller.document(), false));

    testing::EditChain chain(controller.document());
    for (int i = 0; i < 80; ++i) {
      const std::size_t choice = steps.below(100);
      // Choices 0..3 take the unrecorded branch, 4..11 the transaction branch, and the rest a
      // plain command.
      if (choice < 4) {
        // An unrecorded change cannot be undone: the chain so far is checked and a new one
        // starts after it.
        ASSERT_TRUE(chain.walk_back_and_forth(controller));
        // Unrecorded always returns Nothing. The chain up to here is walked first, and a new chain
        // starts from the changed document.
        ASSERT_TRUE(controller.apply(Unrecorded{steps.command(controller)}).is_nothing());
        chain.start(controller.document());
      } else if (choice < 12) {
        // Pending steps, then the committing one: one step of the chain.
        const std::string key = "recording_" + std::to_string(steps.below(1000));
        // From zero to two pending steps go under one random key before the commit. With zero, the
        // commit acts as a plain command.
        const std::size_t pending = steps.below(3);
        for (std::size_t p = 0; p < pending; ++p) {
          ASSERT_TRUE(controller.apply(Transaction{false, key, steps.command(controller)}).is_nothing());
        }
        EditCommand inverse = controller.apply(Transaction{true, key, steps.command(controller)});
        // Only one key is ever open, so the commit must leave no transaction behind.
        ASSERT_TRUE(controller.transactions().empty());
        ASSERT_TRUE(chain.step(controller.document(), std::move(inverse), false));
      } else {
        const EditCommand command = steps.command(controller);
        EditCommand inverse = controller.apply(command);
        // Whether the chapter order was re-sorted is derived from the command and its inverse and
        // passed to the chain. Insertions and removals re-sort chapter_order, while updates leave
        // it as it was.
        const bool rebuilt = testing::rebuilt_chapter_order(command, inverse);
        ASSERT_TRUE(chain.step(controller.document(), std::move(inverse), rebuilt)) << command;
      }
      // Walking every twenty steps keeps each chain short, and then checks its inverses against
      // the states recorded for it.
      if (chain.size() >= 20) {
        ASSERT_TRUE(chain.walk_back_and_forth(controller));
      }
    }
    ASSERT_TRUE(chain.walk_back_and_forth(controller));
  }
}

// Applying a command that is handed over (record, undo and redo do so) takes its payload
// instead of copying it; the document, the inverse and the flag are those of applying it as
// a constant, for every kind, and so are those of applying that inverse.
TEST(EditCommandsProperty, ACommandHandedOverActsAsItsCopyWould) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    testing::EditSteps steps(seed);
    // Both controllers get the same commands. One applies them as constants, and the other gets a
    // temporary copy whose payload apply may take.
    ProjectController as_constant;
    ProjectController handed_over;
    for (int i = 0; i < 60; ++i) {
      // Long batches too: their inverse is written apart from their members.
      const EditCommand command = steps.chance(0.15) ? steps.long_batch(as_constant) : steps.command(as_constant);
      // The ids the steps took from the first document are taken from the second too.
      while (handed_over.document().increasing_number < as_constant.document().increasing_number) {
        handed_over.next_id();
      }
      const EditCommand inverse = as_constant.apply(command);
      ASSERT_EQ(handed_over.apply(EditCommand(command)), inverse) << command;
      ASSERT_TRUE(handed_over.document() == as_constant.document()) << command;
      ASSERT_EQ(handed_over.take_modified(), as_constant.take_modified()) << command;
      // About three in ten commands also have their inverse applied to both controllers, checking
      // that the handed-over inverse yields the same redo and document.
      if (steps.chance(0.3)) {
        const EditCommand redo = as_constant.apply(inverse);
        ASSERT_EQ(handed_over.apply(EditCommand(inverse)), redo) << inverse;
        ASSERT_TRUE(handed_over.document() == as_constant.document()) << inverse;
      }
    }
  }
}

}  // namespace
}  // namespace drune
