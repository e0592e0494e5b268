#include "engine/audio_renderer.h"

#include <algorithm>
#include <utility>

#include "sync/invariant.h"

namespace vesk {

AudioRenderer::AudioRenderer(std::uint32_t sample_rate, std::uint32_t buffer_size, std::uint16_t channel_count,
                             std::optional<RecordingProducer> recording, SequenceRingConsumer sequences,
                             std::optional<PluginMountingAudioEnd> coordinator)
    : input_scratch_(buffer_size),
      recording_(std::move(recording)),
      sequences_(std::move(sequences)),
      track_buffers_(kTrackStripCount, std::vector<StereoFrame>(buffer_size)),
      voice_left_(buffer_size),
      voice_right_(buffer_size),
      coordinator_(std::move(coordinator)),
      interleave_(std::size_t{kMaxProcessedChannels} * buffer_size),
      sample_rate_(sample_rate),
      max_frames_(buffer_size),
      resampler_(sample_rate, channel_count) {}

namespace {

// Points the voice at the clip that `start` begins, keeping its chunk cursor when it
// already reads that buffer.
void set_voice(Voice& voice, const ClipStart& start, double offset, double source_position, double block_time,
               double clip_end) noexcept {
  if (!(voice.buffer == start.buffer)) voice.buffer = start.buffer;
  voice.offset = offset;
  voice.source_position = source_position;
  voice.block_time = block_time;
  voice.clip_start = start.time;
  voice.clip_end = clip_end;
  voice.fade_in = start.fade_in;
  voice.fade_out = start.fade_out;
}

}  // namespace

void AudioRenderer::schedule(const PlaybackSequence& sequence, double playhead, std::size_t b, bool recording,
                             std::int64_t recording_track) noexcept {
  const double block_seconds = static_cast<double>(b) / static_cast<double>(sample_rate_);
  const std::size_t tracks = std::min(sequence.track_count(), voices_.size());
  for (std::size_t i = 0; i < voices_.size(); ++i) {
    Voice& voice = voices_[i];
    // Tracks the sequence does not have are silent, as is the track being recorded.
    if (i >= tracks || (recording && recording_track == static_cast<std::int64_t>(i))) {
      voice.clear();
      continue;
    }
    const std::span<const SequenceEvent> events = sequence.track(i);
    const auto [previous, next] = surrounding_events(events, playhead, event_hints_[i]);
    const auto* previous_start = previous ? std::get_if<ClipStart>(previous) : nullptr;
    const auto* next_start = next ? std::get_if<ClipStart>(next) : nullptr;
    if (previous_start != nullptr && next != nullptr && next_start == nullptr) {
      // Playing: the clip began before playhead and ends at the next event.
      set_voice(voice, *previous_start, 0.0, playhead - previous_start->time + previous_start->source_start, playhead,
                event_time(*next));
    } else if (previous_start == nullptr && next_start != nullptr) {
      const double s = next_start->time;
      if (block_seconds > s - playhead) {
        // Starting inside this block, after a lead of s - playhead. A ClipStart is always
        // followed by its own ClipEnd.
        const double clip_end = event_time(*(next + 1));
        set_voice(voice, *next_start, s - playhead, std::max(playhead - s, 0.0) + next_start->source_start, playhead,
                  clip_end);
      } else {
        voice.clear();
      }
    } else if (next == nullptr && (previous == nullptr || previous_start == nullptr)) {
      voice.clear();  // no events, or after the last clip's end
    }
    // Any other pair cannot come out of a built sequence: the voice stays as it is.
  }
}

void AudioRenderer::process(AudioIOSharedState& state, std::span<const StereoFrame> input,
                            std::span<StereoFrame> output) noexcept {
  // 1. Flags, playhead and recording track.
  const bool recording = state.is_recording.load();
  const bool playing = state.is_playing.load();
  double playhead = state.playhead.load();
  const std::int64_t recording_track = recording ? state.recording_track.load() : -1;

  std::size_t b = output.size();
  if (b > max_frames_) broken_invariant("render block longer than the prepared buffer size");
  if (recording_) {
    if (input.size() != output.size()) broken_invariant("render input and output blocks of different lengths");
    if (recording) b = input.size();
  }

  // 2. At most one new sequence per block, into the renderer's own handle; the previous one
  // is released (only queued). The first block starts from the state's sequence.
  if (sequences_) {
    if (std::optional<Shared<PlaybackSequence>> next = sequences_.try_pop()) current_ = std::move(*next);
  }
  if (!current_) current_ = state.sequence.acquire();

  // 3. Plugin commands.
  if (coordinator_) coordinator_->apply(state.strips, state.master);

  // 4. The input: gained, metered and, while recording, forwarded.
  if (recording_) {
    const std::size_t m = input.size();
    if (m > input_scratch_.size()) broken_invariant("render input longer than the prepared buffer size");
    state.input_meter.scale_and_update(state.input_gain.load(), input, input_scratch_.data());
    const std::span<const StereoFrame> gained(input_scratch_.data(), m);
    if (recording) (void)recording_->push(gained);  // a full ring loses frames, never waits
  }

  // 5. The voices.
  if (playing) {
    schedule(*std::as_const(current_), playhead, b, recording, recording_track);
  } else {
    for (Voice& voice : voices_) {
      voice.buffer.reset();
      voice.cursor.release();
    }
  }

  // 6. and 7. Every strip, whether playing or not (tails and meters go on), then the master.
  for (std::size_t i = 0; i < kTrackStripCount; ++i)
    state.strips[i].process(voices_[i], {voice_left_, voice_right_}, resampler_, interleave_,
                            std::span(track_buffers_[i]).first(output.size()));
  state.master.process(track_buffers_, interleave_, output);

  // 8. The playhead moves on, unless a seek replaced it meanwhile.
  if (recording || playing) {
    const double advanced = playhead + static_cast<double>(b) / static_cast<double>(sample_rate_);
    (void)state.playhead.compare_exchange_strong(playhead, advanced);
  }
}

}  // namespace vesk
