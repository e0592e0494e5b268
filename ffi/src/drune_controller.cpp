// The project controller's handle: its life, and the operations on the document, its files,
// undo and redo, selection, clip edits, the clipboard and the recording clip.

#include "ffi_support.h"
#include "project_handle.h"

extern "C" {

CORVANE_API ProjectController* project_new(void) {
  return ffi::guard<ProjectController*>("project_new", nullptr, []() -> ProjectController* {
    return new ProjectController{drune::ProjectController::create()};
  });
}

CORVANE_API void project_free(ProjectController* p) { delete p; }

// ---- The document, its files, tracks, undo and redo ----

// ---- Clips, selection, the clipboard and the recording clip ----

// ---- Settings ----

}  // extern "C"
