// Chapters: count, order, the undoable edits, selection and the getters.
//
// A start that is not finite could never be saved (the writer refuses it, and every later
// save and auto-save with it), so the flat layer refuses such starts as caller errors.

#include <cmath>
#include <cstdint>
#include <string>

#include "ffi_support.h"
#include "project_handle.h"

extern "C" {

CORVANE_API size_t project_chapter_count(ProjectController* p) {
  return ffi::with_project<size_t>("project_chapter_count", p, 0,
                                   [](drune::ProjectController& c) { return c.chapter_count(); });
}

CORVANE_API int64_t project_chapter_id_at(ProjectController* p, size_t index) {
  // Ids come back signed, so -1 can serve as the wrapper's fallback.
  return ffi::with_project<int64_t>("project_chapter_id_at", p, -1, [&](drune::ProjectController& c) -> int64_t {
    return ffi::id_or_none(c.chapter_id_at(index));
  });
}

CORVANE_API void project_add_chapter(ProjectController* p, double start_sec) {
  static constexpr const char* kName = "project_add_chapter";
  ffi::with_project_void(kName, p, [&](drune::ProjectController& c) {
    // The check comes before add_chapter, so a non-finite start records no edit; returning the
    // void call leaves the lambda.
    if (!std::isfinite(start_sec)) return ffi::caller_error(kName, "start is not finite");
    c.add_chapter(start_sec);
  });
}

CORVANE_API void project_delete_chapter(ProjectController* p, uint64_t chapter_id) {
  // The id goes to the controller unchecked, so unknown ids are handled there.
  ffi::with_project_void("project_delete_chapter", p,
                         [&](drune::ProjectController& c) { c.delete_chapter(chapter_id); });
}

CORVANE_API void project_shift_chapter(ProjectController* p, uint64_t chapter_id, double new_start_sec) {
  static constexpr const char* kName = "project_shift_chapter";
  ffi::with_project_void(kName, p, [&](drune::ProjectController& c) {
    // The same finiteness rule as for adding, checked before any edit is made.
    if (!std::isfinite(new_start_sec)) return ffi::caller_error(kName, "start is not finite");
    c.shift_chapter(chapter_id, new_start_sec);
  });
}

CORVANE_API void project_rename_chapter(ProjectController* p, uint64_t chapter_id, const char* title) {
  static constexpr const char* kName = "project_rename_chapter";
  ffi::with_project_void(kName, p, [&](drune::ProjectController& c) {
    const auto text = ffi::str_in(kName, title);
    // Unreadable title text leaves the chapter's title as it is.
    if (!text) return;
    c.rename_chapter(chapter_id, std::string(*text));
  });
}

CORVANE_API void project_select_chapter(ProjectController* p, uint64_t chapter_id) {
  ffi::with_project_void("project_select_chapter", p,
                         [&](drune::ProjectController& c) { c.select_chapter(chapter_id); });
}

CORVANE_API void project_deselect_chapter(ProjectController* p) {
  ffi::with_project_void("project_deselect_chapter", p,
                         [](drune::ProjectController& c) { c.deselect_chapters(); });
}

// An unknown id still gives an empty string, so the caller always gets a string back.
CORVANE_API char* project_chapter_title(ProjectController* p, uint64_t chapter_id) {
  static constexpr const char* kName = "project_chapter_title";
  return ffi::with_project_str(kName, p, [&](drune::ProjectController& c) {
    const drune::Chapter* chapter = c.chapter(chapter_id);
    if (chapter == nullptr) {
      ffi::caller_error(kName, "no chapter has the id");
      return ffi::empty_str_out();
    }
    return ffi::str_out(chapter->title());
  });
}

CORVANE_API double project_chapter_start(ProjectController* p, uint64_t chapter_id) {
  return ffi::with_project<double>("project_chapter_start", p, 0.0, [&](drune::ProjectController& c) {
    const drune::Chapter* chapter = c.chapter(chapter_id);
    // An unknown chapter reads as starting at 0.0, with no caller error, unlike the title getter.
    return chapter ? chapter->from_sec() : 0.0;
  });
}

CORVANE_API bool project_chapter_is_selected(ProjectController* p, uint64_t chapter_id) {
  return ffi::with_project<bool>("project_chapter_is_selected", p, false, [&](drune::ProjectController& c) {
    const drune::Chapter* chapter = c.chapter(chapter_id);
    // An unknown id reads as not selected.
    return chapter != nullptr && chapter->is_selected();
  });
}

}  // extern "C"
