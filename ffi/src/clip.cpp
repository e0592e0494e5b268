// The clip getters of the project controller's document. They run on every repaint of the
// track area: each is one lookup of the clip by id, with no copies. An id that no clip has
// is a caller error, except for the source path, whose NULL answer the application shows
// as an empty text.

#include <cstdint>

#include "ffi_support.h"
#include "project_handle.h"

namespace {

// A clip read through its id; `fallback` and a caller-error line for an id that no clip has.
template <class R, class F>
R with_clip(const char* function, ProjectController* p, drune::Id clip_id, R fallback, F&& read) noexcept {
  return ffi::with_project<R>(function, p, fallback, [&](drune::ProjectController& controller) -> R {
    // The clips map's own lookup, inlined here: a repaint makes three of these calls for
    // every clip, and a further call level for each was a third of the flat layer's cost.
    const auto& clips = controller.document().clips;
    const auto found = clips.find(clip_id);
    if (found == clips.end()) {
      ffi::caller_error(function, "unknown clip id");
      return fallback;
    }
    return read(found->second);
  });
}

::AudioRegion region_out(const drune::AudioRegion& region) noexcept {
  return ::AudioRegion{region.from_sec, region.to_sec};
}

}  // namespace

extern "C" {

CORVANE_API char* project_clip_source_id(ProjectController* p, uint64_t clip_id) {
  static constexpr const char* kName = "project_clip_source_id";
  if (p == nullptr) {
    ffi::caller_error(kName, "null project controller");
    return ffi::empty_str_out();
  }
  const drune::Clip* const clip = p->inner.clip(clip_id);
  if (clip == nullptr) return nullptr;
  char* const path = ffi::guard<char*>(kName, nullptr, [&] { return ffi::str_out(clip->source_audio_id()); });
  return path != nullptr ? path : ffi::empty_str_out();
}

CORVANE_API ::AudioRegion project_clip_source_region(ProjectController* p, uint64_t clip_id) {
  return with_clip("project_clip_source_region", p, clip_id, ::AudioRegion{0.0, 0.0},
                   [](const drune::Clip& clip) { return region_out(clip.source_region()); });
}

CORVANE_API ::AudioRegion project_clip_track_region(ProjectController* p, uint64_t clip_id) {
  return with_clip("project_clip_track_region", p, clip_id, ::AudioRegion{0.0, 0.0},
                   [](const drune::Clip& clip) { return region_out(clip.track_region()); });
}

CORVANE_API double project_clip_fade_in(ProjectController* p, uint64_t clip_id) {
  return with_clip("project_clip_fade_in", p, clip_id, 0.0,
                   [](const drune::Clip& clip) { return clip.fade_in_duration(); });
}

CORVANE_API double project_clip_fade_out(ProjectController* p, uint64_t clip_id) {
  return with_clip("project_clip_fade_out", p, clip_id, 0.0,
                   [](const drune::Clip& clip) { return clip.fade_out_duration(); });
}

CORVANE_API double project_clip_source_duration(ProjectController* p, uint64_t clip_id) {
  return with_clip("project_clip_source_duration", p, clip_id, 0.0,
                   [](const drune::Clip& clip) { return clip.source_audio_duration(); });
}

CORVANE_API bool project_clip_is_selected(ProjectController* p, uint64_t clip_id) {
  return with_clip("project_clip_is_selected", p, clip_id, false,
                   [](const drune::Clip& clip) { return clip.is_selected(); });
}

CORVANE_API bool project_clip_is_recording(ProjectController* p, uint64_t clip_id) {
  return with_clip("project_clip_is_recording", p, clip_id, false,
                   [](const drune::Clip& clip) { return clip.is_recording(); });
}

}  // extern "C"
