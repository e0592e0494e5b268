#include "import/audio_importer.h"

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <utility>
#include <vector>

#include "buffer/positions.h"
#include "codec/audio_file_reader.h"
#include "corvane/log.h"
#include "corvane/worker_thread.h"
#include "engine_constants.h"

namespace vesk {

namespace {

// Linux keeps 15 bytes of a thread name; the worker's full name is "Vesk Audio File
// Decoding Worker Thread".
constexpr const char* kThreadName = "vesk-decode";

using Control = AudioImporter::Control;

bool is_current(const Control& control, std::uint64_t epoch) {
  return !control.stop.load(std::memory_order_acquire) && epoch >= control.epoch.load(std::memory_order_acquire);
}

void open_file(OpenFile command, std::uint64_t epoch, corvane::Sender<DecoderMessage>& messages) {
  FileOpened opened;
  {
    auto reader = open_audio_file(command.path);
    if (!reader) {
      messages.send_or_drop({Failed{std::move(command.path), std::move(reader.error())}, epoch});
      return;
    }
    // A source at a rate the engine does not run at would play for days (1 Hz) or not at all.
    if (reader->sample_rate() < kMinSampleRate || reader->sample_rate() > kMaxSampleRate) {
      messages.send_or_drop({Failed{std::move(command.path), "unsupported sample rate"}, epoch});
      return;
    }
    opened = {std::move(command.path), reader->total_frames(), reader->sample_rate(), reader->channels()};
  }  // the file is closed before the answer goes out; decoding opens it again
  messages.send_or_drop({std::move(opened), epoch});
}

void decode(Decode command, std::uint64_t epoch, corvane::Sender<DecoderMessage>& messages, const Control& control) {
  const std::string path = command.buffer->id().path();
  auto reader = open_audio_file_for_decoding(path, command.buffer->frames());
  if (!reader) {
    command.buffer.reset();
    messages.send_or_drop({Failed{path, std::move(reader.error())}, epoch});
    return;
  }
  // The buffer was made for the format the file had when it was opened. A file replaced
  // since by one of another shape would fill it with chunks that readers cannot use (too
  // few channels for the buffer) or that play at the wrong speed.
  if (reader->channels() != command.buffer->channel_count() || reader->sample_rate() != command.buffer->sample_rate()) {
    std::string error = "the file changed after it was opened: " + std::to_string(reader->channels()) +
                        " channels at " + std::to_string(reader->sample_rate()) + " Hz";
    command.buffer.reset();
    messages.send_or_drop({Failed{path, std::move(error)}, epoch});
    return;
  }
  decode_chunks(*reader, std::move(command), epoch, messages, [&] { return is_current(control, epoch); });
}

void run_worker(corvane::Receiver<detail::QueuedCommand> commands, corvane::Sender<DecoderMessage> messages,
                std::shared_ptr<Control> control) {
  for (;;) {
    auto next = commands.recv();
    if (std::holds_alternative<corvane::RecvError>(next)) break;  // every sender is gone
    auto& queued = std::get<detail::QueuedCommand>(next);
    if (std::holds_alternative<detail::StopWorker>(queued) || control->stop.load(std::memory_order_acquire)) break;
    auto& command = std::get<DecoderCommand>(queued);
    if (!is_current(*control, command.epoch)) continue;  // its project was replaced; the handle goes with it
    if (auto* open = std::get_if<OpenFile>(&command.body)) {
      open_file(std::move(*open), command.epoch, messages);
    } else {
      decode(std::move(std::get<Decode>(command.body)), command.epoch, messages, *control);
    }
  }
  // Refuse further commands and release the handles of those still queued, so that nothing
  // the worker was given outlives it.
  commands.close_and_drop_queued();
  corvane::log::debug("exiting file decoding thread");
}

}  // namespace

void DecoderCommandSender::send(DecoderCommand command) {
  if (auto refused = sender_.send(detail::QueuedCommand(std::move(command)))) {
    corvane::log::error(std::string("failed to send command: ") + corvane::kChannelClosedMessage);
  }
}

corvane::Result<AudioImporter> AudioImporter::spawn() {
  auto [command_sender, command_receiver] = corvane::make_channel<detail::QueuedCommand>();
  auto [message_sender, message_receiver] = corvane::make_channel<DecoderMessage>();
  auto control = std::make_shared<Control>();
  AudioImporter importer(DecoderCommandSender(std::move(command_sender)), std::move(message_receiver), control);
  try {
    importer.thread_ = corvane::start_worker(
        kThreadName, [commands = std::move(command_receiver), messages = std::move(message_sender),
                      control = std::move(control)]() mutable {
          run_worker(std::move(commands), std::move(messages), std::move(control));
        });
  } catch (const std::system_error& e) {
    return corvane::fail(e.what());
  }
  return importer;
}

AudioImporter::~AudioImporter() {
  if (!thread_.joinable()) return;
  control_->stop.store(true, std::memory_order_release);
  (void)commands_.sender_.send(detail::StopWorker{});
  thread_.join();
}

std::optional<DecoderMessage> AudioImporter::try_receive() {
  auto next = messages_.try_recv();
  if (auto* message = std::get_if<DecoderMessage>(&next)) return std::move(*message);
  return std::nullopt;
}

void AudioImporter::set_epoch(std::uint64_t epoch) noexcept { control_->epoch.store(epoch, std::memory_order_release); }

std::uint64_t AudioImporter::epoch() const noexcept { return control_->epoch.load(std::memory_order_acquire); }

void decode_chunks(FrameReader& reader, Decode command, std::uint64_t epoch, corvane::Sender<DecoderMessage>& messages,
                   const std::function<bool()>& keep_going) {
  const std::string path = command.buffer->id().path();
  const std::uint64_t n = command.buffer->frames();
  const std::uint64_t available = reader.total_frames();
  const std::uint16_t channels = reader.channels();
  std::vector<float*> outs(channels);
  for (std::uint64_t s = 0; s < n; s += kChunkFrames) {
    if (!keep_going()) return;  // the command's handle is released on the way out
    // Uninitialised: the reader writes every sample it is asked for, and the rest of the
    // chunk (past the file's end) is zeroed here.
    std::vector<ChunkSamples> samples;
    samples.reserve(channels);
    for (std::uint16_t c = 0; c < channels; ++c) samples.emplace_back(kChunkFrames);
    const auto count =
        s < available ? static_cast<std::size_t>(std::min<std::uint64_t>(kChunkFrames, available - s)) : 0;
    if (count > 0) {
      for (std::uint16_t c = 0; c < channels; ++c) outs[c] = samples[c].data();
      if (auto read = reader.read_channels(s, count, outs); !read) {
        command.buffer.reset();
        messages.send_or_drop({Failed{path, std::move(read.error())}, epoch});
        return;
      }
    }
    for (ChunkSamples& channel : samples)
      std::fill(channel.begin() + static_cast<std::ptrdiff_t>(count), channel.end(), 0.0f);
    messages.send_or_drop(
        {ChunkDecoded{command.buffer, s / kChunkFrames, LpcmDataChunk::from_channels(std::move(samples))}, epoch});
  }
  const AudioBufferId id = command.buffer->id();
  command.buffer.reset();
  messages.send_or_drop({Completed{path, command.from_recording}, epoch});
  corvane::log::debug("decoding completed for " + id.debug_text() + " for region " +
                      AudioRegion{PositionInSamples(0), PositionInSamples(n)}.debug_text());
}

}  // namespace vesk
