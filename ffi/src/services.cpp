// The two services the project controller holds: the recent-files list and the update
// check. A string argument that is not UTF-8 drops the call without a trace; the services
// print their own lines.

#include <cstddef>
#include <optional>
#include <string>

#include "ffi_support.h"
#include "project_handle.h"

namespace {

// The controller's optional text as a new string: "" for none.
char* optional_str_out(const std::optional<std::string>& text) {
  // Both arms give a new string, so a missing entry or version reads as "" and cannot be told
  // apart from an empty text.
  return text ? ffi::str_out(*text) : ffi::empty_str_out();
}

}  // namespace

extern "C" {

// The path is copied into a std::string before it reaches the controller; a non-UTF-8 path leaves
// the old path in place.
CORVANE_API void recent_files_set_path(ProjectController* p, const char* list_path) {
  static constexpr const char* kName = "recent_files_set_path";
  ffi::with_project_void(kName, p, [&](drune::ProjectController& c) {
    if (const auto path = ffi::str_in(kName, list_path)) c.set_recent_files_path(std::string(*path));
  });
}

// The count is whatever load_recent_files returns, so each call runs that load; read entries by
// index afterwards with recent_files_entry_at.
CORVANE_API size_t recent_files_count(ProjectController* p) {
  return ffi::with_project<size_t>("recent_files_count", p, 0,
                                   [](drune::ProjectController& c) { return c.load_recent_files(); });
}

// When the controller has no entry for the index, the result is a new "".
CORVANE_API char* recent_files_entry_at(ProjectController* p, size_t index) {
  return ffi::with_project_str("recent_files_entry_at", p, [&](drune::ProjectController& c) {
    return optional_str_out(c.recent_file_at(index));
  });
}

CORVANE_API void recent_files_insert_or_update(ProjectController* p, const char* path) {
  static constexpr const char* kName = "recent_files_insert_or_update";
  ffi::with_project_void(kName, p, [&](drune::ProjectController& c) {
    // The checked text goes to the controller as it is, with no copy made here.
    if (const auto text = ffi::str_in(kName, path)) c.add_recent_file(*text);
  });
}

CORVANE_API void recent_files_delete(ProjectController* p, const char* path) {
  static constexpr const char* kName = "recent_files_delete";
  ffi::with_project_void(kName, p, [&](drune::ProjectController& c) {
    if (const auto text = ffi::str_in(kName, path)) c.remove_recent_file(*text);
  });
}

CORVANE_API void recent_files_clear(ProjectController* p) {
  ffi::with_project_void("recent_files_clear", p, [](drune::ProjectController& c) { c.clear_recent_files(); });
}

// All three texts must be UTF-8. They are checked in argument order, and the first that fails
// drops the start without any line.
CORVANE_API void update_check_start(ProjectController* p, const char* settings_path, const char* version,
                                    const char* build) {
  static constexpr const char* kName = "update_check_start";
  ffi::with_project_void(kName, p, [&](drune::ProjectController& c) {
    const auto settings = ffi::str_in(kName, settings_path);
    if (!settings) return;
    const auto current = ffi::str_in(kName, version);
    if (!current) return;
    const auto build_id = ffi::str_in(kName, build);
    if (!build_id) return;
    c.start_update_check(*settings, *current, *build_id);
  });
}

CORVANE_API void update_check_poll(ProjectController* p) {
  ffi::with_project_void("update_check_poll", p, [](drune::ProjectController& c) { c.poll_update_check(); });
}

// "" when the controller has no latest version to report.
CORVANE_API char* update_check_latest_version(ProjectController* p) {
  return ffi::with_project_str("update_check_latest_version", p, [](drune::ProjectController& c) {
    return optional_str_out(c.latest_app_version());
  });
}

CORVANE_API void update_check_ignore_latest_version(ProjectController* p, const char* settings_path) {
  static constexpr const char* kName = "update_check_ignore_latest_version";
  ffi::with_project_void(kName, p, [&](drune::ProjectController& c) {
    // A non-UTF-8 settings path drops the call, so the version is not ignored.
    if (const auto settings = ffi::str_in(kName, settings_path)) c.ignore_latest_app_version(*settings);
  });
}

}  // extern "C"
