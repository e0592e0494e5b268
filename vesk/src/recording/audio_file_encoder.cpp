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
  void handle(EncoderCommand::Create& create) {
    if (writer_) {
      corvane::log::warn("another encoder is active, finalizing it now in order to create a new one");
      // The new recording has already been reported as started: an old file that fails to
      // finish is logged, and the new one is kept all the same.
      finish_open_file();
    }
    writer_.emplace(std::move(create.writer));
    closed_at_limit_ = false;
  }

  void handle(EncoderCommand::Write& write) {
    if (!writer_) return;
    auto written = writer_->write(write.samples);
    if (written) return;
    log_failure(written.error());
    if (writer_->size_limit_reached()) {
      // The file cannot grow any further: finish it now; later samples of this recording
      // are dropped and its Finish has nothing left to do.
      finish_open_file();
      closed_at_limit_ = true;
    }
  }

  void handle(EncoderCommand::Finish& finish) {
    if (writer_) {
      finish_open_file();
    } else if (!closed_at_limit_) {
      log_failure("unable to finish encoding, no active encoder");
    }
    closed_at_limit_ = false;
    if (finish.then) finish.then();
  }

 private:
  void finish_open_file() {
    auto finalized = writer_->finalize();
    writer_.reset();
    if (!finalized) log_failure(finalized.error());
  }

  std::optional<WavFileWriter> writer_;
  bool closed_at_limit_ = false;
};

void run_encoder(corvane::Receiver<EncoderCommand> commands) {
  {
    EncoderLoop loop;
    for (;;) {
      auto next = commands.recv();
      auto* command = std::get_if<EncoderCommand>(&next);
      if (!command) break;
      std::visit([&](auto& c) { loop.handle(c); }, command->command);
    }
    corvane::log::debug("exiting file encoding thread");
  }  // a file still open is finalized here
}

}  // namespace

corvane::Result<AudioFileEncoder> AudioFileEncoder::spawn() {
  auto [sender, receiver] = corvane::make_channel<EncoderCommand>();
  AudioFileEncoder encoder;
  try {
    encoder.worker_ = corvane::start_worker(
        "vesk-encode", [commands = std::move(receiver)]() mutable { run_encoder(std::move(commands)); });
  } catch (const std::system_error& e) {
    return corvane::fail(e.what());
  }
  encoder.sender_ = std::move(sender);
  return encoder;
}

AudioFileEncoder& AudioFileEncoder::operator=(AudioFileEncoder&& other) noexcept {
  if (this != &other) {
    shut_down();
    sender_ = std::move(other.sender_);
    worker_ = std::move(other.worker_);
  }
  return *this;
}

AudioFileEncoder::~AudioFileEncoder() { shut_down(); }

void AudioFileEncoder::shut_down() noexcept {
  sender_.reset();
  if (worker_.joinable()) worker_.join();
}

void AudioFileEncoder::send(EncoderCommand command) {
  if (sender_.send(std::move(command)))
    corvane::log::error(std::string("failed to send command: ") + corvane::kChannelClosedMessage);
}

}  // namespace vesk
