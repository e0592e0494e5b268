#pragma once
// MP3 files through libmpg123, decoded to 32-bit floats at the file's own rate and channel
// count. Gapless decoding stays on (libmpg123's default), so a file with an encoder tag
// decodes to exactly the frames of its source; a file without one decodes to whole MPEG
// frames.
//
// One thread at a time (the decoding worker); a reader holds its file open until dropped.

#include <cstdint>
#include <memory>
#include <span>
#include <sys/types.h>
#include <string_view>
#include <vector>

#include "codec/regular_file.h"
#include "corvane/result.h"

struct mpg123_handle_struct;

namespace vesk {

// The error number after "failed to decode MP3 chunk: " for a libmpg123 error code: -1 for
// parameter and handle errors, -2 for running out of memory, -3 for reading and seeking,
// -5 for everything else (decoding).
int mp3_error_number(int mpg123_code) noexcept;

class Mp3FileReader {
 public:
  // Opens the file at `path` (a regular file only) and scans it for its exact length. Every
  // failure, a file without any MPEG frame included: "failed to create MP3 decoder".
  static corvane::Result<Mp3FileReader> open(std::string_view path);
  static corvane::Result<Mp3FileReader> open(RegularFile file);

  // Opens the file for one pass from the start, without the scan: total_frames() is
  // `expected_frames` (the length an earlier open found), and reads past the real end of the
  // stream deliver nothing.
  static corvane::Result<Mp3FileReader> open_for_decoding(std::string_view path, std::uint64_t expected_frames);

  Mp3FileReader(Mp3FileReader&&) noexcept;
  Mp3FileReader& operator=(Mp3FileReader&&) = delete;
  ~Mp3FileReader();

  std::uint16_t channels() const noexcept { return channels_; }
  std::uint32_t sample_rate() const noexcept { return sample_rate_; }
  std::uint64_t total_frames() const noexcept { return total_frames_; }

  // frame_count frames from start_frame, interleaved; samples the decoder does not deliver
  // (past the end) are 0.0. Seeks only when the decoder is not at start_frame already.
  // Errors: "failed to seek to chunk start when decoding a MP3 file", "failed to decode MP3
  // chunk: <n>".
  corvane::Result<std::vector<float>> read(std::uint64_t start_frame, std::size_t frame_count);

  // The same samples de-interleaved into outs[c][0..frame_count); samples not delivered are
  // 0.0.
  corvane::Result<void> read_channels(std::uint64_t start_frame, std::size_t frame_count,
                                      std::span<float* const> outs);

 private:
  struct HandleDeleter {
    void operator()(mpg123_handle_struct* handle) const noexcept;
  };
  static corvane::Result<Mp3FileReader> open_file(RegularFile file, bool scan, std::uint64_t expected_frames);
  Mp3FileReader() = default;

  // Decodes up to frame_count frames from start_frame into `out` (interleaved, room for
  // frame_count frames). Returns the frames delivered.
  corvane::Result<std::size_t> decode(std::uint64_t start_frame, std::size_t frame_count, float* out);

  // The file as libmpg123 reads it: its reads are a few hundred bytes each (a frame header,
  // then its body), so they are served from one block read ahead with a large read. On the
  // heap: the handle keeps its address.
  struct Input {
    RegularFile file;
    std::vector<unsigned char> block;  // bytes [block_start, block_start + block_size) of the file
    std::uint64_t block_start = 0;
    std::size_t block_size = 0;
    std::uint64_t position = 0;  // where the next read starts
  };
  static ssize_t read_input(void* input, void* into, std::size_t bytes) noexcept;
  static off_t seek_input(void* input, off_t offset, int whence) noexcept;

  std::unique_ptr<Input> input_;  // outlives the handle, which reads from it
  std::unique_ptr<mpg123_handle_struct, HandleDeleter> handle_;
  std::vector<float> scratch_;
  std::uint64_t total_frames_ = 0;
  std::uint32_t sample_rate_ = 0;
  std::uint16_t channels_ = 0;
  bool at_end_ = false;  // the decoder reported the end of the stream at its position
};

}  // namespace vesk
