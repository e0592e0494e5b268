#include "export/audio_exporter.h"

#include <chrono>
#include <span>
#include <system_error>
#include <type_traits>
#include <utility>

#include "codec/mp3_file_writer.h"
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

void empty_slots(PluginSlots& slots, const ExportPluginMap& plugins) noexcept {
  for (PluginSlotState& slot : slots) {
    const std::uint64_t live = slot.instance.load();
    if (live == 0) continue;
    const auto copy = plugins.find(live);
    slot.instance.store(copy == plugins.end() ? 0 : copy->second);
  }
}

using Writer = std::variant<WavFileWriter, Mp3FileWriter>;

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
  Writer writer;
};

void post(corvane::Sender<ExportMessage>& messages, ExportMessage message) {
  // A message nobody can receive any more (the engine is gone) is dropped.
  (void)messages.send(std::move(message));
}

corvane::Result<Writer> open_writer(const ExportJob& job) {
  if (job.is_mp3) {
    auto mp3 = Mp3FileWriter::create(job.channels, job.sample_rate, job.path);
    if (!mp3) return corvane::pass_on(mp3);
    return Writer(std::in_place_type<Mp3FileWriter>, std::move(*mp3));
  }
  auto wav = WavFileWriter::create(job.channels, job.sample_rate, job.path, WavWriteMode::Export);
  if (!wav) return corvane::pass_on(wav);
  return Writer(std::in_place_type<WavFileWriter>, std::move(*wav));
}

// Starts `job`, replacing `run`. On failure the old run is dropped as well.
void start(ExportJob job, std::optional<ExportRun>& run, corvane::Sender<ExportMessage>& messages) {
  if (run) corvane::log::warn("aborting an existing export in order to start a new one");
  job.mixer->is_playing.store(true);
  AudioRenderer renderer(job.sample_rate, job.block_size, job.channels, std::nullopt, SequenceRingConsumer(),
                         std::nullopt);
  auto writer = open_writer(job);
  if (!writer) {
    run.reset();
    corvane::log::debug("failed to start export: " + writer.error());
    post(messages, {ExportMessage::StartFailed{std::move(job.path), std::move(writer.error())}});
    return;
  }
  const double total = std::as_const(*job.mixer).sequence.acquire()->end_time();
  run.reset();  // the old file is left unfinished before the new one is taken on
  run.emplace(ExportRun{std::move(job.path), total, std::move(job.mixer), std::move(job.chapters), job.channels,
                        std::move(renderer), std::vector<StereoFrame>(job.block_size),
                        std::vector<StereoFrame>(kRenderBlockFrames),
                        std::vector<float>(std::size_t{job.channels} * kRenderBlockFrames), std::move(*writer)});
  corvane::log::debug("export started");
  post(messages, {ExportMessage::Started{}});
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
      run.writer);
}

// Finalizes the file and, for an MP3 export with chapters, puts the tag in front. An append
// error that ended the render (`failed`) stays the export's error: the file is finalized as
// far as it goes and gets no tag.
std::optional<std::string> finish(ExportRun run, std::optional<std::string> failed) {
  auto finalized = std::visit([](auto& writer) { return writer.finalize(); }, run.writer);
  if (failed) return failed;
  if (!finalized) return std::move(finalized.error());
  if (!run.chapters) return std::nullopt;
  if (std::holds_alternative<WavFileWriter>(run.writer)) {
    // A tag in front of "RIFF" would break the WAV file.
    corvane::log::debug("id3 tag not exported: chapters are not written into WAV files");
    return std::nullopt;
  }
  // The chapters were fitted to this sequence when the job was built; fitting again keeps them.
  const Shared<PlaybackSequence> sequence = std::as_const(*run.mixer).sequence.acquire();
  auto tag = make_chapter_tag(ChapterSequence(std::move(*run.chapters), *sequence));
  if (!tag) {
    corvane::log::debug("id3 tag not exported: " + tag.error());
    return std::nullopt;
  }
  if (auto inserted = insert_id3_tag(run.path, *tag); !inserted) return std::move(inserted.error());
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
        post(messages, {ExportMessage::Cancelled{}});
      }
      continue;
    }
    if (!run) continue;

    auto appended = render_block(*run);
    const double playhead = run->mixer->playhead.load();
    if (appended && playhead < run->total) {
      post(messages, {ExportMessage::Progress{run->total, playhead}});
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
    post(messages, {ExportMessage::Finished{std::move(path), std::move(error)}});
  }
  // The export in hand ends unfinished; commands still queued go with their jobs, so that
  // nothing the worker was given (the offline plugin copies above all) is used later.
  run.reset();
  commands.close();
  while (!std::holds_alternative<corvane::RecvError>(commands.try_recv())) {
  }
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
