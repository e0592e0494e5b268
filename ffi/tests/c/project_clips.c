/* The project controller's clips, selection, clipboard, moves and recording clip driven
 * from plain C. Fixture files are project files the harness saves itself and then edits as
 * text. Standard output goes to a file in a fresh work folder so that the core's log lines
 * can be read back. */
#define _POSIX_C_SOURCE 200809L

#include <corvane_ffi.h>
#include <math.h>
#include <stdint.h>

#include "harness.h"
#include "harness_support.h"
#include "project_harness.h"

/* Drives the clip side of the project controller through its C calls and checks every answer:
   adding and splitting clips, fades, the selection styles, copy, cut and paste, region edits,
   moves between tracks, the recording clip, non-finite and refused times, and calls with a NULL
   controller or bad arguments. Each check builds its own controller and frees it with
   free_and_wait, and most reload it from a file in the work folder, after which the checks expect
   an empty undo stack. Silence or a single log line is proved by reading between log_mark and
   log_since. kFade is the fade a new clip, and each edge a split creates, is expected to carry. */
static const double kFade = 0.003;

/* Both ends are compared within 1e-9 s, so small floating-point differences do not fail a check.
   On a mismatch the actual and expected region go to stderr, so a failing CHECK shows the numbers. */
static int region_is(AudioRegion r, double from, double to) {
  int same = fabs(r.from_sec - from) < 1e-9 && fabs(r.to_sec - to) < 1e-9;
  if (!same) fprintf(stderr, "region %g..%g, expected %g..%g\n", r.from_sec, r.to_sec, from, to);
  return same;
}

/* The clip of track `track_id` that starts at `from` on the track; 0 when none does. */
static uint64_t clip_starting_at(ProjectController* p, uint64_t track_id, double from) {
  /* Scans by index up to project_clip_count and matches the track start within 1e-9 s. If two
     clips start at the same time, the one at the lower index is returned. */
  for (size_t i = 0; i < project_clip_count(p, track_id); ++i) {
    uint64_t id = (uint64_t)project_clip_id_at(p, track_id, i);
    if (fabs(project_clip_track_region(p, id).from_sec - from) < 1e-9) return id;
  }
  return 0;
}

/* A 10 s clip at 0, then a 3 s clip dropped into its middle, shows how an insertion splits
   whatever lies under it and how undo restores it. */
static void check_clips(void) {
  ProjectController* p = project_new();
  /* project_add_clip takes a track position (0 here), while project_clip_count and the other
     queries take a track id. The new document's only track has id 1. */
  uint64_t long_clip = project_add_clip(p, 0, "long.wav", 10.0, 0.0);
  CHECK(long_clip != 0 && project_clip_count(p, 1) == 1);
  CHECK(region_is(project_clip_track_region(p, long_clip), 0.0, 10.0));
  CHECK(region_is(project_clip_source_region(p, long_clip), 0.0, 10.0));
  CHECK(project_clip_source_duration(p, long_clip) == 10.0);
  /* Exact == is used because a new clip is expected to carry exactly kFade at both ends. */
  CHECK(project_clip_fade_in(p, long_clip) == kFade && project_clip_fade_out(p, long_clip) == kFade);
  CHECK(!project_clip_is_selected(p, long_clip) && !project_clip_is_recording(p, long_clip));
  CHECK(take_str_is(project_clip_source_id(p, long_clip), "long.wav"));
  /* Each fade setter is its own undo step. The two undos after the split test take these back one
     at a time. */
  project_set_clip_fade_out(p, long_clip, 0.5);
  project_set_clip_fade_in(p, long_clip, 0.25);
  CHECK(project_clip_fade_out(p, long_clip) == 0.5 && project_clip_fade_in(p, long_clip) == 0.25);

  /* A 3 s source at 2.0 splits the clip under it. */
  uint64_t short_clip = project_add_clip(p, 0, "short.wav", 3.0, 2.0);
  /* Inserting 2..5 into 0..10 leaves three clips. The old id keeps 0..2 with its 0.25 fade in, and
     the new clip takes 2..5. A fresh id takes 5..10 with source 5..10 and the old 0.5 fade out.
     Both cut edges, at 2 and 5, get kFade. */
  CHECK(short_clip != 0 && short_clip != long_clip);
  CHECK(project_clip_count(p, 1) == 3);
  /* An index equal to the count is past the end and answers -1. */
  CHECK(project_clip_id_at(p, 1, 3) == -1);
  CHECK(clip_starting_at(p, 1, 0.0) == long_clip && clip_starting_at(p, 1, 2.0) == short_clip);
  /* The tail has an id of its own, so it can only be found by its start time. */
  uint64_t tail = clip_starting_at(p, 1, 5.0);
  CHECK(tail != 0 && tail != long_clip && tail != short_clip);
  CHECK(region_is(project_clip_track_region(p, long_clip), 0.0, 2.0));
  CHECK(region_is(project_clip_source_region(p, long_clip), 0.0, 2.0));
  CHECK(project_clip_fade_in(p, long_clip) == 0.25 && project_clip_fade_out(p, long_clip) == kFade);
  CHECK(region_is(project_clip_track_region(p, short_clip), 2.0, 5.0));
  CHECK(region_is(project_clip_source_region(p, short_clip), 0.0, 3.0));
  CHECK(project_clip_source_duration(p, short_clip) == 3.0);
  CHECK(project_clip_fade_in(p, short_clip) == kFade && project_clip_fade_out(p, short_clip) == kFade);
  CHECK(region_is(project_clip_track_region(p, tail), 5.0, 10.0));
  CHECK(region_is(project_clip_source_region(p, tail), 5.0, 10.0));
  CHECK(project_clip_source_duration(p, tail) == 10.0 && take_str_is(project_clip_source_id(p, tail), "long.wav"));
  CHECK(project_clip_fade_in(p, tail) == kFade && project_clip_fade_out(p, tail) == 0.5);

  /* The insertion and its trim are one undo step. */
  project_undo(p);
  /* After one undo the tail is gone and the 0.5 fade out is back on the long clip, so the kFade
     edge the split gave it was undone in the same step. */
  CHECK(project_clip_count(p, 1) == 1 && project_clip_id_at(p, 1, 0) == (int64_t)long_clip);
  CHECK(region_is(project_clip_track_region(p, long_clip), 0.0, 10.0));
  CHECK(project_clip_fade_out(p, long_clip) == 0.5);
  /* These two undos take back the fade-in setter and then the fade-out setter, newest first,
     leaving both fades at kFade. */
  project_undo(p);
  project_undo(p);
  CHECK(project_clip_fade_in(p, long_clip) == kFade && project_clip_fade_out(p, long_clip) == kFade);

  /* Sources: text that is not UTF-8 becomes "", an unknown clip NULL, a NUL "". */
  uint64_t bad = project_add_clip(p, 0, "\xff\xfe.wav", 1.0, 20.0);
  /* A source that is not UTF-8 still makes a clip. It is placed at 20 s, clear of the long clip. */
  CHECK(bad != 0 && take_str_is(project_clip_source_id(p, bad), ""));
  /* An unknown clip id answers NULL here, while the NULL-controller query in check_caller_errors
     answers an empty string. */
  CHECK(project_clip_source_id(p, 999) == NULL);
  /* A negative duration is refused with 0, the refusal value these checks test for. */
  CHECK(project_add_clip(p, 0, "negative.wav", -1.0, 30.0) == 0);
  uint64_t nul = project_add_clip(p, 0, "nul.wav", 1.0, 40.0);
  /* A NUL in a source can only arrive through a file, so the saved JSON is edited to hold the
     escape and then loaded back. The clip ids used afterwards show that ids survive the round
     trip. */
  CHECK(project_save(p, "nul-source.corvane"));
  CHECK(replace_in_file("nul-source.corvane", "\"nul.wav\"", "\"x\\u0000.wav\"") == 1);
  CHECK(project_load(p, "nul-source.corvane") == PROJECT_FILE_IO_STATE_SUCCESS);
  CHECK(take_str_is(project_clip_source_id(p, nul), "") &&
        take_str_is(project_clip_source_id(p, long_clip), "long.wav"));
  free_and_wait(p);
}

/* Two tracks: a (0..2) and b (4..6) on track 1, c (1..3) and d (8..9) on track 2. */
typedef struct Fixture {
  ProjectController* p;
  /* Ids of clips a, b, c and d, read in that order by selection() as bits 8, 4, 2 and 1. */
  uint64_t a, b, c, d;
} Fixture;

/* Track 2 is added at position 1, giving track order 1, 2. Clips are added by position, and the
   controller is then reloaded from `path`; check_selection relies on this leaving no undo step. */
static Fixture two_tracks(const char* path) {
  Fixture f;
  f.p = project_new();
  CHECK(project_add_track(f.p, 1) == 2);
  f.a = project_add_clip(f.p, 0, "a.wav", 2.0, 0.0);
  f.b = project_add_clip(f.p, 0, "b.wav", 2.0, 4.0);
  f.c = project_add_clip(f.p, 1, "c.wav", 2.0, 1.0);
  f.d = project_add_clip(f.p, 1, "d.wav", 1.0, 8.0);
  reload(f.p, path);
  return f;
}

/* The selection as four bits: a, b, c, d. */
static unsigned selection(const Fixture* f) {
  /* a is the high bit and d the low one. For example, 0xA means a and c are selected, and 0xB
     means a, c and d. */
  return (project_clip_is_selected(f->p, f->a) ? 8u : 0u) | (project_clip_is_selected(f->p, f->b) ? 4u : 0u) |
         (project_clip_is_selected(f->p, f->c) ? 2u : 0u) | (project_clip_is_selected(f->p, f->d) ? 1u : 0u);
}

/* Packs `count` track ids into a U64Vec, passes the region by pointer, and frees the vector once
   project_select_clips returns. */
static void select_clips(const Fixture* f, const uint64_t* ids, size_t count, double from, double to,
                         int64_t style) {
  U64Vec* vec = u64_vec_new();
  for (size_t i = 0; i < count; ++i) u64_vec_push(vec, ids[i]);
  AudioRegion region = {from, to};
  project_select_clips(f->p, vec, &region, style);
  u64_vec_free(vec);
}

static void check_selection(void) {
  Fixture f = two_tracks("selection.corvane");
  /* Both track ids, listed in reverse of track order. */
  const uint64_t both[] = {2, 1};
  const uint64_t first[] = {1};
  CHECK(selection(&f) == 0 && !project_has_selected_clips(f.p));

  /* A clip is picked when it overlaps the region. Mono over 0..3 on both tracks picks a (0..2) and
     c (1..3) but not b (4..6) or d (8..9), giving 0xA. */
  select_clips(&f, both, 2, 0.0, 3.0, SELECTION_STYLE_MONO);
  CHECK(selection(&f) == 0xA && project_has_selected_clips(f.p));
  /* Union keeps the current selection and adds d (8..9) from 7..10, giving 0xB. */
  select_clips(&f, both, 2, 7.0, 10.0, SELECTION_STYLE_UNION);
  CHECK(selection(&f) == 0xB);
  /* Toggle flips every clip overlapping 0..5. a and c go off, b comes on because 4..6 reaches into
     the region, and d is untouched, giving 0x5. The same toggle again restores 0xB. */
  select_clips(&f, both, 2, 0.0, 5.0, SELECTION_STYLE_TOGGLE);
  CHECK(selection(&f) == 0x5);
  select_clips(&f, both, 2, 0.0, 5.0, SELECTION_STYLE_TOGGLE);
  CHECK(selection(&f) == 0xB);

  /* Any other raw style, and an empty vector, change nothing. */
  const int64_t others[] = {0, -1, 4, 7, INT64_MIN, INT64_MAX};
  /* Each raw value here must leave 0xB unchanged, even though the region reaching to the end
     covers every clip. */
  for (size_t i = 0; i < sizeof others / sizeof others[0]; ++i) {
    select_clips(&f, both, 2, 0.0, -1.0, others[i]);
    CHECK(selection(&f) == 0xB);
  }
  /* Raw styles 0 through 3 are tried with an empty track list, and none may change 0xB. */
  for (int64_t style = 0; style <= 3; ++style) {
    select_clips(&f, both, 0, 0.0, -1.0, style);
    CHECK(selection(&f) == 0xB);
  }

  /* A negative to_sec reaches to the end; Mono on one track unselects the other's clips. */
  select_clips(&f, first, 1, 5.0, -1.0, SELECTION_STYLE_MONO);
  CHECK(selection(&f) == 0x4);
  /* INFINITY as the end behaves like -1. Union picks b again and the result stays 0x4. */
  select_clips(&f, first, 1, 5.0, INFINITY, SELECTION_STYLE_UNION);
  CHECK(selection(&f) == 0x4);

  /* project_select_clip replaces the whole selection with one clip, so c alone gives 0x2. */
  project_select_clip(f.p, f.c);
  CHECK(selection(&f) == 0x2);
  /* An unknown id still clears the previous selection. */
  project_select_clip(f.p, 999);
  CHECK(selection(&f) == 0 && !project_has_selected_clips(f.p));
  project_select_clip(f.p, f.d);
  project_deselect_all_clips(f.p);
  CHECK(selection(&f) == 0 && !project_has_selected_clips(f.p));
  CHECK(!project_has_selected_chapters(f.p));

  /* Selection is never an undo step nor a change of the arrangement. */
  CHECK(!project_can_undo(f.p) && !project_take_modified_flag(f.p));
  /* Comparing with the file it was reloaded from shows that clip selection does not count as an
     unsaved change. */
  CHECK(!project_has_unsaved_changes(f.p, "selection.corvane"));
  free_and_wait(f.p);
}

/* Whether each of the three tracks holds its one clip 0..10 again. */
static int whole(ProjectController* p, const uint64_t ids[3]) {
  /* Each track is looked up by id. The clip > 0 test rules out the -1 that an empty track answers,
     before any region is read. */
  int ok = 1;
  for (size_t i = 0; i < 3; ++i) {
    int64_t clip = project_clip_id_at(p, ids[i], 0);
    ok = ok && project_clip_count(p, ids[i]) == 1 && clip > 0 &&
         region_is(project_clip_track_region(p, (uint64_t)clip), 0.0, 10.0) &&
         region_is(project_clip_source_region(p, (uint64_t)clip), 0.0, 10.0);
  }
  return ok;
}

static void check_clipboard_and_regions(void) {
  ProjectController* p = project_new();
  /* one.wav lies at 2..3 and two.wav at 4..6 on track 1. After the reload the undo stack and the
     clipboard are both empty. */
  uint64_t first = project_add_clip(p, 0, "one.wav", 1.0, 2.0);
  uint64_t second = project_add_clip(p, 0, "two.wav", 2.0, 4.0);
  reload(p, "clipboard.corvane");
  CHECK(!project_can_paste(p));
  /* With nothing on the clipboard, paste answers 0.0 and adds no clip and no step. */
  CHECK(project_paste(p, 10.0) == 0.0);
  CHECK(!project_can_undo(p) && project_clip_count(p, 1) == 2);

  project_select_clip(p, first);
  const uint64_t track[] = {1};
  U64Vec* vec = u64_vec_new();
  u64_vec_push(vec, track[0]);
  /* A to_sec of -1 reaches to the end, so Union over all of track 1 selects both clips. */
  AudioRegion all = {0.0, -1.0};
  project_select_clips(p, vec, &all, SELECTION_STYLE_UNION);
  u64_vec_free(vec);
  project_copy_selected_clips(p, false);
  CHECK(project_can_paste(p) && !project_can_undo(p));
  /* Paste answers the span it placed. The copy runs from 2 (one.wav's start) to 6 (two.wav's end),
     giving 4.0. The spacing is kept: one.wav lands at 10..11 and two.wav at 12..14. */
  CHECK(project_paste(p, 10.0) == 4.0);
  CHECK(project_clip_count(p, 1) == 4);
  uint64_t pasted_first = clip_starting_at(p, 1, 10.0), pasted_second = clip_starting_at(p, 1, 12.0);
  CHECK(pasted_first != 0 && pasted_second != 0);
  CHECK(region_is(project_clip_track_region(p, pasted_first), 10.0, 11.0));
  CHECK(region_is(project_clip_track_region(p, pasted_second), 12.0, 14.0));
  CHECK(take_str_is(project_clip_source_id(p, pasted_first), "one.wav") &&
        take_str_is(project_clip_source_id(p, pasted_second), "two.wav"));
  /* The pasted clips take over the selection from the originals. */
  CHECK(project_clip_is_selected(p, pasted_first) && project_clip_is_selected(p, pasted_second));
  CHECK(!project_clip_is_selected(p, first) && !project_clip_is_selected(p, second));
  CHECK(project_can_undo(p));
  project_undo(p);
  /* One undo removes both pasted clips, and the earlier copy left no step of its own. */
  CHECK(project_clip_count(p, 1) == 2 && !project_can_undo(p));

  /* Cut: a copy, then an undoable delete. */
  project_select_clip(p, second);
  /* true makes this a cut: the selected clip goes to the clipboard and is deleted in one undoable
     step. */
  project_copy_selected_clips(p, true);
  CHECK(project_clip_count(p, 1) == 1 && project_can_paste(p) && project_can_undo(p));
  project_undo(p);
  CHECK(project_clip_count(p, 1) == 2 && !project_can_undo(p));

  /* Copy, delete the clip's track, paste: nothing is left to paste. */
  uint64_t other = project_add_track(p, 1);
  /* Position 1 puts the new track after track 1, so its id appears at index 1. */
  CHECK(other != 0 && project_track_id_at(p, 1) == (int64_t)other);
  uint64_t on_other = project_add_clip(p, 1, "other.wav", 1.0, 0.0);
  project_select_clip(p, on_other);
  project_copy_selected_clips(p, false);
  /* Deleting position 1 keeps the clip in the document under the old track id. Even so, paste
     finds nothing it can place and answers 0.0. */
  project_delete_track(p, 1);
  CHECK(project_clip_count(p, other) == 1);
  CHECK(project_paste(p, 20.0) == 0.0);
  /* The selected clip of the deleted track: the moves answer and move nothing. */
  CHECK(project_limit_move_offset_sec(p, -5.0) == 0.0);
  CHECK(project_limit_move_offset_index(p, 1) == 0);
  CHECK(project_shift_selected_clips(p, 0, 1.0) == true);
  CHECK(region_is(project_clip_track_region(p, on_other), 0.0, 1.0));
  free_and_wait(p);

  /* Regions over three tracks, each with a clip 0..10. */
  p = project_new();
  /* Tracks are added at positions 1 and 2, giving three tracks. ids[] records the id at each
     position, for the queries that take ids. */
  project_add_track(p, 1);
  project_add_track(p, 2);
  uint64_t ids[3];
  for (size_t i = 0; i < 3; ++i) {
    CHECK(project_add_clip(p, i, "r.wav", 10.0, 0.0) != 0);
    ids[i] = (uint64_t)project_track_id_at(p, i);
  }
  reload(p, "regions.corvane");
  AudioRegion middle = {2.0, 4.0};
  /* The track range is half-open: 0, 2 covers the first two tracks only, which is why the third
     still has one clip after the paste. */
  project_copy_clips_in_region(p, 0, 2, &middle);
  CHECK(project_can_paste(p) && !project_can_undo(p) && whole(p, ids));
  /* Paste answers the copied length, 4 minus 2. The copy on the first track keeps source 2..4 of
     r.wav, not 0..2. */
  CHECK(project_paste(p, 20.0) == 2.0);
  CHECK(project_clip_count(p, ids[0]) == 2 && project_clip_count(p, ids[1]) == 2);
  CHECK(project_clip_count(p, ids[2]) == 1);
  uint64_t copied = clip_starting_at(p, ids[0], 20.0);
  CHECK(copied != 0 && region_is(project_clip_source_region(p, copied), 2.0, 4.0));
  project_undo(p);
  CHECK(!project_can_undo(p) && whole(p, ids));

  /* Range 1, 2 is the middle track alone. Cutting 2..4 from its 0..10 leaves 0..2 and 4..10 there,
     while the first track keeps its single clip. */
  project_cut_clips_in_region(p, 1, 2, &middle);
  CHECK(project_clip_count(p, ids[1]) == 2 && project_clip_count(p, ids[0]) == 1);
  CHECK(region_is(project_clip_track_region(p, clip_starting_at(p, ids[1], 0.0)), 0.0, 2.0));
  CHECK(region_is(project_clip_track_region(p, clip_starting_at(p, ids[1], 4.0)), 4.0, 10.0));
  CHECK(project_can_paste(p) && project_can_undo(p));
  project_undo(p);
  CHECK(!project_can_undo(p) && whole(p, ids));

  /* A to_sec of -1 reaches to the end, so deleting from 5 s across all three tracks trims each
     clip to 0..5. */
  AudioRegion to_end = {5.0, -1.0};
  project_delete_clips_in_region(p, 0, 3, &to_end);
  for (size_t i = 0; i < 3; ++i)
    CHECK(region_is(project_clip_track_region(p, (uint64_t)project_clip_id_at(p, ids[i], 0)), 0.0, 5.0));
  CHECK(project_can_undo(p));
  project_undo(p);
  CHECK(!project_can_undo(p) && whole(p, ids));

  /* An empty track range does nothing. */
  AudioRegion everything = {0.0, -1.0};
  project_delete_clips_in_region(p, 1, 1, &everything);
  project_cut_clips_in_region(p, 2, 2, &everything);
  CHECK(!project_can_undo(p) && whole(p, ids));

  /* Cutting one clip by a region, adjusting one, deleting one, closing a gap. */
  project_cut_clip_by_region(p, (uint64_t)project_clip_id_at(p, ids[0], 0), &middle);
  CHECK(project_clip_count(p, ids[0]) == 2 && project_can_undo(p));
  uint64_t kept = (uint64_t)project_clip_id_at(p, ids[0], 0);
  AudioRegion later = {1.0, 2.0};
  /* Adjusting to 1..2 trims the head. The track and source regions move together, so the kept clip
     plays source 1..2 at 1..2. */
  project_adjust_clip_region(p, kept, &later);
  CHECK(region_is(project_clip_track_region(p, kept), 1.0, 2.0));
  CHECK(region_is(project_clip_source_region(p, kept), 1.0, 2.0));
  /* The gap around 3.0 runs from the kept clip's end at 2 to the next start at 4. Removing it
     pulls 4..10 back by 2, to 2..8. */
  project_remove_gap(p, ids[0], 3.0);
  CHECK(region_is(project_clip_track_region(p, clip_starting_at(p, ids[0], 2.0)), 2.0, 8.0));
  project_delete_clip(p, kept);
  CHECK(project_clip_count(p, ids[0]) == 1);
  project_select_clip(p, (uint64_t)project_clip_id_at(p, ids[1], 0));
  /* Deleting by selection empties the middle track and leaves nothing selected. */
  project_delete_selected_clips(p);
  CHECK(project_clip_count(p, ids[1]) == 0 && !project_has_selected_clips(p));
  /* The five steps are the cut, the adjust, the gap removal and the two deletes. The selection
     made none. */
  for (int i = 0; i < 5; ++i) project_undo(p);
  CHECK(!project_can_undo(p) && whole(p, ids));
  free_and_wait(p);
}

/* One 1 s clip at 2..3 on the first of two tracks bounds every move. It can go back at most 2 s
   and down at most one track. */
static void check_moves(void) {
  ProjectController* p = project_new();
  project_add_track(p, 1);
  uint64_t clip = project_add_clip(p, 0, "m.wav", 1.0, 2.0);
  reload(p, "moves.corvane");
  /* With nothing selected, every proposed move is limited to zero. */
  CHECK(project_limit_move_offset_sec(p, 5.0) == 0.0 && project_limit_move_offset_sec(p, -5.0) == 0.0);
  CHECK(project_limit_move_offset_index(p, 1) == 0 && project_limit_move_offset_index(p, -1) == 0);

  project_select_clip(p, clip);
  CHECK(project_limit_move_offset_sec(p, 3.0) == 3.0);
  /* -5 s is clamped to -2, where the clip's start reaches 0. */
  CHECK(project_limit_move_offset_sec(p, -5.0) == -2.0);
  CHECK(project_limit_move_offset_index(p, 1) == 1);
  /* Only one track lies below, so +5 clamps to 1. Any upward move, INT64_MIN included, clamps to 0
     because the clip is already on the first track. */
  CHECK(project_limit_move_offset_index(p, 5) == 1);
  CHECK(project_limit_move_offset_index(p, -1) == 0);
  CHECK(project_limit_move_offset_index(p, INT64_MIN) == 0);

  /* Shift does not clamp. Offsets beyond what the limit allows are refused with false, leaving no
     undo step and no unsaved change. */
  CHECK(project_shift_selected_clips(p, 5, 1.0) == false);
  CHECK(project_shift_selected_clips(p, -1, 0.0) == false);
  CHECK(!project_can_undo(p) && !project_has_unsaved_changes(p, "moves.corvane"));
  /* One track down and 1.5 s later moves 2..3 to 3.5..4.5 on track 2, and the clip keeps its id. */
  CHECK(project_shift_selected_clips(p, 1, 1.5) == true);
  CHECK(project_clip_count(p, 2) == 1 && project_clip_id_at(p, 2, 0) == (int64_t)clip);
  CHECK(region_is(project_clip_track_region(p, clip), 3.5, 4.5));
  CHECK(project_can_undo(p));
  project_undo(p);
  CHECK(!project_can_undo(p) && !project_has_unsaved_changes(p, "moves.corvane"));
  free_and_wait(p);
}

static void check_recording_clip(void) {
  ProjectController* p = project_new();
  /* The saved file's playhead is edited to 10 s, because a recording clip is placed at the
     playhead, as the 10..10 region below shows. */
  CHECK(project_save(p, "playhead.corvane"));
  CHECK(replace_in_file("playhead.corvane", "\"playhead_position_in_seconds\": 0.0",
                        "\"playhead_position_in_seconds\": 10.0") == 1);
  CHECK(project_load(p, "playhead.corvane") == PROJECT_FILE_IO_STATE_SUCCESS);

  /* With no recording under way, update answers -1 and end answers false. */
  CHECK(project_update_recording_clip(p) == -1);
  CHECK(project_end_recording_clip(p) == false);
  /* Arming an unknown id leaves no track armed, so begin adds no clip. */
  project_arm_track(p, 99);
  project_begin_recording_clip(p, "take.wav");
  CHECK(project_clip_count(p, 1) == 0 && project_update_recording_clip(p) == -1);

  project_arm_track(p, 1);
  /* With track 1 armed, begin places a zero-length clip at the playhead (10..10) and marks it as
     recording. */
  project_begin_recording_clip(p, "take.wav");
  CHECK(project_clip_count(p, 1) == 1);
  uint64_t clip = (uint64_t)project_clip_id_at(p, 1, 0);
  CHECK(region_is(project_clip_track_region(p, clip), 10.0, 10.0));
  CHECK(project_clip_is_recording(p, clip) && take_str_is(project_clip_source_id(p, clip), "take.wav"));
  /* A second begin while recording adds no clip. */
  project_begin_recording_clip(p, "second.wav");
  CHECK(project_clip_count(p, 1) == 1);
  /* Update answers the recording clip's id. After end, update is back to -1 and a second end
     answers false. */
  CHECK(project_update_recording_clip(p) == (int64_t)clip);
  CHECK(project_end_recording_clip(p) == true);
  CHECK(!project_clip_is_recording(p, clip));
  CHECK(project_update_recording_clip(p) == -1 && project_end_recording_clip(p) == false);
  /* The whole recording is one undo step, and undoing it removes the clip. */
  CHECK(project_can_undo(p));
  project_undo(p);
  CHECK(project_clip_count(p, 1) == 0 && !project_can_undo(p));

  /* A path that is not UTF-8 is taken as "". */
  project_begin_recording_clip(p, "take\xff.wav");
  /* Track 1 is still armed after the undo, so this begin makes a clip. Arming is not part of the
     undo history. */
  CHECK(project_clip_count(p, 1) == 1);
  CHECK(take_str_is(project_clip_source_id(p, (uint64_t)project_clip_id_at(p, 1, 0)), ""));
  CHECK(project_end_recording_clip(p));
  free_and_wait(p);
}

static void check_non_finite(void) {
  ProjectController* p = project_new();
  /* A 4 s clip at 1..5 is reloaded, selected and copied, so paste has something it could place. */
  uint64_t clip = project_add_clip(p, 0, "f.wav", 4.0, 1.0);
  reload(p, "finite.corvane");
  project_select_clip(p, clip);
  project_copy_selected_clips(p, false);
  const double bad[] = {NAN, INFINITY, -INFINITY};
  for (size_t i = 0; i < 3; ++i) {
    const double v = bad[i];
    /* Each of NAN, INFINITY and -INFINITY is refused as a caller error. The gain setters answer
       1.0, the gain the track already has, rather than the 0.0 an unknown track gets. */
    CALLER_ERROR("project_set_track_input_gain", project_set_track_input_gain(p, 1, v) == 1.0);
    CALLER_ERROR("project_set_track_output_gain", project_set_track_output_gain(p, 1, v) == 1.0);
    CALLER_ERROR_VOID("project_set_clip_fade_in", project_set_clip_fade_in(p, clip, v));
    CALLER_ERROR_VOID("project_set_clip_fade_out", project_set_clip_fade_out(p, clip, v));
    CALLER_ERROR("project_add_clip", project_add_clip(p, 0, "n.wav", v, 6.0) == 0);
    CALLER_ERROR("project_add_clip", project_add_clip(p, 0, "n.wav", 1.0, v) == 0);
    CALLER_ERROR("project_shift_selected_clips", project_shift_selected_clips(p, 0, v) == false);
    CALLER_ERROR("project_paste", project_paste(p, v) == 0.0);
  }
  /* None of the refusals changed a value, added a step or altered what would be saved, and saving
     still succeeds. */
  CHECK(project_track_input_gain(p, 1) == 1.0 && project_clip_fade_in(p, clip) == kFade);
  CHECK(!project_has_unsaved_changes(p, "finite.corvane"));
  CHECK(!project_can_undo(p));
  CHECK(project_save(p, "finite-after.corvane"));

  /* Times that are only compared or bounded with pass through: no line, no crash, and the
   * project can still be saved. */
  size_t mark = log_mark();
  /* Each bad value is tried as a region's start, then its end, then both. */
  for (size_t i = 0; i < 3; ++i) {
    const AudioRegion regions[] = {{bad[i], 3.0}, {2.0, bad[i]}, {bad[i], bad[i]}};
    for (size_t r = 0; r < 3; ++r) {
      project_cut_clip_by_region(p, clip, &regions[r]);
      project_adjust_clip_region(p, clip, &regions[r]);
      project_copy_clips_in_region(p, 0, 1, &regions[r]);
      project_delete_clips_in_region(p, 0, 1, &regions[r]);
    }
    /* remove_gap and limit_move_offset_sec take the bad value as a time as well. The limit's
       answer is thrown away. */
    project_remove_gap(p, 1, bad[i]);
    (void)project_limit_move_offset_sec(p, bad[i]);
  }
  /* An empty string from log_since(mark) means none of these calls printed a line. */
  CHECK(log_since(mark)[0] == '\0');
  CHECK(project_save(p, "finite-after.corvane"));
  free_and_wait(p);
}

/* Edits that would break a clip are refused, changing nothing and printing nothing: a
 * region whose end lies before its start (cut out, 5..3 would keep 0..5 and 3..10, and the
 * audio between them would play twice), a start before 0 (a later cut would take the clip's
 * head), and a place so far from 0 that a clip's ends round together (its length lost). */
static void check_refused_edits(void) {
  ProjectController* p = project_new();
  /* A 10 s clip at 0..10 is reloaded, selected and copied, so every refusal below can be checked
     against an untouched clip and a full clipboard. */
  uint64_t clip = project_add_clip(p, 0, "r.wav", 10.0, 0.0);
  reload(p, "refused.corvane");
  project_select_clip(p, clip);
  project_copy_selected_clips(p, false);
  size_t mark = log_mark();
  /* 5..3 must be refused by every region call, copy included, so the clipboard still holds the
     earlier copy afterwards. */
  const AudioRegion reversed = {5.0, 3.0};
  project_cut_clip_by_region(p, clip, &reversed);
  project_delete_clips_in_region(p, 0, 1, &reversed);
  project_cut_clips_in_region(p, 0, 1, &reversed);
  project_copy_clips_in_region(p, 0, 1, &reversed);
  /* A clip at -5 and a paste at -1 would both start before 0. */
  CHECK(project_add_clip(p, 0, "n.wav", 2.0, -5.0) == 0);
  CHECK(project_paste(p, -1.0) == 0.0);
  /* Near 1e17, neighbouring doubles are 16 apart. A 0..10 clip shifted there would end up 16 long,
     and a 2 s clip placed there would end where it starts. */
  CHECK(project_shift_selected_clips(p, 0, 1e17) == false);
  CHECK(project_paste(p, 1e17) == 0.0);
  CHECK(project_add_clip(p, 0, "n.wav", 2.0, 1e17) == 0);
  CHECK(log_since(mark)[0] == '\0');
  /* The clip is still a single 0..10, with no undo step and nothing unsaved. */
  CHECK(project_clip_count(p, 1) == 1 && region_is(project_clip_track_region(p, clip), 0.0, 10.0));
  CHECK(!project_can_undo(p) && !project_has_unsaved_changes(p, "refused.corvane"));
  /* The clipboard still holds the whole clip. */
  CHECK(project_paste(p, 20.0) == 10.0);
  CHECK(project_clip_count(p, 1) == 2);

  /* Nor does a recording begin before 0. */
  CHECK(project_set_playhead_position(p, -1.0) == -1.0);
  project_begin_recording_clip(p, "take.wav");
  /* begin then leaves the two clips alone and starts no recording, as update's -1 shows. */
  CHECK(project_clip_count(p, 1) == 2 && project_update_recording_clip(p) == -1);
  free_and_wait(p);
}

static void check_caller_errors(void) {
  AudioRegion region = {0.0, 1.0};
  /* One track id in a vector, reused by the select_clips calls with a NULL controller and with a
     NULL region. */
  U64Vec* vec = u64_vec_new();
  u64_vec_push(vec, 1);
  /* With a NULL controller each call is a caller error and answers a fixed default: 0 for ids,
     zero regions and times, false for flags and -1 for update. */
  CALLER_ERROR("project_add_clip", project_add_clip(NULL, 0, "a.wav", 1.0, 0.0) == 0);
  {
    /* This answer is an empty string rather than NULL, so it still goes through string_free. */
    char* source = NULL;
    CALLER_ERROR("project_clip_source_id", (source = project_clip_source_id(NULL, 1)) != NULL && source[0] == '\0');
    string_free(source);
  }
  CALLER_ERROR("project_clip_source_region", region_is(project_clip_source_region(NULL, 1), 0.0, 0.0));
  CALLER_ERROR("project_clip_track_region", region_is(project_clip_track_region(NULL, 1), 0.0, 0.0));
  CALLER_ERROR("project_clip_fade_in", project_clip_fade_in(NULL, 1) == 0.0);
  CALLER_ERROR("project_clip_fade_out", project_clip_fade_out(NULL, 1) == 0.0);
  CALLER_ERROR("project_clip_source_duration", project_clip_source_duration(NULL, 1) == 0.0);
  CALLER_ERROR("project_clip_is_selected", project_clip_is_selected(NULL, 1) == false);
  CALLER_ERROR("project_clip_is_recording", project_clip_is_recording(NULL, 1) == false);
  CALLER_ERROR_VOID("project_select_track", project_select_track(NULL, 1));
  CALLER_ERROR_VOID("project_select_clip", project_select_clip(NULL, 1));
  CALLER_ERROR_VOID("project_select_clips", project_select_clips(NULL, vec, &region, 1));
  CALLER_ERROR_VOID("project_deselect_all_clips", project_deselect_all_clips(NULL));
  CALLER_ERROR("project_has_selected_clips", project_has_selected_clips(NULL) == false);
  CALLER_ERROR("project_has_selected_chapters", project_has_selected_chapters(NULL) == false);
  CALLER_ERROR_VOID("project_set_clip_fade_in", project_set_clip_fade_in(NULL, 1, 0.1));
  CALLER_ERROR_VOID("project_set_clip_fade_out", project_set_clip_fade_out(NULL, 1, 0.1));
  CALLER_ERROR_VOID("project_adjust_clip_region", project_adjust_clip_region(NULL, 1, &region));
  CALLER_ERROR_VOID("project_cut_clip_by_region", project_cut_clip_by_region(NULL, 1, &region));
  CALLER_ERROR_VOID("project_delete_clip", project_delete_clip(NULL, 1));
  CALLER_ERROR_VOID("project_delete_selected_clips", project_delete_selected_clips(NULL));
  CALLER_ERROR_VOID("project_remove_gap", project_remove_gap(NULL, 1, 0.0));
  CALLER_ERROR("project_limit_move_offset_sec", project_limit_move_offset_sec(NULL, 1.0) == 0.0);
  CALLER_ERROR("project_limit_move_offset_index", project_limit_move_offset_index(NULL, 1) == 0);
  CALLER_ERROR("project_shift_selected_clips", project_shift_selected_clips(NULL, 0, 1.0) == false);
  CALLER_ERROR("project_can_paste", project_can_paste(NULL) == false);
  CALLER_ERROR_VOID("project_copy_selected_clips", project_copy_selected_clips(NULL, true));
  CALLER_ERROR("project_paste", project_paste(NULL, 1.0) == 0.0);
  CALLER_ERROR_VOID("project_copy_clips_in_region", project_copy_clips_in_region(NULL, 0, 1, &region));
  CALLER_ERROR_VOID("project_cut_clips_in_region", project_cut_clips_in_region(NULL, 0, 1, &region));
  CALLER_ERROR_VOID("project_delete_clips_in_region", project_delete_clips_in_region(NULL, 0, 1, &region));
  CALLER_ERROR_VOID("project_begin_recording_clip", project_begin_recording_clip(NULL, "r.wav"));
  CALLER_ERROR("project_update_recording_clip", project_update_recording_clip(NULL) == -1);
  CALLER_ERROR("project_end_recording_clip", project_end_recording_clip(NULL) == false);

  /* NULL pointer arguments, bad positions and unknown ids on a document with work in it. */
  ProjectController* p = project_new();
  /* A 4 s clip is added before the save, so the later checks can tell that no refused call changed
     the document. */
  uint64_t clip = project_add_clip(p, 0, "keep.wav", 4.0, 0.0);
  CHECK(project_save(p, "errors.corvane"));
  /* A NULL source, position 1 on a one-track document, and SIZE_MAX are each refused with 0. */
  CALLER_ERROR("project_add_clip", project_add_clip(p, 0, NULL, 1.0, 0.0) == 0);
  CALLER_ERROR("project_add_clip", project_add_clip(p, 1, "a.wav", 1.0, 0.0) == 0);
  CALLER_ERROR("project_add_clip", project_add_clip(p, SIZE_MAX, "a.wav", 1.0, 0.0) == 0);
  CALLER_ERROR_VOID("project_select_clips", project_select_clips(p, NULL, &region, 1));
  CALLER_ERROR_VOID("project_select_clips", project_select_clips(p, vec, NULL, 1));
  CALLER_ERROR_VOID("project_adjust_clip_region", project_adjust_clip_region(p, clip, NULL));
  CALLER_ERROR_VOID("project_cut_clip_by_region", project_cut_clip_by_region(p, clip, NULL));
  CALLER_ERROR_VOID("project_copy_clips_in_region", project_copy_clips_in_region(p, 0, 1, NULL));
  CALLER_ERROR_VOID("project_cut_clips_in_region", project_cut_clips_in_region(p, 0, 1, NULL));
  CALLER_ERROR_VOID("project_delete_clips_in_region", project_delete_clips_in_region(p, 0, 1, NULL));
  CALLER_ERROR_VOID("project_begin_recording_clip", project_begin_recording_clip(p, NULL));
  /* On a real controller, an unknown clip id is also a caller error for the region, fade, duration
     and flag queries. */
  CALLER_ERROR("project_clip_source_region", region_is(project_clip_source_region(p, 999), 0.0, 0.0));
  CALLER_ERROR("project_clip_track_region", region_is(project_clip_track_region(p, 999), 0.0, 0.0));
  CALLER_ERROR("project_clip_fade_in", project_clip_fade_in(p, 999) == 0.0);
  CALLER_ERROR("project_clip_fade_out", project_clip_fade_out(p, 999) == 0.0);
  CALLER_ERROR("project_clip_source_duration", project_clip_source_duration(p, 999) == 0.0);
  CALLER_ERROR("project_clip_is_selected", project_clip_is_selected(p, 999) == false);
  CALLER_ERROR("project_clip_is_recording", project_clip_is_recording(p, 999) == false);
  size_t mark = log_mark();
  /* The source query is the exception: an unknown id answers NULL and prints nothing. */
  CHECK(project_clip_source_id(p, 999) == NULL);
  CHECK(log_since(mark)[0] == '\0');
  CHECK(project_clip_count(p, 1) == 1 && !project_has_unsaved_changes(p, "errors.corvane"));
  /* The add_clip made before the save can still be undone, so saving does not clear the history. */
  CHECK(project_clip_count(p, 1) == 1 && project_can_undo(p));
  u64_vec_free(vec);
  free_and_wait(p);
}

int main(void) {
  enter_work_dir("project-clips-harness");
  redirect_stdout();
  /* The checks are independent: each builds and frees its own controllers. */
  check_clips();
  check_selection();
  check_clipboard_and_regions();
  check_moves();
  check_recording_clip();
  check_non_finite();
  check_refused_edits();
  check_caller_errors();
  /* The network workers of the freed controllers end by themselves. */
  wait_for_network_workers();
  /* stdout is restored before the folder that holds its file is removed. */
  restore_stdout();
  remove_work_dir();
  return harness_finish("project_clips");
}
