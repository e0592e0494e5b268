#include "signals/channel_strips/master_output.h"

#include <algorithm>

#include "signals/channel_strips/channel_output.h"
#include "sync/invariant.h"

namespace vesk {

MasterStripState::MasterStripState(std::uint32_t sample_rate, std::uint32_t buffer_size, std::uint16_t channels)
    : slots(make_plugin_slots(channels)),
      meter(sample_rate, buffer_size),
      channel_count(processed_channel_count(channels)) {}

void MasterStripState::process(std::span<const std::vector<StereoFrame>> track_buffers,
                               std::span<float> interleave_scratch, std::span<StereoFrame> out) noexcept {
  const std::size_t n = out.size();
  for (const std::vector<StereoFrame>& track : track_buffers)
    if (track.size() < n) broken_invariant("track buffer shorter than the block");
  // Each value is 0 + track 0 + track 1 + ... in track order, as adding the tracks one by
  // one into the output would give; a group of values is summed in registers over all the
  // tracks and stored once.
  float* const sum = reinterpret_cast<float*>(out.data());
  const std::size_t values = 2 * n;
  constexpr std::size_t kGroup = 16;
  std::size_t i = 0;
  for (; i + kGroup <= values; i += kGroup) {
    float acc[kGroup] = {};
    for (const std::vector<StereoFrame>& track : track_buffers) {
      const float* in = reinterpret_cast<const float*>(track.data()) + i;
      for (std::size_t j = 0; j < kGroup; ++j) acc[j] += in[j];
    }
    for (std::size_t j = 0; j < kGroup; ++j) sum[i + j] = acc[j];
  }
  for (; i < values; ++i) {
    float acc = 0.0f;
    for (const std::vector<StereoFrame>& track : track_buffers) acc += reinterpret_cast<const float*>(track.data())[i];
    sum[i] = acc;
  }
  if (channel_count != 0)
    for (const PluginSlotState& slot : slots) slot.process(interleave_scratch, out);
  meter.scale_and_update(gain.load(std::memory_order_acquire), out, out.data());
}

}  // namespace vesk
