/*
 * Runs the engine's control side for the application. AudioIO owns the decoding and export
 * workers, a cache of sources keyed by a seeded hash of their ids, a queue of EngineUpdate events,
 * and a Prepared block that exists only while a device is prepared. Queries and controls that need
 * a device check prepared_ first and return nullopt, false or nothing without one. poll_updates is
 * the pump: it moves recorder, plugin-release, master-cache and worker replies into events_ and
 * hands them over. prepare builds fresh shared state and an AudioIOContext, carrying recording and
 * sequences over from the previous Prepared before dropping it. epoch_ tags decoder commands so
 * that replies for a cleared project can be dropped.
 */
#include "engine/audio_io.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <utility>

#include "corvane/log.h"
#include "corvane/saturating.h"
#include "engine/master_output_cache.h"
#include "engine/sequence_sender.h"
#include "recording/recording_controller.h"
#include "signals/gain_law.h"

namespace vesk {

// What exists only while a device is prepared. Members go in the reverse of the order in
// which they are let go of.
struct AudioIO::Prepared {
  // Members are initialized in declaration order, so state is already set when master_cache reads
  // its sample rate and buffer size from it.
  Prepared(std::shared_ptr<AudioIOSharedState> shared, RecordingController recording, SequenceSender sender,
           PluginMountingGuiEnd gui_end, const CollectorHandle& collector, std::uint64_t cache_frames,
           MasterOutputCapture& capture)
      : state(std::move(shared)),
        recorder(std::move(recording)),
        sequences(std::move(sender)),
        mounting(std::move(gui_end)),
        master_cache(collector, state->sample_rate, state->buffer_size, cache_frames, capture) {}

  std::shared_ptr<AudioIOSharedState> state;
  RecordingController recorder;
  SequenceSender sequences;
  PluginMountingGuiEnd mounting;
  MasterOutputCache master_cache;
};

namespace {

// One seed per process for the buffer cache's hash, so that crafted paths cannot be chosen
// to collide.
std::uint64_t buffer_cache_seed() {
  // A function-local static is computed once, on the first call.
  static const std::uint64_t seed = [] {
    std::random_device device;
    // Each draw gives 32 bits; the first is shifted into the high half to make 64.
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }();
  return seed;
}

// A source-cache generation that no engine of this process used before.
std::uint64_t new_cache_generation() noexcept {
  static std::atomic<std::uint64_t> next{1};
  // Relaxed ordering is enough because only uniqueness matters. Counting starts at 1.
  return next.fetch_add(1, std::memory_order_relaxed);
}

// Moves everything the audio thread pushed so far out of the recording ring.
void drain_recording_fully(RecordingController& recorder) {
  // Without an active recording there is no frame count to watch, so one drain is done.
  if (!recorder.active()) {
    recorder.drain();
    return;
  }
  for (;;) {
    const std::uint64_t before = recorder.active()->frames;
    recorder.drain();
    // Drains repeat until one adds no frames, so frames pushed during a drain are taken as well.
    if (recorder.active()->frames == before) return;
  }
}

// Meter windows and capture rings are sized from these: 0 would divide by zero, and a rate
// near 2^32 would ask for gigabytes.
corvane::Result<void> check_device_settings(std::uint32_t sample_rate, std::uint32_t buffer_size) {
  if (sample_rate < kMinDeviceSampleRate || sample_rate > kMaxDeviceSampleRate || buffer_size < kMinDeviceBufferSize ||
      buffer_size > kMaxDeviceBufferSize)
    return corvane::fail(kInvalidDeviceSettings);
  return {};
}

// Frames of the master cache: the sequence's end at the device's rate (0 without one).
std::uint64_t master_cache_frames(const Shared<PlaybackSequence>& sequence, std::uint32_t sample_rate) {
  const double project_end = sequence ? sequence->end_time() : 0.0;
  // Example: a sequence ending at 2.5 s at 48000 Hz gives 120000 frames. ceil counts a fractional
  // last frame as a whole one.
  return corvane::saturating_cast<std::uint64_t>(std::ceil(sample_rate * project_end));
}

}  // namespace

corvane::Result<std::unique_ptr<AudioIO>> AudioIO::create() {
  auto importer = AudioImporter::spawn();
  // The importer is spawned first; if the exporter then fails, the importer is destroyed on
  // return.
  if (!importer) return corvane::pass_on(importer);
  auto exporter = AudioExporter::spawn();
  if (!exporter) return corvane::pass_on(exporter);
  // new is used because the constructor is private.
  return std::unique_ptr<AudioIO>(new AudioIO(std::move(*importer), std::move(*exporter)));
}

AudioIO::AudioIO(AudioImporter importer, AudioExporter exporter)
    : buffer_cache_(0, AudioBufferIdHash{buffer_cache_seed()}), cache_generation_(new_cache_generation()) {
  importer_.emplace(std::move(importer));
  exporter_.emplace(std::move(exporter));
}

AudioIO::~AudioIO() {
  // No device calls a context any more (every context is gone before its engine): what
  // the audio thread recorded last still goes into the file.
  if (prepared_) drain_recording_fully(prepared_->recorder);
  // prepared_ goes first, so the recorder, plugin mounting end and master cache are released
  // before the workers and caches.
  prepared_.reset();
  unprepared_sequence_.reset();
  exporter_.reset();
  importer_.reset();
  buffer_cache_.clear();
  events_.clear();
  // Collection comes last, after every handle above has been let go.
  collector_.collect_all();
}

void AudioIO::reset() {
  // Decoder replies carrying an older epoch are dropped in handle_decoder_message.
  epoch_ += 1;
  importer_->set_epoch(epoch_);
  // A released instance is the application's to destroy, and an export goes on (or was
  // refused) whatever the project, its end awaited: their events outlive the project.
  std::erase_if(events_, [](const EngineUpdate& event) {
    return !std::holds_alternative<EngineUpdate::PluginInstanceReleased>(event.body) &&
           !std::holds_alternative<EngineUpdate::ExportStarted>(event.body) &&
           !std::holds_alternative<EngineUpdate::ExportProgress>(event.body) &&
           !std::holds_alternative<EngineUpdate::ExportFinished>(event.body);
  });
  // A new generation marks the cache's contents as changed.
  buffer_cache_.clear();
  cache_generation_ = new_cache_generation();
  if (prepared_) prepared_->state->is_playing.store(false);
  queue(EngineUpdate::PlaybackStateChanged{is_playing()});
  // This runs after the cache is cleared, so a recording it ends is placed in the fresh cache and
  // decoded under the new epoch.
  stop_recording();
  if (prepared_) {
    // The master cache restarts with 0 frames.
    prepared_->master_cache.reset(collector_, 0);
    queue(EngineUpdate::MasterCacheUpdated{});
  }
}

std::optional<double> AudioIO::playhead_position() const noexcept {
  if (!prepared_) return std::nullopt;
  return prepared_->state->playhead.load();
}

void AudioIO::seek(double seconds) noexcept {
  // The renderer turns the playhead into frame positions: it needs a finite number.
  if (!prepared_ || !std::isfinite(seconds)) return;
  prepared_->state->playhead.store(seconds < 0.0 ? 0.0 : seconds);
}

std::optional<std::uint32_t> AudioIO::sample_rate() const noexcept {
  if (!prepared_) return std::nullopt;
  return prepared_->state->sample_rate;
}

std::optional<std::uint32_t> AudioIO::buffer_size() const noexcept {
  if (!prepared_) return std::nullopt;
  return prepared_->state->buffer_size;
}

void AudioIO::start_playback() {
  // Without a device, or with no master channels, playback does not start and no event is queued.
  if (!prepared_ || prepared_->state->master.channel_count == 0) return;
  prepared_->state->is_playing.store(true);
  queue(EngineUpdate::PlaybackStateChanged{is_playing()});
}

void AudioIO::stop_playback() {
  if (prepared_) prepared_->state->is_playing.store(false);
  // The event is queued even without a device; it then reports not playing.
  queue(EngineUpdate::PlaybackStateChanged{is_playing()});
}

bool AudioIO::is_playing() const noexcept { return prepared_ && prepared_->state->is_playing.load(); }

bool AudioIO::is_recording() const noexcept { return prepared_ && prepared_->state->is_recording.load(); }

void AudioIO::import_file(std::string path) {
  // A cached source is answered at once, with no new decode.
  const auto cached = buffer_cache_.find(AudioBufferId(path));
  if (cached != buffer_cache_.end()) {
    const double duration = cached->second->duration_seconds();
    queue(EngineUpdate::AudioBufferCreated{std::move(path), duration});
    return;
  }
  // The epoch lets a later reset drop the answer to this request.
  importer_->send(DecoderCommand{OpenFile{std::move(path)}, epoch_});
}

Shared<ChunkedLpcmBuffer> AudioIO::find_buffer(const AudioBufferId& id) const {
  const auto cached = buffer_cache_.find(id);
  // A miss returns an empty Shared.
  if (cached == buffer_cache_.end()) return {};
  return cached->second;
}

std::optional<std::vector<DecimatedSample>> AudioIO::decimated_samples(const AudioBufferId& id, double from_seconds,
                                                                       double to_seconds,
                                                                       double points_per_second) const {
  // Lookup order is the master cache, then the source cache, then the active recording. The master
  // needs a device.
  if (id.path() == AudioBufferId::kMasterPath) {
    if (!prepared_) return std::nullopt;
    return prepared_->master_cache.buffer().decimated_samples(from_seconds, to_seconds, points_per_second);
  }
  const auto cached = buffer_cache_.find(id);
  if (cached != buffer_cache_.end())
    return cached->second->decimated_samples(from_seconds, to_seconds, points_per_second);
  if (prepared_) {
    const auto& recording = prepared_->recorder.active();
    if (recording && AudioBufferId(recording->path) == id)
      return recording->decimated_samples(from_seconds, to_seconds, points_per_second);
  }
  return std::nullopt;
}

bool AudioIO::start_recording(std::int64_t track_position, std::string path) {
  // Refused without a device, without input channels, or with an empty path.
  if (!prepared_ || prepared_->state->input_channel_count == 0 || path.empty()) return false;
  // What the audio thread pushed before this start belongs to the recording it was pushed
  // for: the one this start replaces goes on to its last frame, and none goes into the new
  // file.
  drain_recording_fully(prepared_->recorder);
  // On failure nothing below changes and no event is queued.
  if (auto started = prepared_->recorder.start(path); !started) {
    corvane::log::error("failed to start recording: " + started.error());
    return false;
  }
  // The track is stored before the flag that turns recording on.
  prepared_->state->recording_track.store(track_position);
  prepared_->state->is_recording.store(true);
  queue(EngineUpdate::RecordingStateChanged{is_recording(), std::move(path)});
  return true;
}

void AudioIO::stop_recording() { end_recording(std::nullopt); }

void AudioIO::end_recording(std::optional<RecordingFailure> failure) {
  std::optional<std::string> finished_path;
  if (prepared_) {
    AudioIOSharedState& state = *prepared_->state;
    // Both fields are cleared whether or not a recording is active.
    state.is_recording.store(false);
    state.recording_track.store(-1);
    if (prepared_->recorder.active()) {
      std::optional<ActiveRecording> cut;
      if (failure) {
        // The file ended at the failed write: the source ends where the file ends, and what
        // was drained since went nowhere.
        cut.emplace(*prepared_->recorder.active());
        // Example: with 9000 frames drained and a failure at frame 8192, the source holds 8192
        // frames.
        cut->frames = std::min(cut->frames, failure->frames);
      } else {
        // What the audio thread recorded up to the stop belongs to this recording.
        drain_recording_fully(prepared_->recorder);
      }
      // The source is made from what was drained so far; the decoder fills it from the
      // file once the encoding worker has finished it, so it reads the whole recording.
      auto buffer = Shared<ChunkedLpcmBuffer>::make(
          collector_, ChunkedLpcmBuffer::from_recording(collector_, cut ? *cut : *prepared_->recorder.active()));
      buffer_cache_.insert_or_assign(buffer->id(), buffer);
      cache_generation_ = new_cache_generation();
      finished_path = buffer->id().path();
      prepared_->recorder.finish(
          [decoder = importer_->command_sender(), buffer = std::move(buffer), epoch = epoch_]() mutable {
            decoder.send(DecoderCommand{Decode{true, std::move(buffer)}, epoch});
          });
    }
  }
  // This copies finished_path before the next line moves it out.
  queue(EngineUpdate::RecordingStateChanged{is_recording(), finished_path});
  // RecordingFailed is queued only when a failed recording was actually ended.
  if (failure && finished_path) queue(EngineUpdate::RecordingFailed{std::move(*finished_path), std::move(failure->error)});
}

std::optional<std::uint16_t> AudioIO::input_channel_count() const noexcept {
  if (!prepared_) return std::nullopt;
  return prepared_->state->input_channel_count;
}

// Returns nullopt without a device or for a track index past the strips.
std::optional<std::uint16_t> AudioIO::track_output_channel_count(std::size_t track) const noexcept {
  if (!prepared_ || track >= prepared_->state->strips.size()) return std::nullopt;
  return prepared_->state->strips[track].channel_count;
}

std::optional<std::uint16_t> AudioIO::master_output_channel_count() const noexcept {
  if (!prepared_) return std::nullopt;
  return prepared_->state->master.channel_count;
}

// The level getters read the meters in the shared state and return nullopt without a device.
std::optional<StereoLevels> AudioIO::input_peak_levels() const noexcept {
  if (!prepared_) return std::nullopt;
  return prepared_->state->input_meter.peak_levels();
}

std::optional<StereoLevels> AudioIO::input_average_levels() const noexcept {
  if (!prepared_) return std::nullopt;
  return prepared_->state->input_meter.average_levels();
}

std::optional<StereoLevels> AudioIO::track_peak_levels(std::size_t track) const noexcept {
  if (!prepared_ || track >= prepared_->state->strips.size()) return std::nullopt;
  return prepared_->state->strips[track].meter.peak_levels();
}

std::optional<StereoLevels> AudioIO::track_average_levels(std::size_t track) const noexcept {
  if (!prepared_ || track >= prepared_->state->strips.size()) return std::nullopt;
  return prepared_->state->strips[track].meter.average_levels();
}

std::optional<StereoLevels> AudioIO::master_peak_levels() const noexcept {
  if (!prepared_) return std::nullopt;
  return prepared_->state->master.meter.peak_levels();
}

std::optional<StereoLevels> AudioIO::master_average_levels() const noexcept {
  if (!prepared_) return std::nullopt;
  return prepared_->state->master.meter.average_levels();
}

void AudioIO::set_input_gain(float fader) noexcept {
  // The fader position is turned into a gain by fader_to_gain. Without a device the call does
  // nothing.
  if (prepared_) prepared_->state->input_gain.store(fader_to_gain(fader));
}

void AudioIO::set_track_output_gain(std::size_t track, float fader) noexcept {
  // A track index past the strips is ignored.
  if (prepared_ && track < prepared_->state->strips.size())
    prepared_->state->strips[track].gain.store(fader_to_gain(fader));
}

void AudioIO::set_master_gain(float fader) noexcept {
  if (prepared_) prepared_->state->master.gain.store(fader_to_gain(fader));
}

void AudioIO::mount_plugin(StripPosition track, std::size_t slot, std::uint64_t instance) noexcept {
  // Mount requests go to the GUI end of the mounting coordinator. Released instances come back
  // through take_released in poll_updates.
  if (prepared_) prepared_->mounting.mount_plugin(track, slot, instance);
}

void AudioIO::unmount_plugin(StripPosition track, std::size_t slot) noexcept {
  if (prepared_) prepared_->mounting.unmount_plugin(track, slot);
}

void AudioIO::unmount_all_plugins() noexcept {
  if (prepared_) prepared_->mounting.unmount_all_plugins();
}

void AudioIO::mount_plugins(const PluginSlotTable& table) noexcept {
  if (prepared_) prepared_->mounting.mount_plugins(table);
}

void AudioIO::set_plugin_bypassed(StripPosition track, std::size_t slot, bool bypassed) noexcept {
  // Bypass is set directly on the shared strips and master.
  if (prepared_) vesk::set_plugin_bypassed(prepared_->state->strips, prepared_->state->master, track, slot, bypassed);
}

std::vector<EngineUpdate> AudioIO::poll_updates() {
  // Collection runs first so that handles released since the last poll are freed.
  collector_.collect_all();
  if (prepared_) {
    prepared_->sequences.retry_pending();
    prepared_->recorder.drain();
    // A write failure reported by the recorder ends the recording here, cut to the frame count in
    // the failure.
    if (auto failure = prepared_->recorder.take_failure()) end_recording(std::move(failure));
    while (const auto released = prepared_->mounting.take_released())
      queue(EngineUpdate::PluginInstanceReleased{*released});
    if (prepared_->master_cache.drain(collector_)) queue(EngineUpdate::MasterCacheUpdated{});
  }
  while (auto message = importer_->try_receive()) handle_decoder_message(*message);
  // progress_at is shared by every export message in this poll, so only the newest progress event
  // survives.
  std::optional<std::size_t> progress_at;
  while (auto message = exporter_->try_receive()) handle_export_message(*message, progress_at);
  // The events are handed over and events_ is left empty.
  return std::exchange(events_, {});
}

void AudioIO::handle_decoder_message(DecoderMessage& message) {
  // An answer meant for a project that was cleared meanwhile: its handles go with it.
  if (message.epoch < epoch_) return;
  if (const auto* opened = std::get_if<FileOpened>(&message.body)) {
    auto buffer = Shared<ChunkedLpcmBuffer>::make(collector_, collector_, AudioBufferId(opened->path), opened->channels,
                                                  opened->sample_rate, opened->frames);
    queue(EngineUpdate::AudioBufferCreated{opened->path, buffer->duration_seconds()});
    // insert_or_assign replaces any earlier source with the same id.
    buffer_cache_.insert_or_assign(buffer->id(), buffer);
    cache_generation_ = new_cache_generation();
    // Decode is sent with false here and with true from end_recording.
    importer_->send(DecoderCommand{Decode{false, std::move(buffer)}, epoch_});
  } else if (auto* decoded = std::get_if<ChunkDecoded>(&message.body)) {
    decoded->buffer->replace_chunk(static_cast<std::size_t>(decoded->chunk_index), std::move(decoded->chunk),
                                   collector_);
    queue(EngineUpdate::AudioBufferUpdated{decoded->buffer->id().path()});
    // Dropping the handle means the message no longer keeps the buffer alive.
    decoded->buffer.reset();
  } else if (auto* failed = std::get_if<Failed>(&message.body)) {
    corvane::log::error("failed decode file '" + failed->path + "' (" + failed->error + ")");
    queue(EngineUpdate::AudioBufferFailed{std::move(failed->path), std::move(failed->error)});
  } else if (auto* completed = std::get_if<Completed>(&message.body)) {
    // Completions of recording sources queue no event.
    if (!completed->from_recording) queue(EngineUpdate::AudioBufferCompleted{std::move(completed->path)});
  }
}

void AudioIO::handle_export_message(ExportMessage& message, std::optional<std::size_t>& progress_at) {
  if (std::holds_alternative<ExportMessage::Started>(message.body)) {
    queue(EngineUpdate::ExportStarted{});
  } else if (auto* failed = std::get_if<ExportMessage::StartFailed>(&message.body)) {
    // The application waits for the end of every export it started.
    queue(EngineUpdate::ExportFinished{std::move(failed->path), std::move(failed->error)});
  } else if (const auto* progress = std::get_if<ExportMessage::Progress>(&message.body)) {
    // One progress event per poll, the newest, behind whatever came before it.
    if (progress_at) events_.erase(events_.begin() + static_cast<std::ptrdiff_t>(*progress_at));
    progress_at = events_.size();
    queue(EngineUpdate::ExportProgress{progress->total, progress->done});
  } else if (auto* finished = std::get_if<ExportMessage::Finished>(&message.body)) {
    queue(EngineUpdate::ExportFinished{std::move(finished->path), std::move(finished->error)});
  } else {
    // A cancelled export ends with an ExportFinished holding no path and no error.
    queue(EngineUpdate::ExportFinished{});  // cancelled
  }
}

void AudioIO::set_playback_sequence(PlaybackSequence sequence) {
  if (prepared_) {
    // With a device, the sequence goes through the sender to the audio thread.
    prepared_->sequences.send(collector_, std::move(sequence));
    return;
  }
  // Without one, the sequence is kept here until the first prepare adopts it in open_sequences.
  unprepared_sequence_ = Shared<PlaybackSequence>::make(collector_, std::move(sequence));
}

Shared<PlaybackSequence> AudioIO::current_sequence() const {
  return prepared_ ? prepared_->sequences.newest() : unprepared_sequence_;
}

void AudioIO::start_export(std::string path, bool is_mp3, std::uint16_t channels, std::uint32_t sample_rate,
                           std::uint32_t block_size, std::optional<std::vector<ExportChapter>> chapters,
                           ExportPluginMap plugins) {
  Shared<PlaybackSequence> sequence = current_sequence();
  // Without any sequence, the export renders an empty one.
  if (!sequence) sequence = Shared<PlaybackSequence>::make(collector_);
  // The shared state is null when no device is prepared.
  auto job = build_export_job(path, is_mp3, channels, sample_rate, block_size, std::move(chapters), std::move(sequence),
                              prepared_ ? prepared_->state.get() : nullptr, plugins);
  if (!job) {
    corvane::log::error("failed to start export: " + job.error());
    // A refused start is also reported as an ExportFinished carrying the path and the error.
    queue(EngineUpdate::ExportFinished{std::move(path), std::move(job.error())});
    return;
  }
  exporter_->send(ExportCommand{ExportCommand::Start{std::move(*job)}});
}

bool AudioIO::settle_recording(std::uint32_t sample_rate, std::uint16_t channels) {
  if (!prepared_) return false;
  if (prepared_->state->is_recording.load()) {
    // Playback stops whenever a recording is running, even if it continues on the new device.
    prepared_->state->is_playing.store(false);
    queue(EngineUpdate::PlaybackStateChanged{is_playing()});
  }
  const RecordingController& recorder = prepared_->recorder;
  // A recording continues only if the new rate and channel count match its own.
  const bool continues = recorder.active() && recorder.sample_rate() == sample_rate && recorder.channels() == channels;
  // Otherwise it is stopped, which puts its source in the cache.
  if (recorder.active() && !continues) stop_recording();
  return continues;
}

SequenceSender AudioIO::carry_over(Prepared& old, AudioIOSharedState& state, RecordingController* continued) {
  copy_state_into(*old.state, state);
  if (continued != nullptr) {
    // The old ring is drained fully before the hand-over, so the continued recording loses no
    // frames.
    drain_recording_fully(old.recorder);
    continued->continue_recording_from(old.recorder);
  }
  // Instances the old audio end let go of since the last poll are reported, or the
  // application would never destroy them.
  while (const auto released = old.mounting.take_released()) queue(EngineUpdate::PluginInstanceReleased{*released});
  // old.sequences is left moved-from; old itself is destroyed later in prepare.
  return std::move(old.sequences);
}

SequenceRingConsumer AudioIO::open_sequences(SequenceSender& sender, AudioIOSharedState& state, bool first) {
  SequenceRingConsumer ring = sender.open_ring(collector_);
  // The unprepared sequence is adopted only on the first prepare.
  if (first && unprepared_sequence_) sender.adopt_current(std::move(unprepared_sequence_));
  // The audio thread starts from the newest sequence sent, not from the one it started
  // with before.
  if (Shared<PlaybackSequence> current = sender.current()) state.sequence.replace(std::move(current));
  return ring;
}

corvane::Result<std::unique_ptr<AudioIOContext>> AudioIO::prepare(std::uint32_t sample_rate, std::uint32_t buffer_size,
                                                                  std::uint16_t input_channels,
                                                                  std::uint16_t output_channels,
                                                                  PluginProcessFn plugin_callback) {
  // Invalid settings return before anything is created.
  CORVANE_TRY(check_device_settings(sample_rate, buffer_size));
  // The only step that can fail comes first, so that a failure changes nothing.
  auto recording = RecordingController::create(collector_, sample_rate, input_channels);
  if (!recording) return corvane::pass_on(recording);

  // The channel count is taken from the new controller.
  const bool continues_recording = settle_recording(sample_rate, recording->controller.channels());
  auto state = std::make_shared<AudioIOSharedState>(sample_rate, buffer_size, input_channels, output_channels,
                                                    Shared<PlaybackSequence>::make(collector_), plugin_callback);
  // prepared_ stays empty until the new block is set below.
  std::unique_ptr<Prepared> old = std::move(prepared_);
  SequenceSender sender =
      old ? carry_over(*old, *state, continues_recording ? &recording->controller : nullptr) : SequenceSender();
  SequenceRingConsumer sequences = open_sequences(sender, *state, !old);
  PluginMountingCoordinator coordinator(collector_);
  // The cache length comes from the sender's current sequence, after any adoption above.
  const std::uint64_t cache_frames = master_cache_frames(sender.current(), sample_rate);
  MasterOutputCapture capture;
  // capture is passed by reference to the master cache before it is moved into the context below.
  prepared_ = std::make_unique<Prepared>(state, std::move(recording->controller), std::move(sender),
                                         std::move(coordinator.gui), collector_, cache_frames, capture);
  // The old block is destroyed only after prepared_ holds the new one.
  old.reset();
  queue(EngineUpdate::MasterCacheUpdated{});

  return std::make_unique<AudioIOContext>(
      std::move(state),
      AudioRenderer(sample_rate, buffer_size, prepared_->state->master.channel_count, std::move(recording->producer),
                    std::move(sequences), std::move(coordinator.audio)),
      std::move(capture));
}

// Returns null without a device.
const AudioIOSharedState* AudioIO::shared_state() const noexcept {
  return prepared_ ? prepared_->state.get() : nullptr;
}

}  // namespace vesk
