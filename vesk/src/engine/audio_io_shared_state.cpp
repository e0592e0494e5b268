/*
 * Builds the shared engine state and copies settings between two states. The constructor sizes the
 * meters and strips and gives every plugin slot the single process callback. The copy functions
 * move slot, gain and transport values across with atomic loads and stores, and pair strips by
 * index.
 */
#include "engine/audio_io_shared_state.h"

#include <cstddef>
#include <utility>

#include "signals/stereo_frame.h"

namespace vesk {

AudioIOSharedState::AudioIOSharedState(std::uint32_t rate, std::uint32_t buffer_size_frames,
                                       std::uint16_t input_channels, std::uint16_t output_channels,
                                       Shared<PlaybackSequence> initial, PluginProcessFn callback)
    : input_meter(rate, buffer_size_frames),
      input_channel_count(processed_channel_count(input_channels)),
      strips(make_track_strips(rate, buffer_size_frames, output_channels)),
      master(rate, buffer_size_frames, output_channels),
      sequence(std::move(initial)),
      plugin_callback(callback),
      sample_rate(rate),
      buffer_size(buffer_size_frames) {
  for (ChannelStripState& strip : strips)
    for (PluginSlotState& slot : strip.slots) slot.callback = callback;
  for (PluginSlotState& slot : master.slots) slot.callback = callback;
}

namespace {

void copy_slots(const PluginSlots& from, PluginSlots& to) noexcept {
  // Slots past the shorter of the two lists are left untouched, so states with different slot
  // counts copy only the slots they have in common.
  for (std::size_t i = 0; i < from.size() && i < to.size(); ++i) {
    to[i].callback = from[i].callback;
    to[i].bypassed.store(from[i].bypassed.load());
    to[i].instance.store(from[i].instance.load());
  }
}

}  // namespace

void copy_strip_settings_into(const AudioIOSharedState& live, AudioIOSharedState& offline) {
  // Strips past the shorter strip list keep their own settings; only strips present in both states
  // are copied.
  for (std::size_t i = 0; i < live.strips.size() && i < offline.strips.size(); ++i) {
    copy_slots(live.strips[i].slots, offline.strips[i].slots);
    offline.strips[i].gain.store(live.strips[i].gain.load());
  }
  copy_slots(live.master.slots, offline.master.slots);
  offline.master.gain.store(live.master.gain.load());
}

void copy_state_into(const AudioIOSharedState& from, AudioIOSharedState& to) {
  to.input_gain.store(from.input_gain.load());
  copy_strip_settings_into(from, to);
  to.is_recording.store(from.is_recording.load());
  to.recording_track.store(from.recording_track.load());
  to.is_playing.store(from.is_playing.load());
  // Acquires a handle to the sequence in the source cell and stores it in the target cell, so both
  // states then hold the same sequence.
  to.sequence.replace(from.sequence.acquire());
  to.playhead.store(from.playhead.load());
}

}  // namespace vesk
