#pragma once
// Recording on the GUI thread's side: one controller per prepared device.
//
// The audio thread pushes input frames into the recording ring through the
// `RecordingProducer` that `create` hands out; the GUI thread's poll calls `drain`, which
// moves them out, feeds the live waveform and sends them to the encoding worker, which
// writes the WAV file. `start` makes the file at once, so that a path that cannot be written
// is refused before anything records. Every member function runs on the GUI thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "buffer/decimated_sample.h"
#include "corvane/result.h"
#include "recording/audio_file_encoder.h"
#include "recording/recording_audio_decimator.h"
#include "recording/recording_failure.h"
#include "recording/recording_ring.h"
#include "signals/stereo_frame.h"
#include "sync/shared.h"

namespace vesk {

// The recording in progress.
struct ActiveRecording {
  std::string path;
  std::uint64_t frames = 0;  // frames drained while it was active
  RecordingAudioDecimator decimator;
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  std::uint64_t take = 0;  // names it in the encoding worker's failure reports

  // The live waveform (see RecordingAudioDecimator::decimated_samples).
  std::vector<DecimatedSample> decimated_samples(double from_sec, double to_sec, double points_per_second) const {
    return decimator.decimated_samples(from_sec, to_sec, points_per_second);
  }
};

class RecordingController {
 public:
  struct Parts;

  // A controller for a device of `sample_rate` and `channels` input channels, with the audio
  // thread's end of its ring; the error is the encoding worker's start failure. It records
  // min(channels, 2) channels.
  static corvane::Result<Parts> create(const CollectorHandle& collector, std::uint32_t sample_rate,
                                       std::uint16_t channels);

  RecordingController(RecordingController&&) noexcept = default;
  RecordingController& operator=(RecordingController&&) noexcept = default;

  std::uint32_t sample_rate() const noexcept { return sample_rate_; }
  std::uint16_t channels() const noexcept { return channels_; }
  // The most frames one drain moves: sample rate / 5 (at least 1).
  std::size_t drain_capacity() const noexcept { return drain_buffer_.size(); }

  // Creates the folder, the file and its header at `path` and hands the open file to the
  // worker; a new recording replaces an active one (the worker finalizes that file when the
  // new one arrives). On error nothing changes. `max_data_bytes` bounds the file's samples
  // (the WAV header's limit; tests give a small one).
  corvane::Result<void> start(std::string path, std::uint64_t max_data_bytes = kWavMaxDataBytes);

  // A write of the active recording failed, and the worker has finished its file: the
  // error and the whole frames the file holds. Reports of earlier takes are dropped.
  std::optional<RecordingFailure> take_failure();

  // Moves up to drain_capacity() frames out of the ring; feeds them to the active
  // recording's waveform and frame count; sends them to the worker when any moved (the
  // worker drops them when no file is open).
  void drain();

  // Ends the active recording: sends Finish with `then` (run by the worker once the file is
  // final) and returns the recording. Without an active recording nothing is sent.
  std::optional<ActiveRecording> finish(std::move_only_function<void()> then = {});

  const std::optional<ActiveRecording>& active() const noexcept { return active_; }

  // Takes over the encoder and the active recording of the controller this one replaces,
  // whose device ran at the same rate and channel count, so that a recording goes on in the
  // same file. The previous controller gets this one's idle encoder and no recording.
  void continue_recording_from(RecordingController& previous) noexcept;

 private:
  RecordingController(RecordingConsumer consumer, AudioFileEncoder encoder, std::uint32_t sample_rate,
                      std::uint16_t channels);

  RecordingConsumer consumer_;
  AudioFileEncoder encoder_;
  std::optional<ActiveRecording> active_;
  std::vector<StereoFrame> drain_buffer_;
  std::uint32_t sample_rate_;
  std::uint16_t channels_;
};

struct RecordingController::Parts {
  RecordingController controller;
  RecordingProducer producer;
};

}  // namespace vesk
