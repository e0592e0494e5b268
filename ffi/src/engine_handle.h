#pragma once
// What an `EngineHandle` holds: the engine, and while a device is prepared the context its
// callback drives with two scratch buffers of stereo frames (input and output), each as
// long as the context's buffer size.
//
// Threads: `engine_process` (the audio thread) is the only function that reads the device
// part. `engine_prepare` and `engine_release` replace it on the GUI thread while the device
// is not calling back, so no lock guards it; the old context is dropped there, and its
// shared parts go to the engine's deferred reclamation.
//
// Life: the members are destroyed in reverse order, so the device part (whose context holds
// handles of the engine's collector) goes before the engine, whose collector must outlive
// every node.

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/audio_io.h"
#include "engine/audio_io_context.h"
#include "ffi_support.h"
#include "signals/stereo_frame.h"

namespace ffi {

struct DevicePart {
  std::unique_ptr<vesk::AudioIOContext> context;
  std::vector<vesk::StereoFrame> input;   // zero-filled, context->buffer_size() frames
  std::vector<vesk::StereoFrame> output;  // the same
};

}  // namespace ffi

struct EngineHandle {
  std::unique_ptr<vesk::AudioIO> engine;
  std::optional<ffi::DevicePart> device;
};

namespace ffi {

// Puts `part` (or none) into the handle and drops the one held before. GUI thread, with the
// device not calling back.
void engine_replace_audio_io_context(EngineHandle& handle, std::optional<DevicePart> part);

// The GUI-thread functions' boundary: a NULL handle is a caller error answered with
// `fallback`; otherwise `body(engine)` runs under ffi::guard.
template <class R, class F>
R with_engine(const char* function, EngineHandle* handle, R fallback, F&& body) noexcept {
  if (handle == nullptr) {
    caller_error(function, "null engine");
    return fallback;
  }
  return guard<R>(function, fallback, [&]() -> R { return std::forward<F>(body)(*handle->engine); });
}

template <class F>
void with_engine_void(const char* function, EngineHandle* handle, F&& body) noexcept {
  if (handle == nullptr) return caller_error(function, "null engine");
  guard_void(function, [&] { std::forward<F>(body)(*handle->engine); });
}

}  // namespace ffi
