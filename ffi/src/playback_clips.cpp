// The clip list the application builds on every document change and hands to the engine,
// which makes its playback sequence from it. A clip holds its own reference to the decoded
// source, taken from the engine's cache when it is added.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "buffer/audio_buffer_id.h"
#include "engine_handle.h"
#include "ffi_support.h"
#include "playback/clip.h"
#include "playback/playback_sequence.h"

struct PlaybackClipList {
  vesk::PlaybackClipList inner;
};

extern "C" {

CORVANE_API PlaybackClipList* playback_clips_new(size_t track_count) {
  return ffi::guard<PlaybackClipList*>("playback_clips_new", nullptr,
                                       [&] { return new PlaybackClipList{vesk::PlaybackClipList(track_count)}; });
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
  return ffi::with_engine(kName, engine, false, [&](vesk::AudioIO& io) {
    if (source_id == nullptr) {
      ffi::caller_error(kName, "null source id");
      return false;
    }
    // Text that is not UTF-8 is the empty id, which names no source.
    const vesk::AudioBufferId id(std::string(ffi::str_in_or_empty(kName, source_id)));
    vesk::Shared<vesk::ChunkedLpcmBuffer> buffer = io.find_buffer(id);
    if (!buffer) {
      corvane::log::warn("failed to add clip, source buffer not found for id " + id.debug_text());
      return false;
    }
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
