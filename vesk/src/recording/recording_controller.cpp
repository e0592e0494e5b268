/*
 * Ties a recording ring to an encoding worker. create spawns the encoder before making the ring,
 * and start opens the file and sends Create. drain moves frames from the ring into the waveform
 * and to the worker as Writes, and finish sends Finish and hands back the recording. Failure
 * reports are matched to the active take in take_failure.
 */
#include "recording/recording_controller.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "sync/invariant.h"

namespace vesk {

corvane::Result<RecordingController::Parts> RecordingController::create(const CollectorHandle& collector,
                                                                        std::uint32_t sample_rate,
                                                                        std::uint16_t channels) {
  auto encoder = AudioFileEncoder::spawn();
  // If the worker fails to start, no ring is made.
  if (!encoder) return corvane::pass_on(encoder);
  auto ends = RecordingRingEnds::make(collector, sample_rate);
  return Parts{RecordingController(std::move(ends.consumer), std::move(*encoder), sample_rate,
                                   processed_channel_count(channels)),
               std::move(ends.producer)};
}

RecordingController::RecordingController(RecordingConsumer consumer, AudioFileEncoder encoder,
                                         std::uint32_t sample_rate, std::uint16_t channels)
    : consumer_(std::move(consumer)),
      encoder_(std::move(encoder)),
      drain_buffer_(std::max<std::size_t>(1, sample_rate / 5)),
      sample_rate_(sample_rate),
      channels_(channels) {}

corvane::Result<void> RecordingController::start(std::string path, std::uint64_t max_data_bytes) {
  auto writer = WavFileWriter::create(channels_, sample_rate_, path, WavWriteMode::Recording, max_data_bytes);
  // The file is opened before a take number is drawn or anything is sent, so an error leaves the
  // controller unchanged.
  if (!writer) return corvane::pass_on(writer);
  // Unique in the process, so that a report never names a take of another controller.
  static std::atomic<std::uint64_t> last_take{0};
  // fetch_add returns the old value, so takes count from 1 and never equal an EncoderFailure's
  // default 0.
  const std::uint64_t take = last_take.fetch_add(1) + 1;
  // path is copied into the command here, and only afterwards moved into active_.
  encoder_.send(EncoderCommand{EncoderCommand::Create{channels_, sample_rate_, path, std::move(*writer), take}});
  active_.emplace(
      ActiveRecording{std::move(path), 0, RecordingAudioDecimator(sample_rate_), sample_rate_, channels_, take});
  return {};
}

std::optional<RecordingFailure> RecordingController::take_failure() {
  while (auto failure = encoder_.try_receive_failure()) {
    // Reports of other takes are discarded. On a match it returns at once and leaves any later
    // reports queued.
    if (active_ && failure->take == active_->take) return RecordingFailure{std::move(failure->error), failure->frames};
  }
  return std::nullopt;
}

void RecordingController::drain() {
  const std::size_t n = consumer_.pop(drain_buffer_);
  if (n == 0) return;
  const std::span<const StereoFrame> frames(drain_buffer_.data(), n);
  if (active_) {
    active_->decimator.feed(frames);
    active_->frames += n;
  }
  // Frames are interleaved as left, right, or left only for one channel. They are sent even with
  // no active recording.
  std::vector<float> samples;
  samples.reserve(n * channels_);
  for (const StereoFrame& frame : frames) {
    samples.push_back(frame.left);
    if (channels_ > 1) samples.push_back(frame.right);
  }
  encoder_.send(EncoderCommand{EncoderCommand::Write{std::move(samples)}});
}

std::optional<ActiveRecording> RecordingController::finish(std::move_only_function<void()> then) {
  if (!active_) return std::nullopt;
  encoder_.send(EncoderCommand{EncoderCommand::Finish{std::move(then)}});
  return std::exchange(active_, std::nullopt);
}

void RecordingController::continue_recording_from(RecordingController& previous) noexcept {
  if (previous.sample_rate_ != sample_rate_ || previous.channels_ != channels_)
    broken_invariant("a recording continues only at the same rate and channel count");
  // Swapping rather than moving leaves the previous controller with this one's idle encoder to
  // shut down.
  std::swap(encoder_, previous.encoder_);
  active_ = std::exchange(previous.active_, std::nullopt);
}

}  // namespace vesk
