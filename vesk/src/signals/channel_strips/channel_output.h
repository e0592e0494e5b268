#pragma once
// A track strip: the track's voice, then its four plugin slots, then the clip's fade
// envelope, then the track gain, then the meter.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "signals/moving_window.h"
#include "signals/plugin_slot.h"
#include "signals/resampler.h"
#include "signals/stereo_frame.h"
#include "signals/voice.h"

namespace vesk {

using PluginSlots = std::array<PluginSlotState, kPluginSlotsPerStrip>;

// Four empty slots for `channel_count` device channels, with the no-op callback.
PluginSlots make_plugin_slots(std::uint16_t channel_count) noexcept;

class ChannelStripState {
 public:
  // An empty strip for a device (or an export) with these values: slots empty and not
  // bypassed, gain 1, meters at 0. At most two channels are processed.
  ChannelStripState(std::uint32_t sample_rate, std::uint32_t buffer_size, std::uint16_t channel_count);

  ChannelStripState(const ChannelStripState&) = delete;
  ChannelStripState& operator=(const ChannelStripState&) = delete;

  // One block of the track into `frames` (its own frame buffer): the voice overwrites all
  // frames, the slots run in order, the fade envelope applies when the voice has a clip
  // (so plugin output outside the clip is silenced, while a track without a clip passes
  // plugin tails unfaded), then the gain, then the meter. Audio thread; no allocation.
  // The voice's chunk cursor moves on as it reads.
  void process(Voice& voice, const VoiceScratch& scratch, const Resampler& resampler,
               std::span<float> interleave_scratch, std::span<StereoFrame> frames) noexcept;

  PluginSlots slots;
  StereoLevelMeter meter;
  const std::uint32_t sample_rate;           // decides whether the voice must resample
  const std::uint32_t envelope_sample_rate;  // turns frame indices into times for the envelope
  std::atomic<float> gain{1.0f};             // linear; written by the GUI thread
  const std::uint16_t channel_count;         // processed channels: min(device channels, 2)

 private:
  // i / envelope_sample_rate for every frame i of a render block (longer blocks divide for
  // the frames past it): the envelope's frame times without a division per frame.
  const std::vector<double> frame_offsets_;
};

using TrackStrips = std::array<ChannelStripState, kTrackStripCount>;

// The 16 track strips of an engine state.
TrackStrips make_track_strips(std::uint32_t sample_rate, std::uint32_t buffer_size, std::uint16_t channel_count);

// Multiplies every frame by the fade envelope of the voice's clip at its time; frame i is
// at voice.block_time + i / rate. `frame_offsets`, when given, holds i / rate for its
// first frames (the same values, divided once in advance). The strip's own use; exposed
// for the test that checks a fade boundary inside a block sample for sample.
void apply_fade_envelope(const Voice& voice, std::uint32_t rate, std::span<StereoFrame> frames,
                         std::span<const double> frame_offsets = {}) noexcept;

}  // namespace vesk
