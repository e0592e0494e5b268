// The clip list the application builds on every document change and hands to the engine,
// which makes its playback sequence from it. A clip holds its own reference to the decoded
// source, taken from the engine's cache when it is added.
//
// Most clips of a project come from a few sources, usually one after another: the list
// remembers the last source it found and reuses it for the same id while the engine's
// source cache has not changed, which spares the UTF-8 check and the lookup.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "buffer/audio_buffer_id.h"
#include "engine_constants.h"
#include "engine_handle.h"
#include "ffi_support.h"
#include "playback/clip.h"
#include "playback/playback_sequence.h"

struct PlaybackClipList {
  explicit PlaybackClipList(std::size_t track_count) : inner(track_count) {}

  vesk::PlaybackClipList inner;
  // The last source found: its id as given, the cache generation it was found in (unique
  // to one engine) and the handle.
  std::string last_id;
  std::uint64_t last_generation = 0;
  vesk::Shared<vesk::ChunkedLpcmBuffer> last_buffer;
};

namespace {

// The cached source of `source_id`, or an empty handle.
vesk::Shared<vesk::ChunkedLpcmBuffer> find_source(PlaybackClipList& list, const vesk::AudioIO& io,
                                                  const char* function, const char* source_id) {
  const std::uint64_t generation = io.buffer_cache_generation();
  if (list.last_buffer && list.last_generation == generation && list.last_id == source_id) return list.last_buffer;
  // Text that is not UTF-8 is the empty id, which names no source.
  const vesk::AudioBufferId id(std::string(ffi::str_in_or_empty(function, source_id)));
  vesk::Shared<vesk::ChunkedLpcmBuffer> buffer = io.find_buffer(id);
  if (!buffer) {
    corvane::log::warn("failed to add clip, source buffer not found for id " + id.debug_text());
    return buffer;
  }
  list.last_id = source_id;
  list.last_generation = generation;
  list.last_buffer = buffer;
  return buffer;
}

}  // namespace

extern "C" {

CORVANE_API PlaybackClipList* playback_clips_new(size_t track_count) {
  static constexpr const char* kName = "playback_clips_new";
  // Tracks past the engine's strips could hold no clip; a huge count would only allocate.
  if (track_count > vesk::kTrackStripCount) {
    ffi::caller_error(kName, "track count past the engine's strips");
    return nullptr;
  }
  return ffi::guard<PlaybackClipList*>(kName, nullptr, [&] { return new PlaybackClipList(track_count); });
}

CORVANE_API bool playback_clips_add(PlaybackClipList* list, size_t track_position, const char* source_id,
                                    double source_start, double track_start, double track_end, double fade_in,
                                    double fade_out, EngineHandle* engine) {
  static constexpr const char* kName = "playback_clips_add";
  if (list == nullptr) {
    ffi::caller_error(kName, "null clip list");
    return false;
  }
  // The engine's list treats a track past its end as a broken invariant and would stop
  // the program, losing unsaved work.
  if (track_position >= list->inner.track_count()) {
    ffi::caller_error(kName, "track position past the clip list's track count");
    return false;
  }
  // A clip past the engine's strips would never be heard, yet count in an export's length.
  if (track_position >= vesk::kTrackStripCount) {
    ffi::caller_error(kName, "track position past the engine's strips");
    return false;
  }
  return ffi::with_engine(kName, engine, false, [&](vesk::AudioIO& io) {
    if (source_id == nullptr) {
      ffi::caller_error(kName, "null source id");
      return false;
    }
    vesk::Shared<vesk::ChunkedLpcmBuffer> buffer = find_source(*list, io, kName, source_id);
    if (!buffer) return false;
    list->inner.track_mut(track_position)
        .push_back(vesk::PlaybackClip{std::move(buffer), source_start, track_start, track_end, fade_in, fade_out});
    return true;
  });
}

CORVANE_API void engine_update_playback_sequence(EngineHandle* engine, PlaybackClipList* list) {
  static constexpr const char* kName = "engine_update_playback_sequence";
  // The list is taken over in every case, so that nothing leaks when it cannot be handed on.
  std::unique_ptr<PlaybackClipList> owned(list);
  if (list == nullptr) return ffi::caller_error(kName, "null clip list");
  ffi::with_engine_void(kName, engine, [&](vesk::AudioIO& io) {
    io.set_playback_sequence(vesk::PlaybackSequence(std::move(owned->inner)));
  });
}

}  // extern "C"
