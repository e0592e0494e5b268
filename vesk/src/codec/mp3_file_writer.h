#pragma once
// MP3 files of exports, encoded by libmp3lame at LAME's default settings (constant bit rate
// at its default rate and quality) with its encoder ("LAME"/"Info") tag frame, so that
// decoders know the encoder delay and padding and play exactly the frames appended.
//
// The file is written from offset 0 through an 8192-byte buffer; `finalize` fills the tag
// frame that LAME leaves empty at the start of the stream. An ID3 tag is put in front only
// afterwards, by the export. One thread uses a writer at a time (the export worker); it does
// file input and output, so never on the audio thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "corvane/file_system.h"
#include "corvane/result.h"

struct lame_global_struct;

namespace vesk {

class Mp3FileWriter {
 public:
  // The encode buffer: room for the output of any single append of a render block.
  static constexpr std::size_t kEncodeBufferBytes = 1048576;

  // Sets up the encoder (channel count, input and output rate, constant bit rate, the encoder
  // tag frame on), makes the path's parent folder with its missing ancestors and creates or
  // truncates the file (anything but a regular file is refused, without waiting, as
  // corvane::open_regular_file_for_writing does). Errors: "failed to create LAME context",
  // "failed to initialize parameters for LAME context", "unable to get parent dir of
  // '<path>'", or the error of the folder or the file.
  static corvane::Result<Mp3FileWriter> create(std::uint16_t channels, std::uint32_t sample_rate,
                                               std::string_view path);
  // The same into a file already open for writing and empty (an export's temporary file),
  // which the writer closes.
  static corvane::Result<Mp3FileWriter> create_in(corvane::FileDescriptor file, std::uint16_t channels,
                                                  std::uint32_t sample_rate);

  Mp3FileWriter(Mp3FileWriter&& other) noexcept;
  Mp3FileWriter& operator=(Mp3FileWriter&&) = delete;
  Mp3FileWriter(const Mp3FileWriter&) = delete;
  Mp3FileWriter& operator=(const Mp3FileWriter&) = delete;
  // Releases the encoder. A writer not finalized writes out its buffer (errors ignored) and
  // closes the file: the file ends without the encoder's last frames.
  ~Mp3FileWriter();

  // Encodes interleaved frames (one value per channel each), each sample limited to full
  // scale (-1 to 1) and a NaN taken as 0. A negative encoder result:
  // "failed to append to MP3 file: <n>"; else the encoded bytes go to the file (an OS error
  // is the error).
  corvane::Result<void> append(std::span<const float> samples);

  // Flushes the encoder ("failed to finalize MP3 file write: <n>" for a negative result),
  // writes its last frames, fills the encoder tag frame at the start of the file, writes out
  // the buffer and closes the file. The file is closed afterwards, whatever the result.
  corvane::Result<void> finalize();

  bool is_open() const noexcept { return fd_ >= 0; }

 private:
  static constexpr std::size_t kOutputBufferBytes = 8192;
  // Room for the samples of any append of a render block, made once with the writer.
  static constexpr std::size_t kLimitedSamples = 4096;

  struct LameCloser {
    void operator()(lame_global_struct* context) const noexcept;
  };
  using LameContext = std::unique_ptr<lame_global_struct, LameCloser>;

  static corvane::Result<LameContext> make_encoder(std::uint16_t channels, std::uint32_t sample_rate);
  Mp3FileWriter(LameContext lame, int fd) noexcept;
  corvane::Result<void> write(const std::uint8_t* data, std::size_t size) noexcept;
  corvane::Result<void> flush_output() noexcept;

  LameContext lame_;
  int fd_ = -1;
  std::vector<std::uint8_t> encode_buffer_;
  std::vector<float> limited_;  // the samples of an append as the encoder takes them
  std::size_t buffered_ = 0;
  std::unique_ptr<std::array<std::uint8_t, kOutputBufferBytes>> output_;
};

}  // namespace vesk
