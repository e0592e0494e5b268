#pragma once
// An imported audio file, WAV or MP3, chosen by the path's extension.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "codec/frame_reader.h"
#include "codec/mp3_file_reader.h"
#include "codec/wav_file_reader.h"
#include "corvane/result.h"

namespace vesk {

class AudioFileReader final : public FrameReader {
 public:
  // The tag of the reader: 0 WAV, 1 MP3 (the variant's index).
  enum class Kind : std::uint8_t { Wav = 0, Mp3 = 1 };

  explicit AudioFileReader(WavFileReader wav) : reader_(std::move(wav)) {}
  explicit AudioFileReader(Mp3FileReader mp3) : reader_(std::move(mp3)) {}
  AudioFileReader(AudioFileReader&&) noexcept = default;

  Kind kind() const noexcept { return static_cast<Kind>(reader_.index()); }
  std::uint16_t channels() const noexcept override;
  std::uint32_t sample_rate() const noexcept;
  std::uint64_t total_frames() const noexcept override;

  // Up to frame_count frames from start_frame as interleaved floats (see the readers).
  corvane::Result<std::vector<float>> read(std::uint64_t start_frame, std::size_t frame_count);

  corvane::Result<void> read_channels(std::uint64_t start, std::size_t count, std::span<float* const> outs) override;

 private:
  std::variant<WavFileReader, Mp3FileReader> reader_;
};

// The path's extension, lower-cased (ASCII): the text after the last "." of the last path
// component, when that dot is not the component's first character. "" when there is none
// or when it is not UTF-8.
std::string lowercase_extension(std::string_view path);

// Opens `path` by its lower-cased extension: "wav" as WAV, "mp3" as MP3 (scanned for its
// exact length); anything else fails with "unsupported format".
corvane::Result<AudioFileReader> open_audio_file(std::string_view path);

// The same for one decoding pass over a file already opened once and found to hold
// `expected_frames` frames: an MP3 file is not scanned again (see
// Mp3FileReader::open_for_decoding).
corvane::Result<AudioFileReader> open_audio_file_for_decoding(std::string_view path, std::uint64_t expected_frames);

}  // namespace vesk
