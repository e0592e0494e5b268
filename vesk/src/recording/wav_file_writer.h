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

#include "corvane/file_system.h"
#include "corvane/result.h"

namespace vesk {

enum class WavWriteMode { Recording, Export };

inline constexpr std::size_t kWavHeaderBytes = 44;
// The RIFF size field (data size + 36) is 32 bits wide.
inline constexpr std::uint64_t kWavMaxDataBytes = std::uint64_t{0xFFFFFFFF} - 36;
inline constexpr std::string_view kWavSizeLimitMessage = "the WAV file reached its 4 GiB limit";

// y = x * 32767 in float, limited to -32768..32767 and cut toward zero; NaN gives 0.
std::int16_t wav_sample_from_float(float x) noexcept;

class WavFileWriter {
 public:
  // Makes the path's parent folder with every missing ancestor ("unable to get parent dir of
  // '<path>'" for "" and "/"; a bare file name goes into the working folder), creates or
  // truncates the file (mode 0666 less the umask; anything but a regular file is refused,
  // without waiting, as corvane::open_regular_file_for_writing does) and writes the header.
  // `max_data_bytes` (at most kWavMaxDataBytes) bounds the data: tests give a small one.
  static corvane::Result<WavFileWriter> create(std::uint16_t channels, std::uint32_t sample_rate,
                                               std::string_view path, WavWriteMode mode,
                                               std::uint64_t max_data_bytes = kWavMaxDataBytes);
  // The same into a file already open for writing and empty (an export's temporary file),
  // which the writer closes; `path` only names it. In export mode the header goes into the
  // buffer, so that a full disk shows at the first write that reaches it.
  static corvane::Result<WavFileWriter> create_in(corvane::FileDescriptor file, std::string path,
                                                  std::uint16_t channels, std::uint32_t sample_rate,
                                                  WavWriteMode mode,
                                                  std::uint64_t max_data_bytes = kWavMaxDataBytes);

  WavFileWriter(WavFileWriter&& other) noexcept;
  WavFileWriter& operator=(WavFileWriter&& other) noexcept;
  WavFileWriter(const WavFileWriter&) = delete;
  WavFileWriter& operator=(const WavFileWriter&) = delete;
  // A writer not finalized is finalized here; its errors are ignored.
  ~WavFileWriter();

  // Converts and appends every sample (interleaved frames). A write that would take the data
  // past the size limit appends nothing and fails with kWavSizeLimitMessage. After an I/O
  // error the file holds whole frames only, and the next write goes on from the last one.
  corvane::Result<void> write(std::span<const float> samples);

  // Header up to date, buffer written out, file cut to its whole frames and closed. The
  // writer is closed afterwards, whatever the result.
  corvane::Result<void> finalize();

  bool is_open() const noexcept { return fd_ >= 0; }
  // Whether a write was refused at the size limit.
  bool size_limit_reached() const noexcept { return size_limit_reached_; }
  // Data bytes accepted so far.
  std::uint64_t data_bytes() const noexcept { return data_bytes_; }
  // Whole frames accepted so far: after finalize, the frames in the file.
  std::uint64_t frames() const noexcept { return data_bytes_ / block_align_; }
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
  bool cut_ = false;  // a failed write left bytes past the whole frames
  std::size_t buffered_ = 0;
  std::uint64_t file_bytes_ = 0;  // bytes that reached the file (header included)
  std::uint32_t block_align_ = 2;
  std::array<std::uint8_t, kWavHeaderBytes> header_{};
  std::array<std::uint8_t, kBufferBytes> buffer_{};
};

}  // namespace vesk
