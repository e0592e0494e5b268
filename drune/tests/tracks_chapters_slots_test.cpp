// The project controller's tracks, chapters, plugin slots, settings and the recording clip:
// what each operation changes, which are undo steps, which set the modified flag and which
// the change test sees; and random chains of these edits mixed with clip edits, walked back
// and forth with undo and redo.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "controllers/edit_command.h"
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

Clip a_clip(Id id, Id track, AudioRegion on_track, std::string path = "/takes/a.wav") {
  const double length = on_track.to_sec - on_track.from_sec;
  return Clip(id, track, std::move(path), 100.0, {1.0, 1.0 + length}, on_track);
}

// Tracks 1 (selected, armed), 2 and 3 in that order; chapters 10 "Intro" at 0 and 11
// "Middle" at 5; a plugin slot 20 in slot 1 of track 2 and 21 in slot 3 of the master;
// master gain 0.5; the counter at 30.
DataSource fixture() {
  DataSource doc;
  // The id counter starts above every id used below, so the first id used up brings it to 31, as
  // the plugin slot test checks.
  doc.increasing_number = 30;
  doc.project.set_master_gain(0.5);
  // Only the first track gets the flags, so the selected and armed indexes both start at 0.
  for (const Id id : {1, 2, 3}) {
    Track track(id, "Track " + std::to_string(id));
    track.set_selected(id == 1);
    track.set_armed_for_recording(id == 1);
    doc.tracks.emplace(id, track);
    doc.track_order.push_back(id);
  }
  doc.chapters.emplace(10, Chapter(10, "Intro", 0.0));
  doc.chapters.emplace(11, Chapter(11, "Middle", 5.0));
  doc.plugin_slots.emplace(20, PluginSlot(20, "builtin:compressor", "Compressor", {1, 2, 3}));
  // The trailing true is the bypass flag: the swap test later clears it through the record and
  // then compares against a slot built with false in that place.
  doc.plugin_slots.emplace(21, PluginSlot(21, "builtin:limiter", "Limiter", {4}, true));
  // Record 20 sits in entry 1 of track 2 and record 21 in entry 3 of the master; plugin_slot_id(2,
  // 1) and plugin_slot_id(std::nullopt, 3) read them back, a null track standing for the master.
  doc.tracks.at(2).set_plugin_slot(1, 20);
  doc.project.set_master_plugin_slot(3, 21);
  // Called once every record and order is in place, so derived indexes such as track_positions
  // match them; the death test erases one entry afterwards to break that agreement.
  doc.rebuild_indexes();
  return doc;
}

// Returns nullptr when the id is not stored, so a removal can be checked by comparing against
// nullptr.
const Clip* clip_of(const ProjectController& c, Id id) {
  const auto found = c.document().clips.find(id);
  return found == c.document().clips.end() ? nullptr : &found->second;
}

// Compact JSON of the whole document for byte-for-byte before and after comparisons; a
// serialisation error is reported with its message through EXPECT_TRUE.
std::string bytes(const ProjectController& c) {
  auto json = c.document().to_compact_json();
  EXPECT_TRUE(json.has_value()) << json.error();
  return json.value_or("");
}

// ---------------------------------------------------------------------------------------
// Tracks.

TEST(Tracks, AddingATrackOnANewDocument) {
  ProjectController c;
  // A new controller already holds track 1, so the first added track gets id 2; inserted at
  // position 0 it goes before track 1, giving the order {2, 1}.
  EXPECT_EQ(c.add_track(0), 2u);
  EXPECT_EQ(c.document().track_order, (std::vector<Id>{2, 1}));
  EXPECT_EQ(c.track_id_at(0), Id{2});
  EXPECT_EQ(c.track_id_at(2), std::nullopt);
  EXPECT_EQ(c.track_index_of(1), std::size_t{1});
  EXPECT_EQ(c.track_index_of(99), std::nullopt);
  const Track* added = c.track(2);
  ASSERT_NE(added, nullptr);
  Track expected(2, "Untitled Track");
  EXPECT_EQ(*added, expected);
  // Track 1 keeps both flags and now sits at index 1; the added track takes neither flag while
  // another track holds them.
  EXPECT_EQ(c.selected_track_index(), std::size_t{1});
  EXPECT_EQ(c.armed_track_index(), std::size_t{1});
  // take_modified returns the flag and clears it, so each later call sees only what happened
  // since; the add and its undo both set it.
  EXPECT_TRUE(c.take_modified());

  c.undo();
  EXPECT_EQ(c.track_count(), 1u);
  EXPECT_EQ(c.track(2), nullptr);
  EXPECT_TRUE(c.take_modified());
  EXPECT_TRUE(indexes_agree(c.document(), true));

  // Into a document without tracks the new track is selected and armed.
  c.delete_track(0);
  EXPECT_EQ(c.track_count(), 0u);
  const Id only = c.add_track(0).value();
  EXPECT_TRUE(c.track(only)->is_selected());
  EXPECT_TRUE(c.track(only)->is_armed_for_recording());
}

// The engine has 16 track strips: a 17th track would be edited and saved and never heard.
TEST(Tracks, TheSixteenthTrackIsTheLast) {
  ProjectController c;
  for (std::size_t position = 1; position < 16; ++position) ASSERT_TRUE(c.add_track(position));
  ASSERT_EQ(c.track_count(), 16u);
  const std::string before = compact_bytes(c.document(), false);
  const std::size_t steps = c.undo_stack().size();
  c.take_modified();
  // Position 16 is one past the end of the 16-track order, an otherwise valid insertion point, so
  // all three refusals come from the track count rather than the position.
  for (const std::size_t position : {std::size_t{0}, std::size_t{8}, std::size_t{16}}) {
    EXPECT_EQ(c.add_track(position), std::nullopt) << position;
  }
  EXPECT_EQ(compact_bytes(c.document(), false), before);
  EXPECT_EQ(c.undo_stack().size(), steps);
  EXPECT_FALSE(c.take_modified());
  // No id was used up: the next track takes the one after the 16th's.
  c.delete_track(3);
  // Position 15 is the end of the 15-track order left by the deletion; the added tracks took ids 2
  // to 16.
  EXPECT_EQ(c.add_track(15), std::optional<Id>(17));
}

TEST(Tracks, DeletingTheFlaggedTrackPassesItsFlagsOnAndUndoBringsItBackUnflagged) {
  ProjectController c;
  const Id second = c.add_track(1).value();
  // The clip takes the controller's next id and is recorded as its own step on track 1, the track
  // about to be deleted.
  const Clip clip = a_clip(c.next_id(), 1, {0, 2});
  c.record(InsertClip{clip});
  // Track 1 held both flags; deleting it hands them to the remaining track.
  c.delete_track(0);
  EXPECT_EQ(c.tracks().size(), 1u);
  EXPECT_TRUE(c.track(second)->is_selected());
  EXPECT_TRUE(c.track(second)->is_armed_for_recording());
  // The deleted track's clips stay in the document.
  EXPECT_TRUE(c.document().clips.contains(clip.id()));

  // Undoing the deletion puts track 1 back at position 0 without its old flags, which now belong
  // to the other track; that track keeps them and moves to index 1.
  c.undo();
  ASSERT_NE(c.track(1), nullptr);
  EXPECT_FALSE(c.track(1)->is_selected());
  EXPECT_FALSE(c.track(1)->is_armed_for_recording());
  EXPECT_TRUE(c.track(second)->is_selected());
  EXPECT_EQ(c.selected_track_index(), std::size_t{1});
  EXPECT_EQ(c.armed_track_index(), std::size_t{1});
}

TEST(Tracks, SwapsOutsideTheOrderOrOfOnePositionRecordNothing) {
  struct SwapRow {
    std::size_t a, b;
    bool recorded;
  };
  // With three tracks, {1, 1} and {3, 3} name one position twice, {0, 5} and {5, 0} reach past the
  // order, and only {0, 2} swaps two real tracks, first and last, turning {1, 2, 3} into {3, 2,
  // 1}.
  for (const SwapRow row : {SwapRow{1, 1, false}, {0, 5, false}, {5, 0, false}, {3, 3, false}, {0, 2, true}}) {
    SCOPED_TRACE(std::to_string(row.a) + " with " + std::to_string(row.b));
    ProjectController c{fixture()};
    c.take_modified();
    c.swap_tracks(row.a, row.b);
    // A recorded swap is both an undo step and a change of the modified flag; a refused one is
    // neither.
    EXPECT_EQ(c.can_undo(), row.recorded);
    EXPECT_EQ(c.take_modified(), row.recorded);
    EXPECT_EQ(c.document().track_order, (row.recorded ? std::vector<Id>{3, 2, 1} : std::vector<Id>{1, 2, 3}));
    EXPECT_TRUE(indexes_agree(c.document(), true));
  }
}

TEST(Tracks, RenamingIsAnUndoStepThatLeavesTheModifiedFlag) {
  ProjectController c{fixture()};
  c.take_modified();
  // An unknown id records no step.
  c.rename_track(99, "Nobody");
  EXPECT_FALSE(c.can_undo());
  // An empty name is accepted and recorded as an undo step, yet the modified flag stays clear.
  c.rename_track(2, "");
  EXPECT_EQ(c.track(2)->name(), "");
  EXPECT_FALSE(c.take_modified());
  c.undo();
  EXPECT_EQ(c.track(2)->name(), "Track 2");
}

TEST(Tracks, SelectingAndArmingAreDirectAndTheChangeTestSeesThem) {
  TempFolder dir;
  // The saved file is the reference for has_changes_against; each row below builds a fresh
  // controller from the same fixture, so its document starts with the content that was saved.
  const std::string path = dir / "tracks.corvane";
  ProjectController c{fixture()};
  c.take_modified();
  ASSERT_TRUE(c.save(path));

  struct FlagRow {
    const char* name;
    std::function<void(ProjectController&)> change;
    std::optional<std::size_t> selected, armed;
  };
  // Selecting track 3 moves the selection to index 2, arming track 2 moves the arm to index 1, and
  // an unknown id clears that flag from every track, leaving no index.
  const std::vector<FlagRow> rows{
      {"select track 3", [](ProjectController& p) { p.select_track(3); }, 2, 0},
      {"arm track 2", [](ProjectController& p) { p.arm_track(2); }, 0, 1},
      {"select an unknown id", [](ProjectController& p) { p.select_track(99); }, std::nullopt, 0},
      {"arm an unknown id", [](ProjectController& p) { p.arm_track(99); }, 0, std::nullopt},
  };
  for (const FlagRow& row : rows) {
    SCOPED_TRACE(row.name);
    ProjectController p{fixture()};
    p.take_modified();
    row.change(p);
    EXPECT_EQ(p.selected_track_index(), row.selected);
    EXPECT_EQ(p.armed_track_index(), row.armed);
    // Counting the flags over all tracks checks that exactly one track holds each when an index is
    // expected, and none otherwise.
    std::size_t selected = 0;
    std::size_t armed = 0;
    for (const auto& [id, track] : p.tracks()) {
      selected += track.is_selected();
      armed += track.is_armed_for_recording();
    }
    EXPECT_EQ(selected, row.selected ? 1u : 0u);
    EXPECT_EQ(armed, row.armed ? 1u : 0u);
    // Selection and arming are neither undo steps nor modified-flag changes, yet they are part of
    // what is compared against the saved file.
    EXPECT_EQ(p.has_changes_against(std::string_view(path)), corvane::Result<bool>(true));
    EXPECT_FALSE(p.take_modified());
    EXPECT_FALSE(p.can_undo());
  }

  // Gains, mute and solo are changed on the record itself.
  c.track(3)->set_output_gain(0.25);
  c.track(3)->set_solo(true);
  EXPECT_EQ(c.has_changes_against(std::string_view(path)), corvane::Result<bool>(true));
  EXPECT_FALSE(c.take_modified());
  EXPECT_FALSE(c.can_undo());
}

TEST(Tracks, TheFlaggedIndexesTakeTheFirstTrackInIdOrder) {
  // Both tracks are selected and only track 5 is armed; in the order {5, 3} the lower id, 3, sits
  // at index 1, which becomes the selected index, while the armed index is 0.
  DataSource doc;
  doc.increasing_number = 5;
  for (const Id id : {3, 5}) {
    Track track(id, "T");
    track.set_selected(true);
    track.set_armed_for_recording(id == 5);
    doc.tracks.emplace(id, track);
  }
  doc.track_order = {5, 3};
  ProjectController c{std::move(doc)};
  EXPECT_EQ(c.selected_track_index(), std::size_t{1});
  EXPECT_EQ(c.armed_track_index(), std::size_t{0});
}

TEST(TracksDeathTest, BreachedPreconditionsStopTheProgram) {
  using testing::DeathRow;
  // Each row must stop the program with the given message. Adding at position 3 of three tracks
  // would append, but 4 is past the end; deleting needs an existing position, so 3 already
  // breaches it. An add refused at the 16-track limit returns no id instead of stopping.
  const std::vector<DeathRow> rows{
      {"a track added past the order", [](ProjectController& c) { c.add_track(4); },
       "broken invariant: track inserted at position 4 of a track order of length 3"},
      {"a track deleted at the end of the order", [](ProjectController& c) { c.delete_track(3); },
       "broken invariant: track removed at position 3 of a track order of length 3"},
      {"a selected track without a position",
       [](ProjectController& c) {
         // The controller exposes only a const document, so the cast is what lets the derived
         // position index disagree with the flagged track 1.
         const_cast<DataSource&>(c.document()).track_positions.erase(1);
         c.selected_track_index();
       },
       "broken invariant: flagged track 1 has no place in the track order"},
  };
  testing::expect_stops(rows, fixture);
}

// ---------------------------------------------------------------------------------------
// Chapters.

TEST(Chapters, EditsAreUndoStepsThatNeverSetTheModifiedFlag) {
  ProjectController c{fixture()};
  c.take_modified();
  // The new chapter at 12.5 lies after those at 0 and 5, so it takes position 2; its id is
  // whatever the counter holds after the add.
  c.add_chapter(12.5);
  ASSERT_EQ(c.chapter_count(), 3u);
  const Id added = c.document().increasing_number;
  EXPECT_EQ(c.chapter_id_at(2), added);
  EXPECT_EQ(c.chapter_id_at(3), std::nullopt);
  ASSERT_NE(c.chapter(added), nullptr);
  EXPECT_EQ(*c.chapter(added), Chapter(added, "Untitled Chapter", 12.5));
  // Chapter edits never set the modified flag, unlike a track addition, yet each one is an undo
  // step.
  EXPECT_FALSE(c.take_modified());
  c.undo();
  EXPECT_EQ(c.chapter(added), nullptr);
  EXPECT_EQ(c.chapter_count(), 2u);

  c.rename_chapter(11, "Ending");
  EXPECT_EQ(c.chapter(11)->title(), "Ending");
  c.delete_chapter(10);
  EXPECT_EQ(c.chapter_count(), 1u);
  // The rename and the deletion are two steps, so two undos bring back both the title "Middle" and
  // chapter 10.
  EXPECT_EQ(c.undo_stack().size(), 2u);
  c.undo();
  c.undo();
  EXPECT_EQ(c.chapter(11)->title(), "Middle");
  EXPECT_EQ(c.chapter_count(), 2u);

  // Unknown ids record nothing.
  c.rename_chapter(99, "x");
  c.shift_chapter(99, 1.0);
  c.delete_chapter(99);
  EXPECT_FALSE(c.can_undo());
  EXPECT_FALSE(c.take_modified());
}

TEST(Chapters, AShiftKeepsTheOrderUntilTheNextInsertion) {
  ProjectController c{fixture()};
  // Chapter 10 now starts at 10, after chapter 11 at 5, but the order keeps it first until
  // something rebuilds it.
  c.shift_chapter(10, 10.0);
  EXPECT_EQ(c.chapter(10)->from_sec(), 10.0);
  EXPECT_EQ(c.document().chapter_order, (std::vector<Id>{10, 11}));
  // The add rebuilds the order by start: the new chapter at 1, then 11 at 5, then 10 at 10. The
  // property chain below marks this with the rebuilt flag for additions and deletions only.
  c.add_chapter(1.0);
  const Id added = c.document().increasing_number;
  EXPECT_EQ(c.document().chapter_order, (std::vector<Id>{added, 11, 10}));
  EXPECT_EQ(c.chapter_id_at(2), Id{10});
}

TEST(Chapters, StartsThatAreNotFiniteAreRefused) {
  // NaN and both infinities are refused by adding and by shifting alike: the bytes stay the same,
  // no step is recorded and the document still saves.
  for (const double start : {kNaN, kInf, -kInf}) {
    SCOPED_TRACE(start);
    ProjectController c{fixture()};
    const std::string before = bytes(c);
    c.add_chapter(start);
    c.shift_chapter(10, start);
    EXPECT_EQ(bytes(c), before);
    EXPECT_FALSE(c.can_undo());
    EXPECT_TRUE(c.save(TempFolder() / "saved.corvane"));
  }
}

TEST(Chapters, SelectionIsDirect) {
  ProjectController c{fixture()};
  EXPECT_FALSE(c.has_selected_chapters());
  // Selecting a chapter drops the selection from every other one, so at most one chapter is
  // selected.
  c.select_chapter(11);
  EXPECT_TRUE(c.chapter(11)->is_selected());
  c.select_chapter(10);
  EXPECT_FALSE(c.chapter(11)->is_selected());
  EXPECT_TRUE(c.chapter(10)->is_selected());
  EXPECT_TRUE(c.has_selected_chapters());
  c.deselect_chapters();
  EXPECT_FALSE(c.has_selected_chapters());
  c.select_chapter(11);
  // An unknown id clears the selection, as it does for tracks; none of these selection changes is
  // an undo step.
  c.select_chapter(99);
  EXPECT_FALSE(c.has_selected_chapters());
  EXPECT_FALSE(c.can_undo());
}

// ---------------------------------------------------------------------------------------
// Plugin slots.

TEST(PluginSlots, LoadingReplacesAndUnloadingRemovesTheRecords) {
  ProjectController c{fixture()};
  c.take_modified();

  // An unknown track uses up an id.
  EXPECT_EQ(c.load_plugin(99, 0, "builtin:gain", "Gain", {}), std::nullopt);
  // The counter moves from 30 to 31 although nothing was loaded, so the next record below gets 32.
  EXPECT_EQ(c.document().increasing_number, 31u);

  // Into an empty entry of the master.
  const auto first = c.load_plugin(std::nullopt, 0, "builtin:gate", "Noise Gate", {9, 9});
  // LoadedPlugin carries the new record's id and the id of the record it replaced, none for an
  // empty entry.
  EXPECT_EQ(first, (ProjectController::LoadedPlugin{32, std::nullopt}));
  EXPECT_EQ(c.plugin_slot_id(std::nullopt, 0), Id{32});
  ASSERT_NE(c.plugin_slot(32), nullptr);
  // The state {9, 9} is stored as given and a new record is not bypassed.
  EXPECT_EQ(*c.plugin_slot(32), PluginSlot(32, "builtin:gate", "Noise Gate", {9, 9}, false));

  // Into the occupied entry of track 2: the replaced record is gone.
  const auto second = c.load_plugin(2, 1, "builtin:gain", "Gain", {7});
  // Loading into an occupied entry takes the next id, 33, and deletes the replaced record 20
  // rather than keeping it.
  EXPECT_EQ(second, (ProjectController::LoadedPlugin{33, Id{20}}));
  EXPECT_EQ(c.plugin_slot(20), nullptr);
  EXPECT_EQ(c.plugin_slot_id(2, 1), Id{33});

  // Unloading returns the removed record's id, and none for an empty entry or an unknown track.
  EXPECT_EQ(c.unload_plugin(2, 0), std::nullopt);
  EXPECT_EQ(c.unload_plugin(99, 1), std::nullopt);
  EXPECT_EQ(c.unload_plugin(2, 1), Id{33});
  EXPECT_EQ(c.plugin_slot(33), nullptr);
  EXPECT_EQ(c.plugin_slot_id(2, 1), std::nullopt);
  EXPECT_EQ(c.unload_plugin(std::nullopt, 3), Id{21});
  // Of the four records seen here only 32, the master's gate, remains.
  EXPECT_EQ(c.document().plugin_slots.size(), 1u);

  // Loading and unloading are not undo steps and leave the modified flag clear, yet the result
  // still saves.
  EXPECT_FALSE(c.can_undo());
  EXPECT_FALSE(c.take_modified());
  EXPECT_TRUE(c.save(TempFolder() / "slots.corvane"));
}

TEST(PluginSlots, SwapsExchangeEntriesAcrossStripsAndKeepTheRecords) {
  ProjectController c{fixture()};
  c.take_modified();
  const auto records = c.document().plugin_slots;
  // Entry 1 of track 2 and entry 3 of the master trade ids; the record map itself is left exactly
  // as before.
  c.swap_plugins(2, 1, std::nullopt, 3);
  EXPECT_EQ(c.plugin_slot_id(2, 1), Id{21});
  EXPECT_EQ(c.plugin_slot_id(std::nullopt, 3), Id{20});
  EXPECT_EQ(c.document().plugin_slots, records);

  // Within one strip, with an empty entry.
  c.swap_plugins(2, 1, 2, 0);
  // A strip has four entries; entry 1 held 21 and entry 0 was empty, so after the swap 21 is in
  // entry 0 and the rest are empty.
  EXPECT_EQ(c.document().tracks.at(2).plugin_slots(), (SlotRefs{21, std::nullopt, std::nullopt, std::nullopt}));

  // An unknown track on either side changes nothing.
  const std::string before = bytes(c);
  // An unknown track on either side refuses the whole swap, so the known side keeps its entry too.
  c.swap_plugins(99, 0, 2, 0);
  c.swap_plugins(2, 0, 99, 0);
  EXPECT_EQ(bytes(c), before);
  EXPECT_FALSE(c.can_undo());
  EXPECT_FALSE(c.take_modified());

  // The record's state and bypass are changed on the record itself.
  c.plugin_slot(21)->set_bypassed(false);
  c.plugin_slot(21)->set_plugin_state({5, 6});
  EXPECT_EQ(*c.plugin_slot(21), PluginSlot(21, "builtin:limiter", "Limiter", {5, 6}, false));
}

TEST(PluginSlots, AnIndexPastTheStripChangesNothing) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  // Each row returns true when the operation reported nothing; swap_plugins returns nothing, so
  // its rows yield true through the comma operator and rest on the unchanged bytes alone. Index 4
  // is past a four-entry strip on a track and on the master alike.
  const std::vector<std::pair<const char*, std::function<bool(ProjectController&)>>> rows{
      {"load into the master", [](ProjectController& c) { return !c.load_plugin(std::nullopt, 4, "d", "n", {1}); }},
      {"load into a track", [](ProjectController& c) { return !c.load_plugin(2, kMax, "d", "n", {1}); }},
      {"load into an unknown track", [](ProjectController& c) { return !c.load_plugin(99, 4, "d", "n", {}); }},
      {"unload", [](ProjectController& c) { return !c.unload_plugin(2, 4); }},
      {"swap, first index", [](ProjectController& c) { return c.swap_plugins(2, 4, 2, 1), true; }},
      {"swap, second index", [](ProjectController& c) { return c.swap_plugins(2, 1, std::nullopt, 5), true; }},
      {"slot id", [](ProjectController& c) { return !c.plugin_slot_id(std::nullopt, 4); }},
  };
  for (const auto& [name, operation] : rows) {
    SCOPED_TRACE(name);
    ProjectController c{fixture()};
    const std::string before = bytes(c);
    EXPECT_TRUE(operation(c));
    EXPECT_EQ(bytes(c), before);
    // Unlike the unknown track at index 0 in the test above, an unknown track with a bad index
    // leaves the counter at 30, so the index is checked before an id is used up.
    EXPECT_EQ(c.document().increasing_number, 30u);
  }
}

// ---------------------------------------------------------------------------------------
// Settings and sources.

TEST(Settings, DirectSettersStoreWhatTheySayAndTheMasterGainIsAnUndoStep) {
  ProjectController c{fixture()};
  c.take_modified();
  struct ZoomRow {
    double given, stored;
  };
  // Zoom is clamped to 0.25 through 24000: 100000 becomes 24000, 0.1 and -3 become 0.25, each
  // infinity lands on its nearer end, and values inside are kept.
  for (const ZoomRow row : {ZoomRow{100000, 24000}, {0.1, 0.25}, {24000, 24000}, {0.25, 0.25}, {60, 60},
                            {kInf, 24000}, {-kInf, 0.25}, {-3, 0.25}}) {
    EXPECT_EQ(c.set_pixels_per_second(row.given), row.stored) << row.given;
    EXPECT_EQ(c.project().pixels_per_second(), row.stored) << row.given;
  }
  // NaN gets past the clamp and is stored and returned as NaN.
  EXPECT_TRUE(std::isnan(c.set_pixels_per_second(kNaN)));
  EXPECT_TRUE(std::isnan(c.project().pixels_per_second()));

  // The playhead is stored as given, even before zero; neither it, the zoom nor the sample rate is
  // an undo step.
  EXPECT_EQ(c.set_playhead_position(-2.5), -2.5);
  EXPECT_EQ(c.project().playhead_position_in_seconds(), -2.5);
  EXPECT_EQ(c.set_sample_rate(48000), 48000u);
  EXPECT_EQ(c.project().sample_rate(), 48000u);
  EXPECT_FALSE(c.can_undo());

  // Master gain is clamped to 0 through 1 and every set is an undo step: 1.2 is stored as 1.0.
  EXPECT_EQ(c.set_master_gain(1.2), 1.0);
  EXPECT_EQ(c.project().master_gain(), 1.0);
  EXPECT_EQ(c.undo_stack().size(), 1u);
  // The same value again is still a step.
  EXPECT_EQ(c.set_master_gain(1.0), 1.0);
  EXPECT_EQ(c.undo_stack().size(), 2u);
  EXPECT_EQ(c.set_master_gain(-0.3), 0.0);
  // Three steps are stacked, setting 1.0, 1.0 and 0.0: the first undo returns to 1.0, the second
  // still leaves 1.0, and only the third brings back the fixture's 0.5.
  c.undo();
  c.undo();
  EXPECT_EQ(c.project().master_gain(), 1.0);
  c.undo();
  EXPECT_EQ(c.project().master_gain(), 0.5);
  // Master gain steps leave the modified flag clear, like the chapter edits.
  EXPECT_FALSE(c.take_modified());
}

TEST(Settings, SourcesAreTheDistinctPathsOfEveryStoredClip) {
  ProjectController c{fixture()};
  // No clip is stored yet, so there is no source; the paths come from clips, not from tracks.
  EXPECT_TRUE(c.audio_source_ids().empty());
  c.record(InsertClip{a_clip(c.next_id(), 1, {0, 1}, "/takes/a.wav")});
  c.record(InsertClip{a_clip(c.next_id(), 1, {2, 3}, "/takes/a.wav")});
  // Two clips share one path, so the set has two members, not three.
  c.record(InsertClip{a_clip(c.next_id(), 3, {0, 1}, "/takes/deleted track.wav")});
  EXPECT_EQ(c.audio_source_ids(), (std::set<std::string>{"/takes/a.wav", "/takes/deleted track.wav"}));
  // Position 2 is track 3, whose clip keeps its path in the set because a deleted track's clips
  // stay stored.
  c.delete_track(2);
  // The recording clip is stored from its beginning, so its path counts at once.
  c.begin_recording_clip("/recordings/take 1.wav");
  EXPECT_EQ(c.audio_source_ids(),
            (std::set<std::string>{"/recordings/take 1.wav", "/takes/a.wav", "/takes/deleted track.wav"}));
}

// ---------------------------------------------------------------------------------------
// The recording clip.

// Track 1 armed, with clips 40 (8..11) and 41 (12..14) on it, and the playhead at 10.
ProjectController recording_fixture() {
  DataSource doc = fixture();
  doc.clips.emplace(40, a_clip(40, 1, {8, 11}));
  doc.clips.emplace(41, a_clip(41, 1, {12, 14}));
  // The counter is raised to 41 so that the recording clip takes id 42; clips 40 and 41 get the
  // source regions {1, 4} and {1, 3} from a_clip.
  doc.increasing_number = 41;
  doc.project.set_playhead_position_in_seconds(10.0);
  return ProjectController{std::move(doc)};
}

TEST(RecordingClip, GrowsAtThePlayheadAndEndsAsOneUndoStep) {
  ProjectController c = recording_fixture();
  // The snapshot is taken at playhead 10, so the playhead must be put back there before the undo
  // below for the bytes to match.
  const std::string before = compact_bytes(c.document(), false);
  c.take_modified();
  // Beginning adds the clip at once, empty at the playhead, and sets the modified flag but records
  // no step; an open transaction named after the clip id holds the insertion until the end commits
  // it.
  c.begin_recording_clip("/recordings/take.wav");
  ASSERT_EQ(c.recording_clip(), (std::pair<Id, Id>{1, 42}));
  Clip expected(42, 1, "/recordings/take.wav", 0.0, {0, 0}, {10, 10});
  expected.set_recording(true);
  EXPECT_EQ(*clip_of(c, 42), expected);
  EXPECT_TRUE(c.take_modified());
  EXPECT_FALSE(c.can_undo());
  EXPECT_EQ(c.transactions().size(), 1u);
  EXPECT_TRUE(c.transactions().contains("recording_42"));

  // A second begin adds nothing.
  c.begin_recording_clip("/recordings/other.wav");
  // Only clips 40, 41 and 42 are stored, and the counter is still at 42.
  EXPECT_EQ(c.document().clips.size(), 3u);
  EXPECT_EQ(c.document().increasing_number, 42u);

  c.set_playhead_position(12.5);
  // Growing to playhead 12.5 stretches the track region to 10 through 12.5 and the source to 0
  // through 2.5, 2.5 seconds in all; growth is neither a step nor a flag change.
  EXPECT_EQ(c.update_recording_clip(), Id{42});
  EXPECT_EQ(clip_of(c, 42)->track_region(), (AudioRegion{10, 12.5}));
  EXPECT_EQ(clip_of(c, 42)->source_region(), (AudioRegion{0, 2.5}));
  EXPECT_EQ(clip_of(c, 42)->source_audio_duration(), 2.5);
  EXPECT_FALSE(c.take_modified());
  EXPECT_FALSE(c.can_undo());
  EXPECT_TRUE(indexes_agree(c.document(), true));

  // Ending commits one undo step, sets the flag and clears the recording mark on the clip.
  EXPECT_TRUE(c.end_recording_clip());
  EXPECT_EQ(c.recording_clip(), std::nullopt);
  EXPECT_TRUE(c.transactions().empty());
  EXPECT_TRUE(c.take_modified());
  EXPECT_EQ(c.undo_stack().size(), 1u);
  EXPECT_FALSE(clip_of(c, 42)->is_recording());
  // What the recording covered is cut away.
  EXPECT_EQ(clip_of(c, 40)->track_region(), (AudioRegion{8, 10}));
  // The recording covered 10 to 12.5, so clip 40 (8 to 11) keeps 8 to 10 and clip 41 (12 to 14)
  // keeps 12.5 to 14.
  EXPECT_EQ(clip_of(c, 41)->track_region(), (AudioRegion{12.5, 14}));
  EXPECT_TRUE(indexes_agree(c.document(), true));
  const std::string after = compact_bytes(c.document(), false);

  // One undo removes the clip and restores what it covered; the playhead is where it went.
  c.set_playhead_position(10.0);
  c.undo();
  EXPECT_EQ(clip_of(c, 42), nullptr);
  EXPECT_EQ(compact_bytes(c.document(), false), before);
  EXPECT_TRUE(indexes_agree(c.document(), true));
  // Redo is compared with the snapshot taken at playhead 12.5.
  c.set_playhead_position(12.5);
  c.redo();
  EXPECT_EQ(compact_bytes(c.document(), false), after);
  EXPECT_TRUE(indexes_agree(c.document(), true));

  // Without a recording.
  EXPECT_FALSE(c.end_recording_clip());
  EXPECT_EQ(c.update_recording_clip(), std::nullopt);
}

// The growth changes the recording clip outside the commands; when the clip is selected, the
// bounds of the selection that the move limits use must follow its end.
TEST(RecordingClip, TheSelectionBoundsFollowAGrowingSelectedRecordingClip) {
  ProjectController c = recording_fixture();
  c.begin_recording_clip("/recordings/take.wav");
  const Id id = c.recording_clip().value().second;
  c.select_clip(id);
  // The clip starts at 10, so a move of -20 is limited to -10, which would bring it to 0.
  EXPECT_EQ(c.limit_move_offset_seconds(-20), -10);
  ASSERT_TRUE(c.selection_bounds().has_value());
  EXPECT_EQ(c.selection_bounds()->max_end_sec, 10);

  c.set_playhead_position(12.5);
  ASSERT_EQ(c.update_recording_clip(), id);
  // After the update the bounds end at 12.5, the grown end, and stay on track index 0.
  EXPECT_EQ(c.limit_move_offset_seconds(-20), -10);
  ASSERT_TRUE(c.selection_bounds().has_value());
  EXPECT_EQ(c.selection_bounds()->min_start_sec, 10);
  EXPECT_EQ(c.selection_bounds()->max_end_sec, 12.5);
  EXPECT_EQ(c.selection_bounds()->min_track_index, 0u);
  EXPECT_EQ(c.selection_bounds()->max_track_index, 0u);
}

TEST(RecordingClip, BeginNeedsAnArmedTrackAndAFinitePlayheadAndDeselectsTheClips) {
  struct BeginRow {
    const char* name;
    std::function<void(ProjectController&)> prepare;
    // The track recorded on; none when nothing begins.
    std::optional<Id> track;
  };
  // Arming an unknown id disarms every track. The third row arms 3 through the controller and then
  // 2 directly on the record, leaving two armed tracks, and the lower id, 2, is recorded on.
  const std::vector<BeginRow> rows{
      {"no armed track", [](ProjectController& c) { c.arm_track(99); }, std::nullopt},
      {"a playhead that is not a number", [](ProjectController& c) { c.set_playhead_position(kNaN); }, std::nullopt},
      {"an infinite playhead", [](ProjectController& c) { c.set_playhead_position(kInf); }, std::nullopt},
      {"tracks 3 and 2 armed: the first in id order",
       [](ProjectController& c) {
         c.arm_track(3);
         c.track(2)->set_armed_for_recording(true);
       },
       2},
      {"track 1 armed", [](ProjectController&) {}, 1},
  };
  for (const BeginRow& row : rows) {
    SCOPED_TRACE(row.name);
    ProjectController c = recording_fixture();
    // A selected clip on track 2 is inserted first, so a begun recording can be seen to deselect
    // it.
    Clip selected = a_clip(c.next_id(), 2, {0, 1});
    selected.set_selected(true);
    c.record(InsertClip{selected});
    row.prepare(c);
    // A full copy, so that a refused begin can be shown to change neither the clips nor the
    // counter.
    const DataSource before = c.document();
    c.begin_recording_clip("/recordings/take.wav");
    if (!row.track) {
      EXPECT_EQ(c.recording_clip(), std::nullopt);
      EXPECT_EQ(c.document().clips, before.clips);
      EXPECT_EQ(c.document().increasing_number, before.increasing_number);
      EXPECT_TRUE(c.transactions().empty());
      continue;
    }
    ASSERT_TRUE(c.recording_clip());
    EXPECT_EQ(c.recording_clip()->first, *row.track);
    EXPECT_EQ(clip_of(c, c.recording_clip()->second)->track_id(), *row.track);
    for (const auto& [id, clip] : c.document().clips) EXPECT_FALSE(clip.is_selected()) << id;
  }
}

TEST(RecordingClip, BeginKeepsTheRedoStackAndTheEndEmptiesIt) {
  ProjectController c = recording_fixture();
  // The undone step leaves one entry on the redo stack; beginning keeps it and only the end's step
  // drops it.
  c.set_master_gain(0.25);
  c.undo();
  c.begin_recording_clip("/recordings/take.wav");
  EXPECT_TRUE(c.can_redo());
  c.set_playhead_position(11.0);
  c.update_recording_clip();
  EXPECT_TRUE(c.end_recording_clip());
  EXPECT_FALSE(c.can_redo());
  // A recording that covers nothing is still one step, and its undo removes the clip.
  c.set_playhead_position(20.0);
  c.begin_recording_clip("/recordings/take 2.wav");
  const Id clip = c.recording_clip()->second;
  c.set_playhead_position(21.0);
  c.update_recording_clip();
  EXPECT_TRUE(c.end_recording_clip());
  EXPECT_EQ(c.undo_stack().size(), 2u);
  c.undo();
  EXPECT_EQ(clip_of(c, clip), nullptr);
}

TEST(RecordingClip, APlayheadThatIsNotFiniteOrBeforeTheClipIsNotFollowed) {
  // 9.5 lies before the clip's start at 10; every such playhead is ignored, and the update still
  // returns the id with the clip as it was after growing to 11.
  for (const double playhead : {kNaN, kInf, -kInf, 9.5}) {
    SCOPED_TRACE(playhead);
    ProjectController c = recording_fixture();
    c.begin_recording_clip("/recordings/take.wav");
    c.set_playhead_position(11.0);
    const Id id = c.update_recording_clip().value();
    const Clip grown = *clip_of(c, id);
    c.set_playhead_position(playhead);
    EXPECT_EQ(c.update_recording_clip(), id);
    EXPECT_EQ(*clip_of(c, id), grown);
    c.set_playhead_position(12.0);
    // Ending at a later finite playhead still works and the result saves.
    EXPECT_TRUE(c.end_recording_clip());
    EXPECT_TRUE(c.save(TempFolder() / "recorded.corvane"));
  }
}

// Set back exactly to the clip's start, the playhead is followed: the clip, not yet heard,
// has no length left, and its source none.
TEST(RecordingClip, APlayheadSetBackToTheClipsStartIsFollowed) {
  ProjectController c = recording_fixture();
  c.begin_recording_clip("/recordings/take.wav");
  c.set_playhead_position(12.5);
  const Id id = c.update_recording_clip().value();
  c.set_playhead_position(10.0);
  EXPECT_EQ(c.update_recording_clip(), id);
  EXPECT_EQ(clip_of(c, id)->track_region(), (AudioRegion{10, 10}));
  EXPECT_EQ(clip_of(c, id)->source_region(), (AudioRegion{0, 0}));
  EXPECT_EQ(clip_of(c, id)->source_audio_duration(), 0.0);
  EXPECT_TRUE(indexes_agree(c.document(), true));
}

// A clip before 0 would lose its head to the next cut (a cut keeps the part before its range
// only for clips that start at 0 or later), so a recording does not begin there.
TEST(RecordingClip, APlayheadBeforeZeroBeginsNothing) {
  // -1e-9, just below zero, is already refused; 0.0 below is accepted.
  for (const double playhead : {-1.0, -1e-9}) {
    SCOPED_TRACE(playhead);
    ProjectController c = recording_fixture();
    c.set_playhead_position(playhead);
    const DataSource before = c.document();
    c.begin_recording_clip("/recordings/take.wav");
    EXPECT_EQ(c.recording_clip(), std::nullopt);
    EXPECT_EQ(c.document().clips, before.clips);
    EXPECT_EQ(c.document().increasing_number, before.increasing_number);
    EXPECT_TRUE(c.transactions().empty());
  }
  ProjectController c = recording_fixture();
  c.set_playhead_position(0.0);
  c.begin_recording_clip("/recordings/take.wav");
  EXPECT_TRUE(c.recording_clip());
}

TEST(RecordingClip, AnInstallOrALostClipEndsTheRecording) {
  {
    ProjectController c = recording_fixture();
    c.begin_recording_clip("/recordings/take.wav");
    // Installing another document drops the recording along with its open transaction, so update
    // and end then find nothing.
    c.replace_data_source(DataSource::new_document());
    EXPECT_EQ(c.recording_clip(), std::nullopt);
    EXPECT_TRUE(c.transactions().empty());
    EXPECT_EQ(c.update_recording_clip(), std::nullopt);
    EXPECT_FALSE(c.end_recording_clip());
  }
  {
    ProjectController c = recording_fixture();
    c.begin_recording_clip("/recordings/take.wav");
    const Id id = c.recording_clip()->second;
    // Removing the recording clip through a command is itself an undo step, the only one on the
    // stack; the recording and its transaction are then dropped.
    c.record(RemoveClip{id});
    EXPECT_EQ(c.update_recording_clip(), std::nullopt);
    EXPECT_FALSE(c.end_recording_clip());
    EXPECT_EQ(c.recording_clip(), std::nullopt);
    // Nothing can commit the insertion any more.
    EXPECT_TRUE(c.transactions().empty());
    EXPECT_EQ(c.undo_stack().size(), 1u);
  }
}

// ---------------------------------------------------------------------------------------
// Random chains: these operations mixed with clip and other edits, each step one undo step,
// walked back and forth with undo and redo.

class AreaSteps {
 public:
  // Keeps a reference to the shared random source, which must outlive this object.
  explicit AreaSteps(testing::EditSteps& steps) : steps_(steps) {}

  // Number of recordings that ended as undo steps; the property test sums these over all seeds.
  std::size_t recordings() const { return recordings_; }

  // One random recorded operation of this area, a clip editing operation (with the
  // selection and clipboard operations around it), or a random edit command recorded as it
  // is. True when it recorded a step; `rebuilt` says whether it rebuilt the chapter order.
  bool step(ProjectController& c, bool& rebuilt) {
    const DataSource& doc = c.document();
    const std::size_t tracks = doc.track_order.size();
    const std::size_t before = c.undo_stack().size();
    rebuilt = false;
    // Cases 0 to 8 are this file's operations, 9 a whole recording, 10 to 12 a clip operation and
    // any other draw a random edit command recorded as it is.
    switch (steps_.below(15)) {
      case 0:
        // Adding stops at 8 tracks, well under the 16-track limit, so the count limit never
        // refuses an add here.
        if (tracks >= 8) return false;
        c.add_track(steps_.below(tracks + 1));
        break;
      case 1:
        // Positions reach one past the end, so some swaps are refused and record nothing.
        c.swap_tracks(steps_.below(tracks + 2), steps_.below(tracks + 2));
        break;
      case 2:
        // Deleting on only half the draws keeps tracks around for the other operations.
        if (tracks == 0 || steps_.chance(0.5)) return false;
        c.delete_track(steps_.below(tracks));
        break;
      case 3:
        c.rename_track(pick(doc.tracks), steps_.chance(0.5) ? "Host" : "");
        break;
      case 4:
        c.add_chapter(steps_.real(0, 100));
        rebuilt = true;
        break;
      case 5:
        c.delete_chapter(pick(doc.chapters));
        rebuilt = true;
        break;
      case 6:
        c.shift_chapter(pick(doc.chapters), steps_.real(0, 100));
        break;
      case 7:
        c.rename_chapter(pick(doc.chapters), steps_.chance(0.5) ? "Outro" : "Köln");
        break;
      case 8:
        c.set_master_gain(steps_.real(-0.5, 1.5));
        break;
      case 9:
        if (record_once(c)) ++recordings_;
        break;
      case 10:
      case 11:
      case 12: {
        const std::string what = testing::clip_operation(steps_, c);
        // A clip operation, with its selection and clipboard steps, may record at most one undo
        // step.
        EXPECT_LE(c.undo_stack().size(), before + 1) << what << " recorded more than one undo step";
        break;
      }
      default:
        c.record(steps_.command(c));
        break;
    }
    // rebuilt counts only when a step was recorded, since a refused add or delete leaves the
    // chapter order as it was.
    rebuilt = rebuilt && c.undo_stack().size() > before;
    // Whether a step was recorded is read from the undo stack size, not from any operation's
    // return value.
    return c.undo_stack().size() > before;
  }

 private:
  template <class Map>
  Id pick(const Map& map) {
    // An empty map or one draw in ten gives the unknown id, so refusals of unknown ids are mixed
    // in.
    if (map.empty() || steps_.chance(0.1)) return testing::EditSteps::kUnknownId;
    auto it = map.begin();
    // Walks to a random member of the map; its key is the id returned.
    std::advance(it, static_cast<std::ptrdiff_t>(steps_.below(map.size())));
    return it->first;
  }

  // A recording from a finite start, updated while the playhead advances; the playhead is
  // then put back, so that the step's states are taken outside its moves.
  bool record_once(ProjectController& c) {
    const double playhead = c.project().playhead_position_in_seconds();
    // Nine starts in ten fall within 0 to 25, near the stored clips; the rest may reach 10000.
    c.set_playhead_position(steps_.chance(0.9) ? steps_.real(0, 25) : steps_.real(0, 1e4));
    // Half the recordings use a path with non-ASCII characters.
    c.begin_recording_clip(steps_.chance(0.5) ? "/recordings/take.wav" : "/recordings/другой.wav");
    const std::size_t updates = steps_.below(6);
    for (std::size_t i = 0; i < updates; ++i) {
      // Each update moves the playhead forward by 0 to 4 seconds, so the clip can only grow.
      c.set_playhead_position(c.project().playhead_position_in_seconds() + steps_.real(0, 4));
      c.update_recording_clip();
      // The indexes are checked while the recording is still open, between updates.
      EXPECT_TRUE(indexes_agree(c.document(), false));
    }
    const bool ended = c.end_recording_clip();
    // Putting the playhead back means a draw that records nothing leaves the bytes as they were,
    // and a recorded step differs only by the recording itself.
    c.set_playhead_position(playhead);
    return ended;
  }

  testing::EditSteps& steps_;
  std::size_t recordings_ = 0;
};

TEST(TracksChaptersSlotsProperty, EveryStepIsUndoneAndRedone) {
  // Finished recordings over all seeds.
  std::size_t recordings = 0;
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    testing::EditSteps steps(seed);
    AreaSteps area(steps);
    ProjectController c;
    bool rebuilt = false;
    // Odd seeds start from a document built by up to 29 random steps, even seeds from a new one.
    const std::size_t warm_up = seed % 2 == 0 ? 0 : steps.below(30);
    for (std::size_t i = 0; i < warm_up; ++i) area.step(c, rebuilt);
    // The warmed document is copied and installed, and the chain below starts from it.
    c.replace_data_source(DataSource(c.document()));
    // A recording needs an armed track.
    if (const auto first = c.track_id_at(0)) c.arm_track(*first);

    // The chain starts from the current document and receives each recorded step with its undo
    // entry and the rebuilt flag.
    testing::EditChain chain(c.document());
    for (int i = 0; i < 40; ++i) {
      const std::string before = compact_bytes(c.document(), false);
      // A draw that recorded nothing must leave the document bytes exactly as they were.
      if (!area.step(c, rebuilt)) {
        ASSERT_EQ(compact_bytes(c.document(), false), before);
        continue;
      }
      // The newest undo entry is the step just recorded.
      ASSERT_TRUE(chain.step(c.document(), c.undo_stack().back(), rebuilt));
    }
    // After 40 draws the whole chain is walked back and forth with undo and redo.
    ASSERT_TRUE(chain.undo_and_redo_all(c));
    recordings += area.recordings();
  }
  // The chains held recordings.
  EXPECT_GT(recordings, 60u);
}

}  // namespace
}  // namespace drune
