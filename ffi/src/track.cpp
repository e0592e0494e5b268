// The tracks of the project controller's document: by position (the place in the track
// order) and by id. Flags, gains, mute and solo change the track record directly: no undo
// step, and the modified flag stays as it is. The getters run on every repaint of the track
// area: each is a lookup in the document's maps, with no copies.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ffi_support.h"
#include "project_handle.h"

namespace {

// Turns a missing position into -1; a present one is returned as a signed value.
std::int64_t position_or_none(const std::optional<std::size_t>& position) noexcept {
  return position ? static_cast<std::int64_t>(*position) : -1;
}

// A track read through its id; `fallback` for an id that no track has.
template <class R, class F>
R with_track(const char* function, ProjectController* p, drune::Id track_id, R fallback, F&& read) noexcept {
  return ffi::with_project<R>(function, p, fallback, [&](drune::ProjectController& controller) -> R {
    drune::Track* const track = controller.track(track_id);
    return track != nullptr ? read(*track) : fallback;
  });
}

// A gain stored as it is given, unclamped; NaN and the infinities are refused and the
// stored gain is answered.
template <class Set, class Get>
double set_gain(const char* function, ProjectController* p, drune::Id track_id, double gain, Set set,
                Get get) noexcept {
  // For example, a gain of 2.5 is stored and 2.5 is returned. NaN leaves a stored 0.8 as it is,
  // logs a line and returns 0.8. An unknown id returns 0.0.
  return with_track(function, p, track_id, 0.0, [&](drune::Track& track) {
    // Calls the getter through its member pointer, so the answer is the value still stored.
    if (!ffi::finite_or_caller_error(function, gain)) return (track.*get)();
    (track.*set)(gain);
    return gain;
  });
}

}  // namespace

extern "C" {

// ---- by position -------------------------------------------------------------------------

CORVANE_API size_t project_track_count(ProjectController* p) {
  return ffi::with_project<std::size_t>("project_track_count", p, 0,
                                        [](drune::ProjectController& controller) { return controller.track_count(); });
}

// -1 when the controller gives no id for the position.
CORVANE_API int64_t project_track_id_at(ProjectController* p, size_t position) {
  return ffi::with_project<std::int64_t>("project_track_id_at", p, -1, [&](drune::ProjectController& controller) {
    return ffi::id_or_none(controller.track_id_at(position));
  });
}

// Returns the new track's id, or 0 on any refusal. The position may equal the count to append:
// with 3 tracks, 3 appends and 4 is refused.
CORVANE_API uint64_t project_add_track(ProjectController* p, size_t position) {
  static constexpr const char* kName = "project_add_track";
  return ffi::with_project<std::uint64_t>(kName, p, 0, [&](drune::ProjectController& controller) -> std::uint64_t {
    if (position > controller.track_count()) {
      ffi::caller_error(kName, "track position past the track count");
      return 0;
    }
    // An empty result is reported as the track limit being reached, and 0 is returned.
    const std::optional<drune::Id> id = controller.add_track(position);
    if (!id) {
      ffi::caller_error(kName, "the project already has as many tracks as the engine has strips");
      return 0;
    }
    return *id;
  });
}

CORVANE_API void project_swap_tracks(ProjectController* p, size_t position_a, size_t position_b) {
  ffi::with_project_void("project_swap_tracks", p,
                         [&](drune::ProjectController& controller) { controller.swap_tracks(position_a, position_b); });
}

CORVANE_API void project_delete_track(ProjectController* p, size_t position) {
  static constexpr const char* kName = "project_delete_track";
  ffi::with_project_void(kName, p, [&](drune::ProjectController& controller) {
    // The position must name an existing track: with 3 tracks, 0 to 2 are accepted and 3 is
    // refused.
    if (position >= controller.track_count()) return ffi::caller_error(kName, "track position past the track count");
    controller.delete_track(position);
  });
}

// -1 when no track has the id.
CORVANE_API int64_t project_track_index_of(ProjectController* p, uint64_t track_id) {
  return ffi::with_project<std::int64_t>("project_track_index_of", p, -1, [&](drune::ProjectController& controller) {
    return position_or_none(controller.track_index_of(track_id));
  });
}

// -1 when no track is armed.
CORVANE_API int64_t project_armed_track_index(ProjectController* p) {
  return ffi::with_project<std::int64_t>("project_armed_track_index", p, -1, [](drune::ProjectController& controller) {
    return position_or_none(controller.armed_track_index());
  });
}

// -1 when no track is selected.
CORVANE_API int64_t project_selected_track_index(ProjectController* p) {
  return ffi::with_project<std::int64_t>(
      "project_selected_track_index", p, -1,
      [](drune::ProjectController& controller) { return position_or_none(controller.selected_track_index()); });
}

// ---- by id ---------------------------------------------------------------------------------

CORVANE_API void project_arm_track(ProjectController* p, uint64_t track_id) {
  ffi::with_project_void("project_arm_track", p,
                         [&](drune::ProjectController& controller) { controller.arm_track(track_id); });
}

CORVANE_API void project_rename_track(ProjectController* p, uint64_t track_id, const char* name) {
  static constexpr const char* kName = "project_rename_track";
  ffi::with_project_void(kName, p, [&](drune::ProjectController& controller) {
    // A non-UTF-8 name drops the rename without a line.
    if (const std::optional<std::string_view> text = ffi::str_in(kName, name))
      controller.rename_track(track_id, std::string(*text));
  });
}

// Unlike with_project_str, an unknown id logs a caller error. A NULL handle, an unknown id and a
// failure in the guard all give a new "".
CORVANE_API char* project_track_name(ProjectController* p, uint64_t track_id) {
  static constexpr const char* kName = "project_track_name";
  if (p == nullptr) {
    ffi::caller_error(kName, "null project controller");
    return ffi::empty_str_out();
  }
  char* const name = ffi::guard<char*>(kName, nullptr, [&]() -> char* {
    const drune::Track* const track = p->inner.track(track_id);
    if (track == nullptr) {
      ffi::caller_error(kName, "unknown track id");
      return nullptr;
    }
    return ffi::str_out(track->name());
  });
  return name != nullptr ? name : ffi::empty_str_out();
}

CORVANE_API bool project_track_is_selected(ProjectController* p, uint64_t track_id) {
  // An unknown id answers false.
  return with_track("project_track_is_selected", p, track_id, false,
                    [](const drune::Track& track) { return track.is_selected(); });
}

CORVANE_API bool project_track_is_armed(ProjectController* p, uint64_t track_id) {
  return with_track("project_track_is_armed", p, track_id, false,
                    [](const drune::Track& track) { return track.is_armed_for_recording(); });
}

CORVANE_API double project_track_input_gain(ProjectController* p, uint64_t track_id) {
  // An unknown id answers 0.0, the fallback given to with_track.
  return with_track("project_track_input_gain", p, track_id, 0.0,
                    [](const drune::Track& track) { return track.input_gain(); });
}

CORVANE_API double project_set_track_input_gain(ProjectController* p, uint64_t track_id, double gain) {
  return set_gain("project_set_track_input_gain", p, track_id, gain, &drune::Track::set_input_gain,
                  &drune::Track::input_gain);
}

CORVANE_API double project_track_output_gain(ProjectController* p, uint64_t track_id) {
  return with_track("project_track_output_gain", p, track_id, 0.0,
                    [](const drune::Track& track) { return track.output_gain(); });
}

CORVANE_API double project_set_track_output_gain(ProjectController* p, uint64_t track_id, double gain) {
  return set_gain("project_set_track_output_gain", p, track_id, gain, &drune::Track::set_output_gain,
                  &drune::Track::output_gain);
}

CORVANE_API bool project_track_is_mute(ProjectController* p, uint64_t track_id) {
  return with_track("project_track_is_mute", p, track_id, false,
                    [](const drune::Track& track) { return track.is_mute(); });
}

CORVANE_API bool project_toggle_track_mute(ProjectController* p, uint64_t track_id) {
  return with_track("project_toggle_track_mute", p, track_id, false, [](drune::Track& track) {
    // Returns the state after the toggle: a muted track comes back false. An unknown id also gives
    // false and toggles nothing.
    track.set_mute(!track.is_mute());
    return track.is_mute();
  });
}

CORVANE_API bool project_track_is_solo(ProjectController* p, uint64_t track_id) {
  return with_track("project_track_is_solo", p, track_id, false,
                    [](const drune::Track& track) { return track.is_solo(); });
}

CORVANE_API bool project_toggle_track_solo(ProjectController* p, uint64_t track_id) {
  return with_track("project_toggle_track_solo", p, track_id, false, [](drune::Track& track) {
    // Returns the solo state after the toggle: a soloed track comes back false. An unknown id
    // gives false and changes nothing.
    track.set_solo(!track.is_solo());
    return track.is_solo();
  });
}

// ---- the clips of a track --------------------------------------------------------------------

CORVANE_API size_t project_clip_count(ProjectController* p, uint64_t track_id) {
  return ffi::with_project<std::size_t>("project_clip_count", p, 0, [&](drune::ProjectController& controller) {
    // The track id goes straight to the controller; only a NULL handle is answered with 0 here.
    return controller.clip_count_on_track(track_id);
  });
}

CORVANE_API int64_t project_clip_id_at(ProjectController* p, uint64_t track_id, size_t index) {
  return ffi::with_project<std::int64_t>("project_clip_id_at", p, -1, [&](drune::ProjectController& controller) {
    // -1 when the controller gives no clip id for the index on that track.
    return ffi::id_or_none(controller.clip_id_on_track(track_id, index));
  });
}

}  // extern "C"
