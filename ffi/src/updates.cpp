// The engine's events: one poll takes every pending event out of the engine into a list,
// and each read of the list converts one event into a new flat record whose strings belong
// to that record.

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "corvane/utf8.h"
#include "engine_handle.h"
#include "ffi_support.h"

struct EngineEventList {
  std::vector<vesk::EngineUpdate> events;
};

namespace {

using Body = vesk::EngineUpdate::Body;

// The index of alternative T in the engine's event variant.
template <class T, std::size_t I = 0>
constexpr std::size_t index_of() {
  if constexpr (std::is_same_v<std::variant_alternative_t<I, Body>, T>)
    return I;
  else
    return index_of<T, I + 1>();
}

// The flat kinds are the engine's alternatives in order.
static_assert(ENGINE_EVENT_PLAYBACK_STATE_CHANGED == index_of<vesk::EngineUpdate::PlaybackStateChanged>());
static_assert(ENGINE_EVENT_RECORDING_STATE_CHANGED == index_of<vesk::EngineUpdate::RecordingStateChanged>());
static_assert(ENGINE_EVENT_AUDIO_BUFFER_CREATED == index_of<vesk::EngineUpdate::AudioBufferCreated>());
static_assert(ENGINE_EVENT_AUDIO_BUFFER_UPDATED == index_of<vesk::EngineUpdate::AudioBufferUpdated>());
static_assert(ENGINE_EVENT_AUDIO_BUFFER_COMPLETED == index_of<vesk::EngineUpdate::AudioBufferCompleted>());
static_assert(ENGINE_EVENT_AUDIO_BUFFER_FAILED == index_of<vesk::EngineUpdate::AudioBufferFailed>());
static_assert(ENGINE_EVENT_MASTER_CACHE_UPDATED == index_of<vesk::EngineUpdate::MasterCacheUpdated>());
static_assert(ENGINE_EVENT_EXPORT_STARTED == index_of<vesk::EngineUpdate::ExportStarted>());
static_assert(ENGINE_EVENT_EXPORT_PROGRESS == index_of<vesk::EngineUpdate::ExportProgress>());
static_assert(ENGINE_EVENT_EXPORT_FINISHED == index_of<vesk::EngineUpdate::ExportFinished>());
static_assert(ENGINE_EVENT_PLUGIN_INSTANCE_RELEASED == index_of<vesk::EngineUpdate::PluginInstanceReleased>());
static_assert(ENGINE_EVENT_RECORDING_FAILED == index_of<vesk::EngineUpdate::RecordingFailed>());
static_assert(std::variant_size_v<Body> == ENGINE_EVENT_RECORDING_FAILED + 1);

// Which payload words of a record of `kind` hold strings it owns.
struct OwnedStrings {
  bool a = false;
  bool b = false;
};

constexpr OwnedStrings owned_strings(std::uint32_t kind) noexcept {
  switch (kind) {
    case ENGINE_EVENT_RECORDING_STATE_CHANGED:
      return {false, true};
    case ENGINE_EVENT_AUDIO_BUFFER_CREATED:
    case ENGINE_EVENT_AUDIO_BUFFER_UPDATED:
    case ENGINE_EVENT_AUDIO_BUFFER_COMPLETED:
      return {true, false};
    case ENGINE_EVENT_AUDIO_BUFFER_FAILED:
    case ENGINE_EVENT_EXPORT_FINISHED:
    case ENGINE_EVENT_RECORDING_FAILED:
      return {true, true};
    default:
      return {};
  }
}

void free_owned_strings(const EngineEvent& event) noexcept {
  const OwnedStrings owned = owned_strings(event.kind);
  if (owned.a) std::free(reinterpret_cast<char*>(static_cast<std::uintptr_t>(event.a)));
  if (owned.b) std::free(reinterpret_cast<char*>(static_cast<std::uintptr_t>(event.b)));
}

// A new copy of `text` as a payload word; "" for text that is not UTF-8 or holds a NUL.
std::uint64_t text_word(std::string_view text) {
  if (!corvane::is_valid_utf8(text)) text = {};
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(ffi::str_out(text)));
}

std::uint64_t time_word(double seconds) noexcept { return std::bit_cast<std::uint64_t>(seconds); }

// Fills `record` from `body`. The record's kind is set first and each string word is
// written as soon as it is made, so that a failure halfway leaves a record whose owned
// words are either strings or 0, which free_owned_strings releases.
void convert(const Body& body, EngineEvent& record) {
  using U = vesk::EngineUpdate;
  record.kind = static_cast<std::uint32_t>(body.index());
  std::visit(
      [&](const auto& event) {
        using T = std::decay_t<decltype(event)>;
        if constexpr (std::is_same_v<T, U::PlaybackStateChanged>) {
          record.a = event.playing ? 1 : 0;
        } else if constexpr (std::is_same_v<T, U::RecordingStateChanged>) {
          record.a = event.recording ? 1 : 0;
          record.b = text_word(event.path.value_or(""));
        } else if constexpr (std::is_same_v<T, U::AudioBufferCreated>) {
          record.a = text_word(event.path);
          record.b = time_word(event.duration_seconds);
        } else if constexpr (std::is_same_v<T, U::AudioBufferUpdated> || std::is_same_v<T, U::AudioBufferCompleted>) {
          record.a = text_word(event.path);
        } else if constexpr (std::is_same_v<T, U::AudioBufferFailed> || std::is_same_v<T, U::RecordingFailed>) {
          record.a = text_word(event.path);
          record.b = text_word(event.error);
        } else if constexpr (std::is_same_v<T, U::ExportProgress>) {
          record.a = time_word(event.total);
          record.b = time_word(event.done);
        } else if constexpr (std::is_same_v<T, U::ExportFinished>) {
          record.a = text_word(event.path.value_or(""));
          record.b = text_word(event.error.value_or(""));
        } else if constexpr (std::is_same_v<T, U::PluginInstanceReleased>) {
          record.a = event.instance;
        }
      },
      body);
}

}  // namespace

extern "C" {

CORVANE_API EngineEventList* engine_events_poll(EngineHandle* e) {
  static constexpr const char* kName = "engine_events_poll";
  if (e == nullptr) {
    ffi::caller_error(kName, "null engine");
    return ffi::guard<EngineEventList*>(kName, nullptr, [] { return new EngineEventList{}; });
  }
  return ffi::guard<EngineEventList*>(kName, nullptr, [&] { return new EngineEventList{e->engine->poll_updates()}; });
}

CORVANE_API size_t engine_events_len(const EngineEventList* l) {
  if (l == nullptr) {
    ffi::caller_error("engine_events_len", "null list");
    return 0;
  }
  return l->events.size();
}

CORVANE_API EngineEvent* engine_events_get(const EngineEventList* l, size_t index) {
  static constexpr const char* kName = "engine_events_get";
  if (l == nullptr) {
    ffi::caller_error(kName, "null list");
    return nullptr;
  }
  if (index >= l->events.size()) {
    ffi::caller_error(kName, "index past the end of the list");
    return nullptr;
  }
  return ffi::guard<EngineEvent*>(kName, nullptr, [&] {
    auto record = std::make_unique<EngineEvent>();
    try {
      convert(l->events[index].body, *record);
    } catch (...) {
      free_owned_strings(*record);
      throw;
    }
    return record.release();
  });
}

CORVANE_API void engine_event_free(EngineEvent* event) {
  if (event == nullptr) return;
  free_owned_strings(*event);
  delete event;
}

CORVANE_API void engine_events_free(EngineEventList* l) { delete l; }

}  // extern "C"
