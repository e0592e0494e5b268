/*
 * Runs the file-encoding worker, a thread that receives commands over a channel and hands each to
 * an EncoderLoop holding at most one open WAV writer. A failed write finishes the file, marks the
 * take as ended by failure and sends an EncoderFailure back. The take's later Writes and its
 * Finish then pass without a log line. shut_down closes the command side and joins the thread.
 */
#include "recording/audio_file_encoder.h"

#include <optional>
#include <system_error>
#include <utility>

#include "corvane/log.h"
#include "corvane/worker_thread.h"

namespace vesk {

namespace {

void log_failure(std::string_view text) { corvane::log::error(std::string("failed to process command: ").append(text)); }

// The worker's state: at most one open file.
class EncoderLoop {
 public:
  explicit EncoderLoop(corvane::Sender<EncoderFailure> failures) : failures_(std::move(failures)) {}

  void handle(EncoderCommand::Create& create) {
    if (writer_) {
      corvane::log::warn("another encoder is active, finalizing it now in order to create a new one");
      // The new recording has already been reported as started: an old file that fails to
      // finish is logged, and the new one is kept all the same.
      finish_open_file();
    }
    writer_.emplace(std::move(create.writer));
    take_ = create.take;
    // A new take clears any failure mark left by an earlier take that never got its Finish.
    ended_by_failure_ = false;
  }

  void handle(EncoderCommand::Write& write) {
    // With no open file (never created, or ended by a failed write), the samples are dropped.
    if (!writer_) return;
    auto written = writer_->write(write.samples);
    if (written) return;
    log_failure(written.error());
    // The take ends here: later samples would land after a gap that the file cannot show.
    // The file keeps its whole frames under a header that counts them.
    finish_open_file();
    ended_by_failure_ = true;
    (void)failures_.send(EncoderFailure{take_, std::move(written.error()), frames_finished_});
  }

  void handle(EncoderCommand::Finish& finish) {
    if (writer_) {
      finish_open_file();
    } else if (!ended_by_failure_) {
      log_failure("unable to finish encoding, no active encoder");
    }
    ended_by_failure_ = false;
    if (finish.then) finish.then();
  }

 private:
  void finish_open_file() {
    auto finalized = writer_->finalize();
    // The frame count is read before reset destroys the writer, because the failure report sent
    // after a failed write uses it.
    frames_finished_ = writer_->frames();
    writer_.reset();
    if (!finalized) log_failure(finalized.error());
  }

  corvane::Sender<EncoderFailure> failures_;
  std::optional<WavFileWriter> writer_;
  std::uint64_t take_ = 0;
  std::uint64_t frames_finished_ = 0;
  bool ended_by_failure_ = false;
};

void run_encoder(corvane::Receiver<EncoderCommand> commands, corvane::Sender<EncoderFailure> failures) {
  {
    EncoderLoop loop(std::move(failures));
    for (;;) {
      auto next = commands.recv();
      auto* command = std::get_if<EncoderCommand>(&next);
      // Any result of recv other than a command ends the loop.
      if (!command) break;
      std::visit([&](auto& c) { loop.handle(c); }, command->command);
    }
    corvane::log::debug("exiting file encoding thread");
  }  // a file still open is finalized here
}

}  // namespace

corvane::Result<AudioFileEncoder> AudioFileEncoder::spawn() {
  auto [sender, receiver] = corvane::make_channel<EncoderCommand>();
  auto [failure_sender, failure_receiver] = corvane::make_channel<EncoderFailure>();
  AudioFileEncoder encoder;
  try {
    encoder.worker_ = corvane::start_worker(
        "vesk-encode", [commands = std::move(receiver), failures = std::move(failure_sender)]() mutable {
          run_encoder(std::move(commands), std::move(failures));
        });
  } catch (const std::system_error& e) {
    // The sender and receiver are stored only after the thread has started, so a failed start
    // returns no encoder.
    return corvane::fail(e.what());
  }
  encoder.sender_ = std::move(sender);
  encoder.failures_ = std::move(failure_receiver);
  return encoder;
}

AudioFileEncoder& AudioFileEncoder::operator=(AudioFileEncoder&& other) noexcept {
  if (this != &other) {
    // This encoder's own worker is joined before the other's is taken over, so its queued commands
    // are handled first.
    shut_down();
    sender_ = std::move(other.sender_);
    failures_ = std::move(other.failures_);
    worker_ = std::move(other.worker_);
  }
  return *this;
}

AudioFileEncoder::~AudioFileEncoder() { shut_down(); }

void AudioFileEncoder::shut_down() noexcept {
  // The sender is dropped before the join so the worker's loop can see the channel close and
  // return.
  sender_.reset();
  if (worker_.joinable()) worker_.join();
}

void AudioFileEncoder::send(EncoderCommand command) {
  if (sender_.send(std::move(command)))
    corvane::log::error(std::string("failed to send command: ") + corvane::kChannelClosedMessage);
}

std::optional<EncoderFailure> AudioFileEncoder::try_receive_failure() {
  // A default-constructed encoder has no failure receiver and reports nothing.
  if (!failures_) return std::nullopt;
  auto next = failures_.try_recv();
  if (auto* failure = std::get_if<EncoderFailure>(&next)) return std::move(*failure);
  return std::nullopt;
}

}  // namespace vesk
