#pragma once
// The engine state that the GUI thread and the audio thread share while a device is
// prepared (and that an export job owns as an offline copy).
//
// Thread contract: made on the GUI thread (it allocates) and kept in a std::shared_ptr by
// the engine object, the prepared context and an export job; it holds atomics and never
// moves. The GUI thread writes the gains, bypass flags, transport flags, recording track
// and playhead with atomic stores; the audio thread reads them, changes slot instances
// (through plugin commands) and advances the playhead. The `sequence` cell is written on
// the GUI thread only (at creation and by copy_state_into); the renderer acquires from it
// once and then plays the sequences that come through the hand-over ring, held in a handle
// of its own.

#include <atomic>
#include <cstdint>

#include "playback/playback_sequence.h"
#include "signals/channel_strips/channel_output.h"
#include "signals/channel_strips/master_output.h"
#include "signals/moving_window.h"
#include "signals/plugin_slot.h"
#include "sync/shared.h"

namespace vesk {

struct AudioIOSharedState {
  // 16 track strips and the master for `output_channel_count` device channels, every slot's
  // callback set to `plugin_callback`, the input meter sized like the strips' meters, input
  // gain 1, no recording track, playhead 0, neither recording nor playing. At most two
  // channels are processed: the stored counts are min(device count, 2), so 0 stays 0 (no
  // recording, or no playback). `sequence` must not be empty.
  AudioIOSharedState(std::uint32_t sample_rate, std::uint32_t buffer_size, std::uint16_t input_channel_count,
                     std::uint16_t output_channel_count, Shared<PlaybackSequence> sequence,
                     PluginProcessFn plugin_callback);

  AudioIOSharedState(const AudioIOSharedState&) = delete;
  AudioIOSharedState& operator=(const AudioIOSharedState&) = delete;

  StereoLevelMeter input_meter;                   // the gained input
  std::atomic<float> input_gain{1.0f};            // linear
  const std::uint16_t input_channel_count;        // 0 refuses recording
  TrackStrips strips;                             // in track order
  MasterStripState master;                        // its channel count 0 refuses playback
  std::atomic<std::int64_t> recording_track{-1};  // track position being recorded, -1 for none
  SharedCell<PlaybackSequence> sequence;          // the sequence a renderer starts from
  std::atomic<double> playhead{0.0};              // seconds
  const PluginProcessFn plugin_callback;
  const std::uint32_t sample_rate;
  const std::uint32_t buffer_size;  // frames per device callback
  std::atomic<bool> is_recording{false};
  std::atomic<bool> is_playing{false};
};

static_assert(std::atomic<double>::is_always_lock_free);
static_assert(std::atomic<std::int64_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

// Settings carried over on re-preparation, before `to` is published: the input gain; for
// each track strip in both states every slot's callback, bypass flag and instance, then the
// strip gain; the master's slots and gain; the recording and playing flags and the
// recording track; the sequence the old renderer started from (the old cell's; preparation
// then installs the newest sequence sent in its place, when there is one); the playhead.
// Meters, channel counts, sample rate and buffer size stay those of `to`. GUI thread.
void copy_state_into(const AudioIOSharedState& from, AudioIOSharedState& to);

// Settings carried into an export's offline state: the slots (callback, bypass flag,
// instance) and gains of the track strips and of the master, nothing else. GUI thread.
void copy_strip_settings_into(const AudioIOSharedState& live, AudioIOSharedState& offline);

}  // namespace vesk
