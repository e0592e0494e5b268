#pragma once
// Turns the engine state into sound, one block of at most one device buffer at a time:
// take a new playback sequence if one arrived, apply pending plugin commands, meter (and,
// while recording, forward) the gained input, schedule each track's voice at the playhead,
// run the 16 track strips and the master, advance the playhead.
//
// Thread contract: a renderer is owned by one thread, which alone calls `process`: the
// audio device thread for the live renderer, the export worker for an export's. It owns
// vectors, so it is made and destroyed off the audio thread (on the GUI thread or the
// export worker) and destroyed only once its thread has stopped calling it. `process`
// never allocates, frees, locks or waits: handles it lets go of are queued for deferred
// reclamation, and it only acquires from the state's sequence cell, never writes it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/audio_io_shared_state.h"
#include "engine/sequence_sender.h"
#include "engine_constants.h"
#include "playback/playback_sequence.h"
#include "plugin/plugin_mounting_coordinator.h"
#include "recording/recording_ring.h"
#include "signals/resampler.h"
#include "signals/stereo_frame.h"
#include "signals/voice.h"
#include "sync/shared.h"

namespace vesk {

class AudioRenderer {
 public:
  // Every vector made here, at `buffer_size` frames; 16 silent voices. The live renderer
  // gets all three ends; an export's renderer none (it plays the state's sequence).
  AudioRenderer(std::uint32_t sample_rate, std::uint32_t buffer_size, std::uint16_t channel_count,
                std::optional<RecordingProducer> recording, SequenceRingConsumer sequences,
                std::optional<PluginMountingAudioEnd> coordinator);

  AudioRenderer(const AudioRenderer&) = delete;
  AudioRenderer& operator=(const AudioRenderer&) = delete;
  AudioRenderer(AudioRenderer&&) = default;

  // Renders one block into `output` (b = its length, at most max_frames()). `input` is read
  // only with a recording producer, and then must be as long as `output`. A longer block or
  // unequal lengths in the live renderer are broken invariants.
  void process(AudioIOSharedState& state, std::span<const StereoFrame> input, std::span<StereoFrame> output) noexcept;

  std::uint32_t max_frames() const noexcept { return max_frames_; }
  std::uint32_t sample_rate() const noexcept { return sample_rate_; }

  // The voices of the latest block, for tests.
  const std::array<Voice, kTrackStripCount>& voices() const noexcept { return voices_; }

 private:
  void schedule(const PlaybackSequence& sequence, double playhead, std::size_t b, bool recording,
                std::int64_t recording_track) noexcept;

  std::vector<StereoFrame> input_scratch_;
  std::optional<RecordingProducer> recording_;
  SequenceRingConsumer sequences_;
  std::array<Voice, kTrackStripCount> voices_;
  // Per track, where the last block found its events in the sequence (a search hint only).
  std::array<std::size_t, kTrackStripCount> event_hints_{};
  std::vector<std::vector<StereoFrame>> track_buffers_;
  std::vector<float> voice_left_;
  std::vector<float> voice_right_;
  std::optional<PluginMountingAudioEnd> coordinator_;
  std::vector<float> interleave_;
  std::uint32_t sample_rate_;
  std::uint32_t max_frames_;
  Resampler resampler_;
  // The sequence being played: acquired from the state's cell at the first block, then
  // each one taken from the ring.
  Shared<PlaybackSequence> current_;
};

}  // namespace vesk
