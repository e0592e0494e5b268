#pragma once
// The engine object: everything the GUI thread does with the engine goes through `AudioIO`.
// It owns the decoding and export workers, the cache of decoded sources, the events that
// the 8 ms poll hands out, and, once a device was prepared, the prepared part (the state
// shared with the audio thread, the recording controller with its encoding worker, the
// playback-sequence sender, the GUI end of plugin mounting and the master-output cache).
// `prepare` returns the audio-thread half, an `AudioIOContext`, for the device callback.
//
// Threads: every member function runs on the GUI thread. The audio thread is reached only
// through the shared state's atomics and the rings; the workers only through their channels.
//
// Life: a context that `prepare` returned must be destroyed before its `AudioIO` (its nodes
// belong to this engine's collector), on the GUI thread, once the device stopped calling it.
// Dropping a context is all that releasing a device does: the prepared part stays, so the
// playhead, flags and meters keep their last values. Destroying the `AudioIO` drops the
// prepared part (the encoding worker writes what is queued, finalizes the file and runs a
// pending hand-over to the decoder while that still listens), then the export worker
// (joined; no offline plugin copy is called afterwards), then the decoding worker (joined),
// then the cache; the collector reclaims everything last.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "buffer/audio_buffer_id.h"
#include "buffer/chunked_lpcm_buffer.h"
#include "buffer/decimated_sample.h"
#include "corvane/result.h"
#include "engine/audio_io_context.h"
#include "engine_constants.h"
#include "engine/audio_io_shared_state.h"
#include "engine/sequence_sender.h"
#include "export/audio_exporter.h"
#include "export/chapter_sequence.h"
#include "import/audio_importer.h"
#include "playback/playback_sequence.h"
#include "plugin/plugin_mounting_coordinator.h"
#include "recording/recording_controller.h"
#include "recording/recording_failure.h"
#include "signals/moving_window.h"
#include "signals/plugin_slot.h"
#include "sync/shared.h"

namespace vesk {

// One event of the poll. The alternatives are ordered by the flat interface's event kinds,
// so that `kind()` is that number.
struct EngineUpdate {
  struct PlaybackStateChanged {
    bool playing = false;  // read back after the change
    friend bool operator==(const PlaybackStateChanged&, const PlaybackStateChanged&) = default;
  };
  struct RecordingStateChanged {
    bool recording = false;  // read back after the change
    // The new file when recording starts, the finished one when it stops, none when no
    // recording was active.
    std::optional<std::string> path;
    friend bool operator==(const RecordingStateChanged&, const RecordingStateChanged&) = default;
  };
  struct AudioBufferCreated {
    std::string path;
    double duration_seconds = 0.0;
    friend bool operator==(const AudioBufferCreated&, const AudioBufferCreated&) = default;
  };
  struct AudioBufferUpdated {
    std::string path;
    friend bool operator==(const AudioBufferUpdated&, const AudioBufferUpdated&) = default;
  };
  struct AudioBufferCompleted {
    std::string path;
    friend bool operator==(const AudioBufferCompleted&, const AudioBufferCompleted&) = default;
  };
  struct AudioBufferFailed {
    std::string path;
    std::string error;  // shown to the user
    friend bool operator==(const AudioBufferFailed&, const AudioBufferFailed&) = default;
  };
  struct MasterCacheUpdated {
    friend bool operator==(const MasterCacheUpdated&, const MasterCacheUpdated&) = default;
  };
  struct ExportStarted {
    friend bool operator==(const ExportStarted&, const ExportStarted&) = default;
  };
  struct ExportProgress {
    double total = 0.0;  // seconds
    double done = 0.0;   // seconds
    friend bool operator==(const ExportProgress&, const ExportProgress&) = default;
  };
  // Neither path nor error: the export was cancelled.
  struct ExportFinished {
    std::optional<std::string> path;
    std::optional<std::string> error;
    friend bool operator==(const ExportFinished&, const ExportFinished&) = default;
  };
  struct PluginInstanceReleased {
    std::uint64_t instance = 0;  // may now be destroyed by the application
    friend bool operator==(const PluginInstanceReleased&, const PluginInstanceReleased&) = default;
  };
  // A write of the recording failed (a full disk, the file size limit, the WAV file's 4 GiB)
  // and the recording ended there, as a stop ends it: queued right after its
  // RecordingStateChanged(false). The file holds every whole frame written before the
  // failure, and the source ends where the file ends.
  struct RecordingFailed {
    std::string path;
    std::string error;  // shown to the user
    friend bool operator==(const RecordingFailed&, const RecordingFailed&) = default;
  };

  using Body = std::variant<PlaybackStateChanged, RecordingStateChanged, AudioBufferCreated, AudioBufferUpdated,
                            AudioBufferCompleted, AudioBufferFailed, MasterCacheUpdated, ExportStarted, ExportProgress,
                            ExportFinished, PluginInstanceReleased, RecordingFailed>;
  Body body;

  // The flat interface's event kind: 0 PlaybackStateChanged ... 4 AudioBufferCompleted,
  // 5 AudioBufferFailed ... 10 PluginInstanceReleased, 11 RecordingFailed.
  std::uint32_t kind() const noexcept { return static_cast<std::uint32_t>(body.index()); }

  friend bool operator==(const EngineUpdate&, const EngineUpdate&) = default;
};

// Buffer sizes that `prepare` accepts, with the sample rates of engine_constants.h.
inline constexpr std::uint32_t kMinDeviceBufferSize = 1;
inline constexpr std::uint32_t kMaxDeviceBufferSize = 65536;
inline constexpr const char* kInvalidDeviceSettings = "invalid sample rate or buffer size";

class AudioIO {
 public:
  // Starts the decoding worker, then the export worker; the error is the text of a thread
  // that could not be started.
  static corvane::Result<std::unique_ptr<AudioIO>> create();

  AudioIO(const AudioIO&) = delete;
  AudioIO& operator=(const AudioIO&) = delete;
  ~AudioIO();

  // Clears the project before another one is loaded: answers of imports in flight are
  // dropped from now on, then queued events (but the released plugin instances, which the
  // application must still destroy) and cached sources go, playback and recording stop
  // (with their events) and the master waveform starts empty (with its event). The
  // sequences are left alone: the application sends a new clip list after loading.
  void reset();

  // ---- device facts and transport (none, false or nothing when not prepared) ----

  std::optional<double> playhead_position() const noexcept;
  // Ignores NaN and infinities; stores a negative position as 0.
  void seek(double seconds) noexcept;
  std::optional<std::uint32_t> sample_rate() const noexcept;
  std::optional<std::uint32_t> buffer_size() const noexcept;
  // When prepared and the master has channels: sets the flag and queues its event.
  void start_playback();
  // Clears the flag when prepared; queues the flag's event always.
  void stop_playback();
  bool is_playing() const noexcept;
  bool is_recording() const noexcept;

  // ---- sources ----

  // A cached source answers at once with AudioBufferCreated (its duration); any other path
  // goes to the decoding worker, and the poll reports what happens.
  void import_file(std::string path);
  // A new handle to the cached source of `id`, or an empty handle.
  Shared<ChunkedLpcmBuffer> find_buffer(const AudioBufferId& id) const;
  // Changes with every change of the source cache, to a value no engine of this process had
  // before: while it stays, an answer of find_buffer stays right.
  std::uint64_t buffer_cache_generation() const noexcept { return cache_generation_; }
  // Waveform points of the master output ("cache:///master", when prepared), of a cached
  // source, or of the recording in progress at that path; none otherwise.
  std::optional<std::vector<DecimatedSample>> decimated_samples(const AudioBufferId& id, double from_seconds,
                                                                double to_seconds, double points_per_second) const;

  // ---- recording ----

  // Starts recording the input into a new WAV file at `path` for the track at
  // `track_position` (-1 for none). False when not prepared, without input channels, for
  // an empty path, or when the file cannot be made ("[ERROR] failed to start recording: "
  // and the reason); then nothing changes. Playback is neither started nor stopped. A
  // recording already running is replaced: its file keeps every frame pushed for it before
  // this start, and the new file begins with the frames pushed after it.
  bool start_recording(std::int64_t track_position, std::string path);
  // Ends the recording: its file is finished, and it becomes a cached source that the
  // decoding worker fills from the finished file. Queues RecordingStateChanged always. The
  // poll ends a recording whose file could not be written the same way, followed by
  // RecordingFailed.
  void stop_recording();

  // ---- channel counts and meters (none when not prepared or past the strips) ----

  std::optional<std::uint16_t> input_channel_count() const noexcept;
  std::optional<std::uint16_t> track_output_channel_count(std::size_t track) const noexcept;
  std::optional<std::uint16_t> master_output_channel_count() const noexcept;
  std::optional<StereoLevels> input_peak_levels() const noexcept;
  std::optional<StereoLevels> input_average_levels() const noexcept;
  std::optional<StereoLevels> track_peak_levels(std::size_t track) const noexcept;
  std::optional<StereoLevels> track_average_levels(std::size_t track) const noexcept;
  std::optional<StereoLevels> master_peak_levels() const noexcept;
  std::optional<StereoLevels> master_average_levels() const noexcept;

  // ---- gains, by the fader law (signals/gain_law.h); when prepared ----

  void set_input_gain(float fader) noexcept;
  void set_track_output_gain(std::size_t track, float fader) noexcept;  // past the strips: ignored
  void set_master_gain(float fader) noexcept;

  // ---- plugin slots (plugin/plugin_mounting_coordinator.h); when prepared ----

  void mount_plugin(StripPosition track, std::size_t slot, std::uint64_t instance) noexcept;
  void unmount_plugin(StripPosition track, std::size_t slot) noexcept;
  void unmount_all_plugins() noexcept;
  void mount_plugins(const PluginSlotTable& table) noexcept;
  void set_plugin_bypassed(StripPosition track, std::size_t slot, bool bypassed) noexcept;

  // ---- the poll, the clip list, export and preparation ----

  // The housekeeping of one 8 ms tick: reclaims released nodes; when prepared retries a
  // pending sequence, drains the recording (and ends it when its file could not be
  // written), reports released plugin instances and folds the master-output capture in;
  // installs the decoding worker's answers (those of an older project dropped) and turns the
  // export worker's messages into events, with at most one ExportProgress, the newest.
  // Returns the queued events, oldest first, and empties the list.
  std::vector<EngineUpdate> poll_updates();

  // Hands a new sequence to the audio thread when prepared; otherwise keeps it (releasing
  // the one kept before) for exports and for the first preparation.
  void set_playback_sequence(PlaybackSequence sequence);

  // Starts an export of the current sequence with the live strip settings (when prepared)
  // and the offline plugin copies of `plugins`. A job the export worker would not accept
  // ends at once in ExportFinished(path, "invalid parameters") with "[ERROR] failed to
  // start export: invalid parameters", and no file is touched.
  void start_export(std::string path, bool is_mp3, std::uint16_t channels, std::uint32_t sample_rate,
                    std::uint32_t block_size, std::optional<std::vector<ExportChapter>> chapters,
                    ExportPluginMap plugins);

  // Prepares the engine for a device about to start and returns the context for its
  // callback. A rate outside 24..768000 Hz or a buffer size outside 1..65536 frames is
  // refused with "invalid sample rate or buffer size"; that and the encoding worker's start
  // failure change nothing. Settings, plugins, transport and the playing sequence carry
  // over from an earlier preparation. A recording goes on in the same file when the rate and
  // the (at most two) input channels stay; otherwise it is stopped first, with its event.
  corvane::Result<std::unique_ptr<AudioIOContext>> prepare(std::uint32_t sample_rate, std::uint32_t buffer_size,
                                                           std::uint16_t input_channels, std::uint16_t output_channels,
                                                           PluginProcessFn plugin_callback);

  // The prepared state, or null: for tests and for the flat interface's slot table.
  const AudioIOSharedState* shared_state() const noexcept;
  // The number of the current project (raised by every reset).
  std::uint64_t import_epoch() const noexcept { return epoch_; }

 private:
  struct Prepared;

  AudioIO(AudioImporter importer, AudioExporter exporter);

  void queue(EngineUpdate::Body body) { events_.push_back(EngineUpdate{std::move(body)}); }
  void handle_decoder_message(DecoderMessage& message);
  // `progress_at`: where this poll queued its ExportProgress, if it did.
  void handle_export_message(ExportMessage& message, std::optional<std::size_t>& progress_at);
  // stop_recording; after a failed write, with the failure (see RecordingFailed).
  void end_recording(std::optional<RecordingFailure> failure);
  // The steps of prepare. Ends what the old preparation's recording cannot carry into the
  // new one: playback during a recording stops, and a recording goes on only when the new
  // device records at the same rate with the same channels (otherwise it ends here, as a
  // stop would end it). Returns whether it goes on.
  bool settle_recording(std::uint32_t sample_rate, std::uint16_t channels);
  // All that goes on from the old preparation into the new one: the settings of the shared
  // state (copy_state_into), the recording into `continued` when it goes on, the report of
  // the instances the old audio end let go of, and the sequence sender, returned.
  SequenceSender carry_over(Prepared& old, AudioIOSharedState& state, RecordingController* continued);
  // Opens the sender's ring for the new audio end and installs the newest sequence sent in
  // `state`; the first preparation first adopts the sequence kept until then.
  SequenceRingConsumer open_sequences(SequenceSender& sender, AudioIOSharedState& state, bool first);
  // The sequence exports go by: the newest one sent when prepared (pending or current, so
  // that an export mixes the clip list handed over last even while no device takes
  // sequences), the kept one otherwise (empty handle when none).
  Shared<PlaybackSequence> current_sequence() const;

  // Declared in the reverse of the order of teardown: the collector goes last.
  DeferredDropCollector collector_;
  std::vector<EngineUpdate> events_;
  std::unordered_map<AudioBufferId, Shared<ChunkedLpcmBuffer>, AudioBufferIdHash> buffer_cache_;
  std::uint64_t epoch_ = 0;
  std::uint64_t cache_generation_;
  std::optional<AudioImporter> importer_;
  std::optional<AudioExporter> exporter_;
  Shared<PlaybackSequence> unprepared_sequence_;  // kept until the first preparation
  std::unique_ptr<Prepared> prepared_;
};

}  // namespace vesk
