/*
 * Tests for recording. AudioFileEncoder is a worker that receives Create, Write and Finish
 * commands and logs to stdout. RecordingController starts a take, drains frames from the ring
 * producer into that worker, keeps the active take's frame count and live waveform, and reports a
 * failed write once through take_failure. RecordingAudioDecimator reduces the left channel to
 * min/max points. Files are checked by decoding them with sox and by reading the canonical 44-byte
 * WAV header at byte offsets 4 (RIFF size), 22 (channels) and 40 (data size). Tests that change
 * process-wide limits, signals or the working folder run in a forked child.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "buffer/chunked_lpcm_buffer.h"
#include "corvane/testing/stdout_capture.h"
#include "corvane/testing/test_files.h"
#include "corvane/testing/tools.h"
#include "recording/audio_file_encoder.h"
#include "recording/recording_audio_decimator.h"
#include "recording/recording_controller.h"
#include "recording/wav_file_writer.h"
#include "support/wav_bytes.h"

namespace {

using corvane::testing::read_bytes;
using corvane::testing::run_tool;
using corvane::testing::StdoutCapture;
using corvane::testing::TempFolder;
using vesk::AudioFileEncoder;
using vesk::DecimatedSample;
using vesk::DeferredDropCollector;
using vesk::EncoderCommand;
using vesk::RecordingAudioDecimator;
using vesk::RecordingController;
using vesk::StereoFrame;
using vesk::WavFileWriter;
using vesk::WavWriteMode;
using vesk_test::u32_at;

// The exact log lines the worker prints, compared character for character.
constexpr const char* kNoEncoder = "[ERROR] failed to process command: unable to finish encoding, no active encoder\n";
constexpr const char* kAnotherEncoder =
    "[WARN] another encoder is active, finalizing it now in order to create a new one\n";
constexpr const char* kExiting = "[DEBUG] exiting file encoding thread\n";

// The file's samples as sox decodes them.
std::vector<std::int16_t> samples_of(const std::string& path) {
  std::string raw;
  // sox decodes to raw signed 16-bit little-endian samples on stdout; each sample is 2 bytes, and
  // an odd trailing byte would be dropped by the division.
  EXPECT_TRUE(run_tool({"sox", path, "-t", "s16", "-L", "-"}, &raw));
  std::vector<std::int16_t> out(raw.size() / 2);
  std::memcpy(out.data(), raw.data(), out.size() * 2);
  return out;
}

// The writer is mono at 8000 Hz in Recording mode; limit caps the data bytes the header may count.
WavFileWriter open_writer(const std::string& path, std::uint64_t limit = vesk::kWavMaxDataBytes) {
  auto writer = WavFileWriter::create(1, 8000, path, WavWriteMode::Recording, limit);
  EXPECT_TRUE(writer.has_value()) << writer.error();
  return std::move(*writer);
}

// The writer is opened here on the calling thread and handed to the worker inside the command.
EncoderCommand create(const std::string& path, std::uint64_t limit = vesk::kWavMaxDataBytes) {
  return {EncoderCommand::Create{1, 8000, path, open_writer(path, limit)}};
}
// Each mono sample becomes 2 bytes at 16 bits, so write(800) adds 1600 data bytes.
EncoderCommand write(std::size_t n, float value = 0.5f) {
  return {EncoderCommand::Write{std::vector<float>(n, value)}};
}
// The optional action runs on the worker; the rows below show it runs once the file is final.
EncoderCommand finish(std::move_only_function<void()> then = {}) { return {EncoderCommand::Finish{std::move(then)}}; }

// ---- the encoding worker ----

TEST(AudioFileEncoder, CommandSequences) {
  struct Row {
    const char* name;
    // Sends the commands; the encoder is destroyed (joined) right after.
    std::function<void(AudioFileEncoder&, const TempFolder&)> send;
    // The whole log.
    std::string log;
    std::function<void(const TempFolder&)> check;
  };
  // Written by Finish actions on the worker, read after the join.
  auto seen_size = std::make_shared<std::size_t>(0);
  auto seen_data_field = std::make_shared<std::uint32_t>(0);
  const Row rows[] = {
      {"finish without create",
       [](AudioFileEncoder& e, const TempFolder&) { e.send(finish()); }, std::string(kNoEncoder) + kExiting,
       [](const TempFolder&) {}},
      {"write without a writer is dropped silently",
       [](AudioFileEncoder& e, const TempFolder&) { e.send(write(100)); }, kExiting, [](const TempFolder&) {}},
      {"a second create finishes the first file",
       [](AudioFileEncoder& e, const TempFolder& d) {
         // Creating second.wav while first.wav is open makes the worker finish first.wav and log
         // the WARN line.
         e.send(create(d / "first.wav"));
         e.send(write(800));
         e.send(create(d / "second.wav"));
         e.send(write(300));
         e.send(finish());
       },
       std::string(kAnotherEncoder) + kExiting,
       [](const TempFolder& d) {
         EXPECT_EQ(samples_of(d / "first.wav").size(), 800u);
         // Offset 40 is the data size: 800 samples x 2 bytes = 1600.
         EXPECT_EQ(u32_at(read_bytes(d / "first.wav"), 40), 1600u);
         EXPECT_EQ(samples_of(d / "second.wav").size(), 300u);
       }},
      {"the finish action runs once the file is final",
       [seen_size, seen_data_field](AudioFileEncoder& e, const TempFolder& d) {
         const std::string path = d / "done.wav";
         e.send(create(path));
         for (int i = 0; i < 50; ++i) e.send(write(160));
         e.send(finish([path, seen_size, seen_data_field] {
           const std::string bytes = read_bytes(path);
           *seen_size = bytes.size();
           *seen_data_field = u32_at(bytes, 40);
         }));
       },
       kExiting,
       [seen_size, seen_data_field](const TempFolder&) {
         // 50 writes x 160 samples x 2 bytes = 16000 data bytes, plus the 44-byte header.
         EXPECT_EQ(*seen_size, 44u + 50 * 160 * 2);
         EXPECT_EQ(*seen_data_field, 50u * 160 * 2);
       }},
      {"at the size limit the file is finished once and later writes are dropped",
       [](AudioFileEncoder& e, const TempFolder& d) {
         // A limit of 100 data bytes: write(40) takes 80, write(12) would make 104 and fails, and
         // only one error line follows although two more writes arrive.
         e.send(create(d / "full.wav", 100));
         e.send(write(40));
         e.send(write(12));  // would pass the limit
         e.send(write(5));
         e.send(write(5));
         e.send(finish());
       },
       std::string("[ERROR] failed to process command: the WAV file reached its 4 GiB limit\n") + kExiting,
       [](const TempFolder& d) {
         const std::string bytes = read_bytes(d / "full.wav");
         // Only the first 40 samples (80 bytes) remain; the failed write and the later ones add
         // nothing.
         EXPECT_EQ(bytes.size(), 44u + 80);
         EXPECT_EQ(u32_at(bytes, 40), 80u);
       }},
  };
  // Each row gets a fresh folder and worker.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempFolder dir;
    std::string log;
    {
      StdoutCapture capture;
      {
        auto encoder = AudioFileEncoder::spawn();
        ASSERT_TRUE(encoder.has_value());
        row.send(*encoder, dir);
      }
      // The encoder was destroyed in the inner scope, which joins the worker, so its exiting line
      // is already in the captured text.
      log = capture.text();
    }
    EXPECT_EQ(log, row.log);
    row.check(dir);
  }
}

TEST(AudioFileEncoder, ASecondCreateKeepsTheNewFileWhenTheOldOneFailsToFinish) {
  // A forked child keeps the file-size limit and the ignored signal out of the test process.
  corvane::testing::in_forked_child([] {
    TempFolder dir;
    // Files may hold 1000 bytes: the first file's buffered samples cannot all be written.
    ::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit are both 1000 bytes.
    const rlimit limit{1000, 1000};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    auto export_writer = [&](const std::string& name) {
      auto writer = WavFileWriter::create(1, 8000, dir / name, WavWriteMode::Export);
      EXPECT_TRUE(writer.has_value());
      return std::move(*writer);
    };
    StdoutCapture capture;
    {
      auto encoder = AudioFileEncoder::spawn();
      ASSERT_TRUE(encoder.has_value());
      encoder->send({EncoderCommand::Create{1, 8000, dir / "first.wav", export_writer("first.wav")}});
      encoder->send(write(2000));  // 4000 bytes, buffered until the file is finished
      encoder->send({EncoderCommand::Create{1, 8000, dir / "second.wav", export_writer("second.wav")}});
      encoder->send(write(100));
      encoder->send(finish());
    }
    EXPECT_EQ(capture.text(), std::string(kAnotherEncoder) +
                                  "[ERROR] failed to process command: File too large (os error 27)\n" + kExiting);
    const std::string first = read_bytes(dir / "first.wav");
    EXPECT_EQ(first.size(), 1000u);
    // 1000 bytes minus the 44-byte header leaves 956 data bytes, and the header counts exactly
    // those.
    EXPECT_EQ(u32_at(first, 40), 956u) << "the header describes what the file holds";
    EXPECT_EQ(samples_of(dir / "second.wav").size(), 100u) << "the new recording was kept";
  });
}

TEST(AudioFileEncoder, SendingWithoutAWorkerIsLoggedAndDropped) {
  StdoutCapture capture;
  // A default-constructed encoder has no worker, so send has no channel to use.
  AudioFileEncoder none;
  none.send(write(1));
  EXPECT_EQ(capture.text(), "[ERROR] failed to send command: sending on a closed channel\n");
}

// ---- the controller: starting ----

TEST(RecordingController, StartCreatesTheFileAtOnceOrRefuses) {
  DeferredDropCollector collector;
  TempFolder dir;
  corvane::testing::write_bytes(dir / "plain", "x");
  const struct {
    std::string path;
    const char* error;  // nullptr: starts
  } cases[] = {
      {"", "unable to get parent dir of ''"},
      {"/", "unable to get parent dir of '/'"},
      {dir / "plain/take.wav", "Not a directory (os error 20)"},
      // Never waits for a reader, never writes to a device.
      {dir / "pipe.wav", "not a regular file"},
      {"/dev/null", "not a regular file"},
      {dir / "a/b/c/take.wav", nullptr},
  };
  // The named pipe is made after the cases are listed, since the array holds only paths.
  ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
  {
    // All cases run in order on one controller; only the last one starts, so the earlier refusals
    // each find no active take.
    auto parts = RecordingController::create(collector, 48000, 2);
    ASSERT_TRUE(parts.has_value());
    RecordingController& controller = parts->controller;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.path);
      const auto started = controller.start(c.path);
      if (c.error) {
        ASSERT_FALSE(started.has_value());
        EXPECT_EQ(started.error(), c.error);
        EXPECT_FALSE(controller.active().has_value()) << "a refused start changes nothing";
      } else {
        ASSERT_TRUE(started.has_value()) << started.error();
        // The path under a/b/c starts successfully, so start creates the missing folders.
        EXPECT_EQ(read_bytes(c.path).size(), 44u) << "the header is written before start returns";
        ASSERT_TRUE(controller.active().has_value());
        EXPECT_EQ(controller.active()->path, c.path);
        EXPECT_EQ(controller.active()->frames, 0u);
      }
    }
  }
  collector.collect_all();
}

TEST(RecordingController, StartInAFolderThatCannotBeWrittenIsRefused) {
  corvane::testing::with_permissions_enforced([] {
    DeferredDropCollector collector;
    TempFolder dir;
    // Mode 0555 leaves the folder readable but not writable, so creating take.wav inside it fails.
    std::filesystem::create_directory(dir / "ro");
    ::chmod((dir / "ro").c_str(), 0555);
    {
      auto parts = RecordingController::create(collector, 48000, 2);
      ASSERT_TRUE(parts.has_value());
      const auto started = parts->controller.start(dir / "ro/take.wav");
      ASSERT_FALSE(started.has_value());
      EXPECT_EQ(started.error(), "Permission denied (os error 13)");
      EXPECT_FALSE(parts->controller.active().has_value());
    }
    collector.collect_all();
  });
}

TEST(RecordingController, ABareFileNameGoesIntoTheWorkingFolder) {
  TempFolder dir;
  // chdir runs in a forked child so the test process keeps its working folder; the parent checks
  // the file after the child exits.
  corvane::testing::in_forked_child([&] {
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    DeferredDropCollector collector;
    {
      auto parts = RecordingController::create(collector, 8000, 1);
      ASSERT_TRUE(parts.has_value());
      const auto started = parts->controller.start("bare.wav");
      EXPECT_TRUE(started.has_value()) << started.error();
    }
    collector.collect_all();
  });
  EXPECT_EQ(read_bytes(dir / "bare.wav").size(), 44u);
}

// ---- the controller: draining ----

std::vector<StereoFrame> numbered(std::size_t first, std::size_t count) {
  std::vector<StereoFrame> frames(count);
  // Values that survive the 16-bit conversion exactly: k / 32767.
  for (std::size_t i = 0; i < count; ++i) {
    // Taking % 30000 keeps k below 32767, so values stay within [-1, 1] and frame f decodes to
    // sample f for the first 30000 frames.
    const auto k = static_cast<float>((first + i) % 30000);
    frames[i] = {k / 32767.0f, -k / 32767.0f};
  }
  return frames;
}

TEST(RecordingController, DrainedFramesReachTheFileInOrder) {
  // Device channel counts 1, 2 and 4 are recorded as 1, 2 and 2: more than two are reduced to the
  // first two.
  for (std::uint16_t device_channels : {1, 2, 4}) {
    SCOPED_TRACE(device_channels);
    const std::uint16_t recorded = device_channels < 2 ? device_channels : 2;
    DeferredDropCollector collector;
    TempFolder dir;
    const std::string path = dir / "take.wav";
    {
      auto parts = RecordingController::create(collector, 8000, device_channels);
      ASSERT_TRUE(parts.has_value());
      auto& [controller, producer] = *parts;
      EXPECT_EQ(controller.channels(), recorded);
      ASSERT_TRUE(controller.start(path).has_value());
      std::size_t pushed = 0;
      // 20 polls x 5 blocks x 32 frames = 3200 frames; pushed adds what push returns, so it counts
      // only frames the ring stored.
      for (int poll = 0; poll < 20; ++poll) {
        for (int block = 0; block < 5; ++block) pushed += producer.push(numbered(pushed, 32));
        controller.drain();
      }
      // One more drain takes whatever the last poll left in the ring before finish.
      controller.drain();
      const auto recording = controller.finish();
      ASSERT_TRUE(recording.has_value());
      EXPECT_EQ(recording->frames, pushed);
      EXPECT_EQ(recording->channels, recorded);
    }  // the controller goes: its worker writes what is queued and finishes the file
    collector.collect_all();
    const auto samples = samples_of(path);
    ASSERT_EQ(samples.size(), 3200u * recorded);
    for (std::size_t f = 0; f < 3200; ++f) {
      // Frame f holds f / 32767, which decodes back to the sample f.
      ASSERT_EQ(samples[f * recorded], static_cast<std::int16_t>(f)) << f;
      if (recorded == 2) {
        ASSERT_EQ(samples[f * 2 + 1], -static_cast<std::int16_t>(f)) << f;
      }
    }
    const std::string bytes = read_bytes(path);
    // Byte 22 is the low byte of the header's channel count.
    EXPECT_EQ(bytes[22], static_cast<char>(recorded)) << "the header names the channels recorded";
  }
}

TEST(RecordingController, DrainMovesAtMostAFifthOfASecondAndCountsOnlyWhileRecording) {
  DeferredDropCollector collector;
  TempFolder dir;
  {
    auto parts = RecordingController::create(collector, 1000, 2);
    ASSERT_TRUE(parts.has_value());
    auto& [controller, producer] = *parts;
    // A fifth of a second at 1000 Hz is 200 frames.
    EXPECT_EQ(controller.drain_capacity(), 200u);
    EXPECT_EQ(producer.push(numbered(0, 2010)), 2000u) << "the ring holds exactly 2 x rate frames";

    // Moves 200 frames out of the ring without writing them, leaving 1800.
    controller.drain();  // not recording: moved, not counted
    ASSERT_TRUE(controller.start(dir / "take.wav").has_value());
    controller.drain();
    EXPECT_EQ(controller.active()->frames, 200u);
    // Twenty drains could move 4000 frames, but only 1600 remain, so the count stops at 1800.
    for (int i = 0; i < 20; ++i) controller.drain();
    EXPECT_EQ(controller.active()->frames, 1800u);
    // Blocks are 1000 / 24 truncated = 41 frames, as the decimator tests show for 44100 -> 1837,
    // so 1800 frames complete 43 points.
    EXPECT_EQ(controller.active()->decimator.points().size(), 1800u / 41);

    const auto recording = controller.finish();
    ASSERT_TRUE(recording.has_value());
    EXPECT_FALSE(controller.active().has_value());
    EXPECT_FALSE(controller.finish().has_value()) << "nothing to finish twice";
    producer.push(numbered(0, 10));
    controller.drain();  // after the stop: neither counted nor written
    // recording holds the frame count from finish, so the later drain does not change it.
    EXPECT_EQ(recording->frames, 1800u);

    // The buffer is built from the finished recording's path, frame count, channels and rate; its
    // single chunk stays empty.
    const auto buffer = vesk::ChunkedLpcmBuffer::from_recording(collector, *recording);
    EXPECT_EQ(buffer.id().path(), dir / "take.wav");
    EXPECT_EQ(buffer.frames(), 1800u);
    EXPECT_EQ(buffer.channel_count(), 2u);
    EXPECT_EQ(buffer.sample_rate(), 1000u);
    ASSERT_EQ(buffer.chunk_count(), 1u);
    EXPECT_FALSE(*buffer.acquire_chunk(0)) << "filled later by the decoding worker";
  }
  collector.collect_all();
  // 1800 stereo frames; the 200 drained before start never reach the file.
  EXPECT_EQ(samples_of(dir / "take.wav").size(), 2u * 1800);
}

TEST(RecordingController, ARecordingGoesOnInTheSameFileAfterTheDeviceIsPreparedAgain) {
  DeferredDropCollector collector;
  TempFolder dir;
  const std::string path = dir / "take.wav";
  {
    auto made = RecordingController::create(collector, 8000, 1);
    ASSERT_TRUE(made.has_value());
    // Held in an optional so the first controller can be destroyed mid-scope with reset.
    std::optional<RecordingController::Parts> first(std::move(*made));
    ASSERT_TRUE(first->controller.start(path).has_value());
    first->producer.push(numbered(0, 100));
    first->controller.drain();

    auto second = RecordingController::create(collector, 8000, 1);
    ASSERT_TRUE(second.has_value());
    // The active take moves to the second controller and the first is left with none.
    second->controller.continue_recording_from(first->controller);
    EXPECT_FALSE(first->controller.active().has_value());
    first.reset();  // the old controller goes; the file stays open in the handed-over worker
    second->producer.push(numbered(100, 50));
    second->controller.drain();
    const auto recording = second->controller.finish();
    ASSERT_TRUE(recording.has_value());
    // 100 frames drained by the first controller plus 50 by the second.
    EXPECT_EQ(recording->frames, 150u);
  }
  collector.collect_all();
  const auto samples = samples_of(path);
  ASSERT_EQ(samples.size(), 150u);
  // The frames continue in order across the handover: sample f is f for all 150.
  for (std::size_t f = 0; f < 150; ++f) EXPECT_EQ(samples[f], static_cast<std::int16_t>(f));
}

// The first failed write ends the take: the worker finishes the file with the whole frames
// it holds and reports the error and that frame count, once, for the active take only; what
// is drained afterwards never reaches the file.
TEST(RecordingController, AFailedWriteEndsTheTakeAndIsReportedOnce) {
  const struct {
    const char* name;
    rlim_t file_limit;        // RLIM_INFINITY: none
    std::uint64_t wav_limit;  // data bytes the WAV header may count
    const char* error;
    std::uint64_t frames;
  } cases[] = {
      // 44 + 4 x 150 = 644 bytes: the drain of 200 frames cannot be written whole.
      {"file size limit", 645, vesk::kWavMaxDataBytes, "File too large (os error 27)", 150},
      {"WAV limit", RLIM_INFINITY, 4 * 350, "the WAV file reached its 4 GiB limit", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const std::string path = dir / "take.wav";
    // The file-size limit and the ignored SIGXFSZ apply to the whole process, so they are set in a
    // forked child.
    corvane::testing::in_forked_child([&] {
      ::signal(SIGXFSZ, SIG_IGN);
      // Only the soft limit is set; the hard limit stays unlimited.
      const rlimit limit{c.file_limit, RLIM_INFINITY};
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
      DeferredDropCollector collector;
      StdoutCapture out;
      {
        auto parts = RecordingController::create(collector, 1000, 2);
        ASSERT_TRUE(parts.has_value());
        auto& [controller, producer] = *parts;
        // An earlier take on the same worker that ends without a failure.
        ASSERT_TRUE(controller.start(dir / "earlier.wav").has_value());
        producer.push(numbered(0, 10));
        controller.drain();
        // The take starts while earlier.wav is still open, which produces the WARN line in the
        // expected log.
        ASSERT_TRUE(controller.start(path, c.wav_limit).has_value());
        std::size_t pushed = 0;
        std::optional<vesk::RecordingFailure> failure;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The failure comes from the worker, so the loop polls take_failure; the 60-second
        // deadline bounds the wait if it never comes.
        while (!failure && std::chrono::steady_clock::now() < deadline) {
          if (pushed < 2000) {
            // take.wav starts at frame 0 again, so its frame f holds f.
            pushed += producer.push(numbered(pushed, 200));
            controller.drain();
          }
          failure = controller.take_failure();
          if (!failure) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->error, c.error);
        EXPECT_EQ(failure->frames, c.frames);
        EXPECT_TRUE(controller.active().has_value()) << "the engine ends the recording";
        // Later writes and the finish find no file and say nothing.
        producer.push(numbered(5000, 200));
        controller.drain();
        ASSERT_TRUE(controller.finish().has_value());
        EXPECT_FALSE(controller.take_failure().has_value()) << "reported once";
      }
      collector.collect_all();
      // A single error line although frames were drained again after the failure.
      EXPECT_EQ(out.text(), std::string("[WARN] another encoder is active, finalizing it now in order to create a new "
                                        "one\n[ERROR] failed to process command: ") +
                                c.error + "\n" + kExiting);
      const std::string bytes = read_bytes(path);
      // Each stereo frame is 4 bytes; offset 40 counts data bytes and offset 4 counts the RIFF
      // size, which is 36 + data.
      EXPECT_EQ(bytes.size(), 44 + 4 * c.frames);
      EXPECT_EQ(u32_at(bytes, 40), 4 * c.frames);
      EXPECT_EQ(u32_at(bytes, 4), 36 + 4 * c.frames);
    });
    // The parent reads the files the child left behind.
    const auto samples = samples_of(path);
    ASSERT_EQ(samples.size(), 2 * c.frames);
    // Only the left channel is checked: sample 2f holds f.
    for (std::size_t f = 0; f < c.frames; ++f) ASSERT_EQ(samples[2 * f], static_cast<std::int16_t>(f)) << f;
  }
}

// ---- the live waveform ----

std::vector<StereoFrame> left_values(std::initializer_list<float> values) {
  std::vector<StereoFrame> frames;
  // The right channel is set to 99 so any use of it would show in the points.
  for (float v : values) frames.push_back({v, 99.0f});
  return frames;
}

TEST(RecordingAudioDecimator, BlocksOfAOneTwentyFourthOfASecond) {
  RecordingAudioDecimator d(44100);
  // 44100 / 24 = 1837.5 is truncated to 1837.
  EXPECT_EQ(d.block_size(), 1837u);
  std::vector<StereoFrame> frames(1836, StereoFrame{0.25f, 1.0f});
  frames[5].left = -0.5f;
  // Frame 6 is NaN, so it must be passed over when the minimum and maximum are taken.
  frames[6].left = std::nanf("");
  d.feed(frames);
  EXPECT_TRUE(d.points().empty()) << "1836 frames complete no block";
  d.feed(left_values({0.75f}));
  ASSERT_EQ(d.points().size(), 1u);
  // The minimum comes from frame 5 and the maximum from the 1837th frame, fed alone.
  EXPECT_EQ(d.points()[0], (DecimatedSample{-0.5f, 0.75f})) << "left channel only, NaN passed over";

  // 10 / 24 truncates to 0 and is raised to a block of 1; 48 / 24 = 2.
  EXPECT_EQ(RecordingAudioDecimator(10).block_size(), 1u);
  EXPECT_EQ(RecordingAudioDecimator(48).block_size(), 2u);
}

TEST(RecordingAudioDecimator, ReadsStoredOrInterpolatedPoints) {
  // 48 Hz: blocks of 2 frames, 24 stored points per second.
  RecordingAudioDecimator d(48);
  // 48 frames a second in blocks of 2 gives 24 stored points a second.
  const double native = 48.0 / 2.0;
  EXPECT_TRUE(d.decimated_samples(0.0, 1.0, native).empty()) << "no stored point yet";
  // From 0 to 0.1 s at 10 points per second, the two ends t = 0 and t = 0.1 each give a point.
  EXPECT_EQ(d.decimated_samples(0.0, 0.1, 10.0), (std::vector<DecimatedSample>{{0, 0}, {0, 0}}))
      << "(0, 0) points while no block is complete";

  // Seven frames in blocks of 2 make the pairs (0, 1), (-1, 0.5) and (0.2, 0.4); 0.9 waits for a
  // partner.
  d.feed(left_values({0.0f, 1.0f, -1.0f, 0.5f, 0.2f, 0.4f, 0.9f}));  // 3 points and one pending
  const std::vector<DecimatedSample> stored{{0.0f, 1.0f}, {-1.0f, 0.5f}, {0.2f, 0.4f}};
  ASSERT_EQ(d.points(), stored);
  // A range past the stored points returns only what is stored.
  EXPECT_EQ(d.decimated_samples(0.0, 10.0, native), stored);
  // Frames round(0.03 * 48) = 1 .. round(0.09 * 48) = 4: points 0 up to ceil(4 / 2) = 2.
  EXPECT_EQ(d.decimated_samples(0.03, 0.09, native), (std::vector<DecimatedSample>(stored.begin(), stored.begin() + 2)));
  // A range that ends before it starts gives no points.
  EXPECT_TRUE(d.decimated_samples(0.09, 0.03, native).empty());

  // 32 points per second from 0: t = 0, 1/32, 2/32, 3/32 -> frames 0, 1.5 -> 2, 3, 4.5 -> 5.
  //   frame 0: point 0; frame 2: point 1; frame 3: halfway between points 1 and 2;
  //   frame 5: between point 2 and point 3, which is limited to 2.
  const auto got = d.decimated_samples(0.0, 3.0 / 32.0, 32.0);
  const std::vector<DecimatedSample> expected{
      {0.0f, 1.0f}, {-1.0f, 0.5f}, {-0.4f, 0.45f}, {0.2f, 0.4f}};
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_FLOAT_EQ(got[i].min, expected[i].min) << i;
    EXPECT_FLOAT_EQ(got[i].max, expected[i].max) << i;
  }
  // A negative time reads frame 0.
  EXPECT_EQ(d.decimated_samples(-1.0, -1.0, 5.0), (std::vector<DecimatedSample>{{0.0f, 1.0f}}));
}

TEST(RecordingAudioDecimator, UnusableRequestsGiveNoOrBoundedPoints) {
  // 4000 frames at 48000 Hz fill two blocks of 2000, so points exist for every request.
  RecordingAudioDecimator d(48000);
  d.feed(std::vector<StereoFrame>(4000, StereoFrame{0.1f, 0.1f}));
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  // Infinite or NaN times, and a rate that is infinite, NaN, zero or negative, each give no
  // points.
  const struct {
    double from, to, pps;
  } none[] = {{0, inf, 24}, {-inf, 1, 24}, {0, 1, inf}, {0, 1, nan}, {nan, 1, 24}, {0, 1, 0}, {0, 1, -5}};
  for (const auto& c : none) EXPECT_TRUE(d.decimated_samples(c.from, c.to, c.pps).empty()) << c.from << " " << c.to << " " << c.pps;
  // 1e12 seconds at 1000 points a second would be 1e15 points; the result stops at
  // kMaxDecimatedPoints.
  EXPECT_EQ(d.decimated_samples(0, 1e12, 1000).size(), vesk::kMaxDecimatedPoints);
}

}  // namespace
