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
  std::fill(out.begin(), out.end(), StereoFrame{});
  for (const std::vector<StereoFrame>& track : track_buffers) {
    if (track.size() < n) broken_invariant("track buffer shorter than the block");
    const StereoFrame* in = track.data();
    for (std::size_t i = 0; i < n; ++i) {
      out[i].left += in[i].left;
      out[i].right += in[i].right;
    }
  }
  if (channel_count != 0)
    for (const PluginSlotState& slot : slots) slot.process(interleave_scratch, out);
  apply_gain(gain.load(std::memory_order_acquire), out);
  meter.update(out);
}

}  // namespace vesk
