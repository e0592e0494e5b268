#include "signals/plugin_slot.h"

#include <algorithm>

#include "sync/invariant.h"

namespace vesk {

void noop_plugin_process(void*, float*, std::uint16_t, std::size_t) {}

void PluginSlotState::process_other(std::uint64_t handle, std::span<float> scratch,
                                    std::span<StereoFrame> frames) const noexcept {
  const std::uint16_t channels = channel_count;
  if (channels == 0) return;  // never hand a plugin a block without channels
  const std::size_t n = frames.size();
  const std::size_t values = n * channels;
  if (scratch.size() < values) broken_invariant("plugin scratch shorter than the block");
  void* const plugin = reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle));
  float* const buffer = scratch.data();

  if (bypassed.load(std::memory_order_acquire) != 0) {
    std::fill_n(buffer, values, 0.0f);
    callback(plugin, buffer, channels, n);
    return;
  }

  if (channels == 1) {
    for (std::size_t i = 0; i < n; ++i) buffer[i] = frames[i].left;
    callback(plugin, buffer, channels, n);
    for (std::size_t i = 0; i < n; ++i) frames[i] = StereoFrame{buffer[i], buffer[i]};
  } else {
    // Stereo frames are processed in place (see process); an empty block hands over the
    // scratch.
    callback(plugin, n == 0 ? buffer : reinterpret_cast<float*>(frames.data()), channels, n);
  }
}

}  // namespace vesk
