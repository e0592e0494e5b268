#pragma once
// The master strip: the sum of the track outputs, then its four plugin slots, then the
// master gain, then the meter.

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "signals/channel_strips/channel_output.h"
#include "signals/moving_window.h"
#include "signals/plugin_slot.h"
#include "signals/stereo_frame.h"

namespace vesk {

class MasterStripState {
 public:
  MasterStripState(std::uint32_t sample_rate, std::uint32_t buffer_size, std::uint16_t channel_count);

  MasterStripState(const MasterStripState&) = delete;
  MasterStripState& operator=(const MasterStripState&) = delete;

  // One block into `out`: each frame is the sum of that frame of every track buffer, added
  // in track order; then the slots, the gain and the meter. A track buffer shorter than the
  // block is a broken invariant. Audio thread; no allocation.
  void process(std::span<const std::vector<StereoFrame>> track_buffers, std::span<float> interleave_scratch,
               std::span<StereoFrame> out) noexcept;

  PluginSlots slots;
  StereoLevelMeter meter;
  std::atomic<float> gain{1.0f};
  const std::uint16_t channel_count;  // processed channels: min(device channels, 2)
};

}  // namespace vesk
