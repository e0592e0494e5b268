/*
 * Holds either a WAV or an MP3 reader in one variant and forwards each call to whichever it holds,
 * so the decoding worker can use both through FrameReader. The reader is chosen only by the path's
 * lower-cased extension; the bytes of the file are not looked at before that reader's own open
 * runs. The MP3 reader takes 64-bit frame positions as they are, while the WAV reader takes 32-bit
 * ones, so larger positions are dealt with here and never reach it.
 */
#include "codec/audio_file_reader.h"

#include <algorithm>
#include <limits>

#include "corvane/utf8.h"

namespace vesk {

namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

enum class FileType { Wav, Mp3, Unsupported };

// Matching is exact after lower-casing: "Take.WAV" and "take.wav" both give Wav, while "take.wave"
// or a name with no extension gives Unsupported.
FileType type_of(std::string_view path) {
  const std::string extension = lowercase_extension(path);
  if (extension == "wav") return FileType::Wav;
  if (extension == "mp3") return FileType::Mp3;
  return FileType::Unsupported;
}

}  // namespace

std::uint16_t AudioFileReader::channels() const noexcept {
  return std::visit([](const auto& r) { return r.channels(); }, reader_);
}

std::uint32_t AudioFileReader::sample_rate() const noexcept {
  return std::visit([](const auto& r) { return r.sample_rate(); }, reader_);
}

std::uint64_t AudioFileReader::total_frames() const noexcept {
  return std::visit([](const auto& r) { return r.total_frames(); }, reader_);
}

corvane::Result<std::vector<float>> AudioFileReader::read(std::uint64_t start_frame, std::size_t frame_count) {
  // Overloaded merges the two lambdas into one visitor, so the WAV branch can narrow the position
  // while the MP3 branch passes it on unchanged.
  return std::visit(Overloaded{[&](WavFileReader& wav) -> corvane::Result<std::vector<float>> {
                                 // A WAV file holds fewer than 2^32 frames.
                                 if (start_frame > std::numeric_limits<std::uint32_t>::max()) return {};
                                 return wav.read(static_cast<std::uint32_t>(start_frame), frame_count);
                               },
                               [&](Mp3FileReader& mp3) { return mp3.read(start_frame, frame_count); }},
                    reader_);
}

corvane::Result<void> AudioFileReader::read_channels(std::uint64_t start, std::size_t count,
                                                     std::span<float* const> outs) {
  return std::visit(Overloaded{[&](WavFileReader& wav) -> corvane::Result<void> {
                                 // A start past the 32-bit range lies beyond the end of any WAV
                                 // file, so the outputs are filled with zeros instead of calling
                                 // the reader, which keeps the FrameReader rule that every
                                 // requested sample is written.
                                 if (start <= std::numeric_limits<std::uint32_t>::max()) {
                                   wav.read_channels(static_cast<std::uint32_t>(start), count, outs);
                                 } else {
                                   for (float* out : outs) std::fill_n(out, count, 0.0f);
                                 }
                                 return {};
                               },
                               [&](Mp3FileReader& mp3) { return mp3.read_channels(start, count, outs); }},
                    reader_);
}

std::string lowercase_extension(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  // A dot at index 0 marks a hidden name, not an extension: "/x/.wav" gives "", "/x.y/z" gives ""
  // because only the last component is searched, and "a.b.MP3" gives "mp3".
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string extension(name.substr(dot + 1));
  if (!corvane::is_valid_utf8(extension)) return {};
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

corvane::Result<AudioFileReader> open_audio_file(std::string_view path) {
  switch (type_of(path)) {
    case FileType::Wav: {
      auto wav = WavFileReader::open(path);
      if (!wav) return corvane::pass_on(wav);
      return AudioFileReader(std::move(*wav));
    }
    case FileType::Mp3: {
      auto mp3 = Mp3FileReader::open(path);
      if (!mp3) return corvane::pass_on(mp3);
      return AudioFileReader(std::move(*mp3));
    }
    case FileType::Unsupported:
      break;
  }
  return corvane::fail("unsupported format");
}

corvane::Result<AudioFileReader> open_audio_file_for_decoding(std::string_view path, std::uint64_t expected_frames) {
  // Only MP3 has a length scan worth skipping; WAV and unsupported paths go through the ordinary
  // open.
  if (type_of(path) != FileType::Mp3) return open_audio_file(path);
  auto mp3 = Mp3FileReader::open_for_decoding(path, expected_frames);
  if (!mp3) return corvane::pass_on(mp3);
  return AudioFileReader(std::move(*mp3));
}

}  // namespace vesk
