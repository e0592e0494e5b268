// The export worker end to end: jobs built as the engine builds them, rendered on the
// worker into real files, read back by independent tools (soxi, sox, ffmpeg, ffprobe and
// mutagen), with the messages and log lines checked.

#include "export/audio_exporter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "corvane/testing/stdout_capture.h"
#include "corvane/testing/test_files.h"
#include "corvane/testing/tools.h"
#include "playback/playback_sequence.h"
#include "recording/wav_file_writer.h"
#include "support/audio_compare.h"
#include "support/spy_plugin.h"
#include "support/test_buffers.h"

namespace {

using corvane::testing::read_bytes;
using corvane::testing::run_tool;
using corvane::testing::StdoutCapture;
using corvane::testing::TempFolder;
using corvane::testing::write_bytes;
using vesk::AudioExporter;
using vesk::ExportChapter;
using vesk::ExportCommand;
using vesk::ExportJob;
using vesk::ExportMessage;
using vesk::PlaybackClipList;
using vesk::PlaybackSequence;
using vesk::Shared;
using vesk_test::best_correlation;
using vesk_test::channel_of;
using vesk_test::ffmpeg_decode;
using vesk_test::floats_of;
using vesk_test::SpyPlugin;

using Chapters = std::optional<std::vector<ExportChapter>>;

// The engine's collector for the test's sources and sequences; it outlives every exporter.
class Export : public ::testing::Test {
 protected:
  ~Export() override { collector_.collect_all(); }

  // A sequence of one track holding `source` from 0 to `end` seconds, no fades.
  Shared<PlaybackSequence> project(const Shared<vesk::ChunkedLpcmBuffer>& source, double end) {
    PlaybackClipList list(1);
    list.track_mut(0).push_back({source, 0.0, 0.0, end, 0.0, 0.0});
    return Shared<PlaybackSequence>::make(collector_, PlaybackSequence(std::move(list)));
  }
  Shared<PlaybackSequence> empty_project() { return Shared<PlaybackSequence>::make(collector_); }

  // A stereo source of `seconds` at `rate` whose frames are value(channel, frame).
  Shared<vesk::ChunkedLpcmBuffer> source(std::uint32_t rate, double seconds,
                                         const std::function<float(std::uint16_t, std::uint64_t)>& value) {
    return vesk_test::make_filled_buffer(collector_, "/source.wav", 2, rate,
                                         static_cast<std::uint64_t>(std::llround(seconds * rate)), value);
  }
  // A 440 Hz tone on the left, 660 Hz on the right, at half scale.
  Shared<vesk::ChunkedLpcmBuffer> tone(std::uint32_t rate, double seconds) {
    return source(rate, seconds, [rate](std::uint16_t c, std::uint64_t f) {
      const double hz = c == 0 ? 440.0 : 660.0;
      return static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(f) / rate));
    });
  }

  static ExportJob job(std::string path, bool is_mp3, std::uint16_t channels, std::uint32_t rate,
                       Shared<PlaybackSequence> sequence, Chapters chapters = std::nullopt,
                       const vesk::AudioIOSharedState* live = nullptr, const vesk::ExportPluginMap& plugins = {}) {
    auto built = vesk::build_export_job(std::move(path), is_mp3, channels, rate, 256, std::move(chapters),
                                        std::move(sequence), live, plugins);
    EXPECT_TRUE(built.has_value()) << built.error();
    return std::move(*built);
  }

  vesk::DeferredDropCollector collector_;
};

AudioExporter spawn() {
  auto exporter = AudioExporter::spawn();
  EXPECT_TRUE(exporter.has_value());
  return std::move(*exporter);
}

bool ends_an_export(const ExportMessage& m) {
  return !std::holds_alternative<ExportMessage::Started>(m.body) &&
         !std::holds_alternative<ExportMessage::Progress>(m.body);
}

// Every message up to and including the next one that ends an export (finished, failed to
// start or cancelled). The deadline only catches a hang.
std::vector<ExportMessage> messages_until_end(AudioExporter& exporter) {
  std::vector<ExportMessage> out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto m = exporter.try_receive()) {
      out.push_back(std::move(*m));
      if (ends_an_export(out.back())) return out;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ADD_FAILURE() << "the export did not end";
  return out;
}

// Runs one job and returns its messages.
std::vector<ExportMessage> run(AudioExporter& exporter, ExportJob job) {
  exporter.send({ExportCommand::Start{std::move(job)}});
  return messages_until_end(exporter);
}

const ExportMessage::Finished& finished(const std::vector<ExportMessage>& messages) {
  static const ExportMessage::Finished none{"<no Finished message>", "<none>"};
  if (messages.empty()) return none;
  const auto* f = std::get_if<ExportMessage::Finished>(&messages.back().body);
  return f ? *f : none;
}

// The number of 32-frame blocks after which the playhead, accumulated as the renderer does
// it, is no longer below `total`.
std::size_t blocks_for(double total, std::uint32_t rate) {
  double t = 0.0;
  std::size_t n = 0;
  do {
    t += 32.0 / static_cast<double>(rate);
    ++n;
  } while (t < total);
  return n;
}

std::vector<std::int16_t> wav_samples(const std::string& path) {
  const std::string bytes = read_bytes(path);
  std::vector<std::int16_t> out((bytes.size() - vesk::kWavHeaderBytes) / 2);
  std::memcpy(out.data(), bytes.data() + vesk::kWavHeaderBytes, out.size() * 2);
  return out;
}

std::vector<float> as_floats(const std::vector<std::int16_t>& samples) {
  std::vector<float> out;
  for (auto s : samples) out.push_back(static_cast<float>(s) / 32768.0f);
  return out;
}

TEST_F(Export, LengthsAreWholeBlocksUpToTheProjectEndWithProgressAlongTheWay) {
  TempFolder dir;
  auto exporter = spawn();
  const struct {
    std::uint32_t rate;
    bool with_clip;
    double end;
    std::size_t blocks;
  } cases[] = {{44100, false, 0.0, 1},
               {44100, true, 1.0, 1379},
               {48000, true, 1.0, 1500},
               // An end on a block boundary (32 / 16384 s adds up exactly): exactly its frames.
               {16384, true, 0.5, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz, end " << c.end);
    const std::string path = dir / ("len" + std::to_string(c.rate) + std::to_string(c.with_clip) + ".wav");
    ASSERT_EQ(blocks_for(c.end, c.rate), c.blocks);
    auto sequence = c.with_clip ? project(tone(c.rate, c.end), c.end) : empty_project();
    const auto messages = run(exporter, job(path, false, 2, c.rate, std::move(sequence)));

    // Started, progress now and then (the first after the first block, never after the
    // last), Finished.
    ASSERT_GE(messages.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<ExportMessage::Started>(messages.front().body));
    const double block = 32.0 / static_cast<double>(c.rate);
    double last = 0.0;
    for (std::size_t k = 1; k + 1 < messages.size(); ++k) {
      const auto* p = std::get_if<ExportMessage::Progress>(&messages[k].body);
      ASSERT_NE(p, nullptr) << k;
      EXPECT_EQ(p->total, c.end);
      if (k == 1) {
        EXPECT_EQ(p->done, block);
      }
      EXPECT_GT(p->done, last);
      EXPECT_LT(p->done, c.end);
      last = p->done;
    }
    if (c.blocks > 1) {
      EXPECT_GE(messages.size(), 3u) << "a run of more than one block reports progress";
    }
    EXPECT_EQ(finished(messages).path, path);
    EXPECT_EQ(finished(messages).error, std::nullopt);

    EXPECT_EQ(vesk_test::soxi("-s", path), std::to_string(c.blocks * 32));
    EXPECT_EQ(vesk_test::soxi("-r", path), std::to_string(c.rate));
    EXPECT_EQ(vesk_test::soxi("-c", path), "2");
    EXPECT_EQ(std::filesystem::file_size(path), 44 + c.blocks * 32 * 4);
  }
}

// Progress goes out at most every 10 ms of the worker's time: over a long export, never more
// messages than 10 ms periods of the test's own clock (plus the first).
TEST_F(Export, ProgressComesAtMostEveryTenMilliseconds) {
  TempFolder dir;
  auto exporter = spawn();
  auto long_project = project(vesk_test::make_empty_buffer(collector_, "/long.wav", 2, 44100, 44100 * 60), 60.0);
  const auto begin = std::chrono::steady_clock::now();
  const auto messages = run(exporter, job(dir / "long.wav", false, 2, 44100, long_project));
  const auto elapsed = std::chrono::steady_clock::now() - begin;
  ASSERT_EQ(finished(messages).error, std::nullopt);
  std::size_t progress = 0;
  for (const auto& m : messages) progress += std::holds_alternative<ExportMessage::Progress>(m.body);
  EXPECT_GE(progress, 1u);
  EXPECT_LE(progress, static_cast<std::size_t>(elapsed / std::chrono::milliseconds(10)) + 1)
      << "of " << blocks_for(60.0, 44100) << " blocks";
}

TEST_F(Export, WavValuesAreTheWritersConversionAndMonoKeepsTheLeft) {
  // Values beyond +-1 at unity gain and without fades reach the writer unchanged.
  const float pattern[] = {1.5f, -2.0f, 0.25f, -0.5f, 0.99999f, -1.0f, 0.0f};
  auto src = source(44100, 0.1, [&](std::uint16_t c, std::uint64_t f) {
    const float v = pattern[f % std::size(pattern)];
    return c == 0 ? v : -0.5f * v;
  });
  TempFolder dir;
  auto exporter = spawn();
  for (std::uint16_t channels : {2, 1}) {
    SCOPED_TRACE(channels);
    const std::string path = dir / ("v" + std::to_string(channels) + ".wav");
    ASSERT_EQ(finished(run(exporter, job(path, false, channels, 44100, project(src, 0.1)))).error, std::nullopt);
    const auto samples = wav_samples(path);
    const std::size_t frames = blocks_for(0.1, 44100) * 32;
    ASSERT_EQ(samples.size(), frames * channels);
    for (std::size_t f = 0; f < frames; ++f) {
      const float left = f < 4410 ? pattern[f % std::size(pattern)] : 0.0f;
      ASSERT_EQ(samples[f * channels], vesk::wav_sample_from_float(left)) << f;
      if (channels == 2) {
        ASSERT_EQ(samples[f * 2 + 1], vesk::wav_sample_from_float(-0.5f * left)) << f;
      }
    }
  }
  EXPECT_EQ(vesk::wav_sample_from_float(1.5f), 32767);
  EXPECT_EQ(vesk::wav_sample_from_float(-2.0f), -32768);
}

TEST_F(Export, Mp3DecodesToTheRenderedFramesAndMatchesTheWavExport) {
  TempFolder dir;
  auto exporter = spawn();
  auto sequence = project(tone(44100, 1.0), 1.0);
  const std::size_t frames = blocks_for(1.0, 44100) * 32;
  for (const auto& [name, is_mp3, channels] :
       {std::tuple{"s.wav", false, 2}, std::tuple{"s.mp3", true, 2}, std::tuple{"m.mp3", true, 1}}) {
    const auto messages = run(exporter, job(dir / name, is_mp3, static_cast<std::uint16_t>(channels), 44100, sequence));
    ASSERT_EQ(finished(messages).error, std::nullopt) << name;
  }
  const auto wav = as_floats(wav_samples(dir / "s.wav"));
  ASSERT_EQ(wav.size(), frames * 2);

  // ffmpeg trims by the encoder tag frame: exactly the frames rendered, the same signal at lag 0.
  const auto stereo = ffmpeg_decode(dir / "s.mp3");
  ASSERT_EQ(stereo.size(), frames * 2);
  for (std::size_t c = 0; c < 2; ++c)
    EXPECT_GT(best_correlation(channel_of(wav, 2, c), channel_of(stereo, 2, c), 0), 0.99) << c;
  const auto mono = ffmpeg_decode(dir / "m.mp3");
  ASSERT_EQ(mono.size(), frames);
  EXPECT_GT(best_correlation(channel_of(wav, 2, 0), mono, 0), 0.99);

  // libmad (sox) is not gapless: compare with a lag.
  std::string raw;
  ASSERT_TRUE(run_tool({"sox", dir / "s.mp3", "-t", "f32", "-"}, &raw));
  EXPECT_GT(best_correlation(channel_of(wav, 2, 0), channel_of(floats_of(raw), 2, 0), 2500), 0.99);

  const std::string bytes = read_bytes(dir / "s.mp3");
  ASSERT_GE(bytes.size(), 2u);  // no chapter list: the file starts with an MPEG frame
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]) & 0xE0, 0xE0);
}

TEST_F(Export, ChaptersBecomeTheMp3sTagOnly) {
  TempFolder dir;
  auto exporter = spawn();
  auto sequence = project(tone(44100, 1.0), 1.0);
  const std::vector<ExportChapter> chapters = {{"Part 2", 0.5, 0.5}, {"Intro", 0.0, 0.0}, {"Late", 5.0, 5.0}};

  StdoutCapture out;
  ASSERT_EQ(finished(run(exporter, job(dir / "c.mp3", true, 2, 44100, sequence, chapters))).error, std::nullopt);
  const std::string bytes = read_bytes(dir / "c.mp3");
  EXPECT_EQ(bytes.substr(0, 5), std::string("ID3\x03\x00", 5));

  std::string json;
  ASSERT_TRUE(run_tool({"ffprobe", "-v", "error", "-show_chapters", "-of", "json", dir / "c.mp3"}, &json));
  for (const char* expected : {"\"start_time\": \"0.000000\"", "\"end_time\": \"0.500000\"", "\"title\": \"Intro\"",
                               "\"start_time\": \"0.500000\"", "\"end_time\": \"1.000000\"", "\"title\": \"Part 2\""})
    EXPECT_NE(json.find(expected), std::string::npos) << expected << "\n" << json;
  EXPECT_EQ(json.find("Late"), std::string::npos);

  std::string listed;
  ASSERT_TRUE(run_tool({"/usr/bin/python3", "-c",
                        "import sys, mutagen.id3 as m\n"
                        "t = m.ID3(sys.argv[1])\n"
                        "print(t.version, list(t.getall('CTOC')[0].child_element_ids))\n"
                        "for c in sorted(t.getall('CHAP'), key=lambda c: c.start_time):\n"
                        "    print(c.element_id, c.start_time, c.end_time, c.sub_frames['TIT2'].text[0])\n",
                        dir / "c.mp3"},
                       &listed));
  EXPECT_EQ(listed, "(2, 3, 0) ['CH1', 'CH2']\nCH1 0 500 Intro\nCH2 500 1000 Part 2\n");
  // The audio behind the tag is the whole export.
  EXPECT_EQ(ffmpeg_decode(dir / "c.mp3").size(), blocks_for(1.0, 44100) * 32 * 2);

  // An empty list: no tag, the debug line, still a success.
  ASSERT_EQ(finished(run(exporter, job(dir / "e.mp3", true, 2, 44100, sequence, std::vector<ExportChapter>{}))).error,
            std::nullopt);
  EXPECT_EQ(static_cast<unsigned char>(read_bytes(dir / "e.mp3")[0]), 0xFF);
  EXPECT_NE(out.text().find("[DEBUG] id3 tag not exported: can't create Tag from an empty ChapterSequence\n"),
            std::string::npos);

  // WAV: a plain WAV file and the debug line, with chapters or an empty list; none without.
  const std::string wav_line = "[DEBUG] id3 tag not exported: chapters are not written into WAV files\n";
  ASSERT_EQ(out.text().find(wav_line), std::string::npos);
  for (const auto& [name, list] :
       {std::pair{"c.wav", Chapters(chapters)}, std::pair{"e.wav", Chapters(std::vector<ExportChapter>{})},
        std::pair{"n.wav", Chapters()}}) {
    const std::size_t before = out.text().size();
    ASSERT_EQ(finished(run(exporter, job(dir / name, false, 2, 44100, sequence, list))).error, std::nullopt);
    EXPECT_EQ(read_bytes(dir / name).substr(0, 4), "RIFF");
    EXPECT_EQ(vesk_test::soxi("-s", dir / name), std::to_string(blocks_for(1.0, 44100) * 32));
    const std::string lines = out.text().substr(before);
    EXPECT_EQ(lines.find(wav_line) != std::string::npos, list.has_value()) << name << "\n" << lines;
    if (list) {
      EXPECT_EQ(lines.find(wav_line), lines.rfind(wav_line)) << "once";
    }
  }
}

TEST_F(Export, FailuresGetAClearErrorNeverSuccess) {
  TempFolder dir;
  write_bytes(dir / "file", "x");
  auto exporter = spawn();
  StdoutCapture out;

  for (const auto& [path, error] : {std::pair<std::string, std::string>{"", "unable to get parent dir of ''"},
                                    {dir / "file/out.wav", "Not a directory (os error 20)"}}) {
    const auto messages = run(exporter, job(path, false, 2, 44100, empty_project()));
    ASSERT_EQ(messages.size(), 1u);
    const auto* failed = std::get_if<ExportMessage::StartFailed>(&messages[0].body);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->path, path);
    EXPECT_EQ(failed->error, error);
    EXPECT_NE(out.text().find("[DEBUG] failed to start export: " + error + "\n"), std::string::npos);
  }

  // A path in missing folders works.
  const std::string deep = dir / "a/b/c/out.mp3";
  EXPECT_EQ(finished(run(exporter, job(deep, true, 1, 44100, empty_project()))).error, std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(deep));
}

// A pipe, a device or a folder at the path fails the start at once: nothing waits for a
// reader, nothing is written, and what stands there stays.
TEST_F(Export, TargetsThatAreNotRegularFilesAreRefusedAtOnce) {
  TempFolder dir;
  const std::string fifo = dir / "out.mp3";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("out.mp3", dir / "link.wav");
  std::filesystem::create_directory(dir / "folder.wav");
  auto exporter = spawn();
  StdoutCapture out;
  for (bool is_mp3 : {false, true}) {
    for (const auto& [path, error] : {std::pair<std::string, std::string>{fifo, "not a regular file"},
                                      {dir / "link.wav", "not a regular file"},
                                      {"/dev/full", "not a regular file"},
                                      {dir / "folder.wav", "Is a directory (os error 21)"}}) {
      SCOPED_TRACE(::testing::Message() << path << " mp3 " << is_mp3);
      const auto messages = run(exporter, job(path, is_mp3, 2, 44100, empty_project()));
      ASSERT_EQ(messages.size(), 1u);
      const auto* failed = std::get_if<ExportMessage::StartFailed>(&messages[0].body);
      ASSERT_NE(failed, nullptr);
      EXPECT_EQ(failed->path, path);
      EXPECT_EQ(failed->error, error);
    }
  }
  struct stat st {};
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(corvane::testing::names_in(dir.path()), (std::set<std::string>{"out.mp3", "link.wav", "folder.wav"}));
}

// The export writes a temporary file beside its path and puts it in place only when it is
// whole: a full disk (the file size limit stands in for it, in a child process) ends the
// export with that error and leaves the file already there byte for byte, and no temporary
// file. A successful export replaces it and keeps its mode; a new file gets the usual mode.
TEST_F(Export, AFailedExportLeavesTheOldFileWhole) {
  TempFolder dir;
  auto sequence = project(tone(44100, 5.0), 5.0);
  std::string old_bytes(300000, '\0');
  for (std::size_t i = 0; i < old_bytes.size(); ++i) old_bytes[i] = static_cast<char>(i * 7 + 3);
  for (bool is_mp3 : {false, true}) {
    SCOPED_TRACE(is_mp3);
    const std::string path = dir / (is_mp3 ? "old.mp3" : "old.wav");
    write_bytes(path, old_bytes);
    ::chmod(path.c_str(), 0640);
    corvane::testing::in_forked_child([&] {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{50000, RLIM_INFINITY};
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
      StdoutCapture out;
      {
        auto exporter = spawn();
        const auto messages =
            run(exporter, job(path, is_mp3, 2, 44100, sequence, is_mp3 ? Chapters({{"A", 0.0, 0.0}}) : Chapters()));
        EXPECT_EQ(finished(messages).error, "File too large (os error 27)");
      }
      EXPECT_NE(out.text().find("[ERROR] export completed with error: File too large (os error 27)\n"),
                std::string::npos);
      EXPECT_EQ(out.text().find("id3 tag not exported"), std::string::npos);
    });
    EXPECT_EQ(read_bytes(path), old_bytes);
    EXPECT_EQ(corvane::testing::names_in(dir.path()).size(), is_mp3 ? 2u : 1u) << "no temporary file left";

    auto exporter = spawn();
    ASSERT_EQ(finished(run(exporter, job(path, is_mp3, 2, 44100, sequence))).error, std::nullopt);
    EXPECT_NE(read_bytes(path), old_bytes);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the replaced file's mode";
  }
  const mode_t umask_before = ::umask(022);
  {
    auto exporter = spawn();
    ASSERT_EQ(finished(run(exporter, job(dir / "new.wav", false, 2, 44100, sequence))).error, std::nullopt);
  }
  ::umask(umask_before);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "new.wav").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(corvane::testing::names_in(dir.path()), (std::set<std::string>{"old.wav", "old.mp3", "new.wav"}));
}

TEST_F(Export, SettingsOutOfBoundsAreRefusedBeforeAnythingIsBuilt) {
  const struct {
    std::uint16_t channels;
    std::uint32_t rate, block;
    bool ok;
    bool is_mp3 = false;
  } cases[] = {{0, 44100, 256, false},   {3, 44100, 256, false}, {2, 0, 256, false},
               {2, 44100, 16, false},    {2, 23, 256, false},    {2, 768001, 256, false},
               {2, 44100, 65537, false}, {1, 24, 32, true},      {2, 768000, 65536, true},
               // MP3 carries MPEG's rates only; any other would come out at another rate.
               {2, 7000, 256, false, true},   {2, 96000, 256, false, true}, {2, 192000, 256, false, true},
               {2, 768000, 256, false, true}, {2, 44101, 256, false, true}, {1, 24, 256, false, true},
               {2, 8000, 256, true, true},    {1, 11025, 256, true, true},  {2, 12000, 256, true, true},
               {2, 16000, 256, true, true},   {2, 22050, 256, true, true},  {2, 24000, 256, true, true},
               {2, 32000, 256, true, true},   {2, 44100, 256, true, true},  {2, 48000, 256, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.channels << " " << c.rate << " " << c.block << " mp3 " << c.is_mp3);
    auto built = vesk::build_export_job("/nowhere/x.wav", c.is_mp3, c.channels, c.rate, c.block, std::nullopt,
                                        empty_project(), nullptr, {});
    ASSERT_EQ(built.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(built.error(), "invalid parameters");
    } else {
      EXPECT_EQ(built->mixer->sample_rate, c.rate);
      EXPECT_EQ(built->mixer->buffer_size, c.block);
      EXPECT_EQ(built->mixer->input_channel_count, 0);
      EXPECT_EQ(built->mixer->master.channel_count, c.channels);
    }
  }
  EXPECT_FALSE(std::filesystem::exists("/nowhere"));

  // A project end past 2^32 frames at the export's rate can never be written.
  const auto src = source(8000, 0.01, [](std::uint16_t, std::uint64_t) { return 0.5f; });
  const struct {
    double end;
    std::uint32_t rate;
    bool ok;
  } lengths[] = {{4294967296.0 / 44100, 44100, true},
                 {4294967296.0 / 44100 + 0.001, 44100, false},
                 {4294967296.0 / 8000 + 0.001, 8000, false},
                 {4294967296.0 / 48000 + 0.001, 44100, true},
                 {1e308, 44100, false}};
  for (const auto& l : lengths) {
    SCOPED_TRACE(::testing::Message() << l.end << " s at " << l.rate);
    auto built = vesk::build_export_job("/nowhere/x.wav", false, 2, l.rate, 256, std::nullopt, project(src, l.end),
                                        nullptr, {});
    ASSERT_EQ(built.has_value(), l.ok);
    if (!l.ok) {
      EXPECT_EQ(built.error(), "the project is too long to export");
    }
  }
}

TEST_F(Export, AStartDuringARunAbandonsTheFirstFileAndCancelStopsAnyRun) {
  TempFolder dir;
  auto exporter = spawn();
  StdoutCapture out;
  auto long_project = project(vesk_test::make_empty_buffer(collector_, "/long.wav", 2, 44100, 44100 * 600), 600.0);

  // An older export at the same path, which the abandoned run must leave alone.
  write_bytes(dir / "first.wav", "the file the first export would have replaced");
  exporter.send({ExportCommand::Start{job(dir / "first.wav", false, 2, 44100, long_project)}});
  std::size_t progress = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (progress < 3 && std::chrono::steady_clock::now() < deadline) {
    if (auto m = exporter.try_receive()) {
      progress += std::holds_alternative<ExportMessage::Progress>(m->body);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ASSERT_EQ(progress, 3u);
  exporter.send({ExportCommand::Start{job(dir / "second.wav", false, 2, 44100, empty_project())}});
  // The first export never finishes: the first message that ends one is the second's.
  const auto messages = messages_until_end(exporter);
  std::size_t started = 0;
  for (const auto& m : messages) started += std::holds_alternative<ExportMessage::Started>(m.body);
  EXPECT_EQ(started, 1u) << "only the second export starts after the first one's messages";
  EXPECT_EQ(finished(messages).path, dir / "second.wav");
  EXPECT_NE(out.text().find("[WARN] aborting an existing export in order to start a new one\n"), std::string::npos);
  // The abandoned run's temporary file is gone and the file at its path untouched.
  EXPECT_EQ(read_bytes(dir / "first.wav"), "the file the first export would have replaced");
  EXPECT_EQ(corvane::testing::names_in(dir.path()), (std::set<std::string>{"first.wav", "second.wav"}));
  // A later export to the same path writes its own file, nothing of the abandoned run.
  ASSERT_EQ(finished(run(exporter, job(dir / "first.wav", false, 2, 44100, empty_project()))).error, std::nullopt);
  EXPECT_EQ(std::filesystem::file_size(dir / "first.wav"), 44u + 32 * 4);

  // Cancel, idle and during a run.
  exporter.send({ExportCommand::Cancel{}});
  auto idle = messages_until_end(exporter);
  ASSERT_EQ(idle.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ExportMessage::Cancelled>(idle[0].body));
  exporter.send({ExportCommand::Start{job(dir / "third.mp3", true, 2, 44100, long_project)}});
  exporter.send({ExportCommand::Cancel{}});
  auto cancelled = messages_until_end(exporter);
  ASSERT_FALSE(cancelled.empty());
  EXPECT_TRUE(std::holds_alternative<ExportMessage::Cancelled>(cancelled.back().body));
  EXPECT_FALSE(std::filesystem::exists(dir / "third.mp3")) << "a cancelled export leaves no file";
  EXPECT_EQ(corvane::testing::names_in(dir.path()), (std::set<std::string>{"first.wav", "second.wav"}));
  const std::string text = out.text();
  const std::string line = "[DEBUG] export cancelled\n";
  ASSERT_NE(text.find(line), std::string::npos);
  EXPECT_NE(text.find(line), text.rfind(line));
}

TEST_F(Export, OfflinePluginCopiesRunOnTheWorkerAndTheLiveOnesNever) {
  SpyPlugin live_a, copy_b, unmapped_c;
  copy_b.add = 0.25f;  // shows in the file
  vesk::AudioIOSharedState live(44100, 256, 2, 2, empty_project(), &vesk_test::spy_plugin_process);
  live.strips[0].slots[0].instance.store(live_a.handle());
  live.strips[0].slots[1].instance.store(unmapped_c.handle());
  live.master.slots[2].instance.store(live_a.handle());
  live.master.slots[2].bypassed.store(1);
  live.strips[0].gain.store(0.5f);

  TempFolder dir;
  auto built = job(dir / "p.wav", false, 2, 44100, project(tone(44100, 0.1), 0.1), std::nullopt, &live,
                   {{live_a.handle(), copy_b.handle()}});
  const auto& mixer = *built.mixer;
  EXPECT_EQ(mixer.strips[0].slots[0].instance.load(), copy_b.handle());
  EXPECT_EQ(mixer.strips[0].slots[1].instance.load(), 0u);  // no copy: the slot stays empty
  EXPECT_EQ(mixer.master.slots[2].instance.load(), copy_b.handle());
  EXPECT_EQ(mixer.master.slots[2].bypassed.load(), 1);
  EXPECT_EQ(mixer.strips[0].gain.load(), 0.5f);
  EXPECT_EQ(mixer.strips[0].slots[0].callback, &vesk_test::spy_plugin_process);  // the live callback
  EXPECT_EQ(mixer.strips[1].slots[3].callback, &vesk_test::spy_plugin_process);
  const auto without_live = job(TempFolder() / "x.wav", false, 2, 44100, empty_project());
  EXPECT_EQ(without_live.mixer->strips[0].slots[0].callback, &vesk::noop_plugin_process);

  {
    auto exporter = spawn();
    ASSERT_EQ(finished(run(exporter, std::move(built))).error, std::nullopt);
  }
  EXPECT_EQ(live_a.call_count(), 0u);
  EXPECT_EQ(unmapped_c.call_count(), 0u);
  const auto calls = copy_b.calls();
  ASSERT_EQ(calls.size(), 2 * blocks_for(0.1, 44100));  // one track slot and one master slot per block
  for (const auto& call : calls) {
    EXPECT_EQ(call.thread, calls[0].thread);
    EXPECT_NE(call.thread, std::this_thread::get_id());
    EXPECT_EQ(call.frames, 32u);
    EXPECT_EQ(call.channels, 2);
  }
  // The bypassed master copy's output is dropped; the track copy adds 0.25 before the gain
  // (the tone starts at 0).
  const auto samples = wav_samples(dir / "p.wav");
  EXPECT_EQ(samples[0], vesk::wav_sample_from_float(0.25f * 0.5f));
}

TEST_F(Export, DestroyingTheExporterStopsALongExportAndJoins) {
  SpyPlugin copy;
  copy.record = false;
  vesk::AudioIOSharedState live(44100, 256, 2, 2, empty_project(), &vesk_test::spy_plugin_process);
  live.master.slots[0].instance.store(1);  // a live instance the map turns into `copy`
  TempFolder dir;
  StdoutCapture out;
  std::size_t calls_at_end = 0;
  {
    auto exporter = spawn();
    exporter.send({ExportCommand::Start{
        job(dir / "long.mp3", true, 2, 44100,
            project(vesk_test::make_empty_buffer(collector_, "/long.wav", 2, 44100, 44100 * 600), 600.0), std::nullopt,
            &live, {{1, copy.handle()}})}});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (copy.call_count() < 100 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(copy.call_count(), 100u);
  }
  calls_at_end = copy.call_count();
  const std::string line = "[DEBUG] exiting audio exporting thread\n";
  const std::string text = out.text();
  ASSERT_NE(text.find(line), std::string::npos);
  EXPECT_EQ(text.find(line), text.rfind(line));
  EXPECT_EQ(text.find("export completed"), std::string::npos);
  EXPECT_EQ(copy.call_count(), calls_at_end);
  EXPECT_TRUE(corvane::testing::names_in(dir.path()).empty()) << "the unfinished export leaves no file";
}

}  // namespace
