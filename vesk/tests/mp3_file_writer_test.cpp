// The MP3 writer, checked by independent decoders: ffmpeg (gapless through the encoder tag
// frame) for length and content, sox (libmad) for content, ffprobe for the stream's form.

#include "codec/mp3_file_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "codec/mp3_file_reader.h"
#include "corvane/testing/test_files.h"
#include "corvane/testing/tools.h"
#include "support/audio_compare.h"

namespace {

using corvane::testing::read_bytes;
using corvane::testing::run_tool;
using corvane::testing::TempFolder;
using corvane::testing::write_bytes;
using vesk::Mp3FileWriter;
using vesk_test::best_correlation;
using vesk_test::channel_of;
using vesk_test::ffmpeg_decode;
using vesk_test::floats_of;

// Interleaved frames of a 440 Hz tone on the left and a 660 Hz tone on the right, at half
// scale, with a short rise so that the start is not a click.
std::vector<float> tones(std::uint16_t channels, std::uint32_t rate, std::size_t frames) {
  std::vector<float> out;
  out.reserve(frames * channels);
  for (std::size_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / rate;
    const double rise = std::min(1.0, t / 0.01);
    out.push_back(static_cast<float>(0.5 * rise * std::sin(2 * std::numbers::pi * 440 * t)));
    if (channels == 2) out.push_back(static_cast<float>(0.5 * rise * std::sin(2 * std::numbers::pi * 660 * t)));
  }
  return out;
}

// Appends the frames in blocks of 32, as the export does; true when every call succeeded.
void encode(Mp3FileWriter& writer, const std::vector<float>& samples, std::uint16_t channels) {
  const std::size_t block = 32 * channels;
  for (std::size_t i = 0; i < samples.size(); i += block) {
    const std::size_t n = std::min(block, samples.size() - i);
    ASSERT_TRUE(writer.append(std::span<const float>(samples).subspan(i, n)).has_value()) << "at " << i;
  }
}

std::string ffprobe_stream(const std::string& path, const std::string& entries) {
  std::string out;
  EXPECT_TRUE(run_tool({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=" + entries, "-of",
                        "default=noprint_wrappers=1", path},
                       &out));
  return out;
}

TEST(Mp3FileWriter, StereoAndMonoDecodeGaplessToTheFramesAppended) {
  TempFolder dir;
  struct Case {
    std::uint16_t channels;
    std::uint32_t rate;
    std::size_t frames;
  } cases[] = {{2, 44100, 44128}, {1, 44100, 44128}, {2, 48000, 48000}, {1, 48000, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.channels << " ch, " << c.rate << " Hz, " << c.frames << " frames");
    const std::string path = dir / ("out" + std::to_string(c.channels) + "_" + std::to_string(c.rate) + ".mp3");
    const auto source = tones(c.channels, c.rate, c.frames);
    {
      auto writer = Mp3FileWriter::create(c.channels, c.rate, path);
      ASSERT_TRUE(writer.has_value()) << writer.error();
      encode(*writer, source, c.channels);
      const auto done = writer->finalize();
      ASSERT_TRUE(done.has_value()) << done.error();
      EXPECT_FALSE(writer->is_open());
    }
    const std::string bytes = read_bytes(path);
    ASSERT_GE(bytes.size(), 2u);
    // No tag of the writer's own in front: the first MPEG frame, with the filled encoder tag.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]) & 0xE0, 0xE0);
    // The first frame is the encoder tag frame, filled in.
    EXPECT_NE(bytes.substr(0, 64).find("Info"), std::string::npos);
    EXPECT_NE(bytes.substr(0, 200).find("LAME3.100"), std::string::npos);
    EXPECT_EQ(ffprobe_stream(path, "sample_rate,channels"),
              "sample_rate=" + std::to_string(c.rate) + "\nchannels=" + std::to_string(c.channels) + "\n");

    // ffmpeg trims the encoder delay and padding that the tag frame gives: exactly the frames
    // appended, and the same signal at lag 0.
    const auto decoded = ffmpeg_decode(path);
    ASSERT_EQ(decoded.size(), source.size());
    if (c.frames < 1000) continue;  // too short to compare a signal
    for (std::uint16_t ch = 0; ch < c.channels; ++ch) {
      EXPECT_GT(best_correlation(channel_of(source, c.channels, ch), channel_of(decoded, c.channels, ch), 0), 0.99)
          << "channel " << ch;
    }
    // libmad is not gapless: compare with a lag.
    std::string raw;
    ASSERT_TRUE(run_tool({"sox", path, "-t", "f32", "-"}, &raw));
    EXPECT_GT(best_correlation(channel_of(source, c.channels, 0), channel_of(floats_of(raw), c.channels, 0), 2500),
              0.99);
  }
}

TEST(Mp3FileWriter, MonoEncodesTheSameSamplesAsLeftAndRight) {
  // A mono file decodes like the left channel of a stereo file whose right channel is the same.
  TempFolder dir;
  const std::vector<float> mono = tones(1, 44100, 22050);
  std::vector<float> doubled;  // left and right the same
  for (float x : mono) doubled.insert(doubled.end(), {x, x});
  const std::vector<float>& stereo = doubled;
  for (const auto& [name, channels, samples] :
       {std::tuple{"m.mp3", std::uint16_t{1}, &mono}, std::tuple{"s.mp3", std::uint16_t{2}, &stereo}}) {
    auto writer = Mp3FileWriter::create(channels, 44100, dir / name);
    ASSERT_TRUE(writer.has_value());
    encode(*writer, *samples, channels);
    ASSERT_TRUE(writer->finalize().has_value());
  }
  const auto m = ffmpeg_decode(dir / "m.mp3");
  const auto s = channel_of(ffmpeg_decode(dir / "s.mp3"), 2, 0);
  ASSERT_EQ(m.size(), mono.size());
  ASSERT_EQ(s.size(), mono.size());
  EXPECT_GT(best_correlation(m, s, 0), 0.999);
}

// A mix can hold samples that are no numbers or far beyond full scale (a float WAV source
// holds what its file holds, a plugin can go wrong). The encoder takes samples scaled to
// full scale and stops the whole program on such values, so they reach it as silence or
// limited to full scale, as the 16-bit WAV conversion limits them.
TEST(Mp3FileWriter, SamplesThatAreNoNumbersOrBeyondAnyScaleEncodeLimited) {
  TempFolder dir;
  const float cases[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e35f, -3e38f};
  for (const float bad : cases) {
    SCOPED_TRACE(bad);
    const std::string path = dir / "bad.mp3";
    // A second of tones whose middle fifth is the bad value on both channels.
    std::vector<float> source = tones(2, 44100, 44100);
    std::fill(source.begin() + 2 * 17640, source.begin() + 2 * 26460, bad);
    auto writer = Mp3FileWriter::create(2, 44100, path);
    ASSERT_TRUE(writer.has_value());
    encode(*writer, source, 2);
    ASSERT_TRUE(writer->finalize().has_value());
    const auto decoded = ffmpeg_decode(path);
    ASSERT_EQ(decoded.size(), source.size());
    float peak = 0.0f;
    for (float x : decoded) peak = std::max(peak, std::abs(x));
    EXPECT_LT(peak, 2.0f);
    // The tones around the bad stretch are kept.
    EXPECT_GT(best_correlation(channel_of(std::vector<float>(source.begin(), source.begin() + 2 * 17000), 2, 0),
                               channel_of(std::vector<float>(decoded.begin(), decoded.begin() + 2 * 17000), 2, 0), 0),
              0.99);
  }
}

TEST(Mp3FileWriter, CreateFailures) {
  TempFolder dir;
  write_bytes(dir / "file", "x");
  struct Case {
    std::string path;
    std::uint16_t channels;
    std::uint32_t rate;
    std::string error;
  } cases[] = {
      {"", 2, 44100, "unable to get parent dir of ''"},
      {"/", 2, 44100, "unable to get parent dir of '/'"},
      {dir / "file/out.mp3", 2, 44100, "Not a directory (os error 20)"},
      // Nothing waits on a pipe without a reader; nothing is written to a device.
      {dir / "pipe.mp3", 2, 44100, "not a regular file"},
      {"/dev/null", 2, 44100, "not a regular file"},
      {dir / "file", 2, 44100, ""},  // an existing file is truncated
  };
  ASSERT_EQ(::mkfifo((dir / "pipe.mp3").c_str(), 0600), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.channels) + " " + std::to_string(c.rate));
    auto writer = Mp3FileWriter::create(c.channels, c.rate, c.path);
    if (c.error.empty()) {
      ASSERT_TRUE(writer.has_value()) << writer.error();
      EXPECT_EQ(read_bytes(c.path), "");
    } else {
      ASSERT_FALSE(writer.has_value());
      EXPECT_EQ(writer.error(), c.error);
    }
  }
}

TEST(Mp3FileWriter, MissingFoldersAreMade) {
  TempFolder dir;
  const std::string path = dir / "a/b/c/out.mp3";
  auto writer = Mp3FileWriter::create(2, 44100, path);
  ASSERT_TRUE(writer.has_value()) << writer.error();
  encode(*writer, tones(2, 44100, 4410), 2);
  ASSERT_TRUE(writer->finalize().has_value());
  EXPECT_EQ(ffmpeg_decode(path).size(), 2u * 4410);
}

TEST(Mp3FileWriter, AFullDiskIsAnError) {
  // /dev/full is a device, which is never written: its descriptor stands in for a file on
  // a full disk.
  corvane::FileDescriptor full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full.is_open());
  auto writer = Mp3FileWriter::create_in(std::move(full), 2, 44100);
  ASSERT_TRUE(writer.has_value()) << writer.error();
  const auto source = tones(2, 44100, 44100);
  std::string error;
  for (std::size_t i = 0; i < source.size() && error.empty(); i += 64) {
    if (auto r = writer->append(std::span<const float>(source).subspan(i, 64)); !r) error = r.error();
  }
  EXPECT_EQ(error, "No space left on device (os error 28)");
  const auto done = writer->finalize();
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error(), "No space left on device (os error 28)");
  EXPECT_FALSE(writer->is_open());
}

// The lengths at the writer's edges: no samples at all, and one append far larger than the
// output buffer (its encoded bytes go straight to the file).
TEST(Mp3FileWriter, NoSamplesAndOneLongAppendKeepTheirLength) {
  TempFolder dir;
  {
    const std::string path = dir / "empty.mp3";
    auto writer = Mp3FileWriter::create(2, 44100, path);
    ASSERT_TRUE(writer.has_value());
    ASSERT_TRUE(writer->finalize().has_value());
    auto reader = vesk::Mp3FileReader::open(path);
    ASSERT_TRUE(reader.has_value()) << reader.error();
    EXPECT_EQ(reader->total_frames(), 0u);
  }
  {
    const std::string path = dir / "long.mp3";
    const auto source = tones(2, 44100, 441000);
    auto writer = Mp3FileWriter::create(2, 44100, path);
    ASSERT_TRUE(writer.has_value());
    ASSERT_TRUE(writer->append(source).has_value());
    ASSERT_TRUE(writer->finalize().has_value());
    const auto decoded = ffmpeg_decode(path);
    ASSERT_EQ(decoded.size(), 2u * 441000);
    EXPECT_GT(best_correlation(channel_of(source, 2, 0), channel_of(decoded, 2, 0), 0), 0.99);
    auto reader = vesk::Mp3FileReader::open(path);
    ASSERT_TRUE(reader.has_value()) << reader.error();
    EXPECT_EQ(reader->total_frames(), 441000u);
  }
}

TEST(Mp3FileWriter, AWriterDroppedUnfinishedLeavesTheFramesWritten) {
  TempFolder dir;
  const std::string path = dir / "cut.mp3";
  const auto source = tones(2, 44100, 44100);
  {
    auto writer = Mp3FileWriter::create(2, 44100, path);
    ASSERT_TRUE(writer.has_value());
    encode(*writer, source, 2);
    Mp3FileWriter moved(std::move(*writer));  // a moved-from writer closes nothing
    EXPECT_FALSE(writer->is_open());
    EXPECT_TRUE(moved.is_open());
  }
  // Without the encoder's last frames and with the tag frame left empty: whole MPEG frames,
  // fewer than a finalized file would give after trimming, but most of the second.
  const auto decoded = ffmpeg_decode(path);
  EXPECT_GT(decoded.size(), source.size() / 2);
  EXPECT_LT(decoded.size(), source.size() + 2 * 2 * 1152);
  EXPECT_EQ(read_bytes(path).substr(0, 64).find("Info"), std::string::npos);  // the tag frame stayed empty
}

}  // namespace
