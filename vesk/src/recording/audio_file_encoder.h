#pragma once
// The encoding worker: writes recordings to their WAV files off the GUI thread.
//
// The GUI thread sends commands in order (Create, Writes, Finish) over an unbounded channel;
// the worker thread (OS name "vesk-encode") holds at most one open `WavFileWriter` and does
// all the file work. Errors are logged ("[ERROR] failed to process command: ...") and the
// worker goes on. The first write that fails (a full disk, the file size limit, the WAV
// file's 4 GiB) ends that take: its file is finished with the whole frames it holds, the
// take's later writes and its Finish are dropped without a word, and an `EncoderFailure`
// goes back to the GUI thread, which takes it with `try_receive_failure`. The worker is joinable: destroying the encoder closes the channel, the
// worker first handles every queued command, finalizes a file still open and ends, and the
// destructor waits for it, so that no header is left out of date at exit.
//
// `send`, construction and destruction happen on one thread (the GUI thread); never on the
// audio thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "corvane/channel.h"
#include "corvane/result.h"
#include "recording/wav_file_writer.h"

namespace vesk {

struct EncoderCommand {
  // Starts a new file. The writer is already open: the caller made the file, so that a path
  // that cannot be written is reported to it at once. `take` names the recording in a
  // failure report.
  struct Create {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::string path;
    WavFileWriter writer;
    std::uint64_t take = 0;
  };
  // Interleaved samples for the open file.
  struct Write {
    std::vector<float> samples;
  };
  // Finalizes the open file, then runs `then` (if set) on the worker, whatever the result.
  struct Finish {
    std::move_only_function<void()> then;
  };
  // Tag 0 Create, 1 Write, 2 Finish.
  std::variant<Create, Write, Finish> command;
};

// A take ended by a failed write.
struct EncoderFailure {
  std::uint64_t take = 0;
  std::string error;
  std::uint64_t frames = 0;  // the whole frames in the finished file
};

class AudioFileEncoder {
 public:
  // Starts the worker; the error is the thread-start failure.
  static corvane::Result<AudioFileEncoder> spawn();

  AudioFileEncoder() = default;  // no worker: every send is dropped with the error line
  AudioFileEncoder(AudioFileEncoder&&) noexcept = default;
  AudioFileEncoder& operator=(AudioFileEncoder&& other) noexcept;
  ~AudioFileEncoder();

  // Queues the command. When the worker is gone: "[ERROR] failed to send command: sending on
  // a closed channel", and the command is dropped.
  void send(EncoderCommand command);

  // A failure report of the worker without waiting, or none.
  std::optional<EncoderFailure> try_receive_failure();

 private:
  void shut_down() noexcept;

  corvane::Sender<EncoderCommand> sender_;
  corvane::Receiver<EncoderFailure> failures_;
  std::thread worker_;
};

}  // namespace vesk
