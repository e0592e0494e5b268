// The source paths of the project's clips, as a list the caller reads and releases.

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ffi_support.h"
#include "project_handle.h"

// A snapshot: it owns its paths, and later edits never change it.
struct AudioBufferList {
  // Filled from a std::set, so the paths are in ascending order and each appears once.
  std::vector<std::string> paths;
};

extern "C" {

// The caller owns the result and must free it with audio_buffer_list_free; nullptr is the fallback
// that with_project returns when it cannot run the lambda.
CORVANE_API AudioBufferList* project_audio_buffer_list(ProjectController* p) {
  return ffi::with_project<AudioBufferList*>(
      "project_audio_buffer_list", p, nullptr, [](drune::ProjectController& c) {
        // A local copy of the set, so its nodes can be taken apart below without touching the
        // controller.
        std::set<std::string> ids = c.audio_source_ids();
        auto list = std::make_unique<AudioBufferList>();
        list->paths.reserve(ids.size());
        while (!ids.empty()) list->paths.push_back(std::move(ids.extract(ids.begin()).value()));
        // Ownership passes to the caller here.
        return list.release();
      });
}

CORVANE_API size_t audio_buffer_list_len(const AudioBufferList* l) {
  if (l == nullptr) {
    ffi::caller_error("audio_buffer_list_len", "null list");
    return 0;
  }
  return l->paths.size();
}

CORVANE_API char* audio_buffer_list_get(const AudioBufferList* l, size_t index) {
  static constexpr const char* kName = "audio_buffer_list_get";
  if (l == nullptr) {
    ffi::caller_error(kName, "null list");
    return ffi::empty_str_out();
  }
  if (index >= l->paths.size()) {
    ffi::caller_error(kName, "index past the end");
    return ffi::empty_str_out();
  }
  // A failed copy falls back to the empty-string answer, the same one the caller errors above
  // give.
  char* out = ffi::guard<char*>(kName, nullptr, [&] { return ffi::str_out(l->paths[index]); });
  return out != nullptr ? out : ffi::empty_str_out();
}

// Deleting a null list does nothing.
CORVANE_API void audio_buffer_list_free(AudioBufferList* l) { delete l; }

}  // extern "C"
