// The project controller's life: undo and redo, installing, loading, saving and the change
// test against real files, the recent-files list and the update check it carries.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "controllers/edit_command.h"
#include "controllers/project_controller.h"
#include "corvane/testing/stdout_capture.h"
#include "corvane/testing/test_files.h"
#include "detached_workers.h"
#include "edit_steps.h"
#include "corvane/testing/https_test_server.h"
#include "models/data_source.h"
#include "update_service_fakes.h"

namespace drune {
namespace {

using corvane::testing::read_bytes;
using corvane::testing::StdoutCapture;
using corvane::testing::TempFolder;
using corvane::testing::with_permissions_enforced;
using corvane::testing::write_bytes;
using testing::compact_bytes;
using testing::indexes_agree;

// Every clip the tests insert comes from here, differing only in id, track and the start that
// shifts the last pair; a start of 3.0, for instance, gives {3.0, 5.0}.
Clip a_clip(Id id, Id track, double start) {
  return Clip(id, track, "/takes/a.wav", 10.0, {0.0, 2.0}, {start, start + 2.0});
}

// The reference file for a new project; the load cases make their broken files by editing this
// text, so they stay close to the real format.
std::string golden() { return read_bytes(std::string(CORVANE_TEST_DATA_DIR) + "/new_project.corvane"); }

// Only the first occurrence is replaced. If the text is not found, the test records a failure
// naming it and gets the text back unchanged, so a case whose reference text has drifted fails
// instead of quietly testing an unbroken file.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A checker factory that always fails. A controller given it has no update check, as the first
// test and the update-check tests show, so these tests start no network worker.
corvane::Result<UpdateChecker> no_update_check() { return corvane::fail("the network worker could not start"); }

TEST(ControllerLife, ANewControllerHasNothingToUndoAndNoChanges) {
  // Captured so the test can show that building a controller whose check fails prints nothing.
  StdoutCapture out;
  ProjectController controller{&no_update_check};
  EXPECT_FALSE(controller.can_undo());
  EXPECT_FALSE(controller.can_redo());
  EXPECT_FALSE(controller.take_modified());
  EXPECT_EQ(controller.has_changes_against(std::nullopt), corvane::Result<bool>(false));
  EXPECT_FALSE(controller.has_update_check());
  EXPECT_EQ(out.text(), "");
}

TEST(ControllerLife, UndoAndRedoAlternateAndTheRedoStackEmptiesOnlyForARealEdit) {
  ProjectController controller;
  controller.record(InsertChapter{Chapter(controller.next_id(), "Intro", 0.0)});
  EXPECT_TRUE(controller.can_undo());
  EXPECT_FALSE(controller.can_redo());
  controller.undo();
  EXPECT_FALSE(controller.can_undo());
  EXPECT_TRUE(controller.can_redo());
  EXPECT_TRUE(controller.document().chapters.empty());
  controller.redo();
  EXPECT_TRUE(controller.can_undo());
  EXPECT_FALSE(controller.can_redo());
  EXPECT_EQ(controller.document().chapters.size(), 1u);

  // An edit that yields Nothing leaves the redo stack; one with an inverse empties it.
  controller.undo();
  // No clip has id 99, so record returns false and leaves the redo stack as it was.
  EXPECT_FALSE(controller.record(UpdateClip{99, {ClipChange::FadeIn{1.0}}}));
  EXPECT_TRUE(controller.can_redo());
  // A master gain change does alter the project, so it is recorded and the redo entry from the
  // undo above is dropped.
  EXPECT_TRUE(controller.record(UpdateProject{{ProjectChange::MasterGain{0.5}}}));
  EXPECT_FALSE(controller.can_redo());

  // Empty stacks do nothing.
  ProjectController fresh;
  fresh.undo();
  fresh.redo();
  // Undo and redo on empty stacks leave the document byte for byte equal to a new document.
  EXPECT_EQ(compact_bytes(fresh.document(), false), compact_bytes(DataSource::new_document(), false));
}

TEST(ControllerLife, OnlyClipAndTrackOrderEditsSetTheModifiedFlag) {
  ProjectController controller;
  const Id chapter = controller.next_id();
  const Id clip = controller.next_id();
  controller.record(InsertChapter{Chapter(chapter, "Intro", 0.0)});
  controller.record(InsertClip{a_clip(clip, 1, 0.0)});
  // take_modified returns the flag and clears it. This call drops the flag set by the clip insert,
  // so the checks below start from false.
  controller.take_modified();

  controller.record(UpdateChapter{chapter, {ChapterChange::Title{"Opening"}}});
  EXPECT_FALSE(controller.take_modified());
  controller.undo();  // a chapter rename undone
  EXPECT_FALSE(controller.take_modified());
  controller.record(RemoveClip{clip});
  EXPECT_TRUE(controller.take_modified());
  // Returns false because the call just above already cleared the flag.
  EXPECT_FALSE(controller.take_modified());
  controller.undo();  // a clip deletion undone
  EXPECT_TRUE(controller.take_modified());
  controller.redo();
  EXPECT_TRUE(controller.take_modified());
}

// Loading real files: the outcome, what is printed, and what the controller keeps.
TEST(ControllerLife, LoadOutcomesAgainstRealFiles) {
  TempFolder dir;
  struct Case {
    const char* name;
    // The folder case is made from an empty text at the loop below.
    std::string text;  // empty: a folder instead of a file
    LoadOutcome outcome;
    std::string printed;
  };
  // The expected text for the empty object has no final newline, so it is matched as a prefix of
  // what is printed.
  const std::vector<Case> cases{
      {"not JSON", "hello", LoadOutcome::file_corrupted,
       "[ERROR] failed to load project: expected value at line 1 column 1\n"},
      {"an empty object", "{}", LoadOutcome::file_corrupted, "[ERROR] failed to load project: missing field `project`"},
      {"a track without is_solo", replaced(golden(), "      \"is_solo\": false,\n", ""), LoadOutcome::file_corrupted,
       "[ERROR] failed to load project: missing field `is_solo` at line 29 column 5\n"},
      {"a folder", "", LoadOutcome::file_corrupted, "[ERROR] failed to load project: Is a directory (os error 21)\n"},
      {"version 2", replaced(golden(), "\"version\": 1", "\"version\": 2"), LoadOutcome::app_outdated, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / (std::string(c.name) + ".corvane");
    if (c.text.empty()) {
      std::filesystem::create_directory(path);
    } else {
      write_bytes(path, c.text);
    }
    ProjectController controller;
    const Id chapter = controller.next_id();
    // The state built here gives one undo entry (the chapter), one redo entry (the undone clip)
    // and one transaction; a failed or outdated load must keep all of them.
    controller.record(InsertChapter{Chapter(chapter, "Kept", 1.0)});
    controller.record(InsertClip{a_clip(controller.next_id(), 1, 0.0)});
    controller.undo();
    controller.apply(Transaction{false, "recording_9", UpdateChapter{chapter, {ChapterChange::Title{"T"}}}});
    // Cleared so that a load which wrongly set the flag would show at the end of the loop.
    controller.take_modified();
    const std::string before = compact_bytes(controller.document(), false);

    StdoutCapture out;
    EXPECT_EQ(controller.load(path), c.outcome);
    if (c.outcome == LoadOutcome::file_corrupted && c.printed.back() != '\n') {
      // rfind with position 0 only finds a match at the start, so this asserts that the printed
      // text begins with the expected line.
      EXPECT_EQ(out.text().rfind(c.printed, 0), 0u) << out.text();
    } else {
      EXPECT_EQ(out.text(), c.printed);
    }
    // Neither a corrupted file nor a newer version changes the document, the stacks, the
    // transactions or the flag.
    EXPECT_EQ(compact_bytes(controller.document(), false), before);
    EXPECT_EQ(controller.undo_stack().size(), 1u);
    EXPECT_EQ(controller.redo_stack().size(), 1u);
    EXPECT_EQ(controller.transactions().size(), 1u);
    EXPECT_FALSE(controller.take_modified());
  }
}

TEST(ControllerLife, ASavedFileLoadsIntoAFreshInstall) {
  TempFolder dir;
  const std::string path = dir / "saved.corvane";
  ProjectController editor;
  editor.record(InsertClip{a_clip(editor.next_id(), 1, 3.0)});
  editor.record(InsertChapter{Chapter(editor.next_id(), "Intro", 0.0)});
  ASSERT_TRUE(editor.save(path));
  EXPECT_TRUE(editor.can_undo());  // a save touches neither the stacks ...
  EXPECT_TRUE(editor.take_modified());  // ... nor the flag

  ProjectController controller;
  // This undo and the transaction give the second controller a redo entry and a transaction, so
  // the load below can be seen to clear them.
  controller.record(UpdateProject{{ProjectChange::MasterGain{0.2}}});
  controller.undo();
  controller.apply(Transaction{false, "k", Nothing{}});
  StdoutCapture out;
  // A successful load prints nothing, empties the stacks, transactions, clipboard, recording clip
  // and selection, and sets the modified flag.
  EXPECT_EQ(controller.load(path), LoadOutcome::success);
  EXPECT_EQ(out.text(), "");
  EXPECT_FALSE(controller.can_undo());
  EXPECT_FALSE(controller.can_redo());
  EXPECT_TRUE(controller.transactions().empty());
  EXPECT_TRUE(controller.clipboard().empty());
  EXPECT_FALSE(controller.recording_clip().has_value());
  EXPECT_FALSE(controller.selection_bounds().has_value());
  EXPECT_TRUE(controller.take_modified());
  // Right after loading, the document matches the file it came from.
  EXPECT_EQ(controller.has_changes_against(std::string_view(path)), corvane::Result<bool>(false));
  EXPECT_EQ(compact_bytes(controller.document(), false), compact_bytes(editor.document(), false));
  EXPECT_TRUE(indexes_agree(controller.document(), true));
}

TEST(ControllerLife, AnEmptyTrackOrderIsFilledInAscendingId) {
  TempFolder dir;
  const std::string path = dir / "order.corvane";
  DataSource doc = DataSource::new_document();
  for (const Id id : {5, 3}) {
    doc.tracks.emplace(id, Track(id, "T"));
    doc.track_order.push_back(id);
  }
  // A new document already has track 1, so the order is set by hand to list it with the two added
  // tracks.
  doc.track_order = {1, 5, 3};
  doc.increasing_number = 5;
  std::string text = doc.to_pretty_json().value();
  // Takes the whole track_order entry out of the pretty JSON; the match depends on the printer's
  // indentation, and replaced fails the test if the layout differs.
  text = replaced(text, "\"track_order\": [\n    1,\n    5,\n    3\n  ],\n", "");
  write_bytes(path, text);

  ProjectController controller;
  ASSERT_EQ(controller.load(path), LoadOutcome::success);
  // The loader fills the order with every track in ascending id, here 1, 3, 5.
  EXPECT_EQ(controller.document().track_order, (std::vector<Id>{1, 3, 5}));
  // In {1, 3, 5} track 5 is at position 2.
  EXPECT_EQ(controller.document().track_positions.at(5), 2u);
  // The file's order was empty, so the document differs from it.
  EXPECT_EQ(controller.has_changes_against(std::string_view(path)), corvane::Result<bool>(true));
}

TEST(ControllerLife, TheChangeTestAfterUndo) {
  TempFolder dir;
  const std::string path = dir / "one clip.corvane";
  ProjectController controller;
  const Id clip = controller.next_id();
  controller.record(InsertClip{a_clip(clip, 1, 0.0)});
  ASSERT_TRUE(controller.save(path));

  // A file that cannot be read gives the system's error text, not a yes or no.
  EXPECT_EQ(controller.has_changes_against(std::string_view(dir / "missing.corvane")).error(),
            "No such file or directory (os error 2)");

  // An inserted clip and its undo: the id counter moved on, and ids are never taken back.
  controller.record(InsertClip{a_clip(controller.next_id(), 1, 5.0)});
  controller.undo();
  EXPECT_EQ(controller.has_changes_against(std::string_view(path)), corvane::Result<bool>(true));

  // A fade change and its undo change nothing that is saved.
  ASSERT_TRUE(controller.save(path));
  controller.record(UpdateClip{clip, {ClipChange::FadeIn{1.5}}});
  // Before the undo, the fade change does show as a difference from the file.
  EXPECT_EQ(controller.has_changes_against(std::string_view(path)), corvane::Result<bool>(true));
  controller.undo();
  EXPECT_EQ(controller.has_changes_against(std::string_view(path)), corvane::Result<bool>(false));
}

TEST(ControllerLife, AFailedSaveReturnsTheErrorPrintsNothingAndKeepsTheFile) {
  TempFolder dir;
  const std::string path = dir / "project.corvane";
  {
    ProjectController controller;
    ASSERT_TRUE(controller.save(path));
  }
  const std::string old = read_bytes(path);

  // A non-finite master gain has no form in the file.
  {
    ProjectController controller;
    controller.record(InsertClip{a_clip(controller.next_id(), 1, 0.0)});
    controller.record(UpdateProject{{ProjectChange::MasterGain{std::numeric_limits<double>::quiet_NaN()}}});
    // Clears the flag from the clip insert; the assert below shows the failed save does not set it
    // again.
    controller.take_modified();
    StdoutCapture out;
    EXPECT_EQ(controller.save(path).error(), "cannot save non-finite number in `project.master_gain`");
    // The change test fails with the same message as the save instead of answering yes or no.
    EXPECT_EQ(controller.has_changes_against(std::string_view(path)).error(),
              "cannot save non-finite number in `project.master_gain`");
    EXPECT_EQ(out.text(), "");
    EXPECT_FALSE(controller.take_modified());
    EXPECT_EQ(read_bytes(path), old);
  }
  // A project file the user may not write.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  with_permissions_enforced([&] {
    ProjectController controller;
    controller.record(InsertClip{a_clip(controller.next_id(), 1, 0.0)});
    StdoutCapture out;
    EXPECT_EQ(controller.save(path).error(), "Permission denied (os error 13)");
    EXPECT_EQ(out.text(), "");
    // The flag set by the insert is still there, since nothing took it and the save failed.
    EXPECT_TRUE(controller.take_modified());
    EXPECT_EQ(read_bytes(path), old);
  });
  ::chmod(path.c_str(), 0644);
}

// Random steps recorded through the controller, taken back with undo() and redo().
TEST(ControllerLifeProperty, UndoAndRedoWalkEveryRecordedChain) {
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    testing::EditSteps steps(seed);
    ProjectController controller;
    // Odd seeds first record up to 29 steps, so the chain can start from a document that is not
    // new.
    const std::size_t warm_up = seed % 2 == 0 ? 0 : steps.below(30);
    for (std::size_t i = 0; i < warm_up; ++i) controller.record(steps.command(controller));
    // Installing a copy of its own document empties the undo stack, as the next assert checks,
    // while the warmed-up document stays.
    controller.replace_data_source(DataSource(controller.document()));
    ASSERT_FALSE(controller.can_undo());

    testing::EditChain chain(controller.document());
    for (int i = 0; i < 40; ++i) {
      const std::string before = compact_bytes(controller.document(), false);
      const EditCommand command = steps.command(controller);
      // A command the controller refuses must leave the document byte for byte unchanged, and is
      // not added to the chain.
      if (!controller.record(command)) {
        ASSERT_EQ(compact_bytes(controller.document(), false), before) << command;
        continue;
      }
      const bool rebuilt = testing::rebuilt_chapter_order(command, controller.undo_stack().back());
      ASSERT_TRUE(chain.step(controller.document(), controller.undo_stack().back(), rebuilt)) << command;
    }
    ASSERT_TRUE(chain.undo_and_redo_all(controller));
  }
}

// Interleavings of edits, undos, redos and installs against a model of the stack depths.
TEST(ControllerLifeProperty, TheStacksFollowAModelOfTheirDepths) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    testing::EditSteps steps(seed);
    ProjectController controller;
    std::size_t undo_depth = 0;
    std::size_t redo_depth = 0;
    for (int i = 0; i < 150; ++i) {
      const std::size_t choice = steps.below(100);
      if (choice < 45) {
        // The model pushes one undo entry and empties redo only when record accepts the command.
        // After three edits and two undos it holds undo 1 and redo 2; one more edit gives undo 2
        // and redo 0.
        if (controller.record(steps.command(controller))) {
          ++undo_depth;
          redo_depth = 0;
        }
      } else if (choice < 70) {
        controller.undo();
        // Undo and redo on empty stacks change nothing, so the model only moves an entry when the
        // stack it takes from is not empty.
        if (undo_depth > 0) --undo_depth, ++redo_depth;
      } else if (choice < 95) {
        controller.redo();
        if (redo_depth > 0) --redo_depth, ++undo_depth;
      } else {
        // An applied transaction followed by an install of the document leaves both stacks and the
        // transactions empty and sets the modified flag.
        controller.apply(Transaction{false, "k", steps.command(controller)});
        controller.replace_data_source(DataSource(controller.document()));
        undo_depth = redo_depth = 0;
        ASSERT_TRUE(controller.transactions().empty());
        ASSERT_TRUE(controller.take_modified());
      }
      ASSERT_EQ(controller.undo_stack().size(), undo_depth);
      ASSERT_EQ(controller.redo_stack().size(), redo_depth);
      ASSERT_EQ(controller.can_undo(), undo_depth > 0);
      ASSERT_EQ(controller.can_redo(), redo_depth > 0);
      ASSERT_TRUE(indexes_agree(controller.document(), false));
    }
  }
}

TEST(ControllerLifeProperty, SaveThenLoadIntoASecondController) {
  TempFolder dir;
  for (std::uint64_t seed = 1; seed <= 15; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    testing::EditSteps steps(seed);
    ProjectController controller;
    for (int i = 0; i < 60; ++i) controller.record(steps.command(controller));
    const std::string path = dir / ("seed " + std::to_string(seed) + ".corvane");
    ASSERT_TRUE(controller.save(path));

    ProjectController second;
    // The chapter recorded here must be gone after the load, along with its undo entry.
    second.record(InsertChapter{Chapter(second.next_id(), "Gone", 1.0)});
    ASSERT_EQ(second.load(path), LoadOutcome::success);
    EXPECT_EQ(compact_bytes(second.document(), false), compact_bytes(controller.document(), false));
    // A copy whose indexes are rebuilt from scratch must equal the loaded ones, so the load leaves
    // the indexes as a fresh rebuild would.
    DataSource fresh = second.document();
    fresh.rebuild_indexes();
    EXPECT_EQ(second.document().clips_by_track, fresh.clips_by_track);
    EXPECT_EQ(second.document().chapter_order, fresh.chapter_order);
    EXPECT_EQ(second.document().track_positions, fresh.track_positions);
    EXPECT_TRUE(indexes_agree(second.document(), true));
    EXPECT_FALSE(second.can_undo());
    EXPECT_FALSE(second.can_redo());
    EXPECT_TRUE(second.take_modified());
  }
}

// ---------------------------------------------------------------------------------------
// The recent-files list through the controller, with real files.

std::string list_file(const std::vector<std::string>& paths) {
  std::string text = "[";
  // Paths are put in quotes with no escaping, so they must hold no quotes or backslashes.
  for (std::size_t i = 0; i < paths.size(); ++i) text += (i ? ",\"" : "\"") + paths[i] + "\"";
  return text + "]";
}

TEST(ControllerRecentFiles, AnAddBeforeTheCountKeepsTheHistory) {
  TempFolder dir;
  const std::string path = dir / "recent.txt";
  std::vector<std::string> old;
  for (int i = 0; i < 15; ++i) old.push_back("/projects/p" + std::to_string(i) + ".corvane");
  write_bytes(path, list_file(old));

  ProjectController controller;
  controller.set_recent_files_path(path);
  // The file is rewritten pretty-printed with the new path first and only the first nine old
  // paths, ten entries in all.
  controller.add_recent_file("/projects/new.corvane");
  std::string expected = "[\n  \"/projects/new.corvane\"";
  for (int i = 0; i < 9; ++i) expected += ",\n  \"" + old[static_cast<std::size_t>(i)] + "\"";
  EXPECT_EQ(read_bytes(path), expected + "\n]");
  EXPECT_EQ(controller.load_recent_files(), 10u);
  // Position 15 still gives old[14], after the new path at 0 and the fifteen old ones, even after
  // the count of 10; position 16 is past the end.
  EXPECT_EQ(controller.recent_file_at(15), std::optional<std::string>(old[14]));
  EXPECT_EQ(controller.recent_file_at(16), std::nullopt);
}

TEST(ControllerRecentFiles, APathThatIsNotUtf8IsNotTaken) {
  TempFolder dir;
  const std::string path = dir / "recent.txt";
  write_bytes(path, "[\"/a.corvane\"]");
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  // The pause makes a rewrite with the same bytes show as a later modification time.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // so that a rewrite would show in the time

  ProjectController controller;
  controller.set_recent_files_path(path);
  StdoutCapture out;
  // The byte 0xff cannot occur in UTF-8, so this path is refused without a word.
  controller.add_recent_file("/bad\xff.corvane");
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(read_bytes(path), "[\"/a.corvane\"]");
  // The same inode and modification time show the file was not rewritten at all, not even with its
  // old bytes.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(controller.load_recent_files(), 1u);
  EXPECT_EQ(out.text(), "");
}

TEST(ControllerRecentFiles, AMissingListIsReportedOnceAndARemoveReadsTheListFirst) {
  TempFolder dir;
  {
    ProjectController controller;
    // The folder named missing does not exist, so the list can be neither read nor written.
    controller.set_recent_files_path(dir / "missing/recent.txt");
    StdoutCapture out;
    controller.add_recent_file("/a.corvane");
    controller.remove_recent_file("/b.corvane");
    controller.add_recent_file("/c.corvane");
    controller.remove_recent_file("/a.corvane");
    const std::string text = out.text();
    const std::string line = "[Error] failed to load recent files list ";
    // Across the four calls the error line appears once, at the very start of the output.
    EXPECT_EQ(text.find(line), 0u) << text;
    EXPECT_EQ(text.find(line, 1), std::string::npos) << text;
    // The list in memory still follows the calls: /a and /c added, /a removed, leaving one path.
    EXPECT_EQ(controller.load_recent_files(), 1u);
  }
  const std::string path = dir / "recent.txt";
  write_bytes(path, list_file({"/a.corvane", "/b.corvane"}));
  ProjectController controller;
  controller.set_recent_files_path(path);
  // The remove reads the file before writing, so /b survives in the rewritten list.
  controller.remove_recent_file("/a.corvane");
  EXPECT_EQ(read_bytes(path), "[\n  \"/b.corvane\"\n]");
  controller.clear_recent_files();
  EXPECT_EQ(read_bytes(path), "[]");
}

// ---------------------------------------------------------------------------------------
// The update check through the controller.

TEST(ControllerUpdateCheck, WithoutAWorkerEveryOperationDoesNothing) {
  TempFolder dir;
  StdoutCapture out;
  ProjectController controller{&no_update_check};
  // With no worker, starting, polling and ignoring print nothing and write no settings file.
  controller.start_update_check(dir / "corvane.config", "0.4.0", "8ea68d1");
  controller.poll_update_check();
  EXPECT_EQ(controller.latest_app_version(), std::nullopt);
  controller.ignore_latest_app_version(dir / "corvane.config");
  EXPECT_EQ(out.text(), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "corvane.config"));
}

void poll_until_offered(ProjectController& controller) {
  // Polls at most 3000 times with 5 ms pauses, about fifteen seconds, stopping as soon as a
  // version is offered.
  for (int i = 0; i < 3000 && !controller.latest_app_version(); ++i) {
    controller.poll_update_check();
    if (!controller.latest_app_version()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(ControllerUpdateCheck, OffersTheNewerReleaseAndIgnoresIt) {
  TempFolder dir;
  const std::string settings = dir / "corvane.config";
  auto service = std::make_shared<testing::FakeService>();
  // Of the three releases only 0.5.0 and 0.4.1 are newer than 0.4.0, and the highest, 0.5.0, is
  // offered even though it is neither first nor last.
  service->reply_body(R"([{"version": "0.3.9"}, {"version": "0.5.0"}, {"version": "0.4.1"}])");
  StdoutCapture out;
  ProjectController controller{[&] { return corvane::Result<UpdateChecker>(testing::make_checker(service)); }};
  controller.start_update_check(settings, "0.4.0", "8ea68d1");
  poll_until_offered(controller);
  EXPECT_EQ(controller.latest_app_version(), std::optional<std::string>("0.5.0"));
  controller.ignore_latest_app_version(settings);
  // Ignoring writes the offered version into the settings file as pretty JSON and withdraws the
  // offer.
  EXPECT_EQ(read_bytes(settings), "{\n  \"ignore_version\": \"0.5.0\"\n}");
  EXPECT_EQ(controller.latest_app_version(), std::nullopt);
}

TEST(ControllerUpdateCheck, CreateAsksTheConfiguredServiceAndReleasesAtOnce) {
  HttpsTestServer server;
  server.set_releases(R"([{"version": "0.3.9"}, {"version": "0.5.0"}, {"version": "0.4.1"}])");
  // These variables point the created controller's check at the test server and its certificate
  // authority file.
  testing::ScopedEnv url("CORVANE_UPDATE_BASE_URL", server.base_url() + "/");
  testing::ScopedEnv ca("CORVANE_UPDATE_CA_FILE", server.ca_file());
  TempFolder dir;
  const std::string settings = dir / "corvane.config";
  {
    ProjectController controller = ProjectController::create();
    ASSERT_TRUE(controller.has_update_check());
    controller.start_update_check(settings, "0.4.0", "8ea68d1");
    poll_until_offered(controller);
    EXPECT_EQ(controller.latest_app_version(), std::optional<std::string>("0.5.0"));
    controller.ignore_latest_app_version(settings);
    EXPECT_EQ(read_bytes(settings), "{\n  \"ignore_version\": \"0.5.0\"\n}");
  }
  // Releasing a controller whose query the server holds back does not wait for the
  // worker: were it joined, this would wait until the server lets go, after the release.
  server.hold_replies(true);
  {
    ProjectController controller = ProjectController::create();
    controller.start_update_check(dir / "other.config", "0.4.0", "8ea68d1");
    // Waits until the server has seen two requests, the first controller's and this one's, so this
    // query is known to be held.
    for (int i = 0; i < 3000 && server.requests().size() < 2; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(server.requests().size(), 2u);
  }
  // Lets the held query finish, so the server is no longer holding a reply when it is destroyed.
  server.hold_replies(false);
}

}  // namespace
}  // namespace drune
