#pragma once
// The 16-bit PCM WAV files of recordings and WAV exports.
//
// The file is a 44-byte RIFF header ("RIFF", size, "WAVE", a 16-byte "fmt " chunk of format
// 1, "data", size) followed by the samples, little-endian. Samples go through an 8192-byte
// buffer. In recording mode every `write` also brings the two size fields up to date and
// writes out the buffer, so that the file on disk is a complete WAV file after every call
// and a crash loses only what never reached the writer. Export mode buffers the header with
// the first samples and brings its sizes up to date only at `finalize` (or destruction), for
// speed; the finished file is the same.
//
// One thread uses a writer at a time; it does file input and output, so never on the audio
// thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "corvane/result.h"

namespace vesk {

enum class WavWriteMode { Recording, Export };

inline constexpr std::size_t kWavHeaderBytes = 44;
// The RIFF size field (data size + 36) is 32 bits wide.
inline constexpr std::uint64_t kWavMaxDataBytes = std::uint64_t{0xFFFFFFFF} - 36;
inline constexpr std::string_view kWavSizeLimitMessage = "WAV file size limit of 4 GiB reached";

// y = x * 32767 in float, limited to -32768..32767 and cut toward zero; NaN gives 0.
std::int16_t wav_sample_from_float(float x) noexcept;

class WavFileWriter {
 public:
  // Makes the path's parent folder with every missing ancestor ("unable to get parent dir of
  // '<path>'" for "" and "/"; a bare file name goes into the working folder), creates or
  // truncates the file (mode 0666 less the umask) and writes the header (in export mode, into
  // the buffer: a full disk shows at the first write that reaches it). `max_data_bytes`
  // (at most kWavMaxDataBytes) bounds the data: tests give a small one.
  static corvane::Result<WavFileWriter> create(std::uint16_t channels, std::uint32_t sample_rate,
                                               std::string_view path, WavWriteMode mode,
                                               std::uint64_t max_data_bytes = kWavMaxDataBytes);

  WavFileWriter(WavFileWriter&& other) noexcept;
  WavFileWriter& operator=(WavFileWriter&& other) noexcept;
  WavFileWriter(const WavFileWriter&) = delete;
  WavFileWriter& operator=(const WavFileWriter&) = delete;
  // A writer not finalized is finalized here; its errors are ignored.
  ~WavFileWriter();

  // Converts and appends every sample (interleaved frames). A write that would take the data
  // past the size limit appends nothing and fails with kWavSizeLimitMessage.
  corvane::Result<void> write(std::span<const float> samples);

  // Header up to date, buffer written out, file closed. The writer is closed afterwards,
  // whatever the result.
  corvane::Result<void> finalize();

  bool is_open() const noexcept { return fd_ >= 0; }
  // Whether a write was refused at the size limit.
  bool size_limit_reached() const noexcept { return size_limit_reached_; }
  // Data bytes accepted so far.
  std::uint64_t data_bytes() const noexcept { return data_bytes_; }
  const std::string& path() const noexcept { return path_; }

 private:
  static constexpr std::size_t kBufferBytes = 8192;

  WavFileWriter(int fd, std::string path, WavWriteMode mode, std::uint64_t max_data_bytes) noexcept;
  void append_header(std::uint16_t channels, std::uint32_t sample_rate) noexcept;
  corvane::Result<void> flush_buffer() noexcept;
  corvane::Result<void> update_sizes() noexcept;
  void close_quietly() noexcept;

  int fd_ = -1;
  std::string path_;
  WavWriteMode mode_ = WavWriteMode::Recording;
  std::uint64_t max_data_bytes_ = kWavMaxDataBytes;
  std::uint64_t data_bytes_ = 0;
  bool size_limit_reached_ = false;
  std::size_t buffered_ = 0;
  std::uint64_t file_bytes_ = 0;  // bytes that reached the file (header included)
  std::uint32_t block_align_ = 2;
  std::array<std::uint8_t, kWavHeaderBytes> header_{};
  std::array<std::uint8_t, kBufferBytes> buffer_{};
};

}  // namespace vesk
