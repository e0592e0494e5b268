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
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/testing/jack_dummy_server.h"
#include "corvane/testing/stdout_capture.h"
#include "corvane/testing/test_files.h"
#include "corvane/testing/tools.h"
#include "engine/audio_io.h"
#include "support/audio_compare.h"
#include "support/audio_io_harness.h"
#include "support/jack_test_client.h"

namespace {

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

std::string tool_output(const std::vector<std::string>& argv) {
  std::string out;
  EXPECT_TRUE(run_tool(argv, &out));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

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

}  // namespace
