// The WAV reader against files that sox and ffmpeg write, and against crafted headers.

#include "codec/wav_file_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "codec/audio_file_reader.h"
#include "corvane/testing/stdout_capture.h"
#include "corvane/testing/test_files.h"
#include "corvane/testing/tools.h"

namespace {

using corvane::testing::run_tool;
using corvane::testing::StdoutCapture;
using corvane::testing::TempFolder;
using corvane::testing::write_bytes;
using vesk::WavFileReader;
using vesk::WavSampleFormat;

// Copies the values' object bytes as they lie in memory, in the host's byte order, to make raw
// input for the conversion tools.
template <class T>
std::string raw_of(const std::vector<T>& values) {
  std::string bytes(values.size() * sizeof(T), '\0');
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// 24-bit little-endian samples.
std::string raw_s24(const std::vector<std::int32_t>& values) {
  // Each 24-bit value is stored as three bytes, lowest byte first.
  std::string bytes;
  for (std::int32_t v : values) {
    const auto u = static_cast<std::uint32_t>(v);
    // Only the low three bytes of the two's-complement value are kept: -1 becomes FF FF FF and
    // 8388607 becomes FF FF 7F.
    bytes += {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF), static_cast<char>((u >> 16) & 0xFF)};
  }
  return bytes;
}

std::uint16_t format_tag_of(const std::string& wav_bytes) {
  // Reads the 16-bit little-endian field at bytes 20 and 21. That is the format tag when fmt is
  // the first chunk, after the 12-byte RIFF header and the 8-byte fmt chunk header.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(wav_bytes[20]) |
                                    (static_cast<unsigned char>(wav_bytes[21]) << 8));
}

// Expects the same values, bit for bit (NaN-free inputs, so == on the bits is exact).
void expect_bits(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
  // Asserting the size first keeps the indexing below in bounds for both vectors.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i]))
        << what << " sample " << i << ": " << got[i] << " vs " << want[i];
}

// Each case converts raw samples with sox or ffmpeg into a WAV, then checks the tag the tool
// wrote, the format the reader reports and every decoded float, bit for bit, for mono and stereo.
TEST(WavFileReader, ValuesOfFilesThatSoxAndFfmpegWrite) {
  const std::vector<int> u8_stored = {255, 0, 128, 129, 127, 1, 200, 64};
  const std::vector<std::int16_t> s16 = {-32768, 32767, 0, 1, -1, 12345, -20000, 300};
  const std::vector<std::int32_t> s24 = {-8388608, 8388607, 0, 1, -1, 1234567, -4000000, 77};
  const std::vector<std::int32_t> s32 = {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                                         0, 1, -1, 123456789, -987654321, 64};
  // sox passes floats through 32-bit integers: values on that grid survive it exactly.
  const std::vector<float> f32_in_range = {0.5f, -0.25f, 0x1p-20f, -1.0f, 0.375f, 0.0f, -0.75f, 0x1.5p-9f};
  const std::vector<float> f32_beyond = {1.5f, -2.0f, 1e10f, -3.25f, 0.1f, 0.0f, 7.0f, -1e-30f};
  const std::vector<double> f64 = {0.1, -2.0, 1.5, 1e300, -1e300, 1e-50, 0.333333333333, -1.0};

  std::vector<float> u8_want, s16_want, s24_want, s32_want, f64_want;
  // Unsigned 8-bit samples are centred on 128 and divided by 127: stored 255 gives 127 / 127 =
  // 1.0, and stored 0 gives -128 / 127, just below -1.
  for (int v : u8_stored) u8_want.push_back(static_cast<float>(v - 128) / 127.0f);
  // 16- and 24-bit samples divide by the positive maximum, so the most negative code lands
  // slightly below -1, as checked for s16 below.
  for (auto v : s16) s16_want.push_back(static_cast<float>(v) / 32767.0f);
  for (auto v : s24) s24_want.push_back(static_cast<float>(v) / 8388607.0f);
  // 32-bit samples are scaled by 2^-31 instead. The int maximum 2147483647 rounds to 2^31 as a
  // float, so it comes out as exactly 1.0.
  for (auto v : s32) s32_want.push_back(static_cast<float>(v) * 0x1p-31f);
  // Doubles are expected rounded to float. Magnitudes past 1e39, beyond float range, become
  // infinity with their sign, and 1e-50 rounds to 0.
  for (double v : f64) {
    f64_want.push_back(std::fabs(v) > 1e39 ? std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(v))
                                           : static_cast<float>(v));
  }
  // The Part's edge cases, spelled out.
  EXPECT_EQ(u8_want[0], 1.0f);
  // Stored byte 0 is the lowest u8 code, and it decodes below -1.
  EXPECT_EQ(u8_want[1], -128.0f / 127.0f);
  EXPECT_EQ(s16_want[0], -32768.0f / 32767.0f);
  EXPECT_EQ(s32_want[1], 1.0f);

  // Each stored value becomes one byte of the raw u8 input.
  std::string u8_raw;
  for (int v : u8_stored) u8_raw.push_back(static_cast<char>(v));

  struct Case {
    std::string name;
    std::string raw;
    std::string tool;  // "sox" or "ffmpeg"
    std::string raw_type;  // sox -t / ffmpeg -f
    std::uint16_t bits;
    WavSampleFormat sample_format;
    std::uint16_t tag;  // the format tag the tool writes
    std::vector<float> want;
  };
  // Every case has 8 values: 8 frames in mono and 4 in stereo.
  const std::vector<Case> cases = {
      {"u8", u8_raw, "sox", "u8", 8, WavSampleFormat::Int, 1, u8_want},
      {"s16", raw_of(s16), "sox", "s16", 16, WavSampleFormat::Int, 1, s16_want},
      {"s24", raw_s24(s24), "sox", "s24", 24, WavSampleFormat::Int, 0xFFFE, s24_want},
      {"s32", raw_of(s32), "sox", "s32", 32, WavSampleFormat::Int, 0xFFFE, s32_want},
      {"f32", raw_of(f32_in_range), "sox", "f32", 32, WavSampleFormat::Float, 3, f32_in_range},
      {"f32 beyond 1", raw_of(f32_beyond), "ffmpeg", "f32le", 32, WavSampleFormat::Float, 0xFFFE, f32_beyond},
      {"f64", raw_of(f64), "ffmpeg", "f64le", 64, WavSampleFormat::Float, 0xFFFE, f64_want},
  };

  TempFolder dir;
  for (const auto& c : cases) {
    for (const std::uint16_t channels : {1, 2}) {
      const std::string what = c.name + (channels == 1 ? " mono" : " stereo");
      const std::string raw = dir / "in.raw";
      // Naming the WAV by raw type and channel count gives each conversion its own output file,
      // while in.raw is rewritten for every conversion.
      const std::string wav = dir / (c.raw_type + std::to_string(channels) + ".wav");
      write_bytes(raw, c.raw);
      const std::string ch = std::to_string(channels);
      if (c.tool == "sox") {
        // sox takes the raw sample type from -t. ffmpeg takes it from -f, and the matching
        // pcm_f32le or pcm_f64le codec decides the float width it writes.
        ASSERT_TRUE(run_tool({"sox", "-t", c.raw_type, "-r", "44100", "-c", ch, raw, wav})) << what;
      } else {
        ASSERT_TRUE(run_tool({"ffmpeg", "-v", "error", "-y", "-f", c.raw_type, "-ar", "44100", "-ac", ch, "-i", raw,
                              "-c:a", c.raw_type == "f32le" ? "pcm_f32le" : "pcm_f64le", wav}))
            << what;
      }
      const std::string bytes = corvane::testing::read_bytes(wav);
      // More than 44 bytes means a header and some data are present, and bytes 20 and 21 exist for
      // format_tag_of.
      ASSERT_GT(bytes.size(), 44u);
      EXPECT_EQ(format_tag_of(bytes), c.tag) << what;

      auto reader = WavFileReader::open(wav);
      ASSERT_TRUE(reader.has_value()) << what << ": " << reader.error();
      EXPECT_EQ(reader->channels(), channels) << what;
      EXPECT_EQ(reader->sample_rate(), 44100u) << what;
      EXPECT_EQ(reader->format().bits_per_sample, c.bits) << what;
      EXPECT_EQ(reader->format().sample_format, c.sample_format) << what;
      // Frames are values divided by channels: 8 values give 8 mono frames or 4 stereo frames.
      EXPECT_EQ(reader->total_frames(), c.want.size() / channels) << what;

      // 1000 frames is more than the file has; the result holds only the frames in the data, since
      // the sizes must match exactly.
      expect_bits(reader->read(0, 1000).value(), c.want, what + ", read");
      // From a later frame, in both forms.
      const std::vector<float> tail(c.want.begin() + channels, c.want.end());
      // Starting at frame 1 drops the first channels values: 7 remain in mono and 6 in stereo.
      expect_bits(reader->read(1, 1000).value(), tail, what + ", read from frame 1");
      // 9 frames is more than either layout holds. The -7 fill marks entries that are never
      // written, so the zeros past the data are seen to be written by the reader.
      std::vector<std::vector<float>> outs(channels, std::vector<float>(9, -7.0f));
      std::vector<float*> ptrs;
      for (auto& o : outs) ptrs.push_back(o.data());
      // read_channels returns the number of frames taken from the data (8 mono or 4 stereo), not
      // the 9 asked for.
      EXPECT_EQ(reader->read_channels(0, 9, ptrs), c.want.size() / channels);
      for (std::size_t i = 0; i < c.want.size(); ++i) {
        // Interleaved value i belongs to channel i % channels at frame i / channels: in stereo, i
        // = 5 is channel 1, frame 2.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(outs[i % channels][i / channels]), std::bit_cast<std::uint32_t>(c.want[i]))
            << what << " de-interleaved sample " << i;
      }
      // Past the end of the sample data the frames asked for read as silence.
      for (std::size_t f = c.want.size() / channels; f < 9; ++f)
        for (std::size_t ch = 0; ch < channels; ++ch) EXPECT_EQ(outs[ch][f], 0.0f) << what << " frame " << f;
    }
  }
}

// Little-endian fields and chunks for crafted files.
std::string le16(std::uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
// The low 16 bits are written first, then the high 16 bits, so the whole value is little-endian.
std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// Chunks are kept at even length: an odd body gets one zero byte that its size field leaves out,
// so "abc" takes 4 bytes with size 3.
std::string chunk(const std::string& id, const std::string& body) {
  std::string out = id + le32(static_cast<std::uint32_t>(body.size())) + body;
  if (body.size() % 2) out.push_back('\0');
  return out;
}
// Writes whatever size is claimed, with no padding, to build chunks whose size field disagrees
// with the bytes that follow.
std::string chunk_claiming(const std::string& id, std::uint32_t size, const std::string& body) {
  return id + le32(size) + body;
}

// The defaults form a valid 16-bit mono 8000 Hz PCM format; cases override single fields to break
// it. The fields are 32-bit, but le16 keeps only their low 16 bits.
struct Fmt {
  std::uint32_t tag = 1;
  std::uint32_t channels = 1;
  std::uint32_t rate = 8000;
  std::uint32_t block_align = 2;
  std::uint32_t bits = 16;
};

std::string fmt_body(const Fmt& f) {
  // Builds the 16-byte body: tag, channels, rate, a byte rate derived as rate * block_align, block
  // align and bits.
  return le16(f.tag) + le16(f.channels) + le32(f.rate) + le32(f.rate * f.block_align) + le16(f.block_align) + le16(f.bits);
}
std::string fmt_chunk(const Fmt& f) { return chunk("fmt ", fmt_body(f)); }

std::string extensible_fmt_chunk(std::uint32_t sub_format, std::uint32_t channels, std::uint32_t bits) {
  // Here block align always agrees with channels and bits: 1 channel of 16 bits gives 2.
  const Fmt f{0xFFFE, channels, 8000, channels * bits / 8, bits};
  const std::string guid_tail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  // After the 16-byte body come an extension size of 22 and 22 bytes: the bits again, a zero
  // 32-bit field, and a 16-byte sub-format whose first two bytes carry sub_format and whose other
  // 14 are fixed.
  return chunk("fmt ", fmt_body(f) + le16(22) + le16(bits) + le32(0) + le16(sub_format) + guid_tail);
}

// The RIFF size counts the WAVE id plus all chunks, which is the file size minus 8.
std::string riff(const std::string& chunks) { return "RIFF" + le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks; }
// Writes the RIFF size as given, to make files whose outer size is wrong.
std::string riff_sized(std::uint32_t size, const std::string& chunks) { return "RIFF" + le32(size) + "WAVE" + chunks; }

// Four 16-bit mono samples: 1000, -1000, 32767, -32768.
const std::string kFourSamples = le16(1000) + le16(static_cast<std::uint16_t>(-1000)) + le16(32767) + le16(0x8000);

// More channels than the engine plays: the de-interleaving read gives each channel exactly
// the samples that the interleaved read gives, over a stretch longer than a read buffer.
TEST(WavFileReader, ReadChannelsOfThreeChannelsEqualsTheInterleavedRead) {
  constexpr std::size_t kFrames = 20000;
  std::vector<std::int16_t> s16(3 * kFrames);
  std::vector<std::int32_t> s24(3 * kFrames);
  for (std::size_t i = 0; i < s16.size(); ++i) {
    // Multiplying the index and wrapping at 65536 spreads values over the whole 16-bit range
    // starting at -32768; the s24 line does the same over the 24-bit range.
    s16[i] = static_cast<std::int16_t>(static_cast<int>((i * 7919) % 65536) - 32768);
    s24[i] = static_cast<std::int32_t>((i * 104729) % 16777216) - 8388608;
  }
  TempFolder dir;
  for (const auto& [type, raw] : {std::pair<std::string, std::string>{"s16", raw_of(s16)}, {"s24", raw_s24(s24)}}) {
    SCOPED_TRACE(type);
    write_bytes(dir / "in.raw", raw);
    const std::string wav = dir / (type + ".wav");
    ASSERT_TRUE(run_tool({"sox", "-t", type, "-r", "8000", "-c", "3", dir / "in.raw", wav}));
    auto reader = WavFileReader::open(wav);
    ASSERT_TRUE(reader.has_value()) << reader.error();
    ASSERT_EQ(reader->channels(), 3u);
    // Three spans are read: the whole file; 12345 frames from frame 7, inside the file; and 30
    // frames from 19990, of which only 10 exist, so the last 20 must come back as zeros.
    for (const auto& [start, count] : {std::pair<std::uint32_t, std::size_t>{0, kFrames}, {7, 12345}, {19990, 30}}) {
      SCOPED_TRACE(::testing::Message() << start << " + " << count);
      const std::vector<float> interleaved = reader->read(start, count).value();
      std::vector<std::vector<float>> outs(3, std::vector<float>(count, -7.0f));
      std::vector<float*> ptrs{outs[0].data(), outs[1].data(), outs[2].data()};
      const std::size_t within = reader->read_channels(start, count, ptrs);
      // The de-interleaving read reports the same frame count as the interleaved read returned: 10
      // for the last span.
      ASSERT_EQ(within, interleaved.size() / 3);
      std::size_t wrong = 0;
      // Mismatches are counted into one number, so a failure reports once rather than once per
      // sample.
      for (std::size_t i = 0; i < interleaved.size(); ++i)
        wrong += std::bit_cast<std::uint32_t>(outs[i % 3][i / 3]) != std::bit_cast<std::uint32_t>(interleaved[i]);
      // Every frame past the data must have been overwritten from -7 to 0 in all three channels.
      for (std::size_t f = within; f < count; ++f)
        for (const auto& out : outs) wrong += out[f] != 0.0f;
      EXPECT_EQ(wrong, 0u);
    }
  }
}

// Each hand-built file either opens with a given frame count, and its four 16-bit samples read
// back where present, or fails with an exact error text.
TEST(WavFileReader, CraftedHeaders) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;          // expected error, or "" to open
    std::uint64_t frames = 0;   // frames when it opens
  };
  const Fmt plain;
  // Size fields that claim more than the file holds are cut to what is there: a data chunk
  // claiming 0xFFFFFFFF with no body gives 0 frames. The stereo case with 10 data bytes keeps 2
  // whole 4-byte frames. The 65535-channel block align is reduced mod 65536 to fit its field. A
  // junk chunk claiming 0x7FFFFFFF bytes hides the data chunk after it.
  const std::vector<Case> cases = {
      {"plain", riff(fmt_chunk(plain) + chunk("data", kFourSamples)), "", 4},
      {"44 bytes claiming 4 GiB", riff(fmt_chunk(plain) + chunk_claiming("data", 0xFFFFFFFF, "")), "", 0},
      {"data size past the end", riff(fmt_chunk(plain) + chunk_claiming("data", 1000000, kFourSamples)), "", 4},
      {"RIFF size 0", riff_sized(0, fmt_chunk(plain) + chunk("data", kFourSamples)), "", 4},
      {"RIFF size 0xFFFFFFFF", riff_sized(0xFFFFFFFF, fmt_chunk(plain) + chunk("data", kFourSamples)), "", 4},
      {"odd-sized unknown chunk before data", riff(fmt_chunk(plain) + chunk("junk", "abc") + chunk("data", kFourSamples)), "", 4},
      {"fact, LIST and bext chunks", riff(chunk("fact", le32(4)) + fmt_chunk(plain) + chunk("LIST", "INFOxxxx") +
                                              chunk("bext", std::string(7, 'b')) + chunk("data", kFourSamples)),
       "", 4},
      {"data before fmt", riff(chunk("data", kFourSamples) + fmt_chunk(plain)), "", 4},
      {"half a frame at the end", riff(fmt_chunk(Fmt{1, 2, 8000, 4, 16}) + chunk("data", kFourSamples + "\x01\x02")), "", 2},
      {"fmt 18 bytes", riff(chunk("fmt ", fmt_body(plain) + le16(0)) + chunk("data", kFourSamples)), "", 4},
      {"extensible PCM", riff(extensible_fmt_chunk(1, 1, 16) + chunk("data", kFourSamples)), "", 4},
      {"block align 0", riff(fmt_chunk(Fmt{1, 1, 8000, 0, 16}) + chunk("data", kFourSamples)),
       "invalid WAV format: block align 0 for 1 channels of 16 bits"},
      {"block align disagrees", riff(fmt_chunk(Fmt{1, 2, 8000, 2, 16}) + chunk("data", kFourSamples)),
       "invalid WAV format: block align 2 for 2 channels of 16 bits"},
      {"0 channels", riff(fmt_chunk(Fmt{1, 0, 8000, 0, 16}) + chunk("data", kFourSamples)), "invalid WAV format: 0 channels"},
      {"sample rate 0", riff(fmt_chunk(Fmt{1, 1, 0, 2, 16}) + chunk("data", kFourSamples)),
       "invalid WAV format: sample rate 0"},
      {"65535 channels", riff(fmt_chunk(Fmt{1, 65535, 8000, 65535 * 2 % 65536, 16}) + chunk("data", kFourSamples)),
       "invalid WAV format: 65535 channels (at most 64)"},
      {"65 channels", riff(fmt_chunk(Fmt{1, 65, 8000, 130, 16}) + chunk("data", std::string(130, '\0'))),
       "invalid WAV format: 65 channels (at most 64)"},
      {"fmt too short", riff(chunk("fmt ", fmt_body(plain).substr(0, 14)) + chunk("data", kFourSamples)),
       "invalid WAV format: fmt chunk too short"},
      {"extensible fmt too short", riff(chunk("fmt ", fmt_body(Fmt{0xFFFE, 1, 8000, 2, 16}) + le16(0)) + chunk("data", kFourSamples)),
       "invalid WAV format: fmt chunk too short"},
      {"fmt cut by the end of the file", riff(chunk_claiming("fmt ", 16, fmt_body(plain).substr(0, 10))),
       "invalid WAV format: fmt chunk too short"},
      {"chunk size past the end", riff(fmt_chunk(plain) + chunk_claiming("junk", 0x7FFFFFFF, "") + chunk("data", kFourSamples)),
       "missing data chunk"},
      {"no data", riff(fmt_chunk(plain)), "missing data chunk"},
      {"no fmt", riff(chunk("data", kFourSamples)), "missing fmt chunk"},
      {"RIFF without WAVE", "RIFF" + le32(40) + "AVI " + fmt_chunk(plain) + chunk("data", kFourSamples), "not a RIFF WAVE file"},
      {"ID3 tag before RIFF", "ID3\x03" + std::string(6, '\0') + riff(fmt_chunk(plain) + chunk("data", kFourSamples)),
       "not a RIFF WAVE file"},
      {"empty file", "", "not a RIFF WAVE file"},
      {"ADPCM", riff(fmt_chunk(Fmt{2, 1, 8000, 2, 16}) + chunk("data", kFourSamples)), "unsupported WAV format: format tag 2"},
      {"12-bit integers", riff(fmt_chunk(Fmt{1, 1, 8000, 1, 12}) + chunk("data", kFourSamples)),
       "unsupported WAV format: 12-bit integer samples"},
      {"16-bit floats", riff(fmt_chunk(Fmt{3, 1, 8000, 2, 16}) + chunk("data", kFourSamples)),
       "unsupported WAV format: 16-bit float samples"},
      {"extensible of another kind", riff(extensible_fmt_chunk(2, 1, 16) + chunk("data", kFourSamples)),
       "unsupported WAV format: extensible sub-format is neither PCM nor IEEE float"},
  };
  TempFolder dir;
  for (const auto& c : cases) {
    const std::string path = dir / "crafted.wav";
    write_bytes(path, c.bytes);
    auto reader = WavFileReader::open(path);
    // An empty expected error marks a case that must open.
    if (!c.error.empty()) {
      ASSERT_FALSE(reader.has_value()) << c.name;
      EXPECT_EQ(reader.error(), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(reader.has_value()) << c.name << ": " << reader.error();
    EXPECT_EQ(reader->total_frames(), c.frames) << c.name;
    // 100 frames is more than any case has, so the sample count shows the frames in the file.
    const auto samples = reader->read(0, 100).value();
    EXPECT_EQ(samples.size(), c.frames * reader->channels()) << c.name;
    if (c.frames == 4) {
      // 32767 reads as exactly 1.0, and -32768 reads as -32768 / 32767, just below -1.
      EXPECT_EQ(samples, (std::vector<float>{1000 / 32767.0f, -1000 / 32767.0f, 1.0f, -32768 / 32767.0f})) << c.name;
    }
  }
}

TEST(WavFileReader, SamplesThatCannotBeReadAreZero) {
  TempFolder dir;
  const std::string path = dir / "shrinks.wav";
  write_bytes(path, riff(fmt_chunk(Fmt{}) + chunk("data", kFourSamples)));
  auto reader = WavFileReader::open(path);
  ASSERT_TRUE(reader.has_value());
  // The file loses its last three bytes after opening: one sample and a half are gone.
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(corvane::testing::read_bytes(path).size() - 3)), 0);
  // The third sample lost its high byte and the fourth is gone, so both read as 0; the read still
  // gives back all 4 values.
  EXPECT_EQ(reader->read(0, 4).value(), (std::vector<float>{1000 / 32767.0f, -1000 / 32767.0f, 0.0f, 0.0f}));
  // samples_read counts the 4 samples handed out, zeros included.
  EXPECT_EQ(reader->samples_read(), 4u);
}

TEST(WavFileReader, NotRegularFilesAndOsErrors) {
  TempFolder dir;
  // A FIFO with no writer, a folder and a character device all get the same refusal, and the FIFO
  // case returns instead of waiting for a writer.
  ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
  ::mkdir((dir / "folder.wav").c_str(), 0700);
  EXPECT_EQ(WavFileReader::open(dir / "pipe.wav").error(), "not a regular file");
  EXPECT_EQ(WavFileReader::open(dir / "folder.wav").error(), "not a regular file");
  EXPECT_EQ(WavFileReader::open("/dev/zero").error(), "not a regular file");
  // A missing file gives the OS error text with its number appended.
  EXPECT_EQ(WavFileReader::open(dir / "missing.wav").error(), "No such file or directory (os error 2)");
}

TEST(WavFileReader, DebugLines) {
  TempFolder dir;
  const std::string path = dir / "a.wav";
  // 12000 stereo frames at 8000 Hz: 1.5 seconds.
  write_bytes(path, riff(fmt_chunk(Fmt{1, 2, 8000, 4, 16}) + chunk("data", std::string(48000, '\0'))));
  StdoutCapture out;
  {
    auto reader = WavFileReader::open(path);
    ASSERT_TRUE(reader.has_value());
    auto moved = std::move(*reader);  // a moved-from reader prints nothing when dropped
  }
  // 48000 data bytes in 4-byte stereo frames are 12000 frames, and 12000 / 8000 Hz is the 1.5
  // seconds printed. Only one dropped line appears, from moved at the end of the block.
  EXPECT_EQ(out.text(),
            "[DEBUG] WAV decoder created: WavFormat { channels: 2, sample_rate: 8000, bits_per_sample: 16, "
            "sample_format: Int }, duration 1.5 seconds\n"
            "[DEBUG] WAV decoder dropped\n");
}

TEST(OpenAudioFile, TheExtensionDecides) {
  const struct {
    const char* path;
    const char* extension;
  } cases[] = {
      {"/a/b.wav", "wav"}, {"B.WAV", "wav"},      {"c.Mp3", "mp3"},     {"x.wav.bak", "bak"}, {"noext", ""},
      {"/a.wav/b", ""},    {".wav", ""},          {"dir/.hidden.MP3", "mp3"}, {"x.", ""},
      {"x.\xff\xfe", ""},  {"x.W\xC3\x84V", "w\xC3\x84v"},
  };
  // The extension is what follows the last dot of the last path component, with ASCII letters
  // lowered. A name starting with its only dot, or ending in a dot, has none. Bytes that are not
  // valid UTF-8 give none. Other non-ASCII bytes stay as they are.
  for (const auto& c : cases) EXPECT_EQ(vesk::lowercase_extension(c.path), c.extension) << c.path;

  TempFolder dir;
  const std::string wav = riff(fmt_chunk(Fmt{}) + chunk("data", kFourSamples));
  // Upper- and mixed-case .wav names still open as a Wav reader.
  for (const char* name : {"upper.WAV", "mixed.Wav"}) {
    write_bytes(dir / name, wav);
    auto reader = vesk::open_audio_file(dir / name);
    ASSERT_TRUE(reader.has_value()) << name << ": " << reader.error();
    EXPECT_EQ(reader->kind(), vesk::AudioFileReader::Kind::Wav);
    EXPECT_EQ(reader->total_frames(), 4u);
  }
  // WAV contents under other names: the name alone refuses them.
  for (const char* name : {"a.flac", "noext", "x.wav.bak", "x.wav "}) {
    write_bytes(dir / name, wav);
    // The contents are a valid WAV, but each name's extension is not wav; "x.wav " has the
    // extension "wav " with its trailing space.
    EXPECT_EQ(vesk::open_audio_file(dir / name).error(), "unsupported format") << name;
  }
}

}  // namespace
