// The whole engine on a real device thread: a JACK dummy server's callback drives the
// context that AudioIO::prepare made, its outputs wired back into its inputs, while the
// test thread polls every 8 ms as the application does. A spoken sentence is imported,
// played into the master waveform, recorded back through the loopback, exported to WAV and
// to MP3 with chapters, and everything is checked with independent tools. Nothing on the
// device thread may allocate, free, lock or block.

#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "corvane/testing/jack_dummy_server.h"
#include "corvane/testing/stdout_capture.h"
#include "corvane/testing/test_files.h"
#include "corvane/testing/tools.h"
#include "engine/audio_io.h"
#include "recording/wav_file_writer.h"
#include "support/audio_compare.h"
#include "support/audio_io_harness.h"
#include "support/jack_test_client.h"
#include "support/wav_bytes.h"

namespace {

using corvane::testing::read_bytes;
using corvane::testing::run_tool;
using corvane::testing::StdoutCapture;
using corvane::testing::TempFolder;
using vesk::AudioBufferId;
using vesk::EngineUpdate;
using vesk::StereoFrame;
using vesk_test::count_of;
using vesk_test::Events;
using vesk_test::events_of;
using vesk_test::poll_for;
using vesk_test::poll_until;
using vesk_test::u32_at;

std::string tool_output(const std::vector<std::string>& argv) {
  std::string out;
  EXPECT_TRUE(run_tool(argv, &out));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

constexpr std::size_t kWavHeader = vesk::kWavHeaderBytes;

bool finished_export(const Events& events) { return count_of<EngineUpdate::ExportFinished>(events) > 0; }

TEST(AudioIOJack, SpeechImportedPlayedRecordedAndExportedOnADeviceThread) {
  constexpr std::uint32_t kRate = 44100;
  constexpr std::uint32_t kPeriod = 256;
  TempFolder dir;

  // 1. A spoken sentence, the server, the engine prepared for it, the client calling the
  //    context, its outputs wired to its inputs.
  const std::string speech = dir / "speech.wav";
  ASSERT_TRUE(run_tool({"espeak-ng", "-w", speech, "Every recording starts with a single spoken sentence."}));
  const std::uint64_t speech_frames = std::stoull(tool_output({"soxi", "-s", speech}));
  ASSERT_EQ(tool_output({"soxi", "-r", speech}), "22050");

  corvane::testing::JackDummyServer server(
      {.sample_rate = kRate, .period = kPeriod, .capture_ports = 2, .playback_ports = 2});
  ASSERT_TRUE(server.ready());
  ASSERT_GT(server.pid(), 0);

  StdoutCapture out;
  auto engine = vesk::AudioIO::create();
  ASSERT_TRUE(engine.has_value()) << engine.error();
  std::unique_ptr<vesk::AudioIO> io = std::move(*engine);
  auto client = std::make_unique<vesk_test::JackTestClient>(server, "facade");
  ASSERT_TRUE(client->open());
  ASSERT_EQ(client->sample_rate(), kRate);
  auto prepared = io->prepare(client->sample_rate(), client->buffer_size(), 2, 2, &vesk_test::no_op_plugin);
  ASSERT_TRUE(prepared.has_value()) << prepared.error();
  std::unique_ptr<vesk::AudioIOContext> context = std::move(*prepared);

  // The device thread's adaptor: port buffers to stereo frames and back, all made here.
  std::vector<StereoFrame> in(client->buffer_size()), rendered(client->buffer_size());
  std::atomic<std::uint64_t> callbacks{0};
  client->set_process(
      [&](const std::array<const float*, 2>& ports_in, const std::array<float*, 2>& ports_out, std::uint32_t frames) {
        vesk_test::AudioThreadScope scope;
        if (frames > in.size()) return;
        for (std::uint32_t i = 0; i < frames; ++i) in[i] = {ports_in[0][i], ports_in[1][i]};
        context->process(std::span(in).first(frames), std::span(rendered).first(frames));
        for (std::uint32_t i = 0; i < frames; ++i) {
          ports_out[0][i] = rendered[i].left;
          ports_out[1][i] = rendered[i].right;
        }
        // Released after the callback's work, acquired by the test thread once the client is
        // deactivated: everything the device thread did happens before the teardown.
        callbacks.fetch_add(1, std::memory_order_release);
      });
  vesk_test::reset_audio_allocation_counts();
  ASSERT_TRUE(client->activate());
  ASSERT_TRUE(client->connect(client->port_name(true, 0), client->port_name(false, 0)));
  ASSERT_TRUE(client->connect(client->port_name(true, 1), client->port_name(false, 1)));

  // 2. The import, polled every 8 ms.
  Events log;
  io->import_file(speech);
  ASSERT_TRUE(poll_for<EngineUpdate::AudioBufferCompleted>(*io, log, speech));
  const std::size_t chunks = (speech_frames + vesk::kChunkFrames - 1) / vesk::kChunkFrames;
  ASSERT_EQ(log.size(), chunks + 2 + count_of<EngineUpdate::MasterCacheUpdated>(log));
  const auto created = events_of<EngineUpdate::AudioBufferCreated>(log);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0], (EngineUpdate::AudioBufferCreated{speech, static_cast<double>(speech_frames) / 22050.0}));
  EXPECT_EQ(count_of<EngineUpdate::AudioBufferUpdated>(log), chunks);
  const double duration = created[0].duration_seconds;

  // 3. The speech on track 0, played from the start into the master waveform.
  auto source = io->find_buffer(AudioBufferId(speech));
  ASSERT_TRUE(source);
  vesk::PlaybackClipList clips(1);
  clips.track_mut(0).push_back({source, 0.0, 0.0, duration, 0.0, 0.0});
  io->set_playback_sequence(vesk::PlaybackSequence(std::move(clips)));
  io->seek(0.0);
  io->start_playback();
  log.clear();
  ASSERT_TRUE(poll_until(*io, log, [&](const Events&) { return *io->playhead_position() > duration; }));
  io->stop_playback();
  EXPECT_GT(count_of<EngineUpdate::MasterCacheUpdated>(log), 0u);
  const auto master = io->decimated_samples(AudioBufferId::master(), 0.0, duration, 50);
  ASSERT_TRUE(master.has_value());
  const auto loud = std::count_if(master->begin(), master->end(), [](const auto& p) { return p.max > 0.01f; });
  EXPECT_GT(loud, static_cast<long>(master->size() / 4)) << "of " << master->size() << " points";

  // 4. Recorded back through the loopback on track 1 while the project plays.
  const std::string take = dir / "takes/take.wav";
  io->seek(0.0);
  ASSERT_TRUE(io->start_recording(1, take));
  io->start_playback();
  log.clear();
  ASSERT_TRUE(poll_until(*io, log, [&](const Events&) { return *io->playhead_position() > duration + 0.5; }));
  io->stop_recording();
  io->stop_playback();
  const auto recording_events = events_of<EngineUpdate::RecordingStateChanged>(io->poll_updates());
  ASSERT_FALSE(recording_events.empty());
  EXPECT_EQ(recording_events.back(), (EngineUpdate::RecordingStateChanged{false, take}));
  EXPECT_EQ(tool_output({"soxi", "-r", take}), "44100");
  EXPECT_EQ(tool_output({"soxi", "-c", take}), "2");
  EXPECT_EQ(tool_output({"soxi", "-b", take}), "16");

  // The engine's own offline render of the same project, as a WAV export.
  const std::string mix = dir / "mix.wav";
  io->start_export(mix, false, 2, kRate, 256, std::nullopt, {});
  log.clear();
  ASSERT_TRUE(poll_until(*io, log, finished_export));
  ASSERT_EQ(log.back(), (EngineUpdate{EngineUpdate::ExportFinished{mix, std::nullopt}}));
  const auto take_left = vesk_test::channel_of(vesk_test::sox_decode(take), 2, 0);
  const auto mix_left = vesk_test::channel_of(vesk_test::sox_decode(mix), 2, 0);
  ASSERT_GT(take_left.size(), mix_left.size());
  const auto match = vesk_test::correlation_peak(mix_left, take_left, 8192);
  std::fprintf(stderr, "take against the export: normalised peak %.3f at a lag of %d frames (%.1f JACK periods)\n",
               match.peak, match.lag, match.lag / static_cast<double>(kPeriod));
  EXPECT_GT(match.peak, 0.9);

  // The take's source, once decoded, holds the file's samples.
  const std::string decoded_line = "[DEBUG] decoding completed for " + AudioBufferId(take).debug_text();
  log.clear();
  ASSERT_TRUE(poll_until(*io, log, [&](const Events&) { return out.text().find(decoded_line) != std::string::npos; }));
  (void)poll_until(*io, log, [](const Events&) { return true; });  // chunks still queued
  auto take_source = io->find_buffer(AudioBufferId(take));
  ASSERT_TRUE(take_source);
  const auto take_samples = vesk_test::sox_decode(take);
  ASSERT_EQ(take_source->frames() * 2, take_samples.size());
  std::size_t differing = 0;
  for (std::uint64_t f = 0; f < take_source->frames(); ++f)
    for (std::uint16_t c = 0; c < 2; ++c)
      if (std::abs(take_source->sample(c, f) - take_samples[2 * f + c]) > 1e-4f) ++differing;
  EXPECT_EQ(differing, 0u);

  // 5. An MP3 export with chapters.
  const std::string mp3 = dir / "chapters.mp3";
  io->start_export(mp3, true, 2, kRate, 256,
                   std::vector<vesk::ExportChapter>{{"Intro", 0.0, 0.0}, {"Middle", 1.0, 1.0}}, {});
  log.clear();
  ASSERT_TRUE(poll_until(*io, log, finished_export));
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.front(), (EngineUpdate{EngineUpdate::ExportStarted{}}));
  EXPECT_GT(count_of<EngineUpdate::ExportProgress>(log), 0u);
  EXPECT_EQ(log.back(), (EngineUpdate{EngineUpdate::ExportFinished{mp3, std::nullopt}}));
  const std::string chapters_json = tool_output({"ffprobe", "-v", "error", "-show_chapters", "-of", "json", mp3});
  for (const char* expected : {"\"title\": \"Intro\"", "\"title\": \"Middle\"", "\"start_time\": \"1.000000\""})
    EXPECT_NE(chapters_json.find(expected), std::string::npos) << expected << "\n" << chapters_json;
  EXPECT_EQ(
      tool_output({"/usr/bin/python3", "-c",
                   "import sys, mutagen.id3 as m\n"
                   "t = m.ID3(sys.argv[1])\n"
                   "print(len(t.getall('CTOC')), sorted(c.sub_frames['TIT2'].text[0] for c in t.getall('CHAP')))\n",
                   mp3}),
      "1 ['Intro', 'Middle']");
  EXPECT_EQ(vesk_test::ffmpeg_decode(mp3).size(), vesk_test::sox_decode(mix).size());

  // 6. Teardown: the client, the context, the engine (each worker ends once), the server.
  client->deactivate();
  client.reset();
  EXPECT_GT(callbacks.load(std::memory_order_acquire), 0u);
  EXPECT_TRUE(vesk_test::audio_thread_was_clean()) << vesk_test::realtime_report();
  context.reset();
  source = {};  // every handle goes before the engine that made it
  take_source = {};
  io.reset();
  const std::string text = out.text();
  for (const std::string line : {"[DEBUG] exiting file decoding thread\n", "[DEBUG] exiting file encoding thread\n",
                                 "[DEBUG] exiting audio exporting thread\n"}) {
    const auto first = text.find(line);
    EXPECT_NE(first, std::string::npos) << line;
    EXPECT_EQ(text.find(line, first + 1), std::string::npos) << line;
  }
  server.Stop();
  EXPECT_EQ(server.pid(), -1);
}

// The frame counter the device feeds in, as a 16-bit sample 0 .. 32766 (a quarter step
// above it, so that the writer's cut toward zero gives it back exactly), and its mirror on
// the right.
constexpr std::uint32_t kCounterPeriod = 32767;
StereoFrame counter_frame(std::uint64_t n) {
  const auto k = static_cast<float>(n % kCounterPeriod);
  return {(k + 0.25f) / 32767.0f, (32766.0f - k + 0.25f) / 32767.0f};
}

std::int16_t sample_at(const std::string& bytes, std::size_t index) {
  return static_cast<std::int16_t>(vesk_test::u16_at(bytes, kWavHeader + 2 * index));
}

TEST(AudioIOJack, TakesStoppedAndStartedInQuickSuccessionEachHoldTheirOwnUnbrokenInput) {
  constexpr std::uint32_t kRate = 48000;
  TempFolder dir;
  corvane::testing::JackDummyServer server(
      {.sample_rate = kRate, .period = 256, .capture_ports = 2, .playback_ports = 2});
  ASSERT_TRUE(server.ready());
  StdoutCapture out;
  auto engine = vesk::AudioIO::create();
  ASSERT_TRUE(engine.has_value()) << engine.error();
  std::unique_ptr<vesk::AudioIO> io = std::move(*engine);
  auto client = std::make_unique<vesk_test::JackTestClient>(server, "takes");
  ASSERT_TRUE(client->open());
  auto prepared = io->prepare(client->sample_rate(), client->buffer_size(), 2, 2, &vesk_test::no_op_plugin);
  ASSERT_TRUE(prepared.has_value()) << prepared.error();
  std::unique_ptr<vesk::AudioIOContext> context = std::move(*prepared);

  // The device's input is a counter that runs on from callback to callback, recorded or not.
  std::vector<StereoFrame> in(client->buffer_size()), rendered(client->buffer_size());
  std::uint64_t counter = 0;
  std::atomic<std::uint64_t> fed{0};  // the counter after the last whole callback
  std::atomic<std::uint64_t> callbacks{0};
  client->set_process([&](const std::array<const float*, 2>&, const std::array<float*, 2>&, std::uint32_t frames) {
    vesk_test::AudioThreadScope scope;
    if (frames > in.size()) return;
    for (std::uint32_t i = 0; i < frames; ++i) in[i] = counter_frame(counter++);
    context->process(std::span(in).first(frames), std::span(rendered).first(frames));
    fed.store(counter, std::memory_order_release);
    callbacks.fetch_add(1, std::memory_order_release);
  });
  vesk_test::reset_audio_allocation_counts();
  ASSERT_TRUE(client->activate());

  // Takes of random lengths, polled every 8 ms while they run. A stop is followed at once by
  // the next start, or the next start comes over the running take; every third take after a
  // stop waits for the device at both ends, so that the playhead shows its whole length.
  std::mt19937 random(20261213);
  // The counter fed before and after a start or a stop: a take begins and ends between them.
  struct Window {
    std::uint64_t from = 0, to = 0;
  };
  struct Take {
    std::string path;
    Window start, end;
    bool stopped = false;
    double from = 0.0, to = -1.0;
  };
  // Waits for `count` more callbacks without polling, so that nothing is drained meanwhile.
  const auto wait_unpolled = [&](std::uint64_t count) {
    const std::uint64_t until = callbacks.load(std::memory_order_acquire) + count;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (callbacks.load(std::memory_order_acquire) < until && std::chrono::steady_clock::now() < give_up)
      std::this_thread::yield();
    return callbacks.load(std::memory_order_acquire) >= until;
  };
  // The window ends once the callback that may have run during the call is complete.
  const auto around = [&](const std::function<void()>& call) {
    Window window{fed.load(std::memory_order_acquire), 0};
    call();
    EXPECT_TRUE(wait_unpolled(1));
    window.to = fed.load(std::memory_order_acquire);
    return window;
  };
  std::vector<Take> takes;
  Events log;
  const auto wait_for_callbacks = [&](std::uint64_t count) {
    const std::uint64_t until = callbacks.load(std::memory_order_acquire) + count;
    return poll_until(*io, log, [&](const Events&) { return callbacks.load(std::memory_order_acquire) >= until; });
  };
  for (int i = 0; i < 12; ++i) {
    Take take;
    take.path = dir / ("takes/take" + std::to_string(i) + ".wav");
    const bool settled = i % 3 == 0 && (takes.empty() || takes.back().stopped);
    if (settled) {
      if (!takes.empty()) {
        ASSERT_TRUE(wait_for_callbacks(2));
      }
      take.from = *io->playhead_position();
    }
    bool started = false;
    take.start = around([&] { started = io->start_recording(0, take.path); });
    ASSERT_TRUE(started);
    if (!takes.empty() && !takes.back().stopped) takes.back().end = take.start;
    takes.push_back(take);
    ASSERT_TRUE(wait_for_callbacks(3 + random() % 40));
    if (i != 11 && random() % 4 == 0) {
      // The next start comes over this take with a few blocks of it not drained yet.
      ASSERT_TRUE(wait_unpolled(2));
    } else {
      takes.back().end = around([&] { io->stop_recording(); });
      takes.back().stopped = true;
      if (settled) {
        ASSERT_TRUE(wait_for_callbacks(2));
        takes.back().to = *io->playhead_position();
      }
    }
  }
  ASSERT_FALSE(io->is_recording());

  // Every stopped take becomes a source once its file is decoded.
  for (const Take& take : takes) {
    if (!take.stopped) continue;
    const std::string done = "[DEBUG] decoding completed for " + AudioBufferId(take.path).debug_text();
    ASSERT_TRUE(poll_until(*io, log, [&](const Events&) { return out.text().find(done) != std::string::npos; }))
        << take.path;
  }
  (void)poll_until(*io, log, [](const Events&) { return true; });
  client->deactivate();
  client.reset();
  EXPECT_TRUE(vesk_test::audio_thread_was_clean()) << vesk_test::realtime_report();

  const auto within = [](int value, const Window& window) {
    const auto from = static_cast<int>(window.from % kCounterPeriod);
    const auto past = static_cast<std::uint64_t>((value + static_cast<int>(kCounterPeriod) - from) % kCounterPeriod);
    return past <= window.to - window.from;
  };
  for (const Take& take : takes) {
    SCOPED_TRACE(take.path);
    const std::string bytes = read_bytes(take.path);
    ASSERT_GE(bytes.size(), kWavHeader);
    // A complete WAV file whose sizes describe exactly what it holds.
    EXPECT_EQ(u32_at(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(u32_at(bytes, 40), bytes.size() - kWavHeader);
    ASSERT_EQ((bytes.size() - kWavHeader) % 4, 0u);
    const std::size_t frames = (bytes.size() - kWavHeader) / 4;
    EXPECT_GT(frames, 0u);
    // The counter without a frame lost, doubled or out of order, the right channel its mirror.
    std::size_t breaks = 0;
    for (std::size_t f = 0; f < frames; ++f) {
      const int left = sample_at(bytes, 2 * f);
      if (sample_at(bytes, 2 * f + 1) != 32766 - left) ++breaks;
      if (f > 0 && left != (sample_at(bytes, 2 * (f - 1)) + 1) % static_cast<int>(kCounterPeriod)) ++breaks;
    }
    EXPECT_EQ(breaks, 0u) << "of " << frames << " frames";
    // Its first frame came in after its start, its last one before its end, and nothing of
    // the take before or after it.
    if (frames > 0) {
      EXPECT_TRUE(within(sample_at(bytes, 0), take.start))
          << sample_at(bytes, 0) << " outside " << take.start.from << ".." << take.start.to;
      const int end = (sample_at(bytes, 2 * (frames - 1)) + 1) % static_cast<int>(kCounterPeriod);
      EXPECT_TRUE(within(end, take.end)) << end << " outside " << take.end.from << ".." << take.end.to;
    }
    if (!take.stopped) continue;
    const auto source = io->find_buffer(AudioBufferId(take.path));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->frames(), frames);
    // The playhead moved on by the take's length: the clip drawn from it matches the file. A
    // render block that read the flag just before the stop and pushed just after it moves the
    // playhead without reaching the file.
    if (take.to >= 0.0) {
      EXPECT_NEAR((take.to - take.from) * kRate, static_cast<double>(frames), 32.5);
    }
  }
  context.reset();
  io.reset();
  server.Stop();
}

}  // namespace
