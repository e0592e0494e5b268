#pragma once
// Plugin slots: four per strip. A slot holds an opaque plugin-instance handle that belongs
// to the application, and the plugin-process callback through which the engine asks the
// application to run that instance over an interleaved block, in place.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine_constants.h"
#include "signals/stereo_frame.h"

namespace vesk {

// The plugin-process callback: (instance, interleaved samples processed in place, channel
// count 1 or 2, frame count). Runs on the audio thread, or on the export worker for the
// offline mix; it must not block. Same signature as the flat interface's PluginProcessFn.
using PluginProcessFn = void (*)(void* instance, float* interleaved, std::uint16_t channel_count,
                                 std::size_t frame_count);

// The callback of a slot that has not been given the application's one yet.
void noop_plugin_process(void* instance, float* interleaved, std::uint16_t channel_count, std::size_t frame_count);

// One entry of the slot table; the same layout as the flat interface's record.
struct PluginSlotEntry {
  std::uint64_t instance = 0;  // 0: empty
  bool bypassed = false;
};
static_assert(sizeof(PluginSlotEntry) == 16 && offsetof(PluginSlotEntry, bypassed) == 8);

class PluginSlotState {
 public:
  // An empty slot for a strip with `channel_count` device channels (at most two are
  // processed) and the given callback.
  explicit PluginSlotState(std::uint16_t channel_count, PluginProcessFn callback = &noop_plugin_process) noexcept
      : callback(callback), channel_count(processed_channel_count(channel_count)) {}

  PluginSlotState(const PluginSlotState&) = delete;
  PluginSlotState& operator=(const PluginSlotState&) = delete;

  // One slot's step over `frames`, using `scratch` (at least frames x channel_count
  // values) to interleave. An empty slot, or a strip without channels, does nothing. A
  // bypassed slot is still called, on silence, and what it writes is discarded. With one
  // channel the plugin's output goes to both sides.
  void process(std::span<float> scratch, std::span<StereoFrame> frames) const noexcept;

  // Set when the engine state is made, before the audio thread sees the slot, and copied
  // from strip to strip with the other settings (re-preparation, the export's offline mix).
  PluginProcessFn callback;
  // Changed only by the audio thread (mount commands); others only read it.
  std::atomic<std::uint64_t> instance{0};
  const std::uint16_t channel_count;
  // Written by the GUI thread (and by a whole-table mount), read once per block.
  std::atomic<std::uint8_t> bypassed{0};

 private:
  // Everything but an occupied, not bypassed stereo slot.
  void process_other(std::uint64_t handle, std::span<float> scratch, std::span<StereoFrame> frames) const noexcept;
};

// Inline: 68 slots run per block, nearly all of them occupied stereo slots, for which the
// step is one callback on the frames themselves.
inline void PluginSlotState::process(std::span<float> scratch, std::span<StereoFrame> frames) const noexcept {
  const std::uint64_t handle = instance.load(std::memory_order_acquire);
  if (handle == 0) return;
  const std::size_t n = frames.size();
  if (channel_count == 2 && n != 0 && scratch.size() >= 2 * n && bypassed.load(std::memory_order_acquire) == 0) {
    // A block of stereo frames is already interleaved (left, right, left, right, ...), so
    // the plugin processes the frames in place; copying them into the scratch and back
    // would give the same result.
    callback(reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle)), reinterpret_cast<float*>(frames.data()), 2,
             n);
    return;
  }
  process_other(handle, scratch, frames);
}

static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic<std::uint8_t>::is_always_lock_free);

}  // namespace vesk
