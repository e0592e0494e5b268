/*
 * Parses a RIFF WAVE header into a WavFormat plus the offset and sample count of its data, then
 * reads frame ranges as floats, either interleaved or split per channel. open walks the chunks
 * with RegularFile::read_at and checks the fmt chunk with parse_fmt. The sample count is bounded
 * by the bytes the file actually holds. Each read goes through load, which clamps the range,
 * fetches raw bytes into bytes_ and counts the whole samples received. with_converter then picks
 * the converter type for the format, and the conversion templates turn exactly those samples into
 * floats; everything else stays 0.0.
 */
#include "codec/wav_file_reader.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "corvane/file_system.h"
#include "corvane/log.h"

namespace vesk {

namespace {

constexpr std::uint16_t kTagPcm = 1;
constexpr std::uint16_t kTagFloat = 3;
// This tag makes parse_fmt take the real format from the sub-format GUID at byte 24 of the chunk.
constexpr std::uint16_t kTagExtensible = 0xFFFE;
// Bytes 2..15 of the KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT GUIDs; bytes 0..1 carry the tag.
constexpr unsigned char kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Little-endian: bytes 0x34 0x12 give 0x1234.
std::uint16_t le16(const unsigned char* p) noexcept {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t le32(const unsigned char* p) noexcept {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// The low 32-bit word comes first in the file.
std::uint64_t le64(const unsigned char* p) noexcept {
  return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

corvane::Error invalid(const std::string& what) { return corvane::fail("invalid WAV format: " + what); }
corvane::Error unsupported(const std::string& what) {
  return corvane::fail("unsupported WAV format: " + what);
}

// Checks a `fmt ` chunk's `length` bytes (as many as the file holds, at most 40).
corvane::Result<WavFormat> parse_fmt(const unsigned char* p, std::size_t length) {
  // The first 16 bytes hold every field read below, up to bits per sample at offset 14. An
  // extensible chunk needs 40 bytes so that its 16-byte GUID at offset 24 is complete.
  if (length < 16) return invalid("fmt chunk too short");
  std::uint16_t tag = le16(p);
  if (tag == kTagExtensible) {
    if (length < 40) return invalid("fmt chunk too short");
    const unsigned char* guid = p + 24;
    if (std::memcmp(guid + 2, kSubFormatTail, sizeof kSubFormatTail) != 0 ||
        (le16(guid) != kTagPcm && le16(guid) != kTagFloat)) {
      return unsupported("extensible sub-format is neither PCM nor IEEE float");
    }
    // From here on the sub-format's tag stands for the format, so an extensible float file is
    // handled like a plain float one.
    tag = le16(guid);
  }
  if (tag != kTagPcm && tag != kTagFloat) return unsupported("format tag " + std::to_string(tag));

  WavFormat format;
  format.channels = le16(p + 2);
  format.sample_rate = le32(p + 4);
  // The byte rate at offsets 8..11 is never read; only the block align is checked.
  const std::uint16_t block_align = le16(p + 12);
  format.bits_per_sample = le16(p + 14);
  format.sample_format = tag == kTagFloat ? WavSampleFormat::Float : WavSampleFormat::Int;

  if (format.channels == 0) return invalid("0 channels");
  if (format.channels > kMaxWavChannels) {
    return invalid(std::to_string(format.channels) + " channels (at most " +
                   std::to_string(kMaxWavChannels) + ")");
  }
  if (format.sample_rate == 0) return invalid("sample rate 0");
  const std::uint16_t bits = format.bits_per_sample;
  if (format.sample_format == WavSampleFormat::Int && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return unsupported(std::to_string(bits) + "-bit integer samples");
  }
  if (format.sample_format == WavSampleFormat::Float && bits != 32 && bits != 64) {
    return unsupported(std::to_string(bits) + "-bit float samples");
  }
  // Example: 2 channels of 24 bits need a block align of 6, and a file claiming 8 is refused,
  // since open and load step through frames by channels × bytes per sample.
  if (block_align != format.channels * (bits / 8)) {
    return invalid("block align " + std::to_string(block_align) + " for " + std::to_string(format.channels) +
                   " channels of " + std::to_string(bits) + " bits");
  }
  return format;
}

// The nearest float; doubles beyond the float range become infinities (a plain conversion
// would be undefined there).
float nearest_float(double value) noexcept {
  // Half a unit in the last place above the largest float: from here on rounding overflows.
  constexpr double kOverflow = 0x1.ffffffp127;
  if (value >= kOverflow) return std::numeric_limits<float>::infinity();
  if (value <= -kOverflow) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

struct FromU8 {
  static constexpr std::size_t kWidth = 1;
  float operator()(const unsigned char* p) const noexcept {
    // Example: a stored 0 reads −128/127 ≈ −1.008, 128 reads 0.0 and 255 reads 1.0.
    return static_cast<float>(static_cast<int>(p[0]) - 128) / 127.0f;
  }
};
struct FromS16 {
  static constexpr std::size_t kWidth = 2;
  float operator()(const unsigned char* p) const noexcept {
    // −32768 reads −32768/32767, slightly below −1.
    return static_cast<float>(static_cast<std::int16_t>(le16(p))) / 32767.0f;
  }
};
struct FromS24 {
  static constexpr std::size_t kWidth = 3;
  float operator()(const unsigned char* p) const noexcept {
    // The three bytes go into the top of a 32-bit word, and the arithmetic shift right by 8
    // extends the sign. Bytes FF FF FF give −256 >> 8 = −1, which reads −1/8388607.
    const std::uint32_t raw = static_cast<std::uint32_t>(p[0] << 8) | (static_cast<std::uint32_t>(p[1]) << 16) |
                              (static_cast<std::uint32_t>(p[2]) << 24);
    return static_cast<float>(static_cast<std::int32_t>(raw) >> 8) / 8388607.0f;
  }
};
struct FromS32 {
  static constexpr std::size_t kWidth = 4;
  float operator()(const unsigned char* p) const noexcept {
    // −2^31 reads exactly −1.0. 2^31−1 rounds to the float 2^31 and so reads 1.0.
    return static_cast<float>(static_cast<std::int32_t>(le32(p))) * 0x1p-31f;
  }
};
struct FromF32 {
  static constexpr std::size_t kWidth = 4;
  // The bits are taken as they are, so NaNs and infinities pass through unchanged.
  float operator()(const unsigned char* p) const noexcept { return std::bit_cast<float>(le32(p)); }
};
struct FromF64 {
  static constexpr std::size_t kWidth = 8;
  float operator()(const unsigned char* p) const noexcept { return nearest_float(std::bit_cast<double>(le64(p))); }
};

// Converts `samples` interleaved samples at `src` into out[0..samples).
template <class Convert>
void convert_interleaved(const unsigned char* src, std::size_t samples, float* out) noexcept {
  const Convert convert;
  // Samples are kWidth bytes apart, so sample i starts at byte i × kWidth.
  for (std::size_t i = 0; i < samples; ++i) out[i] = convert(src + i * Convert::kWidth);
}

// Converts `samples` interleaved samples of `channels` channels at `src` into outs[c][frame].
template <class Convert>
void convert_deinterleaved(const unsigned char* src, std::size_t samples, std::size_t channels,
                           std::span<float* const> outs) noexcept {
  const Convert convert;
  constexpr std::size_t w = Convert::kWidth;
  const std::size_t frames = samples / channels;
  // Mono and stereo get their own loops. In every branch, frame f of channel c comes from
  // interleaved sample f × channels + c.
  if (channels == 1) {
    float* out = outs[0];
    for (std::size_t f = 0; f < frames; ++f) out[f] = convert(src + f * w);
  } else if (channels == 2) {
    float* left = outs[0];
    float* right = outs[1];
    for (std::size_t f = 0; f < frames; ++f) {
      left[f] = convert(src + 2 * f * w);
      right[f] = convert(src + (2 * f + 1) * w);
    }
  } else {
    for (std::size_t f = 0; f < frames; ++f) {
      for (std::size_t c = 0; c < channels; ++c) outs[c][f] = convert(src + (f * channels + c) * w);
    }
  }
  // A frame cut short by a short read: its samples that were read.
  for (std::size_t i = frames * channels; i < samples; ++i) outs[i % channels][i / channels] = convert(src + i * w);
}

// Calls `body` with the converter type of `format` (a value of it).
template <class Body>
void with_converter(const WavFormat& format, Body&& body) {
  if (format.sample_format == WavSampleFormat::Float) {
    // parse_fmt lets only 32 and 64 bits through for floats, so anything other than 32 here is 64.
    if (format.bits_per_sample == 32) body(FromF32{});
    else body(FromF64{});
    return;
  }
  switch (format.bits_per_sample) {
    case 8: body(FromU8{}); break;
    case 16: body(FromS16{}); break;
    case 24: body(FromS24{}); break;
    // After parse_fmt, 32 is the only integer width left for this branch.
    default: body(FromS32{}); break;
  }
}

std::string seconds_text(double seconds) {
  char buf[512];
  // Fixed notation writes every integer digit, hence the large buffer. A value that still does not
  // fit reads "?".
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, seconds, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

}  // namespace

std::string WavFormat::debug_text() const {
  return "WavFormat { channels: " + std::to_string(channels) + ", sample_rate: " + std::to_string(sample_rate) +
         ", bits_per_sample: " + std::to_string(bits_per_sample) +
         ", sample_format: " + (sample_format == WavSampleFormat::Float ? "Float" : "Int") + " }";
}

corvane::Result<WavFileReader> WavFileReader::open(std::string_view path) {
  auto file = RegularFile::open(path);
  if (!file) return corvane::pass_on(file);
  return open(std::move(*file));
}

corvane::Result<WavFileReader> WavFileReader::open(RegularFile file) {
  // This is the size taken at open. Every bound below uses it, and the RIFF size is never
  // consulted.
  const std::uint64_t size = file.size();
  unsigned char riff[12];
  const auto head = file.read_at(0, riff, sizeof riff);
  if (head.error != 0) return corvane::fail(corvane::os_error_text(head.error));
  // Bytes 4..7, the RIFF size, are not read.
  if (head.bytes < sizeof riff || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    return corvane::fail("not a RIFF WAVE file");
  }

  // Walk the chunks up to the real end of the file; the first `fmt ` and `data` count.
  std::optional<WavFormat> format;
  std::optional<std::uint64_t> data_offset;
  std::uint64_t data_size = 0;
  std::uint64_t offset = 12;
  // The walk stops at the first header that would run past the file's end, or once both chunks
  // have been found.
  while (offset + 8 <= size && !(format && data_offset)) {
    unsigned char header[8];
    const auto got = file.read_at(offset, header, sizeof header);
    if (got.error != 0) return corvane::fail(corvane::os_error_text(got.error));
    // A header cut short, for example because the file shrank after open, ends the walk.
    if (got.bytes < sizeof header) break;
    const std::uint32_t chunk_size = le32(header + 4);
    const std::uint64_t body = offset + 8;
    if (!format && std::memcmp(header, "fmt ", 4) == 0) {
      unsigned char fmt[40] = {};
      // Only the first 40 bytes of a longer fmt chunk are read. A shorter chunk, or one cut off by
      // the end of the file, passes its real length to parse_fmt, which refuses anything under 16.
      const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_size, sizeof fmt));
      const auto read = file.read_at(body, fmt, wanted);
      if (read.error != 0) return corvane::fail(corvane::os_error_text(read.error));
      auto parsed = parse_fmt(fmt, read.bytes);
      if (!parsed) return corvane::pass_on(parsed);
      format = *parsed;
    } else if (!data_offset && std::memcmp(header, "data", 4) == 0) {
      data_offset = body;
      // The claimed size is kept here and clamped to the bytes present below.
      data_size = chunk_size;
    }
    // Chunks are padded to an even length. Example: a 17-byte chunk at offset 36 puts the next
    // header at 36 + 8 + 17 + 1 = 62. The offset is 64-bit, so a huge chunk size cannot wrap
    // around; it simply ends the loop.
    offset = body + chunk_size + (chunk_size & 1u);
  }
  if (!format) return corvane::fail("missing fmt chunk");
  if (!data_offset) return corvane::fail("missing data chunk");

  // Only the bytes the file really holds count, whatever the header claims.
  const std::uint64_t present = size > *data_offset ? size - *data_offset : 0;
  const std::uint64_t block_align = std::uint64_t{format->channels} * (format->bits_per_sample / 8);
  // Example: 16-bit stereo has a block align of 4. If the header claims 1000 bytes but only 998
  // lie past the data offset, 998 / 4 gives 249 frames and the trailing partial frame is dropped.
  const std::uint64_t frames = std::min(data_size, present) / block_align;
  // The result fits in 32 bits: frames × channels is at most data_size / bytes per sample, which
  // is at most 2^32 − 1.
  const auto total_samples = static_cast<std::uint32_t>(frames * format->channels);

  WavFileReader reader(std::move(file), *format, *data_offset, total_samples);
  // The integer division counts whole frames before converting to seconds.
  const double seconds =
      static_cast<double>(total_samples / format->channels) / static_cast<double>(format->sample_rate);
  corvane::log::debug("WAV decoder created: " + format->debug_text() + ", duration " + seconds_text(seconds) +
                      " seconds");
  return reader;
}

WavFileReader::~WavFileReader() {
  // A moved-from reader holds a moved-from RegularFile with fd −1, so it logs nothing.
  if (file_.fd() >= 0) corvane::log::debug("WAV decoder dropped");
}

std::size_t WavFileReader::load(std::uint32_t start_frame, std::size_t frame_count, std::size_t& frames) {
  const std::size_t width = format_.bits_per_sample / 8;
  const std::size_t block_align = width * format_.channels;
  const std::uint64_t total = total_frames();
  // Example: with 1000 frames in total, start 990 and count 16 give 10 frames. A start of 1000 or
  // more gives 0.
  frames = start_frame >= total ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(frame_count, total - start_frame));
  // The position is set to the end of the clamped range even when the read below comes up short.
  // It is at most total_samples, so it fits in 32 bits.
  samples_read_ = static_cast<std::uint32_t>((std::uint64_t{start_frame} + frames) * format_.channels);
  // With no frames, bytes_ is left as it was and no sample is converted.
  if (frames == 0) return 0;
  bytes_.resize(frames * block_align);
  // An I/O error or an early end of file only shortens got.bytes; the error itself is not
  // returned.
  const auto got = file_.read_at(data_offset_ + std::uint64_t{start_frame} * block_align, bytes_.data(), bytes_.size());
  // Only whole samples count. Example: 10 bytes of 24-bit data give 3 samples, and the partial
  // fourth is left out.
  return got.bytes / width;
}

corvane::Result<std::vector<float>> WavFileReader::read(std::uint32_t start_frame, std::size_t frame_count) {
  std::size_t frames = 0;
  const std::size_t samples = load(start_frame, frame_count, frames);
  // The output starts zero-filled, so samples beyond a short read stay 0.0.
  std::vector<float> out(frames * format_.channels, 0.0f);
  // The template lambda takes the converter type from the value that with_converter passes in.
  with_converter(format_, [&]<class Convert>(Convert) {
    convert_interleaved<Convert>(bytes_.data(), samples, out.data());
  });
  return out;
}

std::size_t WavFileReader::read_channels(std::uint32_t start_frame, std::size_t frame_count,
                                         std::span<float* const> outs) {
  std::size_t frames = 0;
  const std::size_t samples = load(start_frame, frame_count, frames);
  with_converter(format_, [&]<class Convert>(Convert) {
    convert_deinterleaved<Convert>(bytes_.data(), samples, format_.channels, outs);
  });
  // Channel c holds samples / channels samples, and one more when a short read cut its frame
  // after channel c.
  const std::size_t channels = format_.channels;
  for (std::size_t c = 0; c < channels; ++c) {
    // Example: 2 channels and 5 samples mean channel 0 got 3 values and channel 1 got 2. Zeros
    // then run from those positions up to frame_count.
    const std::size_t written = samples / channels + (c < samples % channels ? 1 : 0);
    // Each outs[c] must have room for frame_count floats, not just for the frames returned.
    std::fill(outs[c] + written, outs[c] + frame_count, 0.0f);
  }
  return frames;
}

}  // namespace vesk
