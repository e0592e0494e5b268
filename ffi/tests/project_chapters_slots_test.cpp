// Chapters, settings, sources and plugin slots through the flat functions, in the cases
// that need the rest of the controller: undo steps, the modified flag, saved files, tracks
// and clips. Those are driven on the controller the handle holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "corvane/testing/stdout_capture.h"
#include "corvane/testing/test_files.h"
#include "corvane_ffi.h"
#include "detached_workers.h"
#include "project_handle.h"

namespace {

using corvane::testing::read_bytes;
using corvane::testing::StdoutCapture;
using corvane::testing::TempFolder;
using corvane::testing::write_bytes;

// NaN is refused by every setter used below, while the infinities are refused by some setters and
// clamped to a bound by others.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A project handle made by project_new and freed with project_free; its update check is
// never started.
struct Handle {
  // p is created by the default member initialiser, so each Handle owns exactly one controller;
  // the deleted copy operations keep project_free from running twice on it.
  ProjectController* p = project_new();
  ~Handle() { project_free(p); }
  // Reaches the controller through the handle's inner member, so the tests can call undo, save,
  // load and the undo stack directly.
  drune::ProjectController& c() const { return p->inner; }
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

// Copies the returned string and frees it with string_free; a null pointer reads as "(null)", so a
// comparison against "" can tell an empty string from a missing one.
std::string take(char* s) {
  std::string out = s ? s : "(null)";
  if (s) string_free(s);
  return out;
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // The search starts again one character after each match, so overlapping matches count: "aaa"
  // holds "aa" twice.
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Replaces the one occurrence of `from` in the file.
void edit_file(const std::string& path, const std::string& from, const std::string& to) {
  std::string text = read_bytes(path);
  const auto at = text.find(from);
  // In a void helper, a failing ASSERT only returns from the helper; the calling test carries on
  // after the failure has been recorded.
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  write_bytes(path, text);
}

TEST(FlatChapters, EditsAreUndoableAndNeverSetTheModifiedFlag) {
  Handle h;
  project_add_chapter(h.p, 12.5);
  ASSERT_EQ(project_chapter_count(h.p), 1u);
  const auto id = static_cast<std::uint64_t>(project_chapter_id_at(h.p, 0));
  EXPECT_EQ(take(project_chapter_title(h.p, id)), "Untitled Chapter");
  EXPECT_EQ(project_chapter_start(h.p, id), 12.5);
  EXPECT_FALSE(project_chapter_is_selected(h.p, id));
  EXPECT_EQ(h.c().undo_stack().size(), 1u);
  // take_modified stays false after the edit and after its undo, even though the undo stack grows.
  EXPECT_FALSE(h.c().take_modified());
  h.c().undo();
  EXPECT_EQ(project_chapter_count(h.p), 0u);
  EXPECT_FALSE(h.c().take_modified());

  project_add_chapter(h.p, 3.0);
  const auto chapter = static_cast<std::uint64_t>(project_chapter_id_at(h.p, 0));
  // Baseline for the step counts below: each edit that is accepted adds exactly one step.
  const std::size_t steps = h.c().undo_stack().size();
  project_rename_chapter(h.p, chapter, "Opening");
  EXPECT_EQ(h.c().undo_stack().size(), steps + 1);
  // A title that fails the UTF-8 check is refused, and no step is added.
  project_rename_chapter(h.p, chapter, "Bad \xff");
  EXPECT_EQ(h.c().undo_stack().size(), steps + 1);
  project_shift_chapter(h.p, chapter, 4.0);
  EXPECT_EQ(h.c().undo_stack().size(), steps + 2);
  // Selecting and deselecting do not add undo steps.
  project_select_chapter(h.p, chapter);
  EXPECT_TRUE(h.c().has_selected_chapters());
  EXPECT_EQ(h.c().undo_stack().size(), steps + 2);
  project_deselect_chapter(h.p);
  EXPECT_FALSE(h.c().has_selected_chapters());
  // An unknown chapter id adds no step.
  project_delete_chapter(h.p, 999999);
  EXPECT_EQ(h.c().undo_stack().size(), steps + 2);
  project_delete_chapter(h.p, chapter);
  EXPECT_EQ(h.c().undo_stack().size(), steps + 3);
  // The first undo reverts the delete and the second reverts the shift, so the start reads 3.0
  // again.
  h.c().undo();
  h.c().undo();
  EXPECT_EQ(project_chapter_start(h.p, chapter), 3.0);
  // The third undo reverts the rename, which restores the default title.
  h.c().undo();
  EXPECT_EQ(take(project_chapter_title(h.p, chapter)), "Untitled Chapter");
  EXPECT_FALSE(h.c().take_modified());
}

TEST(FlatChapters, ATitleHoldingANulReadsBackEmpty) {
  TempFolder dir;
  const std::string path = dir / "nul.cvn";
  Handle h;
  project_add_chapter(h.p, 1.0);
  ASSERT_TRUE(h.c().save(path));
  // Edits the saved JSON so that the title holds an escaped NUL between A and B.
  edit_file(path, "\"Untitled Chapter\"", "\"A\\u0000B\"");
  ASSERT_EQ(h.c().load(path), drune::LoadOutcome::success);
  const auto id = static_cast<std::uint64_t>(project_chapter_id_at(h.p, 0));
  // Confirms that the loader kept all three bytes, so the empty title below comes from the flat
  // getter and not from loading.
  ASSERT_EQ(h.c().chapter(id)->title(), std::string("A\0B", 3));
  StdoutCapture out;
  EXPECT_EQ(take(project_chapter_title(h.p, id)), "");
  EXPECT_EQ(count_of(out.text(), "[ERROR] "), 0u);
}

TEST(FlatSettings, MasterGainStepsSampleRateUnsavedPlayheadSaved) {
  TempFolder dir;
  const std::string path = dir / "settings.cvn";
  Handle h;
  // 1.5 is clamped, and the setter returns the stored value of 1.0.
  EXPECT_EQ(project_set_master_gain(h.p, 1.5), 1.0);
  EXPECT_EQ(h.c().undo_stack().size(), 1u);
  // Setting the same value of 1.0 again still adds a step: the stack goes from 1 to 2.
  EXPECT_EQ(project_set_master_gain(h.p, 1.0), 1.0);
  EXPECT_EQ(h.c().undo_stack().size(), 2u);
  EXPECT_EQ(project_set_master_gain(h.p, 0.3), 0.3);
  h.c().undo();
  EXPECT_EQ(project_master_gain(h.p), 1.0);
  EXPECT_FALSE(h.c().take_modified());

  EXPECT_EQ(project_sample_rate(h.p), 0u);
  ASSERT_TRUE(h.c().save(path));
  // The sample rate is set after the save, yet has_changes_against stays false, and the reloaded
  // handle below reads 0; the rate is not part of the saved file.
  EXPECT_EQ(project_set_sample_rate(h.p, 48000), 48000u);
  EXPECT_EQ(h.c().has_changes_against(path).value(), false);

  // The playhead and the zoom do change the file, and a second handle reads them back after the
  // save.
  EXPECT_EQ(project_set_playhead_position(h.p, 12.75), 12.75);
  EXPECT_EQ(project_set_pixels_per_second(h.p, 300.0), 300.0);
  EXPECT_EQ(h.c().has_changes_against(path).value(), true);
  ASSERT_TRUE(h.c().save(path));
  Handle other;
  ASSERT_EQ(other.c().load(path), drune::LoadOutcome::success);
  EXPECT_EQ(project_playhead_position(other.p), 12.75);
  EXPECT_EQ(project_pixels_per_second(other.p), 300.0);
  EXPECT_EQ(project_sample_rate(other.p), 0u);
}

TEST(FlatSettings, TheRecordingClipGrowsToThePlayhead) {
  Handle h;
  h.c().arm_track(1);
  project_set_playhead_position(h.p, 10.0);
  // The clip begins at the current playhead, so the playhead is set to 10.0 first.
  h.c().begin_recording_clip("take.wav");
  project_set_playhead_position(h.p, 12.5);
  // The update stretches the clip to the new playhead: 12.5 − 10.0 = 2.5 s, both on the track and
  // in the source.
  const auto id = h.c().update_recording_clip();
  ASSERT_TRUE(id);
  const drune::Clip* clip = h.c().clip(*id);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->track_region().from_sec, 10.0);
  EXPECT_EQ(clip->track_region().to_sec, 12.5);
  EXPECT_EQ(clip->source_region().from_sec, 0.0);
  EXPECT_EQ(clip->source_region().to_sec, 2.5);
  EXPECT_EQ(clip->source_audio_duration(), 2.5);
  // A refused playhead leaves the clip where it is.
  {
    StdoutCapture out;
    project_set_playhead_position(h.p, kInf);
    // The refused infinite playhead leaves the update returning the same clip id, and the clip's
    // end stays at 12.5.
    EXPECT_EQ(h.c().update_recording_clip(), id);
    EXPECT_EQ(count_of(out.text(), "[ERROR] caller error in project_set_playhead_position: "), 1u);
  }
  EXPECT_EQ(h.c().clip(*id)->track_region().to_sec, 12.5);
  EXPECT_TRUE(h.c().end_recording_clip());
  // Ending the recording leaves a single undo step, and undoing it removes the clip entirely.
  h.c().undo();
  EXPECT_EQ(h.c().clip(*id), nullptr);
}

TEST(FlatSettings, NonFiniteValuesLeaveTheDocumentAsSaved) {
  TempFolder dir;
  const std::string path = dir / "before.cvn";
  Handle h;
  project_add_chapter(h.p, 5.0);
  const auto chapter = static_cast<std::uint64_t>(project_chapter_id_at(h.p, 0));
  project_set_playhead_position(h.p, 2.0);
  project_set_pixels_per_second(h.p, 50.0);
  project_set_master_gain(h.p, 0.5);
  ASSERT_TRUE(h.c().save(path));
  const std::size_t steps = h.c().undo_stack().size();

  StdoutCapture out;
  // Three bad values × three functions give 9 caller-error lines; each refused playhead returns
  // the stored 2.0.
  for (const double bad : {kNaN, kInf, -kInf}) {
    project_add_chapter(h.p, bad);
    project_shift_chapter(h.p, chapter, bad);
    EXPECT_EQ(project_set_playhead_position(h.p, bad), 2.0);
  }
  // NaN zoom and NaN gain add one line each, so the log holds 3 + 3 + 3 + 1 + 1 = 11 lines and no
  // others.
  EXPECT_EQ(project_set_pixels_per_second(h.p, kNaN), 50.0);
  EXPECT_EQ(project_set_master_gain(h.p, kNaN), 0.5);
  const std::string log = out.text();
  EXPECT_EQ(count_of(log, "[ERROR] caller error in project_add_chapter: "), 3u);
  EXPECT_EQ(count_of(log, "[ERROR] caller error in project_shift_chapter: "), 3u);
  EXPECT_EQ(count_of(log, "[ERROR] caller error in project_set_playhead_position: "), 3u);
  EXPECT_EQ(count_of(log, "[ERROR] caller error in project_set_pixels_per_second: "), 1u);
  EXPECT_EQ(count_of(log, "[ERROR] caller error in project_set_master_gain: "), 1u);
  EXPECT_EQ(count_of(log, "[ERROR] "), 11u);
  EXPECT_EQ(h.c().undo_stack().size(), steps);
  // The refused values never reached the document, so it still matches the file saved before them.
  EXPECT_EQ(h.c().has_changes_against(path).value(), false);
  // So the next save still works.
  EXPECT_TRUE(h.c().save(dir / "after.cvn"));

  // The infinities are bounds for the zoom and the gain: stored, no line.
  const std::size_t lines = count_of(out.text(), "[ERROR] ");
  // Infinite zoom is clamped to 24000 or 0.25 with no log line.
  EXPECT_EQ(project_set_pixels_per_second(h.p, kInf), 24000.0);
  EXPECT_EQ(project_set_pixels_per_second(h.p, -kInf), 0.25);
  // Infinite gain is clamped to 1.0 or 0.0.
  EXPECT_EQ(project_set_master_gain(h.p, kInf), 1.0);
  EXPECT_EQ(project_set_master_gain(h.p, -kInf), 0.0);
  // Four setter calls add only two steps, and the two gain changes add one each, so the zoom
  // changes add none.
  EXPECT_EQ(h.c().undo_stack().size(), steps + 2);
  EXPECT_EQ(count_of(out.text(), "[ERROR] "), lines);
  EXPECT_TRUE(h.c().save(dir / "bounds.cvn"));
}

std::vector<std::string> sources_of(ProjectController* p) {
  // Each entry is freed through take and the list through audio_buffer_list_free; the result is
  // sorted because the tests do not rely on the list's order.
  AudioBufferList* list = project_audio_buffer_list(p);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < audio_buffer_list_len(list); ++i) out.push_back(take(audio_buffer_list_get(list, i)));
  audio_buffer_list_free(list);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(FlatSources, DistinctPathsOfEveryStoredClipAsASnapshot) {
  Handle h;
  h.c().add_track(1);
  ASSERT_TRUE(h.c().add_clip(0, "/a.wav", 2.0, 0.0));
  // A second clip on /a.wav adds no second entry: the paths are distinct.
  ASSERT_TRUE(h.c().add_clip(0, "/a.wav", 2.0, 5.0));
  ASSERT_TRUE(h.c().add_clip(1, "/b.wav", 1.0, 0.0));
  EXPECT_EQ(sources_of(h.p), (std::vector<std::string>{"/a.wav", "/b.wav"}));
  // The clips of a deleted track still count.
  h.c().delete_track(1);
  EXPECT_EQ(sources_of(h.p), (std::vector<std::string>{"/a.wav", "/b.wav"}));

  // Taken before the document is replaced, this list still yields both paths afterwards, so it is
  // a snapshot and not a live view.
  AudioBufferList* before = project_audio_buffer_list(h.p);
  h.c().replace_data_source(drune::DataSource::new_document());
  EXPECT_TRUE(sources_of(h.p).empty());
  ASSERT_EQ(audio_buffer_list_len(before), 2u);
  std::vector<std::string> kept{take(audio_buffer_list_get(before, 0)), take(audio_buffer_list_get(before, 1))};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"/a.wav", "/b.wav"}));
  {
    StdoutCapture out;
    // Index 2 on a two-entry list returns "" and logs exactly one caller error.
    EXPECT_EQ(take(audio_buffer_list_get(before, 2)), "");
    EXPECT_EQ(count_of(out.text(), "[ERROR] caller error in audio_buffer_list_get: "), 1u);
  }
  audio_buffer_list_free(before);
}

TEST(FlatSources, APathHoldingANulReadsBackEmpty) {
  TempFolder dir;
  const std::string path = dir / "nul.cvn";
  Handle h;
  ASSERT_TRUE(h.c().add_clip(0, "x.wav", 1.0, 0.0));
  ASSERT_TRUE(h.c().save(path));
  // Edits the saved path so that it holds an escaped NUL; the loaded list keeps its one entry, and
  // that entry reads back as "".
  edit_file(path, "\"x.wav\"", "\"x\\u0000.wav\"");
  ASSERT_EQ(h.c().load(path), drune::LoadOutcome::success);
  AudioBufferList* list = project_audio_buffer_list(h.p);
  ASSERT_EQ(audio_buffer_list_len(list), 1u);
  EXPECT_EQ(take(audio_buffer_list_get(list, 0)), "");
  audio_buffer_list_free(list);
}

std::int64_t load_into(ProjectController* p, std::int64_t track, std::int64_t slot) {
  std::int64_t id = -1;
  std::int64_t replaced = -1;
  // Passing nullptr with size 0 loads the plugin with no state blob; the replaced output is
  // ignored, and the returned id stays -1 when nothing is loaded.
  project_load_plugin(p, track, slot, "vst3:comp", "Comp", nullptr, 0, &id, &replaced);
  return id;
}

TEST(FlatPluginSlots, TheListFollowsTrackIdsNotTrackOrder) {
  Handle h;
  const auto a = static_cast<std::int64_t>(h.c().add_track(1).value());
  const auto b = static_cast<std::int64_t>(h.c().add_track(2).value());
  ASSERT_LT(a, b);
  h.c().swap_tracks(1, 2);
  // After the swap, b comes before a by position, which lets the list order below show track ids
  // rather than positions.
  ASSERT_EQ(h.c().track_id_at(1), static_cast<drune::Id>(b));
  const std::size_t steps = h.c().undo_stack().size();
  // The slots are loaded in the order b, a, master, but the list is expected in the order a, b,
  // then track -1.
  const std::int64_t in_b = load_into(h.p, b, 2);
  const std::int64_t in_a = load_into(h.p, a, 0);
  const std::int64_t in_master = load_into(h.p, -1, 1);
  PluginSlotList* list = project_plugin_slot_list(h.p);
  ASSERT_EQ(plugin_slot_list_len(list), 3u);
  const std::int64_t tracks[] = {a, b, -1};
  const std::size_t slots[] = {0, 2, 1};
  const std::int64_t ids[] = {in_a, in_b, in_master};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(plugin_slot_list_track_id(list, i), tracks[i]) << i;
    EXPECT_EQ(plugin_slot_list_slot_index(list, i), slots[i]) << i;
    EXPECT_EQ(plugin_slot_list_slot_id(list, i), static_cast<std::uint64_t>(ids[i])) << i;
  }
  std::int64_t removed = -1;
  // The list is not touched by the unload: it keeps 3 entries and still shows a's slot.
  EXPECT_TRUE(project_unload_plugin(h.p, a, 0, &removed));
  EXPECT_EQ(plugin_slot_list_len(list), 3u);
  EXPECT_EQ(plugin_slot_list_slot_id(list, 0), static_cast<std::uint64_t>(in_a));
  plugin_slot_list_free(list);
  // Slots change directly: no undo step.
  EXPECT_EQ(h.c().undo_stack().size(), steps);
}

TEST(FlatPluginSlots, IdsUsedUpSeenThroughTheNextTrack) {
  Handle h;
  const drune::Id first = h.c().add_track(1).value();
  std::int64_t id = 99;
  std::int64_t replaced = 99;
  // An unknown track uses one id.
  project_load_plugin(h.p, 424242, 0, "d", "n", nullptr, 0, &id, &replaced);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(replaced, -1);
  EXPECT_EQ(h.c().add_track(0), first + 2);
  // A refused load uses none.
  {
    StdoutCapture out;
    // The call with slot index 4 and the call with a name that fails the UTF-8 check are both
    // refused; their log lines are captured and not checked.
    project_load_plugin(h.p, 1, 4, "d", "n", nullptr, 0, &id, &replaced);
    project_load_plugin(h.p, 1, 0, "d", "n\xff", nullptr, 0, &id, &replaced);
  }
  // first + 2 went to the add_track call above, so first + 3 shows that neither refused load
  // consumed an id.
  EXPECT_EQ(h.c().add_track(0), first + 3);
}

TEST(FlatPluginSlots, StateBlobsSurviveSaveResetAndLoad) {
  TempFolder dir;
  const std::string path = dir / "blob.cvn";
  Handle h;
  std::vector<std::uint8_t> state(1024);
  // The blob holds 1024 bytes cycling through 0..255, so a shifted or truncated copy would compare
  // unequal.
  for (std::size_t i = 0; i < state.size(); ++i) state[i] = static_cast<std::uint8_t>(i % 256);
  std::int64_t id = -1;
  std::int64_t replaced = -1;
  project_load_plugin(h.p, 1, 0, "vst3:eq", "EQ", state.data(), state.size(), &id, &replaced);
  project_set_plugin_slot_bypassed(h.p, static_cast<std::uint64_t>(id), true);
  ASSERT_TRUE(h.c().save(path));
  h.c().replace_data_source(drune::DataSource::new_document());
  // Once the document is replaced, the slot id is unknown, and the state size reads -1.
  EXPECT_EQ(project_plugin_slot_state_size(h.p, static_cast<std::uint64_t>(id)), -1);
  ASSERT_EQ(h.c().load(path), drune::LoadOutcome::success);
  const std::int64_t size = project_plugin_slot_state_size(h.p, static_cast<std::uint64_t>(id));
  ASSERT_EQ(size, 1024);
  // The buffer is prefilled with 0xEE, so a copy that reports success but writes nothing still
  // fails the comparison.
  std::vector<std::uint8_t> back(static_cast<std::size_t>(size), 0xEE);
  EXPECT_TRUE(project_plugin_slot_copy_state(h.p, static_cast<std::uint64_t>(id), back.size(), back.data()));
  EXPECT_EQ(back, state);
  EXPECT_TRUE(project_plugin_slot_is_bypassed(h.p, static_cast<std::uint64_t>(id)));
  EXPECT_EQ(take(project_plugin_slot_name(h.p, static_cast<std::uint64_t>(id))), "EQ");
  EXPECT_EQ(take(project_plugin_slot_description_id(h.p, static_cast<std::uint64_t>(id))), "vst3:eq");
}

}  // namespace
