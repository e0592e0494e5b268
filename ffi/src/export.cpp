// The lists of an export, the chapters and the live-to-offline plugin map, and the call
// that starts it. The engine copies both lists into its job, so the application frees
// them whenever it likes; the outcome arrives only as events.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/utf8.h"
#include "engine_handle.h"
#include "export/audio_exporter.h"
#include "export/chapter_sequence.h"
#include "ffi_support.h"

struct ExportChapterList {
  std::vector<vesk::ExportChapter> chapters;
};

// The global C name and the engine's type differ only by namespace.
struct ExportPluginMap {
  vesk::ExportPluginMap inner;
};

namespace {

std::uint64_t handle_of(void* instance) noexcept {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(instance));
}

}  // namespace

extern "C" {

// ---- chapters ----------------------------------------------------------------------------

CORVANE_API ExportChapterList* export_chapters_new(void) {
  return ffi::guard<ExportChapterList*>("export_chapters_new", nullptr, [] { return new ExportChapterList{}; });
}

CORVANE_API void export_chapters_push(ExportChapterList* list, const char* title, double start_sec) {
  static constexpr const char* kName = "export_chapters_push";
  if (list == nullptr) return ffi::caller_error(kName, "null chapter list");
  if (title == nullptr) return ffi::caller_error(kName, "null title");
  ffi::guard_void(kName, [&] {
    const std::string_view text(title);
    // The tag writer shows each byte that does not decode as U+FFFD, so the bytes are kept.
    if (!corvane::is_valid_utf8(text)) ffi::caller_error(kName, "title is not UTF-8");
    list->chapters.push_back(vesk::ExportChapter{std::string(text), start_sec, start_sec});
  });
}

CORVANE_API void export_chapters_free(ExportChapterList* list) {
  ffi::guard_void("export_chapters_free", [&] { delete list; });
}

// ---- the plugin map ----------------------------------------------------------------------

CORVANE_API ExportPluginMap* export_plugin_map_new(void) {
  return ffi::guard<ExportPluginMap*>("export_plugin_map_new", nullptr, [] { return new ExportPluginMap{}; });
}

CORVANE_API void export_plugin_map_insert(ExportPluginMap* map, void* live_instance, void* offline_instance) {
  static constexpr const char* kName = "export_plugin_map_insert";
  if (map == nullptr) return ffi::caller_error(kName, "null plugin map");
  ffi::guard_void(kName, [&] { map->inner.insert_or_assign(handle_of(live_instance), handle_of(offline_instance)); });
}

CORVANE_API void export_plugin_map_free(ExportPluginMap* map) {
  ffi::guard_void("export_plugin_map_free", [&] { delete map; });
}

// ---- the export ----------------------------------------------------------------------------

CORVANE_API void engine_start_export(EngineHandle* e, const char* path, int32_t is_mp3, uint16_t channels,
                                     uint32_t sample_rate, uint32_t block_size,
                                     const ExportChapterList* chapters_or_null, const ExportPluginMap* plugin_map) {
  static constexpr const char* kName = "engine_start_export";
  ffi::with_engine_void(kName, e, [&](vesk::AudioIO& io) {
    // A path that is not UTF-8 (or none) becomes "", and the export then fails visibly.
    std::string target(ffi::str_in_or_empty(kName, path));
    std::optional<std::vector<vesk::ExportChapter>> chapters;
    if (chapters_or_null != nullptr) chapters = chapters_or_null->chapters;
    // Without a map every live instance becomes an empty slot of the offline mixer.
    vesk::ExportPluginMap plugins;
    if (plugin_map == nullptr)
      ffi::caller_error(kName, "null plugin map");
    else
      plugins = plugin_map->inner;
    // The engine checks the parameters itself and reports a refusal as an event.
    io.start_export(std::move(target), is_mp3 != 0, channels, sample_rate, block_size, std::move(chapters),
                    std::move(plugins));
  });
}

}  // extern "C"
