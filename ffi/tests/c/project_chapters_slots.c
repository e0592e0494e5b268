/* Chapters, settings, plugin slots, state blobs and the source list of the project
 * controller, driven from plain C through the shared library. */
#define _POSIX_C_SOURCE 200809L
#include <corvane_ffi.h>
#include <stdint.h>

#include "harness.h"
#include "harness_support.h"

/* The bytes 0xFF and 0xFE never occur in valid UTF-8, so every function that takes this as text
   must refuse it; the tests check that such a refusal changes nothing. */
static const char* const kBadUtf8 = "bad\xff\xfe";

/* The prefix ends in ": ", so a function whose name begins another function's name is not counted
   for that longer name. snprintf cuts the prefix at 127 characters, which is ample for the names
   used here. */
static int caller_errors_since(size_t mark, const char* function) {
  char prefix[128];
  snprintf(prefix, sizeof prefix, "[ERROR] caller error in %s: ", function);
  return count_lines(log_since(mark), prefix, 1);
}

static void check_chapters(void) {
  ProjectController* p = project_new();
  CHECK(project_chapter_count(p) == 0);
  project_add_chapter(p, 12.5);
  CHECK(project_chapter_count(p) == 1);
  /* Ids come back as int64_t so that -1 can mean "no chapter at this index" (see index 3 below);
     the lookups take uint64_t, hence the casts. */
  int64_t id = project_chapter_id_at(p, 0);
  CHECK(id > 0);
  /* A new chapter gets the default title "Untitled Chapter", the start it was added at, and no
     selection. */
  CHECK(take_str_is(project_chapter_title(p, (uint64_t)id), "Untitled Chapter"));
  CHECK(project_chapter_start(p, (uint64_t)id) == 12.5);
  CHECK(!project_chapter_is_selected(p, (uint64_t)id));
  project_delete_chapter(p, (uint64_t)id);
  CHECK(project_chapter_count(p) == 0);
  project_free(p);

  /* A shifted chapter keeps its place until the next insertion re-sorts. */
  p = project_new();
  project_add_chapter(p, 10.0);
  project_add_chapter(p, 20.0);
  int64_t first = project_chapter_id_at(p, 0);
  int64_t second = project_chapter_id_at(p, 1);
  CHECK(project_chapter_start(p, (uint64_t)first) == 10.0);
  /* After the shift, the order is still [first, second] even though first now starts at 30.0 and
     second at 20.0. */
  project_shift_chapter(p, (uint64_t)first, 30.0);
  CHECK(project_chapter_start(p, (uint64_t)first) == 30.0);
  CHECK(project_chapter_id_at(p, 0) == first);
  /* The insertion at 25.0 re-sorts by start to [second 20.0, new 25.0, first 30.0], so first moves
     to index 2 and index 3 is past the end. */
  project_add_chapter(p, 25.0);
  CHECK(project_chapter_id_at(p, 0) == second);
  CHECK(project_chapter_id_at(p, 2) == first);
  CHECK(project_chapter_id_at(p, 3) == -1);

  /* Renames: valid text is taken, text that is not UTF-8 changes nothing. */
  project_rename_chapter(p, (uint64_t)second, "Intro \xc3\xa9t\xc3\xa9");
  CHECK(take_str_is(project_chapter_title(p, (uint64_t)second), "Intro \xc3\xa9t\xc3\xa9"));
  /* The mark is taken before the refused rename, so the check after the selection steps also
     proves that neither the refusal nor the selections logged anything. */
  size_t mark = log_mark();
  project_rename_chapter(p, (uint64_t)second, kBadUtf8);
  CHECK(take_str_is(project_chapter_title(p, (uint64_t)second), "Intro \xc3\xa9t\xc3\xa9"));

  /* Selection: one at a time; an unknown id leaves none. */
  project_select_chapter(p, (uint64_t)first);
  project_select_chapter(p, (uint64_t)second);
  CHECK(!project_chapter_is_selected(p, (uint64_t)first));
  CHECK(project_chapter_is_selected(p, (uint64_t)second));
  project_deselect_chapter(p);
  CHECK(!project_chapter_is_selected(p, (uint64_t)second));
  project_select_chapter(p, (uint64_t)first);
  /* Selecting an unknown id clears the current selection instead of keeping it, so afterwards
     first is no longer selected. */
  project_select_chapter(p, 999999);
  CHECK(!project_chapter_is_selected(p, (uint64_t)first));
  CHECK(lines_since(mark) == 0);

  /* An unknown id: start 0.0 and not selected without a line; the title "" with one. */
  CHECK(project_chapter_start(p, 999999) == 0.0);
  CHECK(!project_chapter_is_selected(p, 999999));
  project_delete_chapter(p, 999999);
  project_shift_chapter(p, 999999, 1.0);
  project_rename_chapter(p, 999999, "x");
  CHECK(project_chapter_count(p) == 3);
  CHECK(lines_since(mark) == 0);
  CHECK(take_str_is(project_chapter_title(p, 999999), ""));
  CHECK(caller_errors_since(mark, "project_chapter_title") == 1);
  project_free(p);
}

static void check_settings(void) {
  ProjectController* p = project_new();
  /* A new document reports sample rate 0. Each setter returns the value it actually stored, which
     the tables below compare against. */
  CHECK(project_sample_rate(p) == 0);
  CHECK(project_set_sample_rate(p, 48000) == 48000);
  CHECK(project_sample_rate(p) == 48000);

  CHECK(project_pixels_per_second(p) == 24.0);
  /* Zoom is clamped to [0.25, 24000.0] instead of being refused. For example, 0.1 becomes 0.25 and
     100000.0 becomes 24000.0. The infinities clamp to those bounds too, while NAN is refused (see
     check_non_finite_refusals). */
  struct { double in, out; } zoom[] = {{0.1, 0.25}, {100000.0, 24000.0}, {INFINITY, 24000.0},
                                       {-INFINITY, 0.25}, {0.25, 0.25}, {150.0, 150.0}};
  for (size_t i = 0; i < sizeof zoom / sizeof zoom[0]; ++i) {
    CHECK(project_set_pixels_per_second(p, zoom[i].in) == zoom[i].out);
    CHECK(project_pixels_per_second(p) == zoom[i].out);
  }
  /* Gain is clamped to [0.0, 1.0]. For example, 1.5 becomes 1.0, -0.5 becomes 0.0, and ±INFINITY
     go to the bounds. */
  struct { double in, out; } gain[] = {{1.5, 1.0}, {0.25, 0.25}, {INFINITY, 1.0}, {-INFINITY, 0.0}, {-0.5, 0.0}};
  CHECK(project_master_gain(p) == 1.0);
  for (size_t i = 0; i < sizeof gain / sizeof gain[0]; ++i) {
    CHECK(project_set_master_gain(p, gain[i].in) == gain[i].out);
    CHECK(project_master_gain(p) == gain[i].out);
  }
  CHECK(project_playhead_position(p) == 0.0);
  CHECK(project_set_playhead_position(p, 10.5) == 10.5);
  /* The playhead is not clamped: a negative position is stored and returned as given. */
  CHECK(project_set_playhead_position(p, -2.0) == -2.0);
  CHECK(project_playhead_position(p) == -2.0);
  project_free(p);
}

/* Values that could never be saved are refused, one caller-error line each, and the stored
 * values stay. */
static void check_non_finite_refusals(void) {
  ProjectController* p = project_new();
  /* Known values are set first so that each refusal can be shown to leave them exactly as they
     were. */
  project_add_chapter(p, 5.0);
  uint64_t chapter = (uint64_t)project_chapter_id_at(p, 0);
  project_set_pixels_per_second(p, 100.0);
  project_set_master_gain(p, 0.5);
  project_set_playhead_position(p, 7.0);

  const double bad[] = {NAN, INFINITY, -INFINITY};
  /* For each of NAN and ±INFINITY, the three calls log exactly one line each. The total of 3 means
     nothing else was logged. */
  for (size_t i = 0; i < 3; ++i) {
    size_t mark = log_mark();
    project_add_chapter(p, bad[i]);
    project_shift_chapter(p, chapter, bad[i]);
    /* On refusal the setter returns the value it kept, 7.0, not the argument. */
    CHECK(project_set_playhead_position(p, bad[i]) == 7.0);
    CHECK(caller_errors_since(mark, "project_add_chapter") == 1);
    CHECK(caller_errors_since(mark, "project_shift_chapter") == 1);
    CHECK(caller_errors_since(mark, "project_set_playhead_position") == 1);
    CHECK(lines_since(mark) == 3);
  }
  size_t mark = log_mark();
  /* These two setters refuse only NAN; the infinities are clamped, as in check_settings. */
  CHECK(project_set_pixels_per_second(p, NAN) == 100.0);
  CHECK(project_set_master_gain(p, NAN) == 0.5);
  CHECK(caller_errors_since(mark, "project_set_pixels_per_second") == 1);
  CHECK(caller_errors_since(mark, "project_set_master_gain") == 1);
  CHECK(lines_since(mark) == 2);

  CHECK(project_chapter_count(p) == 1);
  CHECK(project_chapter_start(p, chapter) == 5.0);
  CHECK(project_pixels_per_second(p) == 100.0);
  CHECK(project_master_gain(p) == 0.5);
  CHECK(project_playhead_position(p) == 7.0);
  project_free(p);
}

/* Loads a plugin and returns the new id (the replaced one through `replaced`). */
static int64_t load(ProjectController* p, int64_t track, int64_t slot, int64_t* replaced) {
  /* The outputs start at 99 so a caller can tell whether the call wrote them. The 3-byte state is
     why the state size below is 3. replaced may be NULL. */
  int64_t new_id = 99, old_id = 99;
  static const uint8_t state[3] = {1, 2, 3};
  project_load_plugin(p, track, slot, "vst3:gate", "Gate", state, sizeof state, &new_id, &old_id);
  if (replaced != NULL) *replaced = old_id;
  return new_id;
}

static void check_plugin_slots(void) {
  ProjectController* p = project_new();
  /* Slot indices 0..3 are valid on a track strip. Any negative track addresses the master strip. */
  const int64_t track = 1; /* the new document's one track */

  int64_t replaced = 0;
  int64_t a = load(p, track, 0, &replaced);
  CHECK(a > 0);
  /* Loading into an empty slot reports -1 as the replaced id. */
  CHECK(replaced == -1);
  CHECK(project_plugin_slot_id_at(p, track, 0) == a);
  CHECK(take_str_is(project_plugin_slot_description_id(p, (uint64_t)a), "vst3:gate"));
  CHECK(take_str_is(project_plugin_slot_name(p, (uint64_t)a), "Gate"));
  CHECK(project_plugin_slot_state_size(p, (uint64_t)a) == 3);

  /* Into an occupied slot: the new id and the replaced one, whose record is gone. */
  int64_t b = load(p, track, 0, &replaced);
  /* Ids are handed out in sequence: the second load gets a + 1, and the record for a is removed,
     so its state size is -1 and its name is "". */
  CHECK(b == a + 1);
  CHECK(replaced == a);
  CHECK(project_plugin_slot_state_size(p, (uint64_t)a) == -1);
  CHECK(take_str_is(project_plugin_slot_name(p, (uint64_t)a), ""));

  /* Ids: a load for an unknown track uses one up; refused loads use none. */
  CHECK(load(p, 424242, 0, &replaced) == -1);
  CHECK(replaced == -1);
  int64_t new_id = 99, old_id = 99;
  size_t mark = log_mark();
  /* Text that is not UTF-8, in either the name or the description id, leaves both outputs at 99
     and logs nothing. */
  project_load_plugin(p, track, 1, "vst3:gate", kBadUtf8, NULL, 0, &new_id, &old_id);
  CHECK(new_id == 99 && old_id == 99);
  project_load_plugin(p, track, 1, kBadUtf8, "Gate", NULL, 0, &new_id, &old_id);
  CHECK(new_id == 99 && old_id == 99);
  CHECK(lines_since(mark) == 0);
  /* A slot outside 0..3 writes -1 to both outputs and logs a caller error. The outputs are reset
     to 99 before the second try, so the -1 is shown to be written again. */
  project_load_plugin(p, track, 4, "vst3:gate", "Gate", NULL, 0, &new_id, &old_id);
  CHECK(new_id == -1 && old_id == -1);
  new_id = old_id = 99;
  project_load_plugin(p, track, -1, "vst3:gate", "Gate", NULL, 0, &new_id, &old_id);
  CHECK(new_id == -1 && old_id == -1);
  CHECK(caller_errors_since(mark, "project_load_plugin") == 2);
  int64_t master = load(p, -1, 3, &replaced);
  CHECK(master == b + 2);
  CHECK(replaced == -1);

  /* Reading slots: the master by any negative track; -1 outside 0..3 or for an unknown
   * track, without a line. */
  mark = log_mark();
  /* The track id INT64_MIN also reaches the master strip, so any negative value works, not only
     -1. */
  CHECK(project_plugin_slot_id_at(p, -1, 3) == master);
  CHECK(project_plugin_slot_id_at(p, INT64_MIN, 3) == master);
  CHECK(project_plugin_slot_id_at(p, track, 4) == -1);
  CHECK(project_plugin_slot_id_at(p, track, -1) == -1);
  CHECK(project_plugin_slot_id_at(p, 424242, 0) == -1);
  CHECK(project_plugin_slot_id_at(p, track, 1) == -1);
  CHECK(lines_since(mark) == 0);

  /* Swapping across strips exchanges the entries; the records keep their ids. */
  project_swap_plugins(p, track, 0, -1, 3);
  CHECK(project_plugin_slot_id_at(p, track, 0) == master);
  CHECK(project_plugin_slot_id_at(p, -1, 3) == b);
  /* A swap that names an unknown track leaves both strips unchanged. */
  project_swap_plugins(p, track, 0, 424242, 3);
  CHECK(project_plugin_slot_id_at(p, track, 0) == master);
  mark = log_mark();
  /* An out-of-range slot on either side (4 on the master strip, -2 on the track) logs one caller
     error and swaps nothing. */
  project_swap_plugins(p, track, 0, -1, 4);
  project_swap_plugins(p, track, -2, -1, 3);
  CHECK(caller_errors_since(mark, "project_swap_plugins") == 2);
  CHECK(project_plugin_slot_id_at(p, track, 0) == master);
  CHECK(project_plugin_slot_id_at(p, -1, 3) == b);

  /* Unloading: an empty slot gives false and -1; an occupied one true and its id. */
  int64_t removed = 99;
  /* An empty slot and an unknown track both give false and -1. Only the out-of-range slot 4 logs a
     caller error. */
  CHECK(!project_unload_plugin(p, track, 2, &removed));
  CHECK(removed == -1);
  removed = 99;
  CHECK(!project_unload_plugin(p, 424242, 0, &removed));
  CHECK(removed == -1);
  mark = log_mark();
  removed = 99;
  CHECK(!project_unload_plugin(p, track, 4, &removed));
  CHECK(removed == -1);
  CHECK(caller_errors_since(mark, "project_unload_plugin") == 1);
  CHECK(project_plugin_slot_id_at(p, track, 0) == master);
  /* Unloading the occupied slot returns its id and removes the record, so its state size turns to
     -1. */
  CHECK(project_unload_plugin(p, track, 0, &removed));
  CHECK(removed == master);
  CHECK(project_plugin_slot_id_at(p, track, 0) == -1);
  CHECK(project_plugin_slot_state_size(p, (uint64_t)master) == -1);
  project_free(p);
}

static void check_slot_list(void) {
  ProjectController* p = project_new();
  /* Each list is a separate object with its own free function, even when it is empty. */
  PluginSlotList* empty = project_plugin_slot_list(p);
  CHECK(plugin_slot_list_len(empty) == 0);
  plugin_slot_list_free(empty);

  int64_t master = load(p, -1, 1, NULL);
  int64_t two = load(p, 1, 2, NULL);
  int64_t zero = load(p, 1, 0, NULL);
  PluginSlotList* list = project_plugin_slot_list(p);
  CHECK(plugin_slot_list_len(list) == 3);
  /* Entries come out in strip order, not load order: track 1 slot 0, then slot 2, then the master
     strip last, although master was loaded first. */
  const struct { int64_t track; size_t slot; int64_t id; } want[] = {{1, 0, zero}, {1, 2, two}, {-1, 1, master}};
  for (size_t i = 0; i < 3; ++i) {
    CHECK(plugin_slot_list_track_id(list, i) == want[i].track);
    CHECK(plugin_slot_list_slot_index(list, i) == want[i].slot);
    CHECK(plugin_slot_list_slot_id(list, i) == (uint64_t)want[i].id);
  }
  /* A snapshot: an unload afterwards leaves it as it was. */
  int64_t removed = 0;
  /* The unload after the snapshot shows that later changes do not reach an existing list: list
     keeps 3 entries while the new list has 2. */
  CHECK(project_unload_plugin(p, 1, 0, &removed));
  PluginSlotList* later = project_plugin_slot_list(p);
  CHECK(plugin_slot_list_len(later) == 2);
  CHECK(plugin_slot_list_len(list) == 3);
  CHECK(plugin_slot_list_slot_id(list, 0) == (uint64_t)zero);
  size_t mark = log_mark();
  /* Index 3 is past the end of list. The accessors return 0, -1 and 0, and each logs an error; the
     shared prefix "plugin_slot_list_" counts all three accessors together. */
  CHECK(plugin_slot_list_slot_id(list, 3) == 0);
  CHECK(plugin_slot_list_track_id(list, 3) == -1);
  CHECK(plugin_slot_list_slot_index(list, 3) == 0);
  CHECK(count_lines(log_since(mark), "[ERROR] caller error in plugin_slot_list_", 1) == 3);
  plugin_slot_list_free(later);
  plugin_slot_list_free(list);

  /* No clips in a new document: no sources. */
  AudioBufferList* sources = project_audio_buffer_list(p);
  CHECK(audio_buffer_list_len(sources) == 0);
  mark = log_mark();
  /* On an empty source list, index 0 is out of range: the result is "" with one caller error. */
  CHECK(take_str_is(audio_buffer_list_get(sources, 0), ""));
  CHECK(caller_errors_since(mark, "audio_buffer_list_get") == 1);
  audio_buffer_list_free(sources);
  project_free(p);
}

static void check_state_blobs(void) {
  ProjectController* p = project_new();
  uint8_t every[1024];
  /* The first 256 bytes are then overwritten with 0..255, so every byte value takes part in the
     round trip. The rest keep i*7+3 mod 256; for example, index 256 holds 1795 mod 256 = 3. */
  for (size_t i = 0; i < sizeof every; ++i) every[i] = (uint8_t)(i * 7 + 3);
  for (size_t i = 0; i < 256; ++i) every[i] = (uint8_t)i;
  int64_t id = -1, replaced = -1;
  project_load_plugin(p, 1, 0, "vst3:eq", "EQ", every, sizeof every, &id, &replaced);
  CHECK(project_plugin_slot_state_size(p, (uint64_t)id) == 1024);
  uint8_t back[1024];
  /* The copy buffer is prefilled with 0xAA so that any byte the copy did not write would fail the
     comparison. */
  memset(back, 0xAA, sizeof back);
  CHECK(project_plugin_slot_copy_state(p, (uint64_t)id, sizeof back, back));
  CHECK(memcmp(back, every, sizeof every) == 0);

  /* Unknown id and a wrong length: false, the buffer untouched (the length a caller error). */
  uint8_t sentinel[2048];
  memset(sentinel, 0x5C, sizeof sentinel);
  size_t mark = log_mark();
  /* An unknown id fails without a log line. A length that is not exactly the stored size (1023 or
     2048 for 1024 bytes) fails with a caller error, and none of the calls writes into the buffer. */
  CHECK(!project_plugin_slot_copy_state(p, 987654, 1024, sentinel));
  CHECK(lines_since(mark) == 0);
  CHECK(!project_plugin_slot_copy_state(p, (uint64_t)id, 1023, sentinel));
  CHECK(!project_plugin_slot_copy_state(p, (uint64_t)id, 2048, sentinel));
  CHECK(caller_errors_since(mark, "project_plugin_slot_copy_state") == 2);
  int untouched = 1;
  for (size_t i = 0; i < sizeof sentinel; ++i) untouched &= sentinel[i] == 0x5C;
  CHECK(untouched);

  /* Replacing the state, down to nothing. */
  const uint8_t small[2] = {0, 9};
  project_set_plugin_slot_state(p, (uint64_t)id, small, sizeof small);
  CHECK(project_plugin_slot_state_size(p, (uint64_t)id) == 2);
  CHECK(project_plugin_slot_copy_state(p, (uint64_t)id, 2, back));
  CHECK(back[0] == 0 && back[1] == 9);
  /* A NULL pointer with length 0 clears the state to size 0. A copy of length 0 into NULL then
     succeeds, unlike the NULL copy of length 1 in check_caller_errors. */
  project_set_plugin_slot_state(p, (uint64_t)id, NULL, 0);
  CHECK(project_plugin_slot_state_size(p, (uint64_t)id) == 0);
  CHECK(project_plugin_slot_copy_state(p, (uint64_t)id, 0, NULL));
  /* Setting state on an unknown id creates no record; its size stays -1. */
  project_set_plugin_slot_state(p, 987654, small, sizeof small);
  CHECK(project_plugin_slot_state_size(p, 987654) == -1);

  /* Bypass. */
  CHECK(!project_plugin_slot_is_bypassed(p, (uint64_t)id));
  project_set_plugin_slot_bypassed(p, (uint64_t)id, true);
  CHECK(project_plugin_slot_is_bypassed(p, (uint64_t)id));
  project_set_plugin_slot_bypassed(p, 987654, true);
  CHECK(!project_plugin_slot_is_bypassed(p, 987654));
  project_set_plugin_slot_bypassed(p, (uint64_t)id, false);
  CHECK(!project_plugin_slot_is_bypassed(p, (uint64_t)id));
  project_free(p);
}

/* Every function with a NULL handle, NULL list, NULL pointer argument and index past the
 * end: the neutral value and one caller-error line per call. Release functions take NULL
 * silently. */
static void check_caller_errors(void) {
  ProjectController* p = project_new();
  /* calls counts every call expected to log exactly one caller-error line. CALL evaluates a void
     call and counts it; calls that return a value are checked inline and then counted by hand. */
  int64_t a = 99, b = 99;
  uint8_t byte = 0x77;
  size_t mark = log_mark();
  int calls = 0;
#define CALL(expr) ((void)(expr), ++calls)
  CHECK(project_chapter_count(NULL) == 0); ++calls;
  CHECK(project_chapter_id_at(NULL, 0) == -1); ++calls;
  CALL(project_add_chapter(NULL, 1.0));
  CALL(project_delete_chapter(NULL, 1));
  CALL(project_shift_chapter(NULL, 1, 1.0));
  CALL(project_rename_chapter(NULL, 1, "x"));
  CALL(project_select_chapter(NULL, 1));
  CALL(project_deselect_chapter(NULL));
  CHECK(take_str_is(project_chapter_title(NULL, 1), "")); ++calls;
  CHECK(project_chapter_start(NULL, 1) == 0.0); ++calls;
  CHECK(!project_chapter_is_selected(NULL, 1)); ++calls;
  CHECK(project_set_sample_rate(NULL, 48000) == 0); ++calls;
  CHECK(project_sample_rate(NULL) == 0); ++calls;
  CHECK(project_set_pixels_per_second(NULL, 10.0) == 0.0); ++calls;
  CHECK(project_pixels_per_second(NULL) == 0.0); ++calls;
  CHECK(project_set_playhead_position(NULL, 1.0) == 0.0); ++calls;
  CHECK(project_playhead_position(NULL) == 0.0); ++calls;
  CHECK(project_set_master_gain(NULL, 0.5) == 0.0); ++calls;
  CHECK(project_master_gain(NULL) == 0.0); ++calls;
  CHECK(project_audio_buffer_list(NULL) == NULL); ++calls;
  CHECK(audio_buffer_list_len(NULL) == 0); ++calls;
  CHECK(take_str_is(audio_buffer_list_get(NULL, 0), "")); ++calls;
  /* A NULL handle still writes -1 to both outputs. */
  CALL(project_load_plugin(NULL, 1, 0, "d", "n", NULL, 0, &a, &b));
  CHECK(a == -1 && b == -1);
  a = b = 99;
  /* A NULL new-id pointer is an error, but the replaced output is still set to -1, and the same
     goes for the reverse case. */
  CALL(project_load_plugin(p, 1, 0, "d", "n", NULL, 0, NULL, &b));
  CHECK(b == -1);
  CALL(project_load_plugin(p, 1, 0, "d", "n", NULL, 0, &a, NULL));
  CHECK(a == -1);
  a = b = 99;
  /* A NULL state pointer with a nonzero length is refused and writes -1 to both outputs. */
  CALL(project_load_plugin(p, 1, 0, "d", "n", NULL, 4, &a, &b));
  CHECK(a == -1 && b == -1);
  a = b = 99;
  /* A NULL description or name logs an error but leaves both outputs at 99, which matches the
     bad-UTF-8 case and differs from the NULL-handle case. */
  CALL(project_load_plugin(p, 1, 0, NULL, "n", NULL, 0, &a, &b));
  CALL(project_load_plugin(p, 1, 0, "d", NULL, NULL, 0, &a, &b));
  CHECK(a == 99 && b == 99);
  CHECK(!project_unload_plugin(NULL, 1, 0, &a)); ++calls;
  CHECK(a == -1);
  CHECK(!project_unload_plugin(p, 1, 0, NULL)); ++calls;
  CALL(project_swap_plugins(NULL, 1, 0, -1, 0));
  CHECK(project_plugin_slot_id_at(NULL, 1, 0) == -1); ++calls;
  CHECK(take_str_is(project_plugin_slot_description_id(NULL, 1), "")); ++calls;
  CHECK(take_str_is(project_plugin_slot_name(NULL, 1), "")); ++calls;
  CHECK(project_plugin_slot_state_size(NULL, 1) == -1); ++calls;
  /* byte must stay 0x77: no failed copy may write through the pointer it was given. */
  CHECK(!project_plugin_slot_copy_state(NULL, 1, 1, &byte)); ++calls;
  CHECK(!project_plugin_slot_copy_state(p, 1, 1, NULL)); ++calls;
  CALL(project_set_plugin_slot_state(NULL, 1, &byte, 1));
  CALL(project_set_plugin_slot_state(p, 1, NULL, 1));
  CHECK(!project_plugin_slot_is_bypassed(NULL, 1)); ++calls;
  CALL(project_set_plugin_slot_bypassed(NULL, 1, true));
  CHECK(project_plugin_slot_list(NULL) == NULL); ++calls;
  CHECK(plugin_slot_list_len(NULL) == 0); ++calls;
  CHECK(plugin_slot_list_slot_id(NULL, 0) == 0); ++calls;
  CHECK(plugin_slot_list_track_id(NULL, 0) == -1); ++calls;
  CHECK(plugin_slot_list_slot_index(NULL, 0) == 0); ++calls;
#undef CALL
  const char* log = log_since(mark);
  /* Every line since the mark is a caller error, and the total equals calls, so each call logged
     exactly one line. */
  CHECK(count_lines(log, "[ERROR] caller error in ", 1) == calls);
  CHECK(lines_since(mark) == calls);
  CHECK(byte == 0x77);
  /* None of them changed the document. */
  CHECK(project_plugin_slot_id_at(p, 1, 0) == -1);
  PluginSlotList* list = project_plugin_slot_list(p);
  CHECK(plugin_slot_list_len(list) == 0);
  plugin_slot_list_free(list);

  mark = log_mark();
  /* The release functions accept NULL without logging. */
  audio_buffer_list_free(NULL);
  plugin_slot_list_free(NULL);
  project_free(NULL);
  CHECK(lines_since(mark) == 0);
  project_free(p);
}

int main(void) {
  enter_work_dir("project-chapters-slots");
  /* The returned descriptor is kept open through all the checks and the thread wait, then closed
     with close. */
  int held_port = point_update_check_at_closed_port();
  redirect_stdout();
  check_chapters();
  check_settings();
  check_non_finite_refusals();
  check_plugin_slots();
  check_slot_list();
  check_state_blobs();
  check_caller_errors();
  restore_stdout();
  /* The check requires that no threads with this name remain within the given limit before the
     work directory is removed. */
  CHECK(wait_until_threads_named_at_most("Drune Network T", 0, 60000));
  close(held_port);
  remove_work_dir();
  /* The harness result for this suite becomes the process exit status. */
  return harness_finish("project_chapters_slots");
}
