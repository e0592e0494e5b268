#pragma once
// The engine's reader of RIFF WAVE files: integer PCM of 8, 16, 24 and 32 bits and IEEE
// float of 32 and 64 bits, plain or WAVE_FORMAT_EXTENSIBLE, converted to 32-bit floats with
// the engine's own scales (8 bits: stored byte minus 128, / 127; 16 bits: / 32767; 24 bits:
// / 8388607; 32 bits: x 2^-31; floats as they are).
//
// The header is outside input and is checked at open: the chunks are walked up to the real
// end of the file (the RIFF size is not trusted), the sample data counts only the bytes the
// file really holds, and formats the reader cannot read correctly (0 channels, more than 64,
// sample rate 0, a block align that is not channels x bytes per sample, other widths or
// tags) are refused with a format error. Once open, a sample that cannot be read (the file
// shrank, an I/O error) reads as 0.0.
//
// One thread at a time (the decoding worker); a reader holds its file open until dropped.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/regular_file.h"
#include "corvane/result.h"

namespace vesk {

enum class WavSampleFormat : std::uint8_t { Int, Float };

struct WavFormat {
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::uint16_t bits_per_sample = 0;
  WavSampleFormat sample_format = WavSampleFormat::Int;

  // `WavFormat { channels: 2, sample_rate: 44100, bits_per_sample: 16, sample_format: Int }`
  std::string debug_text() const;
};

// Channel counts above this are refused: a chunk of 16384 frames then needs at most 4 MiB.
inline constexpr std::uint16_t kMaxWavChannels = 64;

class WavFileReader {
 public:
  // Opens the file at `path` (a regular file only) and reads its header. Prints
  // "[DEBUG] WAV decoder created: <format>, duration <seconds> seconds".
  static corvane::Result<WavFileReader> open(std::string_view path);
  static corvane::Result<WavFileReader> open(RegularFile file);

  WavFileReader(WavFileReader&&) noexcept = default;
  WavFileReader& operator=(WavFileReader&&) = delete;
  // Prints "[DEBUG] WAV decoder dropped" (not for a moved-from reader), then closes the file.
  ~WavFileReader();

  const WavFormat& format() const noexcept { return format_; }
  std::uint16_t channels() const noexcept { return format_.channels; }
  std::uint32_t sample_rate() const noexcept { return format_.sample_rate; }
  // Total samples over all channels; at most 2^32 - 1, as a RIFF data size is.
  std::uint32_t total_samples() const noexcept { return total_samples_; }
  std::uint64_t total_frames() const noexcept { return total_samples_ / format_.channels; }
  // Samples read so far: the position after the last read.
  std::uint32_t samples_read() const noexcept { return samples_read_; }

  // Up to frame_count frames from start_frame as interleaved floats, fewer at the end of the
  // sample data (none from or past it). Never fails: unreadable samples read 0.0.
  corvane::Result<std::vector<float>> read(std::uint32_t start_frame, std::size_t frame_count);

  // The same samples de-interleaved into outs[c][0..frame_count) (outs: channels() pointers);
  // the frames past the end of the sample data and unreadable samples are 0.0. Returns the
  // number of frames within the sample data.
  std::size_t read_channels(std::uint32_t start_frame, std::size_t frame_count,
                            std::span<float* const> outs);

 private:
  WavFileReader(RegularFile file, WavFormat format, std::uint64_t data_offset,
                std::uint32_t total_samples)
      : file_(std::move(file)),
        format_(format),
        data_offset_(data_offset),
        total_samples_(total_samples) {}

  // Reads the raw bytes of up to frame_count frames from start_frame into bytes_; sets
  // `frames` to the frames within the data and returns the whole samples actually read.
  std::size_t load(std::uint32_t start_frame, std::size_t frame_count, std::size_t& frames);

  RegularFile file_;
  WavFormat format_;
  std::uint64_t data_offset_ = 0;
  std::uint32_t total_samples_ = 0;
  std::uint32_t samples_read_ = 0;
  std::vector<unsigned char> bytes_;  // raw bytes of the last read
};

}  // namespace vesk
