/*
 * Drives WavFileWriter through create or create_in, a series of writes of interleaved float
 * samples, and then finalize or destruction, and checks the resulting bytes field by field with
 * u16_at and u32_at and through soxi and sox. Recording mode is expected to keep the header's size
 * fields current after every write. Export mode leaves the data size at zero until finalize or
 * destruction. Failure cases use /dev/full or a file size limit set in a forked child, and check
 * what a short write leaves in the file and what the next write does.
 */
#include "recording/wav_file_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "corvane/testing/test_files.h"
#include "corvane/testing/tools.h"
#include "support/audio_compare.h"
#include "support/wav_bytes.h"

namespace {

using corvane::testing::read_bytes;
using corvane::testing::run_tool;
using corvane::testing::TempFolder;
using vesk::WavFileWriter;
using vesk::WavWriteMode;
using vesk_test::u16_at;
using vesk_test::u32_at;

TEST(WavFileWriter, OneSecondWithEveryHeaderFieldAndAsSoxReadsIt) {
  const struct {
    std::uint16_t channels;
    std::uint32_t data_bytes;
  } cases[] = {{2, 192000}, {1, 96000}};
  // Each case's data size is 48000 frames of 2-byte samples per channel: 192000 bytes for stereo,
  // 96000 for mono.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channels);
    TempFolder dir;
    const std::string path = dir / "one.wav";
    auto writer = WavFileWriter::create(c.channels, 48000, path, WavWriteMode::Recording);
    ASSERT_TRUE(writer.has_value()) << writer.error();
    // Ten writes of 4800 frames, as the drain sends them.
    const std::vector<float> block(4800u * c.channels, 0.25f);
    // Ten writes of 4800 frames make 48000 frames, exactly one second at 48000 Hz.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(writer->write(block).has_value());
    ASSERT_TRUE(writer->finalize().has_value());

    const std::string bytes = read_bytes(path);
    ASSERT_EQ(bytes.size(), 44u + c.data_bytes);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size is the 44-byte header minus its first 8 bytes, plus the data: 36 + 192000 for
    // stereo.
    EXPECT_EQ(u32_at(bytes, 4), 36u + c.data_bytes);
    EXPECT_EQ(bytes.substr(8, 4), "WAVE");
    EXPECT_EQ(bytes.substr(12, 4), "fmt ");
    EXPECT_EQ(u32_at(bytes, 16), 16u);
    EXPECT_EQ(u16_at(bytes, 20), 1u);
    EXPECT_EQ(u16_at(bytes, 22), c.channels);
    EXPECT_EQ(u32_at(bytes, 24), 48000u);
    // Byte rate is rate * 2 bytes * channels: 192000 for stereo, 96000 for mono.
    EXPECT_EQ(u32_at(bytes, 28), 48000u * 2 * c.channels);
    EXPECT_EQ(u16_at(bytes, 32), 2u * c.channels);
    EXPECT_EQ(u16_at(bytes, 34), 16u);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(u32_at(bytes, 40), c.data_bytes);
    EXPECT_EQ(u16_at(bytes, 44), 8191u);  // 0.25 * 32767 = 8191.75, cut toward zero

    EXPECT_EQ(vesk_test::soxi("-r", path), "48000");
    EXPECT_EQ(vesk_test::soxi("-c", path), std::to_string(c.channels));
    EXPECT_EQ(vesk_test::soxi("-b", path), "16");
    EXPECT_EQ(vesk_test::soxi("-s", path), "48000");
  }
}

TEST(WavFileWriter, ConvertsWithSaturationAsSoxReadsTheSamples) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float in;
    std::int16_t out;
  } table[] = {{1.0f, 32767},     {-1.0f, -32767},  {1.5f, 32767}, {-2.0f, -32768},
               {0.99999f, 32766}, {std::nanf(""), 0}, {inf, 32767},  {-inf, -32768},
               {0.0f, 0},         {-0.5f, -16383}};
  // Samples are scaled by 32767 and cut toward zero: 0.99999 gives 32766.67, so 32766, and -0.5
  // gives -16383.5, so -16383. -1.0 gives -32767, not the minimum. Only values past the range
  // saturate to 32767 or -32768, and NaN becomes 0.
  std::vector<float> samples;
  for (const auto& row : table) samples.push_back(row.in);
  TempFolder dir;
  const std::string path = dir / "table.wav";
  {
    auto writer = WavFileWriter::create(1, 8000, path, WavWriteMode::Export);
    ASSERT_TRUE(writer.has_value());
    ASSERT_TRUE(writer->write(samples).has_value());
  }
  std::string raw;
  // sox decodes the WAV to raw signed 16-bit little-endian samples on stdout, captured into raw,
  // two bytes per table row.
  ASSERT_TRUE(run_tool({"sox", path, "-t", "s16", "-L", "-"}, &raw));
  ASSERT_EQ(raw.size(), 2 * std::size(table));
  for (std::size_t i = 0; i < std::size(table); ++i) {
    std::int16_t v;
    std::memcpy(&v, raw.data() + 2 * i, 2);
    EXPECT_EQ(v, table[i].out) << "input " << table[i].in;
  }
}

TEST(WavFileWriter, RecordingModeKeepsTheOpenFileCompleteAfterEveryWrite) {
  TempFolder dir;
  const std::string path = dir / "live.wav";
  auto writer = WavFileWriter::create(2, 44100, path, WavWriteMode::Recording);
  ASSERT_TRUE(writer.has_value());
  EXPECT_EQ(read_bytes(path).size(), 44u) << "the header is on disk as soon as the file is made";
  EXPECT_EQ(vesk_test::soxi("-s", path), "0");
  std::size_t frames = 0;
  // Sizes around the 8192-byte buffer: smaller, equal, larger.
  for (std::size_t n : {1u, 352u, 2048u, 5000u, 3u}) {
    ASSERT_TRUE(writer->write(std::vector<float>(2 * n, 0.5f)).has_value());
    frames += n;
    // Every stereo frame adds 4 bytes: after 1 + 352 + 2048 frames the file is 44 + 4 * 2401
    // bytes, and soxi already reports 2401 frames.
    EXPECT_EQ(read_bytes(path).size(), 44 + 4 * frames);
    EXPECT_EQ(vesk_test::soxi("-s", path), std::to_string(frames));
  }
}

TEST(WavFileWriter, ExportModeIsCompleteAfterFinalizeOrDestruction) {
  // Both ends of an export are checked: an explicit finalize, and plain destruction with no
  // finalize.
  for (bool finalize : {true, false}) {
    SCOPED_TRACE(finalize);
    TempFolder dir;
    const std::string path = dir / "export.wav";
    {
      auto writer = WavFileWriter::create(2, 44100, path, WavWriteMode::Export);
      ASSERT_TRUE(writer.has_value());
      ASSERT_TRUE(writer->write(std::vector<float>(2 * 30000, -0.5f)).has_value());
      EXPECT_EQ(u32_at(read_bytes(path), 40), 0u) << "export mode leaves the header for the end";
      if (finalize) {
        ASSERT_TRUE(writer->finalize().has_value());
        EXPECT_FALSE(writer->is_open());
      }
    }
    const std::string bytes = read_bytes(path);
    // 30000 stereo frames * 4 bytes = 120000 data bytes.
    ASSERT_EQ(bytes.size(), 44u + 120000);
    EXPECT_EQ(u32_at(bytes, 4), 36u + 120000);
    EXPECT_EQ(u32_at(bytes, 40), 120000u);
    EXPECT_EQ(vesk_test::soxi("-s", path), "30000");
  }
}

// Recording mode puts its header on disk at create, as the live test shows, so a full device
// already fails create. Export mode writes nothing at create, so create succeeds and the first
// write and finalize report the error.
TEST(WavFileWriter, AFullDiskFailsARecordingsStartButAnExportsFirstWrite) {
  // /dev/full is a device, which is never written: its descriptor stands in for a file on
  // a full disk.
  const auto device = [] {
    corvane::FileDescriptor fd(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    EXPECT_TRUE(fd.is_open());
    return fd;
  };
  const auto recording = WavFileWriter::create_in(device(), "full", 2, 44100, WavWriteMode::Recording);
  ASSERT_FALSE(recording.has_value());
  EXPECT_EQ(recording.error(), "No space left on device (os error 28)");

  auto exporting = WavFileWriter::create_in(device(), "full", 2, 44100, WavWriteMode::Export);
  ASSERT_TRUE(exporting.has_value()) << exporting.error();
  const auto written = exporting->write(std::vector<float>(2 * 30000, 0.5f));
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "No space left on device (os error 28)");
  const auto finalized = exporting->finalize();
  ASSERT_FALSE(finalized.has_value());
  EXPECT_EQ(finalized.error(), "No space left on device (os error 28)");
}

// Nothing but a regular file is written, and nothing waits: a pipe without a reader, a
// device and a folder are refused at once and stay as they were.
TEST(WavFileWriter, RefusesTargetsThatAreNotRegularFiles) {
  TempFolder dir;
  const std::string fifo = dir / "take.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder.wav");
  for (auto mode : {WavWriteMode::Recording, WavWriteMode::Export}) {
    for (const auto& [path, error] : {std::pair<std::string, std::string>{fifo, "not a regular file"},
                                      {"/dev/null", "not a regular file"},
                                      {dir / "folder.wav", "Is a directory (os error 21)"}}) {
      SCOPED_TRACE(path);
      const auto writer = WavFileWriter::create(2, 44100, path, mode);
      ASSERT_FALSE(writer.has_value());
      // A FIFO and /dev/null get the type message; for the folder the OS error from opening it is
      // reported instead.
      EXPECT_EQ(writer.error(), error);
    }
  }
  // After all six refused attempts, the FIFO is still a FIFO and has not been replaced by a
  // regular file.
  struct stat st {};
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A write cut inside a frame by the file size limit leaves whole frames only: the next
// write goes on from the last whole frame, and the file never holds half a sample.
TEST(WavFileWriter, AWriteCutInsideAFrameKeepsWholeFramesOnly) {
  TempFolder dir;
  const std::string path = dir / "cut.wav";
  // The size limit and the ignored SIGXFSZ stay inside the child process. Ignoring the signal
  // makes a write past the limit fail with an error instead of ending the process.
  corvane::testing::in_forked_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    auto writer = WavFileWriter::create(1, 8000, path, WavWriteMode::Recording);
    ASSERT_TRUE(writer.has_value());
    // 65 bytes is the 44-byte header plus 21 bytes: ten 2-byte mono frames and one byte of the
    // eleventh.
    rlimit limit{65, RLIM_INFINITY};  // the header and 10.5 samples
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const auto cut = writer->write(std::vector<float>(100, 0.25f));
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error(), "File too large (os error 27)");
    // Only whole frames count: 21 bytes written gives 10 frames.
    EXPECT_EQ(writer->frames(), 10u);
    limit.rlim_cur = RLIM_INFINITY;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    EXPECT_TRUE(writer->write(std::vector<float>(3, 0.5f)).has_value());
    EXPECT_TRUE(writer->finalize().has_value());
  });
  const std::string bytes = read_bytes(path);
  // 10 + 3 frames make 26 data bytes, so the file is 44 + 26 = 70 bytes and the RIFF size is 36 +
  // 26 = 62.
  ASSERT_EQ(bytes.size(), 70u);
  EXPECT_EQ(u32_at(bytes, 40), 26u);
  EXPECT_EQ(u32_at(bytes, 4), 62u);
  EXPECT_EQ(vesk_test::soxi("-s", path), "13");
  // Offset 44 + 2 * 9 holds frame 9, the last whole frame of the cut write. The next frame holds
  // 0.5 * 32767 = 16383.5, cut to 16383.
  EXPECT_EQ(u16_at(bytes, 44 + 2 * 9), 8191u) << "the last whole frame of the cut write";
  EXPECT_EQ(u16_at(bytes, 44 + 2 * 10), 16383u) << "the next write's first frame right after it";

  // Finished right after the cut: the half frame is not in the file either.
  const std::string ended = dir / "ended.wav";
  corvane::testing::in_forked_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    auto writer = WavFileWriter::create(1, 8000, ended, WavWriteMode::Recording);
    ASSERT_TRUE(writer.has_value());
    const rlimit limit{65, RLIM_INFINITY};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    EXPECT_FALSE(writer->write(std::vector<float>(100, 0.25f)).has_value());
    EXPECT_TRUE(writer->finalize().has_value());
  });
  // 64 = 44 + 20: the one byte of frame 10 that passed the limit is not kept.
  EXPECT_EQ(read_bytes(ended).size(), 64u);
  EXPECT_EQ(u32_at(read_bytes(ended), 40), 20u);
}

TEST(WavFileWriter, AnExportWhoseHeaderDidNotReachTheFileWritesItWithTheNextSamples) {
  // A file size limit of 20 bytes cuts the first write inside the header; once lifted, the
  // next write starts the file again with the whole header.
  TempFolder dir;
  const std::string path = dir / "cut.wav";
  corvane::testing::in_forked_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    auto writer = WavFileWriter::create(1, 8000, path, WavWriteMode::Export);
    ASSERT_TRUE(writer.has_value());
    // 20 bytes is less than the 44-byte header, so the first write cannot even complete the
    // header.
    rlimit limit{20, RLIM_INFINITY};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    EXPECT_FALSE(writer->write(std::vector<float>(5000, 0.25f)).has_value());  // 10044 bytes
    limit.rlim_cur = RLIM_INFINITY;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    EXPECT_TRUE(writer->write(std::vector<float>(3, 0.5f)).has_value());
    EXPECT_TRUE(writer->finalize().has_value());
  });
  const std::string bytes = read_bytes(path);
  // Only the 3 samples of the second write are in the file, 6 bytes after the header; none of the
  // failed write's 5000 samples remain.
  ASSERT_EQ(bytes.size(), 44u + 6);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(u32_at(bytes, 40), 6u);
  EXPECT_EQ(vesk_test::soxi("-s", path), "3");
}

TEST(WavFileWriter, StopsAtTheSizeLimitWithoutWrappingTheHeader) {
  for (auto mode : {WavWriteMode::Recording, WavWriteMode::Export}) {
    TempFolder dir;
    const std::string path = dir / "limit.wav";
    // The fifth argument sets this writer's data byte limit to 100 instead of the default.
    auto writer = WavFileWriter::create(2, 44100, path, mode, 100);
    ASSERT_TRUE(writer.has_value());
    // 40 floats make 20 stereo frames of 4 bytes, 80 data bytes.
    ASSERT_TRUE(writer->write(std::vector<float>(40, 0.1f)).has_value());  // 80 bytes
    EXPECT_FALSE(writer->size_limit_reached());
    // 12 more floats are 24 bytes, 80 + 24 = 104 > 100, so the whole write is refused.
    const auto refused = writer->write(std::vector<float>(12, 0.1f));  // would be 104
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "the WAV file reached its 4 GiB limit");
    EXPECT_TRUE(writer->size_limit_reached());
    EXPECT_EQ(writer->data_bytes(), 80u) << "a refused write appends nothing";
    // 10 floats are 20 bytes, bringing the data to exactly 100.
    ASSERT_TRUE(writer->write(std::vector<float>(10, 0.1f)).has_value()) << "exactly at the limit is allowed";
    ASSERT_TRUE(writer->finalize().has_value());
    const std::string bytes = read_bytes(path);
    // 44 + 100 = 144 bytes in the file, and a RIFF size of 36 + 100 = 136.
    EXPECT_EQ(bytes.size(), 144u);
    EXPECT_EQ(u32_at(bytes, 4), 136u);
    EXPECT_EQ(u32_at(bytes, 40), 100u);
  }
  // At the default limit the largest possible RIFF size, 36 + data, still fits in its 32-bit
  // field.
  EXPECT_EQ(vesk::kWavMaxDataBytes + 36, 0xFFFFFFFFu);
}

}  // namespace
