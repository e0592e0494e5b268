// The MP3 reader against files that lame and sox make, with ffmpeg's own decoder as the
// oracle for length and samples and sox (libmad) as a content check.

#include "codec/mp3_file_reader.h"

#include <gtest/gtest.h>
#include <mpg123.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/audio_file_reader.h"
#include "corvane/testing/test_files.h"
#include "corvane/testing/tools.h"
#include "support/audio_compare.h"

namespace {

using corvane::testing::run_tool;
using corvane::testing::TempFolder;
using corvane::testing::write_bytes;
using vesk::Mp3FileReader;
using vesk_test::best_correlation;
using vesk_test::ffmpeg_decode;
using vesk_test::floats_of;

std::uint64_t wav_frames(const std::string& path) {
  auto reader = vesk::WavFileReader::open(path);
  EXPECT_TRUE(reader.has_value());
  return reader ? reader->total_frames() : 0;
}

class Mp3Files : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempFolder;
    const std::string speech = *dir_ / "speech.wav";
    ASSERT_TRUE(run_tool({"espeak-ng", "-w", speech, "Chapter one. The decoding worker reads every frame of this file."}));
    ASSERT_TRUE(run_tool({"sox", speech, "-r", "44100", "-c", "2", *dir_ / "src44.wav"}));
    ASSERT_TRUE(run_tool({"sox", speech, "-r", "22050", "-c", "1", *dir_ / "src22.wav"}));
    ASSERT_TRUE(run_tool({"lame", "--quiet", "-b", "128", *dir_ / "src44.wav", *dir_ / "cbr.mp3"}));
    ASSERT_TRUE(run_tool({"lame", "--quiet", "-V", "2", *dir_ / "src44.wav", *dir_ / "vbr.mp3"}));
    ASSERT_TRUE(run_tool({"lame", "--quiet", "-b", "64", "-m", "m", *dir_ / "src22.wav", *dir_ / "mpeg2.mp3"}));
    ASSERT_TRUE(run_tool({"sox", *dir_ / "src44.wav", *dir_ / "sox.mp3"}));
    // Long enough (about 640 kB) that the reader reads it in several blocks and a seek goes
    // back into a block read before.
    ASSERT_TRUE(run_tool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", *dir_ / "long44.wav", "synth", "40",
                          "pinknoise", "vol", "0.5"}));
    ASSERT_TRUE(run_tool({"lame", "--quiet", "-b", "128", *dir_ / "long44.wav", *dir_ / "long.mp3"}));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static TempFolder* dir_;
};
TempFolder* Mp3Files::dir_ = nullptr;

TEST_F(Mp3Files, LengthAndSamplesAgreeWithFfmpeg) {
  const struct {
    const char* name;
    const char* source;  // the WAV lame encoded, whose length must come back exactly; or null
    std::uint16_t channels;
    std::uint32_t rate;
  } cases[] = {
      {"cbr.mp3", "src44.wav", 2, 44100},
      {"vbr.mp3", "src44.wav", 2, 44100},
      {"mpeg2.mp3", "src22.wav", 1, 22050},
      {"sox.mp3", nullptr, 2, 44100},
      {"long.mp3", "long44.wav", 2, 44100},
  };
  for (const auto& c : cases) {
    const std::string path = *dir_ / c.name;
    auto reader = Mp3FileReader::open(path);
    ASSERT_TRUE(reader.has_value()) << c.name << ": " << reader.error();
    EXPECT_EQ(reader->channels(), c.channels) << c.name;
    EXPECT_EQ(reader->sample_rate(), c.rate) << c.name;
    const auto oracle = ffmpeg_decode(path);
    ASSERT_FALSE(oracle.empty()) << c.name;
    EXPECT_EQ(reader->total_frames(), oracle.size() / c.channels) << c.name;
    if (c.source) {
      EXPECT_EQ(reader->total_frames(), wav_frames(*dir_ / c.source)) << c.name;
    }

    const auto frames = static_cast<std::size_t>(reader->total_frames());
    const auto ours = reader->read(0, frames).value();
    ASSERT_EQ(ours.size(), frames * c.channels) << c.name;
    float worst = 0.0f;
    for (std::size_t i = 0; i < std::min(ours.size(), oracle.size()); ++i) worst = std::max(worst, std::fabs(ours[i] - oracle[i]));
    EXPECT_LT(worst, 1e-5f) << c.name;

    // Sample-accurate seeking: a read from the middle gives the same samples (to within the
    // decoder's rounding: its filter state after a seek is not bit-identical).
    const std::size_t start = frames / 3;
    const auto middle = reader->read(start, 5000).value();
    for (std::size_t i = 0; i < middle.size() && start * c.channels + i < ours.size(); ++i)
      ASSERT_NEAR(middle[i], ours[start * c.channels + i], 1e-5f) << c.name << " sample " << i;

    // One pass for decoding, without a scan, reads the same samples chunk by chunk; past the
    // end of the stream the frames asked for read as silence.
    auto pass = Mp3FileReader::open_for_decoding(path, frames);
    ASSERT_TRUE(pass.has_value()) << c.name;
    EXPECT_EQ(pass->total_frames(), frames);
    std::vector<std::vector<float>> outs(c.channels, std::vector<float>(frames + 3000, -7.0f));
    for (std::size_t s = 0; s < frames + 3000; s += 16384) {
      const std::size_t n = std::min<std::size_t>(16384, frames + 3000 - s);
      std::vector<float*> ptrs;
      for (auto& o : outs) ptrs.push_back(o.data() + s);
      ASSERT_TRUE(pass->read_channels(s, n, ptrs).has_value()) << c.name;
    }
    for (std::size_t f = 0; f < frames; ++f)
      for (std::uint16_t ch = 0; ch < c.channels; ++ch)
        ASSERT_NEAR(outs[ch][f], oracle[f * c.channels + ch], 1e-5f) << c.name << " frame " << f;
    for (std::uint16_t ch = 0; ch < c.channels; ++ch)
      EXPECT_EQ(std::count(outs[ch].begin() + static_cast<std::ptrdiff_t>(frames), outs[ch].end(), 0.0f), 3000)
          << c.name;
  }
}

TEST_F(Mp3Files, ContentMatchesAnIndependentDecoder) {
  // sox (libmad) is not gapless: its output lags by the encoder's and decoder's delay (1681
  // samples here) and is longer, so it only checks the content, by correlation.
  std::string out;
  ASSERT_TRUE(run_tool({"sox", *dir_ / "mpeg2.mp3", "-t", "f32", "-"}, &out));
  const auto libmad = floats_of(out);
  auto reader = Mp3FileReader::open(*dir_ / "mpeg2.mp3");
  ASSERT_TRUE(reader.has_value());
  const auto ours = reader->read(0, static_cast<std::size_t>(reader->total_frames())).value();
  EXPECT_GT(best_correlation(ours, libmad, 2500), 0.99);
}

TEST(Mp3FileReader, RefusesWhatIsNoMp3) {
  TempFolder dir;
  write_bytes(dir / "empty.mp3", "");
  std::mt19937 rng(17);
  std::string noise(5000, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  write_bytes(dir / "noise.mp3", noise);
  ASSERT_EQ(::mkfifo((dir / "pipe.mp3").c_str(), 0600), 0);
  for (const char* name : {"empty.mp3", "noise.mp3", "pipe.mp3", "missing.mp3"}) {
    EXPECT_EQ(Mp3FileReader::open(dir / name).error(), "failed to create MP3 decoder") << name;
    EXPECT_EQ(vesk::open_audio_file(dir / name).error(), "failed to create MP3 decoder") << name;
  }
}

TEST(Mp3FileReader, ErrorNumbers) {
  const struct {
    int code;
    int number;
  } cases[] = {
      {MPG123_BAD_PARAM, -1},   {MPG123_BAD_HANDLE, -1},   {MPG123_BAD_BUFFER, -1}, {MPG123_ERR_NULL, -1},
      {MPG123_NULL_POINTER, -1}, {MPG123_OUT_OF_MEM, -2},  {MPG123_ERR_READER, -3}, {MPG123_NO_SEEK, -3},
      {MPG123_BAD_FILE, -3},    {MPG123_LSEEK_FAILED, -3}, {MPG123_ERR, -5},        {MPG123_OUT_OF_SYNC, -5},
      {MPG123_RESYNC_FAIL, -5},
  };
  for (const auto& c : cases) EXPECT_EQ(vesk::mp3_error_number(c.code), c.number) << mpg123_plain_strerror(c.code);
}

}  // namespace
