#pragma once
// The export worker: renders the whole project offline, as fast as the machine allows, into
// a 16-bit WAV file or an MP3 file, and gives an MP3 export its ID3v2.3 chapter tag.
//
// Threads: the GUI thread builds each job (`build_export_job`), owns the AudioExporter and
// calls send and try_receive. The worker thread ("vesk-export") owns the export in progress
// alone: the job's offline engine state, its own renderer, the writer and the buffers. It
// shares with the live engine only what is shared anyway: the playback sequence and the
// source buffers (through Shared handles) and the application's plugin-process callback,
// which it calls with the offline plugin copies on the worker thread.
//
// Files: an export writes a temporary file beside its target (private while written) and
// renames it over the target only once the file, and an MP3's tag, are whole; the new file
// keeps the old one's mode, or gets the mode a new file gets. A failed, cancelled or
// abandoned export removes its temporary file and leaves the target as it was. A target that
// is not a regular file (a pipe, a device) is refused at the start, "not a regular file".
// Progress goes out at most every 10 ms of the worker's time.
//
// Life: destroying the AudioExporter stops the worker after the block in hand (at once when
// idle), drops the export in progress unfinished, and joins it. From then on the offline
// plugin copies are never called again, so the application may destroy them. The collector
// of every Shared handle in a job must outlive the exporter.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "corvane/channel.h"
#include "corvane/result.h"
#include "engine/audio_io_shared_state.h"
#include "engine_constants.h"
#include "export/chapter_sequence.h"
#include "playback/playback_sequence.h"
#include "sync/shared.h"

namespace vesk {

// Live plugin-instance handle -> the handle of its offline copy for the export.
using ExportPluginMap = std::unordered_map<std::uint64_t, std::uint64_t>;

struct ExportJob {
  bool is_mp3 = false;  // WAV otherwise
  std::uint16_t channels = 2;
  std::uint32_t sample_rate = 44100;
  std::uint32_t block_size = 256;  // the offline renderer's (and plugin copies') block
  std::string path;
  std::shared_ptr<AudioIOSharedState> mixer;           // the offline engine state, owned by the job
  std::optional<std::vector<ExportChapter>> chapters;  // ends already set
};

// Settings an export accepts; anything else is refused with kInvalidExportParameters.
inline constexpr std::uint16_t kMaxExportChannels = 2;
inline constexpr std::uint32_t kMinExportSampleRate = kMinSampleRate;
inline constexpr std::uint32_t kMaxExportSampleRate = kMaxSampleRate;
inline constexpr std::uint32_t kMinExportBlockSize = 32;
inline constexpr std::uint32_t kMaxExportBlockSize = 65536;
inline constexpr const char* kInvalidExportParameters = "invalid parameters";
// The longest export, in frames at its rate: 2^32 (about 27 hours at 44.1 kHz).
inline constexpr double kMaxExportFrames = 4294967296.0;
inline constexpr const char* kProjectTooLongToExport = "the project is too long to export";

// Builds an export of `sequence` (the sender's current sequence, or a new empty one): the
// chapters, when given, fitted to it (ChapterSequence); an offline engine state at the
// export's rate, with `block_size` as its buffer size, no input, the export's channel count,
// that sequence and a plugin callback that does nothing; with a live state, its slots
// (callback, bypass flag, instance) and gains copied in; then every instance of the offline
// strips and master replaced by its offline copy from `plugins`, or emptied when the map
// has none. Channels outside 1..2, rates outside 24..768000 Hz, block sizes outside
// 32..65536 or an MP3 export at a rate MPEG has not (8000, 11025, 12000, 16000, 22050,
// 24000, 32000, 44100 or 48000 Hz) are refused with "invalid parameters", and a project
// whose end lies past 2^32 frames at the rate with "the project is too long to export",
// before anything is built. GUI thread.
corvane::Result<ExportJob> build_export_job(std::string path, bool is_mp3, std::uint16_t channels,
                                            std::uint32_t sample_rate, std::uint32_t block_size,
                                            std::optional<std::vector<ExportChapter>> chapters,
                                            Shared<PlaybackSequence> sequence, const AudioIOSharedState* live,
                                            const ExportPluginMap& plugins);

struct ExportCommand {
  struct Start {
    ExportJob job;
  };
  struct Cancel {};
  std::variant<Start, Cancel> body;  // index: 0 Start, 1 Cancel
};

struct ExportMessage {
  struct Started {};
  // The export did not start; `path` is the job's.
  struct StartFailed {
    std::string path;
    std::string error;
  };
  struct Progress {
    double total = 0.0;  // seconds: the project end
    double done = 0.0;   // seconds: the offline playhead
  };
  struct Finished {
    std::string path;
    std::optional<std::string> error;
  };
  struct Cancelled {};
  std::variant<Started, StartFailed, Progress, Finished, Cancelled> body;  // index: 0 .. 4 as listed
};

class AudioExporter {
 public:
  // Makes both channels and starts the worker; the error is the text of a thread that could
  // not be started.
  static corvane::Result<AudioExporter> spawn();

  AudioExporter(AudioExporter&&) noexcept = default;
  AudioExporter& operator=(AudioExporter&&) = delete;
  AudioExporter(const AudioExporter&) = delete;
  // Stops the worker after the block in hand and waits for it.
  ~AudioExporter();

  // Queues the command. When the worker is gone: "[ERROR] failed to send command: sending on
  // a closed channel", and the command (with its job) is dropped.
  void send(ExportCommand command);

  // One message without waiting, or none.
  std::optional<ExportMessage> try_receive();

 private:
  AudioExporter(corvane::Sender<ExportCommand> commands, corvane::Receiver<ExportMessage> messages,
                std::shared_ptr<std::atomic<bool>> stop)
      : commands_(std::move(commands)), messages_(std::move(messages)), stop_(std::move(stop)) {}

  corvane::Sender<ExportCommand> commands_;
  corvane::Receiver<ExportMessage> messages_;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::thread thread_;
};

}  // namespace vesk
