/* The project controller's document, files, tracks and undo driven from plain C. Fixture
 * files are project files the harness saves itself and then edits as text, and the golden
 * new-project file. Standard output goes to a file in a fresh work folder so that the
 * core's log lines can be read back. */
#define _POSIX_C_SOURCE 200809L

#include <corvane_ffi.h>
#include <stdint.h>

#include "harness.h"
#include "harness_support.h"
#include "project_harness.h"

/* Drives the document side of the controller through its C calls: creation, the undo and redo
   stacks, the modified flag, saving and loading, track order and ids, arming and selection, the
   16-track limit, gains, mute and solo, and calls with a NULL controller or bad arguments.
   project_take_modified_flag answers whether the flag was set and clears it, so checks often call
   it once to clear it and again to see whether an action set it. project_has_unsaved_changes
   answers whether the document differs from the file at a path. Each check owns and frees its
   controllers, and log lines are read back between log_mark and log_since. */
static void check_life_and_undo(void) {
  ProjectController* p = project_new();
  CHECK(p != NULL);
  /* A fresh controller reports nothing unsaved against an empty path. Adding a track below makes
     the same query answer true. */
  CHECK(!project_has_unsaved_changes(p, ""));
  CHECK(!project_can_undo(p) && !project_can_redo(p));
  CHECK(!project_take_modified_flag(p));
  /* The new document holds one track, id 1, at position 0. */
  CHECK(project_track_count(p) == 1 && project_track_id_at(p, 0) == 1);
  CHECK(take_str_is(project_track_name(p, 1), "Untitled Track"));

  /* project_add_track takes a position and answers the new id. At position 0, track 2 goes in
     front of track 1. */
  CHECK(project_add_track(p, 0) == 2);
  CHECK(project_track_id_at(p, 0) == 2);
  CHECK(project_track_id_at(p, 1) == 1);
  CHECK(project_track_id_at(p, 2) == -1);
  CHECK(project_has_unsaved_changes(p, ""));
  CHECK(project_can_undo(p) && !project_can_redo(p));
  /* The flag reads as set once, then as clear, because reading it clears it. */
  CHECK(project_take_modified_flag(p));
  CHECK(!project_take_modified_flag(p));

  /* Undo moves the step to the redo stack and sets the flag just as an edit does. */
  project_undo(p);
  CHECK(project_can_redo(p) && !project_can_undo(p));
  CHECK(project_track_count(p) == 1);
  CHECK(project_take_modified_flag(p));
  CHECK(!project_take_modified_flag(p));
  project_undo(p); /* an empty stack: nothing */
  CHECK(project_track_count(p) == 1 && project_can_redo(p));

  project_redo(p);
  CHECK(project_track_count(p) == 2 && project_track_id_at(p, 0) == 2);
  CHECK(project_can_undo(p) && !project_can_redo(p));
  /* Redo with an empty redo stack changes nothing. */
  project_redo(p);
  CHECK(project_track_count(p) == 2);

  /* Both stacks and the clipboard full, then a reset. */
  CHECK(project_add_track(p, 2) == 3);
  /* Undoing the third track puts it on the redo stack. The clip added next lands on track 2, which
     is at position 0, and is copied before its own undo. */
  project_undo(p);
  CHECK(project_add_clip(p, 0, "a.wav", 1.0, 0.0) != 0);
  project_select_clip(p, (uint64_t)project_clip_id_at(p, 2, 0));
  project_copy_selected_clips(p, false);
  project_undo(p);
  CHECK(project_can_undo(p) && project_can_redo(p) && project_can_paste(p));
  /* The flag is cleared first, so the check after the reset proves the reset set it. */
  project_take_modified_flag(p);
  /* Reset empties both stacks and the clipboard and returns to the one-track new document. */
  project_reset(p);
  CHECK(!project_can_undo(p) && !project_can_redo(p) && !project_can_paste(p));
  CHECK(project_take_modified_flag(p));
  CHECK(project_track_count(p) == 1 && project_track_id_at(p, 0) == 1);
  CHECK(!project_has_unsaved_changes(p, ""));
  free_and_wait(p);
}

static void check_files(void) {
  /* A new document is saved byte for byte as the golden file. */
  ProjectController* p = project_new();
  /* CORVANE_NEW_PROJECT_FILE names the golden file. The comparison is byte by byte, so any
     difference in key order, spacing or number format fails it. */
  CHECK(project_save(p, "new.corvane"));
  size_t saved_size = 0, golden_size = 0;
  char* saved = read_file("new.corvane", &saved_size);
  char* golden = read_file(CORVANE_NEW_PROJECT_FILE, &golden_size);
  CHECK(saved != NULL && golden != NULL);
  /* The NULL test is repeated so that a file that could not be read never reaches memcmp. */
  CHECK(saved != NULL && golden != NULL && saved_size == golden_size && memcmp(saved, golden, saved_size) == 0);
  free(saved);
  free(golden);
  CHECK(project_load(p, CORVANE_NEW_PROJECT_FILE) == PROJECT_FILE_IO_STATE_SUCCESS);
  CHECK(!project_has_unsaved_changes(p, ""));

  /* Save, then load into another controller. */
  CHECK(project_add_track(p, 1) == 2);
  project_rename_track(p, 2, "Interview");
  CHECK(project_save(p, "two.corvane"));
  CHECK(!project_has_unsaved_changes(p, "two.corvane"));
  ProjectController* q = project_new();
  /* A fresh controller differs from two.corvane, so it has unsaved changes, yet its modified flag
     is clear. */
  CHECK(project_has_unsaved_changes(q, "two.corvane"));
  CHECK(!project_take_modified_flag(q));
  /* The track added to q is replaced by the file's tracks. The load leaves no undo or redo step
     but sets the flag. */
  project_add_track(q, 0);
  CHECK(project_load(q, "two.corvane") == PROJECT_FILE_IO_STATE_SUCCESS);
  CHECK(!project_has_unsaved_changes(q, "two.corvane"));
  CHECK(!project_can_undo(q) && !project_can_redo(q));
  CHECK(project_take_modified_flag(q));
  CHECK(project_track_count(q) == 2 && take_str_is(project_track_name(q, 2), "Interview"));
  free_and_wait(q);

  /* Failing loads leave the document, and its undo stack, as they were. */
  CHECK(project_can_undo(p));
  /* before.corvane records the document while it still holds an undo step, so each failing load
     below can be compared against it. */
  CHECK(project_save(p, "before.corvane"));
  /* Valid project files under names that are not UTF-8: only a load that read them could
   * change the document. */
  golden = read_file(CORVANE_NEW_PROJECT_FILE, &golden_size);
  /* Both names hold the golden bytes, so only the encoding of the name can make these loads fail. */
  write_file("\xff.corvane", golden, 0600);
  write_file("\xed\xa0\x80.corvane", golden, 0600);
  free(golden);
  CHECK(project_save(p, "outdated.corvane"));
  /* Changing the version number from 1 to 2 makes the load answer
     PROJECT_FILE_IO_STATE_APP_OUTDATED, without a log line. */
  CHECK(replace_in_file("outdated.corvane", "\"version\": 1", "\"version\": 2") == 1);
  write_file("plain.txt", "just some words\n", 0600);
  /* Each row gives a path, the state its load must answer, and the start of the one log line it
     must print, if any. */
  static const struct {
    const char* path;
    int64_t code;
    const char* line; /* NULL: no line */
  } loads[] = {
      {"\xff.corvane", PROJECT_FILE_IO_STATE_FILE_CORRUPTED, NULL},
      {"\xed\xa0\x80.corvane", PROJECT_FILE_IO_STATE_FILE_CORRUPTED, NULL},
      {"outdated.corvane", PROJECT_FILE_IO_STATE_APP_OUTDATED, NULL},
      {"plain.txt", PROJECT_FILE_IO_STATE_FILE_CORRUPTED, "[ERROR] failed to load project: "},
      {"missing.corvane", PROJECT_FILE_IO_STATE_FILE_CORRUPTED, "[ERROR] failed to load project: "},
      {"", PROJECT_FILE_IO_STATE_FILE_CORRUPTED, "[ERROR] failed to load project: "},
  };
  for (size_t i = 0; i < sizeof loads / sizeof loads[0]; ++i) {
    /* The flag is cleared before each load, so the check afterwards shows that a failed load did
       not set it. */
    project_take_modified_flag(p);
    size_t mark = log_mark();
    CHECK(project_load(p, loads[i].path) == loads[i].code);
    if (loads[i].line == NULL) {
      CHECK(log_since(mark)[0] == '\0');
    } else {
      CHECK(one_line_since(mark, loads[i].line, loads[i].path));
    }
    /* After a failed load the document still equals before.corvane and keeps its undo step. */
    CHECK(!project_has_unsaved_changes(p, "before.corvane"));
    CHECK(project_can_undo(p));
    CHECK(!project_take_modified_flag(p));
  }

  /* Failing comparisons and saves. */
  size_t mark = log_mark();
  /* A comparison that cannot read or parse the file answers true, just like a real difference, and
     logs one error line. */
  CHECK(project_has_unsaved_changes(p, "missing.corvane"));
  CHECK(one_line_since(mark, "[ERROR] failed to check project for change: ", "missing file"));
  mark = log_mark();
  CHECK(project_has_unsaved_changes(p, "plain.txt"));
  CHECK(one_line_since(mark, "[ERROR] failed to check project for change: ", "plain text"));
  mark = log_mark();
  /* This path needs a folder where plain.txt is a file, so the save fails. */
  CHECK(!project_save(p, "plain.txt/inside.corvane"));
  CHECK(one_line_since(mark, "[ERROR] failed to save project: ", "folder that is a file"));
  mark = log_mark();
  CHECK(!project_save(p, ""));
  CHECK(one_line_since(mark, "[ERROR] failed to save project: ", "empty path"));
  mark = log_mark();
  /* Names that are not UTF-8 are answered without any line: the comparison reports a change, both
     saves fail, and no file appears under either name. */
  CHECK(project_has_unsaved_changes(p, "before\xc3.corvane"));
  CHECK(!project_save(p, "after\xc3.corvane"));
  CHECK(!project_save(p, "after\xf4\x90\x80\x80.corvane")); /* above U+10FFFF */
  CHECK(log_since(mark)[0] == '\0');
  CHECK(!exists("after\xc3.corvane") && !exists("after\xf4\x90\x80\x80.corvane"));
  free_and_wait(p);
}

static void check_tracks(void) {
  ProjectController* p = project_new();
  CHECK(project_add_track(p, 1) == 2);
  /* Position 1 and then position 0 give the order 3, 1, 2, so ids 3 and 2 sit at positions 0 and
     2. */
  CHECK(project_add_track(p, 0) == 3); /* order 3, 1, 2 */
  CHECK(project_track_count(p) == 3);
  CHECK(project_track_id_at(p, 0) == 3 && project_track_id_at(p, 2) == 2);
  /* Any position at or past the count, SIZE_MAX included, answers -1. */
  CHECK(project_track_id_at(p, 3) == -1 && project_track_id_at(p, SIZE_MAX) == -1);
  CHECK(project_track_index_of(p, 2) == 2 && project_track_index_of(p, 3) == 0);
  /* Unknown ids, 0 among them, answer -1. */
  CHECK(project_track_index_of(p, 99) == -1 && project_track_index_of(p, 0) == -1);

  /* The first flagged track in id order, not in track order. */
  CHECK(project_save(p, "flags.corvane"));
  /* Only two tracks are saved as unarmed and unselected, so the two replacements leave every track
     flagged, as the armed checks confirm. */
  CHECK(replace_in_file("flags.corvane", "\"is_armed_for_recording\": false", "\"is_armed_for_recording\": true") == 2);
  CHECK(replace_in_file("flags.corvane", "\"is_selected\": false", "\"is_selected\": true") == 2);
  CHECK(project_load(p, "flags.corvane") == PROJECT_FILE_IO_STATE_SUCCESS);
  CHECK(project_take_modified_flag(p));
  CHECK(project_track_is_armed(p, 1) && project_track_is_armed(p, 2) && project_track_is_armed(p, 3));
  /* With all three armed, the answer is the position of id 1, the lowest id, which is 1, not
     position 0 where id 3 sits. */
  CHECK(project_armed_track_index(p) == 1);
  CHECK(project_selected_track_index(p) == 1);
  /* Arming track 3 disarms the others, and selecting track 2 likewise unselects track 1. */
  project_arm_track(p, 3);
  CHECK(project_armed_track_index(p) == 0 && !project_track_is_armed(p, 1) && project_track_is_armed(p, 3));
  project_select_track(p, 2);
  CHECK(project_selected_track_index(p) == 2 && !project_track_is_selected(p, 1));
  /* An unknown id clears the flag from every track, and the index becomes -1. */
  project_arm_track(p, 99);
  CHECK(project_armed_track_index(p) == -1 && !project_track_is_armed(p, 3));
  project_select_track(p, 99);
  CHECK(project_selected_track_index(p) == -1 && !project_track_is_selected(p, 2));
  /* Arming and selecting add no undo step and do not set the modified flag. */
  CHECK(!project_can_undo(p) && !project_take_modified_flag(p));

  /* Swaps that cannot be served add no undo step. */
  project_take_modified_flag(p);
  /* The same position twice, a position equal to the count, and SIZE_MAX are all refused without a
     step. */
  project_swap_tracks(p, 1, 1);
  project_swap_tracks(p, 0, 3);
  project_swap_tracks(p, 3, 0);
  project_swap_tracks(p, SIZE_MAX, 1);
  CHECK(!project_can_undo(p) && !project_take_modified_flag(p));
  CHECK(project_track_id_at(p, 0) == 3 && project_track_id_at(p, 1) == 1 && project_track_id_at(p, 2) == 2);
  /* Swapping positions 0 and 2 exchanges ids 3 and 2, and one undo swaps them back. */
  project_swap_tracks(p, 0, 2);
  CHECK(project_track_id_at(p, 0) == 2 && project_track_id_at(p, 2) == 3);
  CHECK(project_can_undo(p) && project_take_modified_flag(p));
  project_undo(p);
  CHECK(project_track_id_at(p, 0) == 3 && project_track_id_at(p, 2) == 2 && !project_can_undo(p));

  /* A deleted track's clips stay in the document, counted under its id. */
  uint64_t clip = project_add_clip(p, 1, "a.wav", 2.0, 1.0);
  CHECK(clip != 0 && project_clip_count(p, 1) == 1 && project_clip_id_at(p, 1, 0) == (int64_t)clip);
  /* Deleting position 1 takes id 1 out of the order. Its clip is still found under id 1, and the
     index after it answers -1. */
  project_delete_track(p, 1);
  CHECK(project_track_count(p) == 2 && project_track_index_of(p, 1) == -1);
  CHECK(project_clip_count(p, 1) == 1 && project_clip_id_at(p, 1, 0) == (int64_t)clip);
  CHECK(project_clip_id_at(p, 1, 1) == -1);
  CHECK(project_clip_count(p, 99) == 0 && project_clip_id_at(p, 99, 0) == -1);
  /* Undo puts track 1 back at position 1. */
  project_undo(p);
  CHECK(project_track_count(p) == 3 && project_track_index_of(p, 1) == 1);

  /* Renames: text that is not UTF-8 changes nothing; a rename is one undo step that leaves
   * the modified flag clear. */
  reload(p, "rename.corvane");
  project_rename_track(p, 2, "bad \xc0\xaf name"); /* an overlong "/" */
  project_rename_track(p, 2, "bad \xed\xa0\x80 name");
  /* Both bad names leave the default name and add no undo step. */
  CHECK(take_str_is(project_track_name(p, 2), "Untitled Track") && !project_can_undo(p));
  project_rename_track(p, 2, "Gäste");
  CHECK(take_str_is(project_track_name(p, 2), "Gäste"));
  /* The rename can be undone, yet it leaves the modified flag clear, unlike adding a track. */
  CHECK(project_can_undo(p) && !project_take_modified_flag(p));
  project_undo(p);
  CHECK(take_str_is(project_track_name(p, 2), "Untitled Track") && !project_can_undo(p) &&
        !project_take_modified_flag(p));

  /* A name holding a NUL, from a file written elsewhere. */
  project_rename_track(p, 3, "to be replaced");
  CHECK(project_save(p, "nul-name.corvane"));
  CHECK(replace_in_file("nul-name.corvane", "\"to be replaced\"", "\"A\\u0000B\"") == 1);
  CHECK(project_load(p, "nul-name.corvane") == PROJECT_FILE_IO_STATE_SUCCESS);
  CHECK(take_str_is(project_track_name(p, 3), ""));
  CHECK(take_str_is(project_track_name(p, 2), "Untitled Track"));
  free_and_wait(p);
}

/* The engine has 16 track strips: a further track would be edited and saved and never heard.
 * A 17th is refused as a bad position is, and a file with more is refused as corrupted. */
static void check_track_limit(void) {
  ProjectController* p = project_new();
  /* Positions 1 through 15 each append at the end, so ids 2 to 16 follow track 1 in order. */
  for (size_t position = 1; position < 16; ++position) CHECK(project_add_track(p, position) == position + 1);
  CHECK(project_track_count(p) == 16);
  reload(p, "sixteen.corvane");
  /* Once there are 16 tracks, position 16 (the end) and position 0 are both refused. */
  CALLER_ERROR("project_add_track", project_add_track(p, 16) == 0);
  CALLER_ERROR("project_add_track", project_add_track(p, 0) == 0);
  CHECK(project_track_count(p) == 16 && !project_can_undo(p) && !project_take_modified_flag(p));
  CHECK(!project_has_unsaved_changes(p, "sixteen.corvane"));
  /* No id was used up. */
  project_delete_track(p, 0);
  /* Deleting position 0 removes track 1. The next add answers 17, so the refused adds used up no
     id and id 1 is not handed out again. */
  CHECK(project_add_track(p, 0) == 17);

  /* The same file with a 17th track, in the array form of a track record. */
  CHECK(project_save(p, "seventeen.corvane"));
  /* Track 40 is spliced in as the first entry of the tracks object and the first id of
     track_order, so the file now holds 17 tracks. */
  CHECK(replace_in_file("seventeen.corvane", "\"tracks\": {",
                        "\"tracks\": {\"40\": [40, \"Extra\", false, false, false, false, 1.0, 1.0],") == 1);
  CHECK(replace_in_file("seventeen.corvane", "\"track_order\": [", "\"track_order\": [40,") == 1);
  size_t mark = log_mark();
  /* The load prints exactly one line naming both counts, and the document stays at 16 tracks with
     its undo history. */
  CHECK(project_load(p, "seventeen.corvane") == PROJECT_FILE_IO_STATE_FILE_CORRUPTED);
  CHECK(count_lines(log_since(mark),
                    "[ERROR] failed to load project: the project has 17 tracks, more than the 16 the program plays",
                    0) == 1);
  CHECK(lines_since(mark) == 1);
  CHECK(project_track_count(p) == 16 && project_can_undo(p));
  CHECK(project_load(p, "sixteen.corvane") == PROJECT_FILE_IO_STATE_SUCCESS && project_track_count(p) == 16);
  free_and_wait(p);
}

static void check_direct_setters(void) {
  ProjectController* p = project_new();
  project_add_track(p, 1);
  reload(p, "direct.corvane");
  CHECK(!project_has_unsaved_changes(p, "direct.corvane"));

  CHECK(project_track_input_gain(p, 2) == 1.0 && project_track_output_gain(p, 2) == 1.0);
  /* The gain setters answer the value they store. A negative output gain is kept as given. */
  CHECK(project_set_track_input_gain(p, 2, 1.7) == 1.7);
  CHECK(project_track_input_gain(p, 2) == 1.7);
  CHECK(project_set_track_output_gain(p, 2, -0.25) == -0.25);
  CHECK(project_track_output_gain(p, 2) == -0.25);
  CHECK(project_track_input_gain(p, 1) == 1.0);
  /* For an unknown track, both setters and both getters answer 0.0. */
  CHECK(project_set_track_input_gain(p, 99, 0.5) == 0.0 && project_set_track_output_gain(p, 99, 0.5) == 0.0);
  CHECK(project_track_input_gain(p, 99) == 0.0 && project_track_output_gain(p, 99) == 0.0);

  CHECK(!project_track_is_mute(p, 2));
  /* Each toggle answers the new state. */
  CHECK(project_toggle_track_mute(p, 2) == true && project_track_is_mute(p, 2));
  CHECK(project_toggle_track_mute(p, 2) == false && !project_track_is_mute(p, 2));
  /* Solo on track 1 leaves track 2 unsoloed. */
  CHECK(project_toggle_track_solo(p, 1) == true && project_track_is_solo(p, 1) && !project_track_is_solo(p, 2));
  CHECK(!project_toggle_track_mute(p, 99) && !project_toggle_track_solo(p, 99));
  CHECK(!project_track_is_mute(p, 99) && !project_track_is_solo(p, 99));
  CHECK(!project_track_is_selected(p, 99) && !project_track_is_armed(p, 99));

  /* None of these setters adds an undo step or sets the modified flag. Even so, the file no longer
     matches, and a second controller reads the values back from the new save. */
  CHECK(!project_can_undo(p) && !project_take_modified_flag(p));
  CHECK(project_has_unsaved_changes(p, "direct.corvane"));
  CHECK(project_save(p, "direct-after.corvane"));
  ProjectController* q = project_new();
  CHECK(project_load(q, "direct-after.corvane") == PROJECT_FILE_IO_STATE_SUCCESS);
  CHECK(project_track_input_gain(q, 2) == 1.7 && project_track_output_gain(q, 2) == -0.25);
  CHECK(project_track_is_solo(q, 1) && !project_track_is_mute(q, 2));
  free_and_wait(q);
  free_and_wait(p);
}

static void check_caller_errors(void) {
  size_t mark = log_mark();
  /* project_free(NULL) is accepted without printing anything, unlike the NULL-controller calls
     below. */
  project_free(NULL);
  CHECK(log_since(mark)[0] == '\0');

  CALLER_ERROR("project_has_unsaved_changes", project_has_unsaved_changes(NULL, "") == false);
  CALLER_ERROR("project_save", project_save(NULL, "x.corvane") == false);
  CHECK(!exists("x.corvane"));
  /* A NULL controller's load answers FILE_CORRUPTED, the same state an unreadable file gets. */
  CALLER_ERROR("project_load", project_load(NULL, "x.corvane") == PROJECT_FILE_IO_STATE_FILE_CORRUPTED);
  CALLER_ERROR_VOID("project_reset", project_reset(NULL));
  CALLER_ERROR("project_track_count", project_track_count(NULL) == 0);
  CALLER_ERROR("project_track_id_at", project_track_id_at(NULL, 0) == -1);
  CALLER_ERROR("project_add_track", project_add_track(NULL, 0) == 0);
  CALLER_ERROR_VOID("project_swap_tracks", project_swap_tracks(NULL, 0, 1));
  CALLER_ERROR_VOID("project_delete_track", project_delete_track(NULL, 0));
  CALLER_ERROR("project_track_index_of", project_track_index_of(NULL, 1) == -1);
  CALLER_ERROR("project_armed_track_index", project_armed_track_index(NULL) == -1);
  CALLER_ERROR("project_selected_track_index", project_selected_track_index(NULL) == -1);
  CALLER_ERROR_VOID("project_arm_track", project_arm_track(NULL, 1));
  CALLER_ERROR_VOID("project_rename_track", project_rename_track(NULL, 1, "x"));
  {
    char* name = NULL;
    /* This answer is an empty string rather than NULL, so it still goes through string_free. */
    CALLER_ERROR("project_track_name", (name = project_track_name(NULL, 1)) != NULL && name[0] == '\0');
    string_free(name);
  }
  CALLER_ERROR("project_track_is_selected", project_track_is_selected(NULL, 1) == false);
  CALLER_ERROR("project_track_is_armed", project_track_is_armed(NULL, 1) == false);
  CALLER_ERROR("project_track_input_gain", project_track_input_gain(NULL, 1) == 0.0);
  CALLER_ERROR("project_set_track_input_gain", project_set_track_input_gain(NULL, 1, 0.5) == 0.0);
  CALLER_ERROR("project_track_output_gain", project_track_output_gain(NULL, 1) == 0.0);
  CALLER_ERROR("project_set_track_output_gain", project_set_track_output_gain(NULL, 1, 0.5) == 0.0);
  CALLER_ERROR("project_track_is_mute", project_track_is_mute(NULL, 1) == false);
  CALLER_ERROR("project_toggle_track_mute", project_toggle_track_mute(NULL, 1) == false);
  CALLER_ERROR("project_track_is_solo", project_track_is_solo(NULL, 1) == false);
  CALLER_ERROR("project_toggle_track_solo", project_toggle_track_solo(NULL, 1) == false);
  CALLER_ERROR("project_clip_count", project_clip_count(NULL, 1) == 0);
  CALLER_ERROR("project_clip_id_at", project_clip_id_at(NULL, 1, 0) == -1);
  CALLER_ERROR("project_can_undo", project_can_undo(NULL) == false);
  CALLER_ERROR("project_can_redo", project_can_redo(NULL) == false);
  CALLER_ERROR_VOID("project_undo", project_undo(NULL));
  CALLER_ERROR_VOID("project_redo", project_redo(NULL));
  CALLER_ERROR("project_take_modified_flag", project_take_modified_flag(NULL) == false);

  /* NULL strings take the answer of text that is not UTF-8, with the line. */
  ProjectController* p = project_new();
  /* The file is saved before the second track is added, so the document holds unsaved work for the
     rest of the check. */
  CHECK(project_save(p, "errors.corvane"));
  project_add_track(p, 1);
  CALLER_ERROR("project_has_unsaved_changes", project_has_unsaved_changes(p, NULL) == true);
  CALLER_ERROR("project_save", project_save(p, NULL) == false);
  CALLER_ERROR("project_load", project_load(p, NULL) == PROJECT_FILE_IO_STATE_FILE_CORRUPTED);
  CALLER_ERROR_VOID("project_rename_track", project_rename_track(p, 2, NULL));
  /* The NULL rename leaves the default name. */
  CHECK(take_str_is(project_track_name(p, 2), "Untitled Track"));

  /* Positions past the limits and unknown ids: the unsaved work survives. */
  CALLER_ERROR("project_add_track", project_add_track(p, 3) == 0);
  CALLER_ERROR("project_add_track", project_add_track(p, SIZE_MAX) == 0);
  CALLER_ERROR_VOID("project_delete_track", project_delete_track(p, 2));
  CALLER_ERROR_VOID("project_delete_track", project_delete_track(p, SIZE_MAX));
  {
    char* name = NULL;
    CALLER_ERROR("project_track_name", (name = project_track_name(p, 99)) != NULL && name[0] == '\0');
    string_free(name);
  }
  CHECK(project_track_count(p) == 2 && project_track_id_at(p, 1) == 2 &&
        take_str_is(project_track_name(p, 2), "Untitled Track"));
  /* After all the refusals the second track is still unsaved against errors.corvane, and a new
     save matches. */
  CHECK(project_has_unsaved_changes(p, "errors.corvane"));
  CHECK(project_save(p, "errors-after.corvane"));
  CHECK(!project_has_unsaved_changes(p, "errors-after.corvane"));
  free_and_wait(p);
}

int main(void) {
  /* Everything runs in a fresh work folder, with stdout sent to a file that log_mark and log_since
     read back. */
  enter_work_dir("project-document-harness");
  redirect_stdout();
  check_life_and_undo();
  check_files();
  check_tracks();
  check_track_limit();
  check_direct_setters();
  check_caller_errors();
  /* The network workers of the freed controllers end by themselves. */
  wait_for_network_workers();
  restore_stdout();
  remove_work_dir();
  return harness_finish("project_document");
}
