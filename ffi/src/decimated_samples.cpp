// Waveform lists: one fetch copies the points the engine gives for a source, the master
// output or the recording in progress into a list read by index.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "buffer/audio_buffer_id.h"
#include "buffer/decimated_sample.h"
#include "engine_handle.h"
#include "ffi_support.h"

static_assert(sizeof(DecimatedSample) == sizeof(vesk::DecimatedSample) &&
              offsetof(DecimatedSample, max) == offsetof(vesk::DecimatedSample, max));

struct DecimatedSampleList {
  std::vector<vesk::DecimatedSample> points;
};

extern "C" {

CORVANE_API DecimatedSampleList* decimated_samples_fetch(EngineHandle* e, const char* source_id, double from_sec,
                                                         double to_sec, double points_per_second) {
  static constexpr const char* kName = "decimated_samples_fetch";
  if (e == nullptr) ffi::caller_error(kName, "null engine");
  return ffi::guard<DecimatedSampleList*>(kName, nullptr, [&] {
    auto list = std::make_unique<DecimatedSampleList>();
    if (e == nullptr) return list.release();
    // Text that is not UTF-8 is the empty id, which names no source.
    const std::string_view id = ffi::str_in_or_empty(kName, source_id);
    if (id.empty()) return list.release();
    // The buffers cap the point count and give nothing for a non-finite request.
    auto points =
        e->engine->decimated_samples(vesk::AudioBufferId(std::string(id)), from_sec, to_sec, points_per_second);
    if (points) list->points = std::move(*points);
    return list.release();
  });
}

CORVANE_API size_t decimated_samples_len(const DecimatedSampleList* l) {
  if (l == nullptr) {
    ffi::caller_error("decimated_samples_len", "null list");
    return 0;
  }
  return l->points.size();
}

CORVANE_API DecimatedSample decimated_samples_get(const DecimatedSampleList* l, size_t index) {
  static constexpr const char* kName = "decimated_samples_get";
  if (l == nullptr) {
    ffi::caller_error(kName, "null list");
    return DecimatedSample{0.0f, 0.0f};
  }
  if (index >= l->points.size()) {
    ffi::caller_error(kName, "index past the end of the list");
    return DecimatedSample{0.0f, 0.0f};
  }
  const vesk::DecimatedSample& point = l->points[index];
  return DecimatedSample{point.min, point.max};
}

CORVANE_API void decimated_samples_free(DecimatedSampleList* l) { delete l; }

}  // extern "C"
