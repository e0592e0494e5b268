// The project controller's handle: its life, and the operations on the document, its files,
// undo and redo, selection, clip edits, the clipboard and the recording clip.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ffi_support.h"
#include "project_handle.h"

namespace {

// Maps the caller's integer style onto a selection style: 1 is Mono, 2 Union and 3 Toggle. Every
// other value, 0 and negatives included, falls to Empty, so a raw value of 7 selects as Empty
// rather than being refused.
drune::SelectionStyle selection_style_from_raw(std::int64_t raw) noexcept {
  switch (raw) {
    case 1:
      return drune::SelectionStyle::Mono;
    case 2:
      return drune::SelectionStyle::Union;
    case 3:
      return drune::SelectionStyle::Toggle;
    default:
      return drune::SelectionStyle::Empty;
  }
}

// A region argument read during the call; NULL is a caller error.
const ::AudioRegion* region_or_caller_error(const char* function, const ::AudioRegion* region) {
  // caller_error only logs and returns, so a null pointer comes back unchanged and each caller
  // must test the result before touching the region.
  if (region == nullptr) ffi::caller_error(function, "null region");
  return region;
}

}  // namespace

extern "C" {

CORVANE_API ProjectController* project_new(void) {
  // An exception from create() or from the allocation is caught by ffi::guard, logged and answered
  // with nullptr. A non-null result belongs to the caller until project_free.
  return ffi::guard<ProjectController*>("project_new", nullptr, []() -> ProjectController* {
    return new ProjectController{drune::ProjectController::create()};
  });
}

// Deleting null does nothing. The handle must not reach any other call after this one.
CORVANE_API void project_free(ProjectController* p) { delete p; }

// ---- The document, its files, tracks, undo and redo ----

CORVANE_API bool project_has_unsaved_changes(ProjectController* p, const char* path) {
  static constexpr const char* kName = "project_has_unsaved_changes";
  return ffi::with_project(kName, p, false, [&](drune::ProjectController& controller) {
    // Inside the body, a null path or text that is not valid UTF-8 answers true, as a failed
    // comparison does below, so uncertainty is reported as unsaved changes.
    const std::optional<std::string_view> text = ffi::str_in(kName, path);
    if (!text) return true;
    std::optional<std::string_view> against;
    // An empty path leaves `against` unset, so has_changes_against receives nullopt rather than an
    // empty view. Any other path is passed as given.
    if (!text->empty()) against = *text;
    const corvane::Result<bool> changed = controller.has_changes_against(against);
    if (!changed) {
      corvane::log::error("failed to check project for change: " + changed.error());
      return true;
    }
    return *changed;
  });
}

CORVANE_API bool project_save(ProjectController* p, const char* path) {
  static constexpr const char* kName = "project_save";
  return ffi::with_project(kName, p, false, [&](drune::ProjectController& controller) {
    const std::optional<std::string_view> text = ffi::str_in(kName, path);
    // An unusable path returns false before save is attempted, and a save error is logged with its
    // message and also returns false, so true means the save itself succeeded.
    if (!text) return false;
    const corvane::Result<void> saved = controller.save(*text);
    if (!saved) {
      corvane::log::error("failed to save project: " + saved.error());
      return false;
    }
    return true;
  });
}

CORVANE_API int64_t project_load(ProjectController* p, const char* path) {
  static constexpr const char* kName = "project_load";
  // Indexed by load()'s result cast to int, so that result's enumerators must run 0, 1, 2 in the
  // order of these codes; a result whose value is 2, for example, is answered as APP_OUTDATED.
  static constexpr std::int64_t kCodes[] = {PROJECT_FILE_IO_STATE_SUCCESS, PROJECT_FILE_IO_STATE_FILE_CORRUPTED,
                                            PROJECT_FILE_IO_STATE_APP_OUTDATED};
  return ffi::with_project<std::int64_t>(kName, p, PROJECT_FILE_IO_STATE_FILE_CORRUPTED,
                                         [&](drune::ProjectController& controller) -> std::int64_t {
                                           const std::optional<std::string_view> text = ffi::str_in(kName, path);
                                           if (!text) return PROJECT_FILE_IO_STATE_FILE_CORRUPTED;
                                           return kCodes[static_cast<int>(controller.load(*text))];
                                         });
}

CORVANE_API void project_reset(ProjectController* p) {
  ffi::with_project_void("project_reset", p, [](drune::ProjectController& controller) {
    // The controller's current data source is swapped for a freshly created document.
    controller.replace_data_source(drune::DataSource::new_document());
  });
}

CORVANE_API bool project_can_undo(ProjectController* p) {
  // false is also the value with_project falls back to, so a failed call reads as nothing to undo.
  return ffi::with_project("project_can_undo", p, false,
                           [](drune::ProjectController& controller) { return controller.can_undo(); });
}

CORVANE_API bool project_can_redo(ProjectController* p) {
  return ffi::with_project("project_can_redo", p, false,
                           [](drune::ProjectController& controller) { return controller.can_redo(); });
}

CORVANE_API void project_undo(ProjectController* p) {
  ffi::with_project_void("project_undo", p, [](drune::ProjectController& controller) { controller.undo(); });
}

CORVANE_API void project_redo(ProjectController* p) {
  ffi::with_project_void("project_redo", p, [](drune::ProjectController& controller) { controller.redo(); });
}

CORVANE_API bool project_take_modified_flag(ProjectController* p) {
  return ffi::with_project("project_take_modified_flag", p, false,
                           [](drune::ProjectController& controller) { return controller.take_modified(); });
}

// ---- Clips, selection, the clipboard and the recording clip ----

CORVANE_API uint64_t project_add_clip(ProjectController* p, size_t track_position, const char* source_path,
                                      double source_duration, double start_sec) {
  static constexpr const char* kName = "project_add_clip";
  // Every refusal below and an add that yields no clip all answer 0, so a caller cannot tell a bad
  // argument from a failed add.
  return ffi::with_project<std::uint64_t>(kName, p, 0, [&](drune::ProjectController& controller) -> std::uint64_t {
    // Checked here because str_in_or_empty would only log and go on with an empty path; here the
    // call ends with 0 instead.
    if (source_path == nullptr) {
      ffi::caller_error(kName, "null string");
      return 0;
    }
    // Positions count from zero against track_count: with three tracks, positions 0 to 2 pass and
    // 3 is refused.
    if (track_position >= controller.track_count()) {
      ffi::caller_error(kName, "track position past the track count");
      return 0;
    }
    // The || skips checking start_sec once source_duration fails, and either failure ends the call
    // with 0.
    if (!ffi::finite_or_caller_error(kName, source_duration) || !ffi::finite_or_caller_error(kName, start_sec)) return 0;
    // Null is already excluded, so only text that is not valid UTF-8 reaches add_clip as an empty
    // path.
    const std::string_view path = ffi::str_in_or_empty(kName, source_path);
    const std::optional<drune::Clip> clip = controller.add_clip(track_position, path, source_duration, start_sec);
    return clip ? clip->id() : 0;
  });
}

CORVANE_API void project_select_track(ProjectController* p, uint64_t track_id) {
  ffi::with_project_void("project_select_track", p,
                         [&](drune::ProjectController& controller) { controller.select_track(track_id); });
}

CORVANE_API void project_select_clip(ProjectController* p, uint64_t clip_id) {
  ffi::with_project_void("project_select_clip", p,
                         [&](drune::ProjectController& controller) { controller.select_clip(clip_id); });
}

CORVANE_API void project_select_clips(ProjectController* p, const U64Vec* track_ids, const ::AudioRegion* region,
                                      int64_t raw_style) {
  static constexpr const char* kName = "project_select_clips";
  ffi::with_project_void(kName, p, [&](drune::ProjectController& controller) {
    // Both pointers are checked before anything is copied. caller_error returns void, so returning
    // its call ends this void lambda.
    if (track_ids == nullptr) return ffi::caller_error(kName, "null id vector");
    if (region_or_caller_error(kName, region) == nullptr) return;
    // The caller's ids are copied into a vector of drune::Id, so the U64Vec is read only during
    // this call.
    const std::vector<drune::Id> ids(track_ids->ids.begin(), track_ids->ids.end());
    controller.select_clips(ids, region->from_sec, region->to_sec, selection_style_from_raw(raw_style));
  });
}

CORVANE_API void project_deselect_all_clips(ProjectController* p) {
  ffi::with_project_void("project_deselect_all_clips", p,
                         [](drune::ProjectController& controller) { controller.deselect_all_clips(); });
}

CORVANE_API bool project_has_selected_clips(ProjectController* p) {
  return ffi::with_project("project_has_selected_clips", p, false,
                           [](drune::ProjectController& controller) { return controller.has_selected_clips(); });
}

CORVANE_API bool project_has_selected_chapters(ProjectController* p) {
  return ffi::with_project("project_has_selected_chapters", p, false,
                           [](drune::ProjectController& controller) { return controller.has_selected_chapters(); });
}

CORVANE_API void project_set_clip_fade_in(ProjectController* p, uint64_t clip_id, double seconds) {
  static constexpr const char* kName = "project_set_clip_fade_in";
  ffi::with_project_void(kName, p, [&](drune::ProjectController& controller) {
    // A non-finite length leaves the fade untouched; finite values, negative ones included, go to
    // set_fade_in without further checks here. The fade out below follows the same rule.
    if (ffi::finite_or_caller_error(kName, seconds)) controller.set_fade_in(clip_id, seconds);
  });
}

CORVANE_API void project_set_clip_fade_out(ProjectController* p, uint64_t clip_id, double seconds) {
  static constexpr const char* kName = "project_set_clip_fade_out";
  ffi::with_project_void(kName, p, [&](drune::ProjectController& controller) {
    if (ffi::finite_or_caller_error(kName, seconds)) controller.set_fade_out(clip_id, seconds);
  });
}

CORVANE_API void project_adjust_clip_region(ProjectController* p, uint64_t clip_id,
                                            const ::AudioRegion* new_track_region) {
  static constexpr const char* kName = "project_adjust_clip_region";
  ffi::with_project_void(kName, p, [&](drune::ProjectController& controller) {
    // With a null region the error is logged and the clip is left as it was.
    if (const ::AudioRegion* region = region_or_caller_error(kName, new_track_region))
      controller.adjust_clip_region(clip_id, region->from_sec, region->to_sec);
  });
}

CORVANE_API void project_cut_clip_by_region(ProjectController* p, uint64_t clip_id, const ::AudioRegion* region) {
  static constexpr const char* kName = "project_cut_clip_by_region";
  ffi::with_project_void(kName, p, [&](drune::ProjectController& controller) {
    if (region_or_caller_error(kName, region) != nullptr)
      controller.cut_clip_by_region(clip_id, region->from_sec, region->to_sec);
  });
}

CORVANE_API void project_delete_clip(ProjectController* p, uint64_t clip_id) {
  ffi::with_project_void("project_delete_clip", p,
                         [&](drune::ProjectController& controller) { controller.delete_clip(clip_id); });
}

CORVANE_API void project_delete_selected_clips(ProjectController* p) {
  ffi::with_project_void("project_delete_selected_clips", p,
                         [](drune::ProjectController& controller) { controller.delete_selected_clips(); });
}

CORVANE_API void project_remove_gap(ProjectController* p, uint64_t track_id, double time_sec) {
  ffi::with_project_void("project_remove_gap", p,
                         [&](drune::ProjectController& controller) { controller.remove_gap(track_id, time_sec); });
}

CORVANE_API double project_limit_move_offset_sec(ProjectController* p, double proposed) {
  return ffi::with_project("project_limit_move_offset_sec", p, 0.0, [&](drune::ProjectController& controller) {
    return controller.limit_move_offset_seconds(proposed);
  });
}

CORVANE_API int64_t project_limit_move_offset_index(ProjectController* p, int64_t proposed) {
  return ffi::with_project<std::int64_t>(
      "project_limit_move_offset_index", p, 0,
      [&](drune::ProjectController& controller) { return controller.limit_move_offset_tracks(proposed); });
}

CORVANE_API bool project_shift_selected_clips(ProjectController* p, int64_t track_offset, double seconds) {
  static constexpr const char* kName = "project_shift_selected_clips";
  return ffi::with_project(kName, p, false, [&](drune::ProjectController& controller) {
    // The && order matters: a non-finite shift answers false without calling shift_selected_clips,
    // and otherwise that call's own result is returned.
    return ffi::finite_or_caller_error(kName, seconds) && controller.shift_selected_clips(track_offset, seconds);
  });
}

CORVANE_API bool project_can_paste(ProjectController* p) {
  return ffi::with_project("project_can_paste", p, false,
                           [](drune::ProjectController& controller) { return controller.can_paste(); });
}

CORVANE_API void project_copy_selected_clips(ProjectController* p, bool cut) {
  ffi::with_project_void("project_copy_selected_clips", p,
                         [&](drune::ProjectController& controller) { controller.copy_selected_clips(cut); });
}

CORVANE_API double project_paste(ProjectController* p, double time_sec) {
  static constexpr const char* kName = "project_paste";
  return ffi::with_project(kName, p, 0.0, [&](drune::ProjectController& controller) {
    // A non-finite time, a paste_clips result holding no value and the fallback all answer 0.0.
    if (!ffi::finite_or_caller_error(kName, time_sec)) return 0.0;
    return controller.paste_clips(time_sec).value_or(0.0);
  });
}

CORVANE_API void project_copy_clips_in_region(ProjectController* p, size_t first_position, size_t end_position,
                                              const ::AudioRegion* region) {
  static constexpr const char* kName = "project_copy_clips_in_region";
  ffi::with_project_void(kName, p, [&](drune::ProjectController& controller) {
    // first_position and end_position go to the controller as given; only the region pointer is
    // tested here.
    if (region_or_caller_error(kName, region) != nullptr)
      controller.copy_clips_in_region(first_position, end_position, region->from_sec, region->to_sec);
  });
}

CORVANE_API void project_cut_clips_in_region(ProjectController* p, size_t first_position, size_t end_position,
                                             const ::AudioRegion* region) {
  static constexpr const char* kName = "project_cut_clips_in_region";
  ffi::with_project_void(kName, p, [&](drune::ProjectController& controller) {
    if (region_or_caller_error(kName, region) != nullptr)
      controller.cut_clips_in_region(first_position, end_position, region->from_sec, region->to_sec);
  });
}

CORVANE_API void project_delete_clips_in_region(ProjectController* p, size_t first_position, size_t end_position,
                                                const ::AudioRegion* region) {
  static constexpr const char* kName = "project_delete_clips_in_region";
  ffi::with_project_void(kName, p, [&](drune::ProjectController& controller) {
    if (region_or_caller_error(kName, region) != nullptr)
      controller.delete_clips_in_region(first_position, end_position, region->from_sec, region->to_sec);
  });
}

CORVANE_API void project_begin_recording_clip(ProjectController* p, const char* wav_path) {
  static constexpr const char* kName = "project_begin_recording_clip";
  ffi::with_project_void(kName, p, [&](drune::ProjectController& controller) {
    // Returns without starting a recording, whereas str_in_or_empty alone would log and go on with
    // an empty path.
    if (wav_path == nullptr) return ffi::caller_error(kName, "null string");
    // The view points at caller memory that is valid only during this call, so it is copied into a
    // std::string; text that is not valid UTF-8 becomes an empty path.
    controller.begin_recording_clip(std::string(ffi::str_in_or_empty(kName, wav_path)));
  });
}

CORVANE_API int64_t project_update_recording_clip(ProjectController* p) {
  return ffi::with_project<std::int64_t>("project_update_recording_clip", p, -1,
                                         [](drune::ProjectController& controller) -> std::int64_t {
                                           // id_or_none turns "no clip" into -1, the same value as
                                           // the fallback, so -1 covers both a failed call and the
                                           // absence of a recording clip.
                                           return ffi::id_or_none(controller.update_recording_clip());
                                         });
}

CORVANE_API bool project_end_recording_clip(ProjectController* p) {
  return ffi::with_project("project_end_recording_clip", p, false,
                           [](drune::ProjectController& controller) { return controller.end_recording_clip(); });
}

// ---- Settings ----

// A playhead that is not finite, or a zoom or master gain that is not a number (the clamps
// turn the infinities into bounds), would make every later save fail: such values are
// refused as caller errors and the stored value is returned.

CORVANE_API uint64_t project_set_sample_rate(ProjectController* p, uint64_t rate_hz) {
  // Returns whatever set_sample_rate answers for the new rate, or 0 as the fallback.
  return ffi::with_project<uint64_t>("project_set_sample_rate", p, 0,
                                     [&](drune::ProjectController& c) { return c.set_sample_rate(rate_hz); });
}

CORVANE_API uint64_t project_sample_rate(ProjectController* p) {
  return ffi::with_project<uint64_t>("project_sample_rate", p, 0,
                                     [](drune::ProjectController& c) { return c.project().sample_rate(); });
}

CORVANE_API double project_set_pixels_per_second(ProjectController* p, double pps) {
  static constexpr const char* kName = "project_set_pixels_per_second";
  return ffi::with_project<double>(kName, p, 0.0, [&](drune::ProjectController& c) {
    // A NaN zoom changes nothing: if 120.0 is stored, the caller reads back 120.0. Infinities go
    // on to the setter.
    if (std::isnan(pps)) {
      ffi::caller_error(kName, "zoom is not a number");
      return c.project().pixels_per_second();
    }
    return c.set_pixels_per_second(pps);
  });
}

CORVANE_API double project_pixels_per_second(ProjectController* p) {
  return ffi::with_project<double>("project_pixels_per_second", p, 0.0,
                                   [](drune::ProjectController& c) { return c.project().pixels_per_second(); });
}

CORVANE_API double project_set_playhead_position(ProjectController* p, double seconds) {
  static constexpr const char* kName = "project_set_playhead_position";
  return ffi::with_project<double>(kName, p, 0.0, [&](drune::ProjectController& c) {
    // isfinite also rejects both infinities, which makes it stricter than the NaN-only tests for
    // zoom and gain.
    if (!std::isfinite(seconds)) {
      ffi::caller_error(kName, "position is not finite");
      return c.project().playhead_position_in_seconds();
    }
    return c.set_playhead_position(seconds);
  });
}

CORVANE_API double project_playhead_position(ProjectController* p) {
  return ffi::with_project<double>("project_playhead_position", p, 0.0, [](drune::ProjectController& c) {
    return c.project().playhead_position_in_seconds();
  });
}

CORVANE_API double project_set_master_gain(ProjectController* p, double fader) {
  static constexpr const char* kName = "project_set_master_gain";
  return ffi::with_project<double>(kName, p, 0.0, [&](drune::ProjectController& c) {
    // A NaN fader leaves the stored gain in place and returns it, the same as the zoom case.
    if (std::isnan(fader)) {
      ffi::caller_error(kName, "gain is not a number");
      return c.project().master_gain();
    }
    return c.set_master_gain(fader);
  });
}

CORVANE_API double project_master_gain(ProjectController* p) {
  return ffi::with_project<double>("project_master_gain", p, 0.0,
                                   [](drune::ProjectController& c) { return c.project().master_gain(); });
}

}  // extern "C"
