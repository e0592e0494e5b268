#include "export/audio_exporter.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <span>
#include <system_error>
#include <type_traits>
#include <utility>

#include "codec/mp3_file_writer.h"
#include "corvane/file_system.h"
#include "corvane/log.h"
#include "corvane/worker_thread.h"
#include "engine/audio_renderer.h"
#include "engine_constants.h"
#include "recording/wav_file_writer.h"
#include "signals/stereo_frame.h"

namespace vesk {

namespace {

// Linux keeps 15 bytes of a thread name; the worker's full name is "Vesk Audio Export Worker
// Thread".
constexpr const char* kThreadName = "vesk-export";
// How long the idle worker waits for a command before it looks again.
constexpr std::chrono::milliseconds kIdleWait(100);
// The shortest time between two progress messages of a run, by the worker's clock.
constexpr std::chrono::milliseconds kProgressInterval(10);

// The rates an MP3 file can carry (MPEG-1, 2 and 2.5).
constexpr std::uint32_t kMp3SampleRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

void empty_slots(PluginSlots& slots, const ExportPluginMap& plugins) noexcept {
  for (PluginSlotState& slot : slots) {
    const std::uint64_t live = slot.instance.load();
    if (live == 0) continue;
    const auto copy = plugins.find(live);
    slot.instance.store(copy == plugins.end() ? 0 : copy->second);
  }
}

using Writer = std::variant<WavFileWriter, Mp3FileWriter>;

// Where an export's bytes go: a temporary file beside the file it makes or replaces, renamed
// over it once the file is whole, so that a failed, cancelled or abandoned export leaves the
// old file as it was and every run writes a file of its own.
struct ExportOutput {
  std::string target;            // the path with its symbolic links followed
  std::optional<mode_t> mode;    // the replaced file's, none for a new file
  corvane::TempFile temp;
  Writer writer;
};

// The export in progress. Every buffer is made at the start; a block allocates nothing here.
struct ExportRun {
  std::string path;
  double total = 0.0;
  std::shared_ptr<AudioIOSharedState> mixer;
  std::optional<std::vector<ExportChapter>> chapters;
  std::uint16_t channels = 2;
  AudioRenderer renderer;
  std::vector<StereoFrame> input;   // block_size frames of silence
  std::vector<StereoFrame> output;  // one render block
  std::vector<float> interleaved;   // channels x one render block
  ExportOutput output_file;
  std::chrono::steady_clock::time_point last_progress;
};

corvane::Result<ExportOutput> open_output(const ExportJob& job) {
  CORVANE_TRY(corvane::create_parent_folders(job.path));
  auto target = corvane::resolve_symlinks(job.path);
  if (!target) return corvane::pass_on(target);
  // A pipe, a device or a folder at the path is refused before anything could wait on it.
  auto existing = corvane::inspect_write_target(*target);
  if (!existing) return corvane::pass_on(existing);
  const std::optional<mode_t> mode = *existing ? std::optional<mode_t>((*existing)->st_mode) : std::nullopt;
  auto temp = corvane::create_temp_file_beside(*target, mode);
  if (!temp) return corvane::pass_on(temp);
  // The writer closes its own descriptor; the temporary file keeps one for the commit.
  corvane::FileDescriptor copy(::fcntl(temp->fd(), F_DUPFD_CLOEXEC, 0));
  if (!copy.is_open()) return corvane::fail(corvane::os_error_text(errno));
  auto writer = [&]() -> corvane::Result<Writer> {
    if (job.is_mp3) {
      auto mp3 = Mp3FileWriter::create_in(std::move(copy), job.channels, job.sample_rate);
      if (!mp3) return corvane::pass_on(mp3);
      return Writer(std::in_place_type<Mp3FileWriter>, std::move(*mp3));
    }
    auto wav = WavFileWriter::create_in(std::move(copy), temp->path(), job.channels, job.sample_rate,
                                        WavWriteMode::Export);
    if (!wav) return corvane::pass_on(wav);
    return Writer(std::in_place_type<WavFileWriter>, std::move(*wav));
  }();
  if (!writer) return corvane::pass_on(writer);
  return ExportOutput{std::move(*target), mode, std::move(*temp), std::move(*writer)};
}

// Starts `job`, replacing `run`. On failure the old run is dropped as well.
void start(ExportJob job, std::optional<ExportRun>& run, corvane::Sender<ExportMessage>& messages) {
  if (run) corvane::log::warn("aborting an existing export in order to start a new one");
  job.mixer->is_playing.store(true);
  AudioRenderer renderer(job.sample_rate, job.block_size, job.channels, std::nullopt, SequenceRingConsumer(),
                         std::nullopt);
  auto output = open_output(job);
  if (!output) {
    run.reset();
    corvane::log::debug("failed to start export: " + output.error());
    messages.send_or_drop({ExportMessage::StartFailed{std::move(job.path), std::move(output.error())}});
    return;
  }
  const double total = std::as_const(*job.mixer).sequence.acquire()->end_time();
  run.reset();  // the old run is abandoned before the new one is taken on
  run.emplace(ExportRun{std::move(job.path), total, std::move(job.mixer), std::move(job.chapters), job.channels,
                        std::move(renderer), std::vector<StereoFrame>(job.block_size),
                        std::vector<StereoFrame>(kRenderBlockFrames),
                        std::vector<float>(std::size_t{job.channels} * kRenderBlockFrames), std::move(*output),
                        // The first block's progress goes out at once.
                        std::chrono::steady_clock::now() - kProgressInterval});
  corvane::log::debug("export started");
  messages.send_or_drop({ExportMessage::Started{}});
}

// Renders, interleaves and appends one block. The first append error ends the export.
corvane::Result<void> render_block(ExportRun& run) {
  run.renderer.process(*run.mixer, std::span(run.input).first(kRenderBlockFrames), run.output);
  float* out = run.interleaved.data();
  if (run.channels == 1) {
    for (const StereoFrame& frame : run.output) *out++ = frame.left;
  } else {
    for (const StereoFrame& frame : run.output) {
      *out++ = frame.left;
      *out++ = frame.right;
    }
  }
  return std::visit(
      [&](auto& writer) -> corvane::Result<void> {
        if constexpr (std::is_same_v<std::decay_t<decltype(writer)>, Mp3FileWriter>) {
          return writer.append(run.interleaved);
        } else {
          return writer.write(run.interleaved);
        }
      },
      run.output_file.writer);
}

// Finalizes the file and, for an MP3 export with chapters, puts the tag in front; then the
// finished file takes the target's place. An append error that ended the render (`failed`)
// stays the export's error. On any error the temporary file goes and the target stays as it
// was.
std::optional<std::string> finish(ExportRun run, std::optional<std::string> failed) {
  ExportOutput& out = run.output_file;
  auto finalized = std::visit([](auto& writer) { return writer.finalize(); }, out.writer);
  if (failed) return failed;
  if (!finalized) return std::move(finalized.error());
  std::optional<corvane::TempFile> tagged;
  if (run.chapters) {
    if (std::holds_alternative<WavFileWriter>(out.writer)) {
      // A tag in front of "RIFF" would break the WAV file.
      corvane::log::debug("id3 tag not exported: chapters are not written into WAV files");
    } else {
      // The chapters were fitted to this sequence when the job was built; fitting again keeps them.
      const Shared<PlaybackSequence> sequence = std::as_const(*run.mixer).sequence.acquire();
      auto tag = make_chapter_tag(ChapterSequence(std::move(*run.chapters), *sequence));
      if (!tag) {
        corvane::log::debug("id3 tag not exported: " + tag.error());
      } else {
        auto with_tag = corvane::create_temp_file_beside(out.target, out.mode);
        if (!with_tag) return std::move(with_tag.error());
        if (auto copied = write_tagged_copy(out.temp.path(), with_tag->fd(), *tag); !copied)
          return std::move(copied.error());
        tagged.emplace(std::move(*with_tag));
      }
    }
  }
  // What stands at the path now is checked again: a pipe or a device is never replaced.
  if (auto existing = corvane::inspect_write_target(out.target); !existing) return std::move(existing.error());
  auto committed = tagged ? tagged->commit(out.target) : out.temp.commit(out.target);
  if (!committed) return std::move(committed.error());
  return std::nullopt;
}

void run_worker(corvane::Receiver<ExportCommand> commands, corvane::Sender<ExportMessage> messages,
                std::shared_ptr<std::atomic<bool>> stop) {
  std::optional<ExportRun> run;
  while (!stop->load(std::memory_order_acquire)) {
    auto next = run ? commands.try_recv() : commands.recv_timeout(kIdleWait);
    if (auto* error = std::get_if<corvane::RecvError>(&next)) {
      if (*error == corvane::RecvError::Disconnected) break;  // every sender is gone
    } else {
      auto& command = std::get<ExportCommand>(next);
      if (stop->load(std::memory_order_acquire)) break;
      if (auto* begin = std::get_if<ExportCommand::Start>(&command.body)) {
        start(std::move(begin->job), run, messages);
      } else {
        run.reset();
        corvane::log::debug("export cancelled");
        messages.send_or_drop({ExportMessage::Cancelled{}});
      }
      continue;
    }
    if (!run) continue;

    auto appended = render_block(*run);
    const double playhead = run->mixer->playhead.load();
    if (appended && playhead < run->total) {
      // Progress at most every kProgressInterval: a message per block would be hundreds of
      // thousands per minute of audio, each an event for the application to handle.
      const auto now = std::chrono::steady_clock::now();
      if (now - run->last_progress >= kProgressInterval) {
        run->last_progress = now;
        messages.send_or_drop({ExportMessage::Progress{run->total, playhead}});
      }
      continue;
    }
    ExportRun done = std::move(*run);
    run.reset();
    std::string path = done.path;
    auto error = finish(std::move(done), appended ? std::nullopt : std::optional(std::move(appended.error())));
    if (error) {
      corvane::log::error("export completed with error: " + *error);
    } else {
      corvane::log::debug("export completed");
    }
    messages.send_or_drop({ExportMessage::Finished{std::move(path), std::move(error)}});
  }
  // The export in hand ends unfinished; commands still queued go with their jobs, so that
  // nothing the worker was given (the offline plugin copies above all) is used later.
  run.reset();
  commands.close_and_drop_queued();
  corvane::log::debug("exiting audio exporting thread");
}

}  // namespace

corvane::Result<ExportJob> build_export_job(std::string path, bool is_mp3, std::uint16_t channels,
                                            std::uint32_t sample_rate, std::uint32_t block_size,
                                            std::optional<std::vector<ExportChapter>> chapters,
                                            Shared<PlaybackSequence> sequence, const AudioIOSharedState* live,
                                            const ExportPluginMap& plugins) {
  if (channels < 1 || channels > kMaxExportChannels || sample_rate < kMinExportSampleRate ||
      sample_rate > kMaxExportSampleRate || block_size < kMinExportBlockSize || block_size > kMaxExportBlockSize)
    return corvane::fail(kInvalidExportParameters);
  // The encoder would silently change any other rate to one of these.
  if (is_mp3 && std::ranges::find(kMp3SampleRates, sample_rate) == std::end(kMp3SampleRates))
    return corvane::fail(kInvalidExportParameters);
  // A project end that no file can reach (a clip at 1e308 s) would render for ever.
  if (!(std::as_const(sequence)->end_time() * sample_rate <= kMaxExportFrames))
    return corvane::fail(kProjectTooLongToExport);
  if (chapters) chapters = ChapterSequence(std::move(*chapters), *std::as_const(sequence)).chapters();
  auto mixer = std::make_shared<AudioIOSharedState>(sample_rate, block_size, 0, channels, std::move(sequence),
                                                    &noop_plugin_process);
  if (live) copy_strip_settings_into(*live, *mixer);
  for (ChannelStripState& strip : mixer->strips) empty_slots(strip.slots, plugins);
  empty_slots(mixer->master.slots, plugins);
  return ExportJob{is_mp3, channels, sample_rate, block_size, std::move(path), std::move(mixer), std::move(chapters)};
}

corvane::Result<AudioExporter> AudioExporter::spawn() {
  auto [command_sender, command_receiver] = corvane::make_channel<ExportCommand>();
  auto [message_sender, message_receiver] = corvane::make_channel<ExportMessage>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  AudioExporter exporter(std::move(command_sender), std::move(message_receiver), stop);
  try {
    exporter.thread_ = corvane::start_worker(
        kThreadName,
        [commands = std::move(command_receiver), messages = std::move(message_sender),
         stop = std::move(stop)]() mutable { run_worker(std::move(commands), std::move(messages), std::move(stop)); });
  } catch (const std::system_error& e) {
    return corvane::fail(e.what());
  }
  return exporter;
}

AudioExporter::~AudioExporter() {
  if (!thread_.joinable()) return;
  stop_->store(true, std::memory_order_release);
  commands_.reset();  // wakes the idle worker
  thread_.join();
}

void AudioExporter::send(ExportCommand command) {
  if (commands_.send(std::move(command))) {
    corvane::log::error(std::string("failed to send command: ") + corvane::kChannelClosedMessage);
  }
}

std::optional<ExportMessage> AudioExporter::try_receive() {
  auto next = messages_.try_recv();
  if (auto* message = std::get_if<ExportMessage>(&next)) return std::move(*message);
  return std::nullopt;
}

}  // namespace vesk
