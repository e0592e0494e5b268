#pragma once
// The decoding worker: opens imported files (and finished recordings) and decodes them into
// chunks of 16384 frames, off the GUI and audio threads.
//
// Threads: the GUI thread owns the AudioImporter and calls send, set_epoch and try_receive;
// a DecoderCommandSender may be copied to another worker and send from there. The worker
// thread ("vesk-decode") runs the commands one at a time. It never writes into a buffer:
// each decoded chunk travels in a ChunkDecoded message with its own handle to the buffer,
// and the GUI thread's poll installs it.
//
// Life: destroying the AudioImporter stops the worker at the next chunk boundary (at once
// when idle) and joins it; the worker releases every handle it holds or finds queued before
// it ends. The collector of the buffers given in Decode commands must outlive the importer
// and every DecoderCommandSender.
//
// Epochs: every command carries an epoch and every message repeats the epoch of the command
// it answers. Commands older than the current epoch (set_epoch) are skipped, and a Decode is
// abandoned between chunks once it is older, without any further message: a project that
// was replaced meanwhile never receives the answers meant for the old one.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "buffer/chunked_lpcm_buffer.h"
#include "buffer/lpcm_data_chunk.h"
#include "codec/frame_reader.h"
#include "corvane/channel.h"
#include "corvane/result.h"
#include "sync/shared.h"

namespace vesk {

// Opens the file, reports its length and format, and closes it.
struct OpenFile {
  std::string path;
};

// Decodes the file named by the buffer's id into chunks for that buffer.
struct Decode {
  bool from_recording = false;
  Shared<ChunkedLpcmBuffer> buffer;
};

struct DecoderCommand {
  std::variant<OpenFile, Decode> body;  // index: 0 OpenFile, 1 Decode
  std::uint64_t epoch = 0;
};

struct FileOpened {
  std::string path;
  std::uint64_t frames = 0;  // per channel
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
};

struct ChunkDecoded {
  Shared<ChunkedLpcmBuffer> buffer;
  std::uint64_t chunk_index = 0;  // the chunk's first frame / 16384
  LpcmDataChunk chunk;
};

struct Failed {
  std::string path;
  std::string error;
};

struct Completed {
  std::string path;
  bool from_recording = false;
};

struct DecoderMessage {
  std::variant<FileOpened, ChunkDecoded, Failed, Completed> body;  // index: 0 .. 3 as listed
  std::uint64_t epoch = 0;
};

namespace detail {
// Wakes the worker so that it notices the stop flag even while a copied sender keeps the
// command channel open.
struct StopWorker {};
using QueuedCommand = std::variant<DecoderCommand, StopWorker>;
}  // namespace detail

// The sending end of the worker's command queue; copies may live on other threads.
class DecoderCommandSender {
 public:
  // Queues the command. When the worker is gone: "[ERROR] failed to send command: sending on
  // a closed channel", and the command is dropped (a Decode's buffer handle is released).
  void send(DecoderCommand command);

 private:
  friend class AudioImporter;
  explicit DecoderCommandSender(corvane::Sender<detail::QueuedCommand> sender) : sender_(std::move(sender)) {}
  corvane::Sender<detail::QueuedCommand> sender_;
};

class AudioImporter {
 public:
  // Makes both channels and starts the worker; the error is the text of a thread that could
  // not be started.
  static corvane::Result<AudioImporter> spawn();

  AudioImporter(AudioImporter&&) noexcept = default;
  AudioImporter& operator=(AudioImporter&&) = delete;
  AudioImporter(const AudioImporter&) = delete;
  // Stops the worker and waits for it.
  ~AudioImporter();

  void send(DecoderCommand command) { commands_.send(std::move(command)); }
  // A copy of the command end with the same send behaviour.
  DecoderCommandSender command_sender() const { return commands_; }

  // One message without waiting, or none.
  std::optional<DecoderMessage> try_receive();

  // Publishes the current epoch to the worker (GUI thread).
  void set_epoch(std::uint64_t epoch) noexcept;
  std::uint64_t epoch() const noexcept;

  // What the worker shares with its owner.
  struct Control {
    std::atomic<std::uint64_t> epoch{0};
    std::atomic<bool> stop{false};
  };

 private:
  AudioImporter(DecoderCommandSender commands, corvane::Receiver<DecoderMessage> messages,
                std::shared_ptr<Control> control)
      : commands_(std::move(commands)), messages_(std::move(messages)), control_(std::move(control)) {}

  DecoderCommandSender commands_;
  corvane::Receiver<DecoderMessage> messages_;
  std::shared_ptr<Control> control_;
  std::thread thread_;
};

// The chunk loop of a Decode: for every chunk start s = 0, 16384, ... below the first multiple
// of 16384 not below the buffer's n frames, reads min(16384, reader frames - s) frames (none
// past the reader's end) into a chunk of 16384 zeros per channel and sends ChunkDecoded;
// after the last one sends Completed and prints "[DEBUG] decoding completed for ...". A read
// error sends Failed and ends the loop (the chunks sent stay). When `keep_going` turns false
// between chunks the loop ends without a further message. The command's handle is released
// on every way out. Every message carries `epoch`.
void decode_chunks(FrameReader& reader, Decode command, std::uint64_t epoch,
                   corvane::Sender<DecoderMessage>& messages, const std::function<bool()>& keep_going);

}  // namespace vesk
