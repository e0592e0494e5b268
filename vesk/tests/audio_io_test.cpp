// The engine object without a device: events, imports, gains, preparation, recording and
// export through AudioIO, with contexts driven on the test thread.

#include "engine/audio_io.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "corvane/testing/stdout_capture.h"
#include "corvane/testing/test_files.h"
#include "corvane/testing/threads.h"
#include "corvane/testing/tools.h"
#include "corvane_ffi.h"
#include "signals/gain_law.h"
#include "support/audio_compare.h"
#include "support/audio_io_harness.h"
#include "support/spy_plugin.h"

namespace {

using corvane::testing::read_bytes;
using corvane::testing::run_tool;
using corvane::testing::StdoutCapture;
using corvane::testing::TempFolder;
using corvane::testing::threads_named;
using corvane::testing::write_bytes;
using vesk::AudioBufferId;
using vesk::AudioIO;
using vesk::EngineUpdate;
using vesk::StereoFrame;
using vesk_test::count_of;
using vesk_test::Events;
using vesk_test::events_of;
using vesk_test::InProcessDevice;
using vesk_test::poll_for;
using vesk_test::poll_until;

using Playback = EngineUpdate::PlaybackStateChanged;
using Recording = EngineUpdate::RecordingStateChanged;
using Created = EngineUpdate::AudioBufferCreated;
using Updated = EngineUpdate::AudioBufferUpdated;
using Completed = EngineUpdate::AudioBufferCompleted;
using FailedEvent = EngineUpdate::AudioBufferFailed;
using CacheUpdated = EngineUpdate::MasterCacheUpdated;
using ExportStarted = EngineUpdate::ExportStarted;
using ExportProgress = EngineUpdate::ExportProgress;
using ExportFinished = EngineUpdate::ExportFinished;
using Released = EngineUpdate::PluginInstanceReleased;
using RecordingFailed = EngineUpdate::RecordingFailed;

// The default sample rate of every prepared context.
constexpr std::uint32_t kRate = 44100;
// The block size every prepare call in this file passes.
constexpr std::uint32_t kBuffer = 256;

// Returns nullptr when creation fails, after the failed EXPECT has been reported.
std::unique_ptr<AudioIO> make_engine() {
  auto io = AudioIO::create();
  EXPECT_TRUE(io.has_value());
  return io ? std::move(*io) : nullptr;
}

// Asks the engine for a render context with these settings and wraps it in an InProcessDevice,
// which the test then drives by hand on its own thread.
InProcessDevice prepare(AudioIO& io, std::uint32_t rate = kRate, std::uint16_t inputs = 2,
                        vesk::PluginProcessFn callback = &vesk_test::no_op_plugin, std::uint16_t outputs = 2) {
  auto context = io.prepare(rate, kBuffer, inputs, outputs, callback);
  EXPECT_TRUE(context.has_value()) << context.error();
  return InProcessDevice(std::move(*context));
}

// Builds expected event lists from bare bodies so tables can be compared with poll_updates
// directly.
std::vector<EngineUpdate> wrap(std::vector<EngineUpdate::Body> bodies) {
  std::vector<EngineUpdate> events;
  for (auto& body : bodies) events.push_back(EngineUpdate{std::move(body)});
  return events;
}

// A mono 16-bit WAV of `frames` frames at 44100 Hz whose sample f is (f % 1000) - 500,
// written by sox.
std::string make_counting_wav(const TempFolder& dir, const std::string& name, std::size_t frames) {
  // The same counting signal as in the importer tests, written sample by sample into the raw
  // bytes.
  std::string raw(frames * 2, '\0');
  for (std::size_t f = 0; f < frames; ++f) {
    const auto v = static_cast<std::int16_t>(static_cast<int>(f % 1000) - 500);
    std::memcpy(raw.data() + 2 * f, &v, 2);
  }
  // The raw file is named after the WAV, so several WAVs can be made in one folder.
  write_bytes(dir / (name + ".raw"), raw);
  const std::string path = dir / name;
  EXPECT_TRUE(run_tool({"sox", "-t", "s16", "-r", "44100", "-c", "1", dir / (name + ".raw"), path}));
  return path;
}

// A clip list of one clip per given buffer, each on its own track, from 0 for its length.
vesk::PlaybackSequence sequence_of(const std::vector<vesk::Shared<vesk::ChunkedLpcmBuffer>>& buffers) {
  // One track per buffer: clip i goes on track i.
  vesk::PlaybackClipList clips(buffers.size());
  for (std::size_t i = 0; i < buffers.size(); ++i)
    clips.track_mut(i).push_back({buffers[i], 0.0, 0.0, buffers[i]->duration_seconds(), 0.0, 0.0});
  return vesk::PlaybackSequence(std::move(clips));
}

// Imports a file and polls until it is decoded.
vesk::Shared<vesk::ChunkedLpcmBuffer> import_whole(AudioIO& io, const std::string& path) {
  // A log of its own, so this import's events are not mixed into the caller's.
  Events log;
  io.import_file(path);
  EXPECT_TRUE(poll_for<Completed>(io, log, path));
  // The buffer is looked up even if poll_for failed, and may then be empty.
  return io.find_buffer(AudioBufferId(path));
}

TEST(EngineUpdate, KindsAreTheFlatInterfaceNumbers) {
  const std::vector<std::pair<EngineUpdate::Body, int>> table = {
      {Playback{}, ENGINE_EVENT_PLAYBACK_STATE_CHANGED},   {Recording{}, ENGINE_EVENT_RECORDING_STATE_CHANGED},
      {Created{}, ENGINE_EVENT_AUDIO_BUFFER_CREATED},      {Updated{}, ENGINE_EVENT_AUDIO_BUFFER_UPDATED},
      {Completed{}, ENGINE_EVENT_AUDIO_BUFFER_COMPLETED},  {FailedEvent{}, ENGINE_EVENT_AUDIO_BUFFER_FAILED},
      {CacheUpdated{}, ENGINE_EVENT_MASTER_CACHE_UPDATED}, {ExportStarted{}, ENGINE_EVENT_EXPORT_STARTED},
      {ExportProgress{}, ENGINE_EVENT_EXPORT_PROGRESS},    {ExportFinished{}, ENGINE_EVENT_EXPORT_FINISHED},
      {Released{}, ENGINE_EVENT_PLUGIN_INSTANCE_RELEASED}, {RecordingFailed{}, ENGINE_EVENT_RECORDING_FAILED},
  };
  // The table must have a row for each alternative of the variant, so a new event kind without a
  // number fails here.
  ASSERT_EQ(table.size(), std::variant_size_v<EngineUpdate::Body>);
  // kind() must give the flat interface's number for each body.
  for (const auto& [body, kind] : table) EXPECT_EQ(EngineUpdate{body}.kind(), static_cast<std::uint32_t>(kind));
}

TEST(AudioIO, TransportAndProjectEvents) {
  struct Row {
    const char* name;
    bool prepared;
    std::uint16_t inputs;
    std::uint16_t outputs;
    std::function<void(AudioIO&)> action;
    std::vector<EngineUpdate> expected;
  };
  // Starting without a prepared context or without output channels reports nothing, while
  // stop_playback, stop_recording and reset report their state whether prepared or not.
  const std::vector<Row> table = {
      {"start_playback unprepared", false, 2, 2, [](AudioIO& io) { io.start_playback(); }, {}},
      {"stop_playback unprepared", false, 2, 2, [](AudioIO& io) { io.stop_playback(); }, wrap({Playback{false}})},
      {"start_playback prepared", true, 2, 2, [](AudioIO& io) { io.start_playback(); }, wrap({Playback{true}})},
      {"start_playback without output channels", true, 2, 0, [](AudioIO& io) { io.start_playback(); }, {}},
      {"reset unprepared", false, 2, 2, [](AudioIO& io) { io.reset(); }, wrap({Playback{false}, Recording{false, {}}})},
      {"reset prepared after events", true, 2, 2,
       [](AudioIO& io) {
         io.start_playback();
         io.stop_recording();
         io.reset();
       },
       wrap({Playback{false}, Recording{false, {}}, CacheUpdated{}})},
      {"stop_recording without a recording", true, 2, 2, [](AudioIO& io) { io.stop_recording(); },
       wrap({Recording{false, {}}})},
      {"start_recording without input channels",
       true,
       0,
       2,
       [](AudioIO& io) { EXPECT_FALSE(io.start_recording(0, "/tmp/never-made.wav")); },
       {}},
      {"start_recording unprepared",
       false,
       2,
       2,
       [](AudioIO& io) { EXPECT_FALSE(io.start_recording(0, "/tmp/never-made.wav")); },
       {}},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    auto io = make_engine();
    std::optional<InProcessDevice> device;
    if (row.prepared) {
      // The preparation queues an event of its own, drained here so only the action's events are
      // compared.
      device.emplace(prepare(*io, kRate, row.inputs, &vesk_test::no_op_plugin, row.outputs));
      (void)io->poll_updates();  // the preparation's own event
    }
    row.action(*io);
    EXPECT_EQ(io->poll_updates(), row.expected);
    // A second poll must be empty: each event is reported once.
    EXPECT_TRUE(io->poll_updates().empty());
    // Neither refused start may have created the file.
    EXPECT_FALSE(std::filesystem::exists("/tmp/never-made.wav"));
  }
}

TEST(AudioIO, ImportsAnswerFromTheCacheAndReportFailures) {
  TempFolder dir;
  // 16385 frames take two chunks, hence the two Updated events below.
  const std::string wav = make_counting_wav(dir, "counting.wav", 16385);
  StdoutCapture out;
  auto io = make_engine();

  Events log;
  io->import_file(wav);
  ASSERT_TRUE(poll_for<Completed>(*io, log, wav));
  // Created carries the duration in seconds: 16385 / 44100, about 0.3715.
  EXPECT_EQ(log, wrap({Created{wav, 16385.0 / 44100.0}, Updated{wav}, Updated{wav}, Completed{wav}}));
  const auto buffer = io->find_buffer(AudioBufferId(wav));
  ASSERT_TRUE(buffer);
  // Frame 16384 is the only frame of the second chunk: 16384 % 1000 - 500 = -116, over 32767.
  EXPECT_NEAR(buffer->sample(0, 16384), static_cast<float>(16384 % 1000 - 500) / 32767.0f, 1e-4f);

  // The second import is answered at once; the worker opens nothing (the failing import
  // after it is answered by the same worker, so anything sent for the second would show
  // before it).
  const auto decoder_lines = [&] {
    // Counts the WAV decoder creations logged so far, one per WAV the worker opened.
    const std::string text = out.text();
    std::size_t n = 0;
    for (std::size_t at = text.find("[DEBUG] WAV decoder created"); at != std::string::npos;
         at = text.find("[DEBUG] WAV decoder created", at + 1))
      ++n;
    return n;
  };
  const std::size_t lines_after_first = decoder_lines();
  EXPECT_GT(lines_after_first, 0u);
  // The doubled slash names the same file; the engine answers from its cache with a Created under
  // the path as given and sends nothing to the worker.
  io->import_file(dir.path() + "//counting.wav");  // the same source, written differently
  // Only Created, with no Updated or Completed, already in this first poll.
  EXPECT_EQ(io->poll_updates(), wrap({Created{dir.path() + "//counting.wav", 16385.0 / 44100.0}}));

  const std::string flac = dir / "speech.flac";
  // A file named .flac whose contents are not FLAC is refused as an unsupported format.
  write_bytes(flac, "fLaC not really");
  log.clear();
  io->import_file(flac);
  ASSERT_TRUE(poll_for<FailedEvent>(*io, log, flac));
  EXPECT_EQ(log, wrap({FailedEvent{flac, "unsupported format"}}));
  EXPECT_NE(out.text().find("[ERROR] failed decode file '" + flac + "' (unsupported format)\n"), std::string::npos);
  // No new WAV decoder was created; since the worker answers in order and the flac failure has
  // already come, nothing was sent for the cached import.
  EXPECT_EQ(decoder_lines(), lines_after_first);
  // A failed import leaves no buffer behind.
  EXPECT_FALSE(io->find_buffer(AudioBufferId(flac)));
}

// This process's resident set in bytes.
double resident_bytes() {
  // /proc/self/statm lists sizes in pages; the first field is read and discarded, the second is
  // the resident count.
  std::ifstream statm("/proc/self/statm");
  double pages = 0.0;
  double resident = 0.0;
  statm >> pages >> resident;
  // Pages times the page size gives bytes.
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE));
}

TEST(AudioIO, ADroppedSourceGivesItsMemoryBackToTheSystem) {
  TempFolder dir;
  const std::string wav = dir / "long.wav";
  constexpr double kSeconds = 180.0;
  // Three minutes of stereo, enough that the decoded floats dominate the change in resident
  // memory.
  ASSERT_TRUE(run_tool({"sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth",
                        std::to_string(static_cast<int>(kSeconds)), "whitenoise", "vol", "0.5"}));
  StdoutCapture out;
  auto io = make_engine();
  (void)io->poll_updates();
  const double before = resident_bytes();
  ASSERT_TRUE(import_whole(*io, wav));
  // The decoded size: 180 × 44100 × 2 channels × 4 bytes = 63504000 bytes, about 63.5 MB.
  const double samples = kSeconds * 44100.0 * 2.0 * sizeof(float);
  const double imported = resident_bytes() - before;
  // At least 90% of that must show up as resident growth after the import.
  EXPECT_GT(imported, 0.9 * samples);

  io->reset();               // drops the cached source
  (void)io->poll_updates();  // reclaims it
  // What stays resident after the reset and the poll, measured from the same baseline.
  const double kept = resident_bytes() - before;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers keep part of their shadow of the freed memory, and AddressSanitizer holds
  // freed small blocks (the summaries) back for a while.
  constexpr double kAllowed = 0.3;
#else
  // Without sanitizers at most a tenth of the imported growth may remain.
  constexpr double kAllowed = 0.1;
#endif
  EXPECT_LT(kept, kAllowed * imported) << "imported " << imported / 1e6 << " MB, kept " << kept / 1e6 << " MB";
}

TEST(AudioIO, FadersFollowTheLawClampedAndSeekTakesOnlyNumbers) {
  EXPECT_FLOAT_EQ(vesk::db_to_gain(0.0f), 1.0f);
  // -60 dB maps to exactly zero, not to a tiny gain.
  EXPECT_EQ(vesk::db_to_gain(-60.0f), 0.0f);
  // -6 dB gives about 0.5012, that is 10^(-6/20).
  EXPECT_NEAR(vesk::db_to_gain(-6.0f), 0.5012f, 1e-4);

  auto io = make_engine();
  io->set_master_gain(0.5f);  // unprepared: nothing to store into, nothing breaks
  auto device = prepare(*io);
  const vesk::AudioIOSharedState& state = *io->shared_state();
  const float nan = std::nanf("");
  // Fader to gain pairs: 0.5 gives about 0.0316; above 1 clamps to 1; negative values and NaN give
  // 0.
  const std::vector<std::pair<float, float>> law = {{1.0f, 1.0f}, {0.5f, 0.0316228f}, {0.0f, 0.0f}, {1.7f, 1.0f},
                                                    {5.0f, 1.0f}, {-0.3f, 0.0f},      {nan, 0.0f}};
  for (const auto& [fader, gain] : law) {
    SCOPED_TRACE(fader);
    io->set_master_gain(fader);
    // The gain is read back from the shared state, where the setter stores it already converted.
    EXPECT_NEAR(state.master.gain.load(), gain, 1e-6);
    io->set_input_gain(fader);
    EXPECT_NEAR(state.input_gain.load(), gain, 1e-6);
    // Strip 15 is the last that is accepted; 16 is ignored below.
    io->set_track_output_gain(15, fader);
    EXPECT_NEAR(state.strips[15].gain.load(), gain, 1e-6);
  }
  io->set_track_output_gain(16, 0.0f);  // past the strips: ignored
  EXPECT_EQ(io->track_output_channel_count(16), std::nullopt);
  EXPECT_EQ(io->track_peak_levels(16).has_value(), false);
  // Strip 15 reports two output channels, while 16 reports none.
  EXPECT_EQ(io->track_output_channel_count(15), 2);

  io->seek(3.5);
  // Non-finite positions are ignored, leaving the playhead at 3.5.
  for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    io->seek(bad);
    EXPECT_EQ(io->playhead_position(), 3.5);
  }
  // A negative position clamps to 0 rather than being ignored.
  io->seek(-1.0);
  EXPECT_EQ(io->playhead_position(), 0.0);
}

TEST(AudioIO, QueriesBeforePreparationAnswerNone) {
  auto io = make_engine();
  EXPECT_EQ(io->playhead_position(), std::nullopt);
  EXPECT_EQ(io->sample_rate(), std::nullopt);
  EXPECT_EQ(io->buffer_size(), std::nullopt);
  EXPECT_EQ(io->input_channel_count(), std::nullopt);
  EXPECT_EQ(io->master_output_channel_count(), std::nullopt);
  EXPECT_FALSE(io->input_peak_levels().has_value());
  EXPECT_FALSE(io->master_average_levels().has_value());
  EXPECT_FALSE(io->decimated_samples(AudioBufferId::master(), 0, 1, 10).has_value());
  EXPECT_FALSE(io->is_playing());
  io->seek(2.0);  // nothing to store into
  // Without preparation there is no shared state at all, and every query above answers none
  // instead of a default.
  EXPECT_EQ(io->shared_state(), nullptr);
}

TEST(AudioIO, WaveformsOfTheMasterTheRecordingAndNothingElse) {
  TempFolder dir;
  auto io = make_engine();
  // An id that no import or recording made has no waveform.
  EXPECT_FALSE(io->decimated_samples(AudioBufferId(dir / "unknown.wav"), 0, 1, 10).has_value());

  const std::string wav = make_counting_wav(dir, "source.wav", 44100);
  const auto source = import_whole(*io, wav);
  ASSERT_TRUE(source);
  io->set_playback_sequence(sequence_of({source}));
  auto device = prepare(*io);
  io->start_playback();
  // Half a second of silent input while playing renders the counting source into the master.
  device.run_silence(22050);
  Events log;
  // More than one master cache update must have come, so the half second just rendered is cached.
  ASSERT_TRUE(poll_until(*io, log, [](const Events& e) { return count_of<CacheUpdated>(e) > 1; }));
  const auto master = io->decimated_samples(AudioBufferId::master(), 0.0, 0.5, 100);
  ASSERT_TRUE(master.has_value());
  // 0 to 0.5 s at 100 points per second gives 50 points.
  ASSERT_EQ(master->size(), 50u);
  EXPECT_GT((*master)[10].max, 0.0f);  // the counting signal played
  const auto cached = io->decimated_samples(AudioBufferId(wav), 0.0, 1.0, 10);
  ASSERT_TRUE(cached.has_value());
  // 1 s at 10 points per second gives 10 points.
  EXPECT_EQ(cached->size(), 10u);

  io->stop_playback();
  // The takes folder does not exist yet; start_recording must create it.
  const std::string take = dir / "takes/take.wav";
  ASSERT_TRUE(io->start_recording(0, take));
  std::vector<StereoFrame> input(44100, StereoFrame{0.5f, -0.5f});
  device.run(input, input.size());
  (void)io->poll_updates();
  // The id spells the take's path with an extra ./, and must still find the live recording.
  const auto live = io->decimated_samples(AudioBufferId(dir.path() + "/takes/./take.wav"), 0.0, 1.0, 10);
  ASSERT_TRUE(live.has_value());
  ASSERT_FALSE(live->empty());
  // The left channel's 0.5 input shows as the first point's max.
  EXPECT_NEAR(live->front().max, 0.5f, 1e-4);
  io->stop_recording();
}

TEST(AudioIO, RecordingStartsOnlyWithAUsablePath) {
  TempFolder dir;
  StdoutCapture out;
  auto io = make_engine();
  auto device = prepare(*io);
  (void)io->poll_updates();

  // An empty path is refused without starting a recording.
  EXPECT_FALSE(io->start_recording(0, ""));
  EXPECT_FALSE(io->is_recording());

  write_bytes(dir / "plain", "a file");
  // A regular file where a folder should be makes the path unusable; the OS error is logged and
  // nothing changes.
  EXPECT_FALSE(io->start_recording(0, dir / "plain/take.wav"));
  EXPECT_NE(out.text().find("[ERROR] failed to start recording: Not a directory (os error 20)\n"), std::string::npos);
  EXPECT_FALSE(io->is_recording());
  // -1 means no track is recording.
  EXPECT_EQ(io->shared_state()->recording_track.load(), -1);
  EXPECT_TRUE(io->poll_updates().empty());

  // None of the parent folders exist; they are created.
  const std::string path = dir / "a/b/c/take.wav";
  ASSERT_TRUE(io->start_recording(3, path));
  // 44 bytes is the WAV header alone, written before start_recording returns.
  EXPECT_EQ(std::filesystem::file_size(path), 44u);  // made on this thread, header included
  EXPECT_TRUE(io->is_recording());
  EXPECT_EQ(io->shared_state()->recording_track.load(), 3);
  // Recording does not start playback.
  EXPECT_FALSE(io->is_playing());
  EXPECT_EQ(io->poll_updates(), wrap({Recording{true, path}}));
  io->stop_recording();
  EXPECT_EQ(io->poll_updates(), wrap({Recording{false, path}}));
  EXPECT_EQ(io->shared_state()->recording_track.load(), -1);
}

// A distinct value for every recorded frame, so a lost or doubled frame shows.
StereoFrame signal_at(std::size_t f) {
  // Values step by 1/2048 over a period of 2000 frames, from -1000/2048 to 999/2048; the right
  // channel is the left negated.
  const float v = static_cast<float>(static_cast<int>(f % 2000) - 1000) / 2048.0f;
  return {v, -v};
}

TEST(AudioIO, TheRecordedSourceHoldsEveryFrameUpToTheStop) {
  TempFolder dir;
  StdoutCapture out;
  auto io = make_engine();
  auto device = prepare(*io);
  // Stopped right after the last frames went in, again and again: the source must be made
  // from the finished file, its tail included.
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    // Frame counts 20000, 23331 and so on up to 36655, none a whole number of 16384-frame chunks.
    const std::size_t frames = 20000 + 3331 * static_cast<std::size_t>(round);
    std::vector<StereoFrame> input(frames);
    for (std::size_t f = 0; f < frames; ++f) input[f] = signal_at(f);
    const std::string path = dir / ("take" + std::to_string(round) + ".wav");
    ASSERT_TRUE(io->start_recording(0, path));
    // Half the rounds drain the start's events before input comes and half leave them queued, so
    // both orders meet the stop.
    if (round % 2 == 0) (void)io->poll_updates();
    device.run(input, frames);
    io->stop_recording();
    // The decode of the finished take logs this line; the test waits for it because a recording's
    // source sends no Completed.
    const std::string done_line = "[DEBUG] decoding completed for " + AudioBufferId(path).debug_text();
    Events log;
    ASSERT_TRUE(poll_until(*io, log, [&](const Events&) { return out.text().find(done_line) != std::string::npos; }));
    (void)poll_until(*io, log, [](const Events&) { return true; });  // the chunks still queued
    EXPECT_EQ(count_of<Completed>(log), 0u);                         // a recording's source is not an import
    const auto source = io->find_buffer(AudioBufferId(path));
    ASSERT_TRUE(source);
    ASSERT_EQ(source->frames(), frames);
    const auto file = vesk_test::sox_decode(path);
    ASSERT_EQ(file.size(), 2 * frames);
    std::size_t wrong = 0;
    for (std::size_t f = 0; f < frames; ++f) {
      // A frame is wrong if the source differs from the file or the file from the signal; the file
      // is allowed a looser tolerance.
      if (std::abs(source->sample(0, f) - file[2 * f]) > 1e-4f || std::abs(file[2 * f] - signal_at(f).left) > 2e-4f)
        ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
    // The last frame's right channel shows the tail reached the source.
    EXPECT_NEAR(source->sample(1, frames - 1), -signal_at(frames - 1).left, 1e-4f);
  }
}

// A full disk (the file size limit stands in for it, in a child process) ends the
// recording at the first failed write, as a stop would: the events say so, the file keeps
// every whole frame written before under a header that counts them, the source ends where
// the file ends, and later input lands nowhere.
TEST(AudioIO, AFailedWriteEndsTheRecordingAsAStopWould) {
  TempFolder dir;
  const std::string path = dir / "take.wav";
  constexpr std::size_t kFramesThatFit = 10000;
  // Run in a child process, so the lowered file size limit and the ignored signal do not touch the
  // test runner.
  corvane::testing::in_forked_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    auto io = make_engine();
    auto device = prepare(*io);
    (void)io->poll_updates();
    // The header, the frames that fit and half of the next one.
    const rlimit limit{44 + 4 * kFramesThatFit + 2, RLIM_INFINITY};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    ASSERT_TRUE(io->start_recording(1, path));
    // One second of input, far more than the 10000 frames that fit.
    std::vector<StereoFrame> input(kRate);
    for (std::size_t f = 0; f < input.size(); ++f) input[f] = signal_at(f);
    device.run(input, input.size());
    Events log;
    ASSERT_TRUE(poll_until(*io, log, [](const Events& e) { return count_of<RecordingFailed>(e) > 0; }));
    EXPECT_FALSE(io->is_recording());
    EXPECT_EQ(io->shared_state()->recording_track.load(), -1);
    // The recording reports its start and then its end, as a stop would.
    EXPECT_EQ(events_of<Recording>(log), (std::vector<Recording>{{true, path}, {false, path}}));
    const auto failed = std::find_if(log.begin(), log.end(), [](const EngineUpdate& e) {
      return e.kind() == static_cast<std::uint32_t>(ENGINE_EVENT_RECORDING_FAILED);
    });
    // The failure cannot be the first event, since the end event comes just before it.
    ASSERT_NE(failed, log.begin());
    EXPECT_EQ(*failed, (EngineUpdate{RecordingFailed{path, "File too large (os error 27)"}}));
    EXPECT_EQ(*(failed - 1), (EngineUpdate{Recording{false, path}})) << "right after the recording ended";
    EXPECT_EQ(count_of<RecordingFailed>(log), 1u);
    const auto source = io->find_buffer(AudioBufferId(path));
    ASSERT_TRUE(source);
    // The source stops at the last whole frame the file holds.
    EXPECT_EQ(source->frames(), kFramesThatFit);

    // The device goes on; nothing more reaches the file, and nothing more is reported.
    device.run(input, input.size());
    log.clear();
    // Repeated polls give any event caused by the second second of input a chance to show.
    for (int i = 0; i < 20; ++i) {
      for (auto& event : io->poll_updates()) log.push_back(std::move(event));
    }
    EXPECT_EQ(count_of<RecordingFailed>(log) + count_of<Recording>(log), 0u);
    io->stop_recording();
    // The stop reports not recording with no path, since no recording is left.
    EXPECT_EQ(events_of<Recording>(io->poll_updates()), (std::vector<Recording>{Recording{false, {}}}));
  });
  // Read in the parent once the child has ended.
  const std::string bytes = read_bytes(path);
  // The half frame is not on disk: 44 + 40000 = 40044 bytes.
  ASSERT_EQ(bytes.size(), 44 + 4 * kFramesThatFit);
  // The header's frame count matches the data.
  EXPECT_EQ(vesk_test::soxi("-s", path), std::to_string(kFramesThatFit));
  const auto file = vesk_test::sox_decode(path);
  ASSERT_EQ(file.size(), 2 * kFramesThatFit);
  std::size_t wrong = 0;
  for (std::size_t f = 0; f < kFramesThatFit; ++f) wrong += std::abs(file[2 * f] - signal_at(f).left) > 2e-4f;
  EXPECT_EQ(wrong, 0u);
}

TEST(AudioIO, ARecordingIntoAPipeOrADeviceIsRefusedAtOnce) {
  TempFolder dir;
  StdoutCapture out;
  const std::string fifo = dir / "take.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto io = make_engine();
  auto device = prepare(*io);
  (void)io->poll_updates();
  // Both a FIFO and /dev/null are refused before any event is queued.
  for (const std::string& path : {fifo, std::string("/dev/null")}) {
    EXPECT_FALSE(io->start_recording(0, path)) << path;
    EXPECT_FALSE(io->is_recording());
  }
  EXPECT_TRUE(io->poll_updates().empty());
  const std::string line = "[ERROR] failed to start recording: not a regular file\n";
  // find and rfind differ only if the line was logged at least twice, once for each path.
  EXPECT_NE(out.text().find(line), out.text().rfind(line)) << out.text();
}

TEST(AudioIO, ARecordingStartedOverAnotherKeepsEachTakeInItsOwnFile) {
  // The second start comes before the first take's last frames were drained (none or one
  // poll of at most a fifth of a second): those frames are the first take's tail.
  for (const int polls : {0, 1}) {
    SCOPED_TRACE(polls);
    TempFolder dir;
    auto io = make_engine();
    auto device = prepare(*io);
    std::vector<StereoFrame> input(30000);
    for (std::size_t f = 0; f < input.size(); ++f) input[f] = signal_at(f);
    const std::string first = dir / "first.wav";
    const std::string second = dir / "second.wav";
    ASSERT_TRUE(io->start_recording(0, first));
    // The first 12000 frames go into the first take.
    device.run(std::span(input).first(12000), 12000);
    for (int i = 0; i < polls; ++i) (void)io->poll_updates();
    // The restart goes to the same track with another file.
    ASSERT_TRUE(io->start_recording(0, second));
    // The remaining 18000 frames belong to the second take.
    device.run(std::span(input).subspan(12000), 18000);
    io->stop_recording();
    ASSERT_TRUE(io->find_buffer(AudioBufferId(second)));
    EXPECT_EQ(io->find_buffer(AudioBufferId(second))->frames(), 18000u);
    { auto gone = std::move(device); }
    io.reset();  // the encoding worker finishes both files

    const auto first_file = vesk_test::sox_decode(first);
    const auto second_file = vesk_test::sox_decode(second);
    // Each take holds exactly its own frames: 12000 in the first and 18000 in the second.
    ASSERT_EQ(first_file.size(), 2 * 12000u);
    ASSERT_EQ(second_file.size(), 2 * 18000u);
    std::size_t wrong = 0;
    for (std::size_t f = 0; f < 12000; ++f) wrong += std::abs(first_file[2 * f] - input[f].left) > 2e-4f;
    // The second file starts at input frame 12000.
    for (std::size_t f = 0; f < 18000; ++f) wrong += std::abs(second_file[2 * f] - input[12000 + f].left) > 2e-4f;
    EXPECT_EQ(wrong, 0u);
  }
}

TEST(AudioIO, SecondPreparationKeepsSettingsAndReportsReleasedInstances) {
  TempFolder dir;
  auto io = make_engine();
  const auto source = import_whole(*io, make_counting_wav(dir, "source.wav", 44100));
  vesk_test::SpyPlugin first, second;
  first.record = second.record = false;
  auto device = prepare(*io, kRate, 2, &vesk_test::spy_plugin_process);
  // Track 2, slot 1; nullopt in place of a track is the master, as the state checks below show.
  io->mount_plugin(2, 1, first.handle());
  io->mount_plugin(std::nullopt, 3, second.handle());
  io->set_plugin_bypassed(std::nullopt, 3, true);
  io->set_track_output_gain(2, 0.5f);
  io->set_master_gain(0.75f);
  io->set_input_gain(0.25f);
  io->set_playback_sequence(sequence_of({source}));
  io->start_playback();
  io->seek(0.25);
  device.run_silence(4096);
  EXPECT_GT(first.call_count(), 0u);
  EXPECT_NE(io->master_peak_levels()->left_db, -60.0f);  // -60 only for exactly nothing
  // Unmounted and applied by the old context, not polled yet.
  io->unmount_plugin(2, 1);
  // One block lets the running context apply the unmount.
  device.run_silence(kBuffer);
  const double playhead = *io->playhead_position();
  EXPECT_GT(playhead, 0.25);
  {
    // Moving the device into a scope that ends stops it.
    auto stopped = std::move(device);  // the device stops
  }
  // The device is gone, the prepared part stays.
  EXPECT_EQ(io->playhead_position(), playhead);
  EXPECT_TRUE(io->is_playing());
  io->stop_playback();
  io->start_playback();
  EXPECT_TRUE(io->is_playing());
  // The release applied by the old context is reported once, at this poll.
  EXPECT_EQ(events_of<Released>(io->poll_updates()), std::vector<Released>{Released{first.handle()}});

  // Another rate; every setting made before must carry over.
  auto again = prepare(*io, 48000, 2, &vesk_test::spy_plugin_process);
  // This preparation's only event is a master cache update.
  EXPECT_EQ(io->poll_updates(), wrap({CacheUpdated{}}));

  const vesk::AudioIOSharedState& state = *io->shared_state();
  EXPECT_EQ(state.sample_rate, 48000u);
  // The stored gains are the law applied to the faders set earlier.
  EXPECT_NEAR(state.strips[2].gain.load(), vesk::fader_to_gain(0.5f), 1e-7);
  EXPECT_NEAR(state.master.gain.load(), vesk::fader_to_gain(0.75f), 1e-7);
  EXPECT_NEAR(state.input_gain.load(), vesk::fader_to_gain(0.25f), 1e-7);
  EXPECT_EQ(state.master.slots[3].instance.load(), second.handle());
  EXPECT_TRUE(state.master.slots[3].bypassed.load());
  // Slot 1 of strip 2 was unmounted and stays empty.
  EXPECT_EQ(state.strips[2].slots[1].instance.load(), 0u);
  EXPECT_EQ(io->playhead_position(), playhead);
  EXPECT_TRUE(io->is_playing());
  EXPECT_EQ(io->master_peak_levels()->left_db, -60.0f);  // meters start again
  // The sequence played before plays on: the source sounds on track 0.
  io->seek(0.5);
  // Rendering from 0.5 s with the new context.
  again.run_silence(4096);
  // Track 0 sounds, so the old sequence was handed to the new context.
  EXPECT_NE(io->track_peak_levels(0)->left_db, -60.0f);

  // Unmounted and applied by this context, then a new device before any poll.
  io->unmount_plugin(std::nullopt, 3);
  again.run_silence(kBuffer);
  // A third preparation before any poll: the release the second context applied must still be
  // reported.
  auto third = prepare(*io, 48000, 2, &vesk_test::spy_plugin_process);
  EXPECT_EQ(events_of<Released>(io->poll_updates()), std::vector<Released>{Released{second.handle()}});
}

// Several instances let go of in one block each come as an event of their own, and those a
// device restart queued survive a reset that comes before the next poll.
TEST(AudioIO, EveryReleasedInstanceIsReportedOnceEvenAcrossAReset) {
  auto io = make_engine();
  vesk_test::SpyPlugin a, b, c;
  a.record = b.record = c.record = false;
  auto device = prepare(*io, kRate, 2, &vesk_test::spy_plugin_process);
  io->mount_plugin(0, 0, a.handle());
  io->mount_plugin(3, 2, b.handle());
  io->mount_plugin(std::nullopt, 1, c.handle());
  device.run_silence(kBuffer);
  (void)io->poll_updates();
  // All three instances are let go of in the same block.
  io->unmount_all_plugins();
  device.run_silence(kBuffer);
  std::vector<std::uint64_t> released;
  for (const auto& event : io->poll_updates()) {
    if (event.kind() == ENGINE_EVENT_PLUGIN_INSTANCE_RELEASED) released.push_back(std::get<Released>(event.body).instance);
  }
  // Sorted, as the test does not depend on the order in which the release events come.
  std::sort(released.begin(), released.end());
  std::vector<std::uint64_t> expected{a.handle(), b.handle(), c.handle()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(released, expected);

  io->mount_plugin(1, 0, a.handle());
  device.run_silence(kBuffer);
  (void)io->poll_updates();
  io->unmount_plugin(1, 0);
  device.run_silence(kBuffer);
  { auto stopped = std::move(device); }
  auto again = prepare(*io, kRate, 2, &vesk_test::spy_plugin_process);  // queues the release
  // reset before the poll must not drop the queued release.
  io->reset();
  EXPECT_EQ(events_of<Released>(io->poll_updates()), std::vector<Released>{Released{a.handle()}});
}

// The application waits for the end of every export it started: a refused export's end,
// queued at once, is still reported when the project was cleared before the next poll.
TEST(AudioIO, ARefusedExportsEndOutlivesAReset) {
  TempFolder dir;
  StdoutCapture out;
  auto io = make_engine();
  const std::string path = dir / "mix.wav";
  // The third number is 3 where the other exports pass 1 or 2; the request is refused at once as
  // invalid.
  io->start_export(path, false, 3, 44100, 256, std::nullopt, {});
  io->reset();
  // The refusal's end comes through even though reset ran in between.
  EXPECT_EQ(events_of<ExportFinished>(io->poll_updates()),
            (std::vector<ExportFinished>{ExportFinished{path, "invalid parameters"}}));
  // A refused export writes nothing.
  EXPECT_FALSE(std::filesystem::exists(path));
}

// However many progress messages the worker sent since the last poll, the poll queues one
// ExportProgress, the newest, between the start and the end.
TEST(AudioIO, APollQueuesAtMostOneExportProgressTheNewest) {
  TempFolder dir;
  StdoutCapture out;
  auto io = make_engine();
  const std::string wav = dir / "silence.wav";
  // Two minutes of mono silence at 44100 Hz.
  ASSERT_TRUE(run_tool({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "trim", "0", "120"}));
  const auto source = import_whole(*io, wav);
  ASSERT_TRUE(source);
  io->set_playback_sequence(sequence_of({source}));
  (void)io->poll_updates();

  const std::string path = dir / "mix.wav";
  // Nothing polls while the export runs, so every progress message piles up.
  io->start_export(path, false, 2, 44100, 256, std::nullopt, {});
  // No poll until the file is in place: every progress message of the run is waiting.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // Waits for the file to appear, bounded at two minutes.
  while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(std::filesystem::exists(path));
  Events log;
  std::vector<std::size_t> per_poll;
  ASSERT_TRUE(poll_until(*io, log, [&](const Events& e) {
    // Each call sees the whole accumulated log; subtracting the earlier polls' counts leaves this
    // poll's new ExportProgress events.
    per_poll.push_back(count_of<ExportProgress>(e) - std::accumulate(per_poll.begin(), per_poll.end(), std::size_t{0}));
    return count_of<ExportFinished>(e) > 0;
  }));
  for (std::size_t n : per_poll) EXPECT_LE(n, 1u);
  // Started, one progress and Finished: the newest progress stood in for every earlier one.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], EngineUpdate{ExportStarted{}});
  const auto* progress = std::get_if<ExportProgress>(&log[1].body);
  ASSERT_NE(progress, nullptr);
  // total is the project's length in seconds.
  EXPECT_EQ(progress->total, 120.0);
  EXPECT_GT(progress->done, 32.0 / 44100) << "not the first block's progress";
  EXPECT_LT(progress->done, 120.0);
  EXPECT_EQ(log[2], (EngineUpdate{ExportFinished{path, std::nullopt}}));
}

// A project that no export could finish (a clip up to 1e308 s, read from a file) ends at
// once, and nothing is written.
TEST(AudioIO, AnExportOfAProjectTooLongEndsAtOnce) {
  TempFolder dir;
  StdoutCapture out;
  auto io = make_engine();
  const auto source = import_whole(*io, make_counting_wav(dir, "source.wav", 4410));
  ASSERT_TRUE(source);
  // 4294967296 frames at 44100 Hz last about 97391.5 s; one more second puts the clip past that
  // many frames.
  for (const double end : {1e308, 4294967296.0 / 44100 + 1.0}) {
    SCOPED_TRACE(end);
    vesk::PlaybackClipList clips(1);
    clips.track_mut(0).push_back({source, 0.0, 0.0, end, 0.0, 0.0});
    io->set_playback_sequence(vesk::PlaybackSequence(std::move(clips)));
    (void)io->poll_updates();
    const std::string path = dir / "never.wav";
    io->start_export(path, false, 2, 44100, 256, std::nullopt, {});
    // Refused at once: the end is queued by start_export itself, with no ExportStarted before it.
    EXPECT_EQ(io->poll_updates(), wrap({ExportFinished{path, "the project is too long to export"}}));
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  EXPECT_NE(out.text().find("[ERROR] failed to start export: the project is too long to export\n"),
            std::string::npos);
}

TEST(AudioIO, AnExportAfterTheDeviceStoppedMixesTheNewestClipList) {
  TempFolder dir;
  StdoutCapture out;  // the full-ring debug lines
  auto io = make_engine();
  const auto source = import_whole(*io, make_counting_wav(dir, "source.wav", 44100));
  { auto stopped = prepare(*io); }  // a device ran and stopped: nothing takes sequences now
  // Edits go on: each clip list ends later than the one before, the last at 0.5 s.
  constexpr int kEdits = 12;
  // Edit n ends at 0.05 + 0.0375 × n seconds; edit 12 gives 0.5 s.
  const auto end_of = [](int edit) { return 0.05 + 0.0375 * edit; };
  for (int edit = 1; edit <= kEdits; ++edit) {
    vesk::PlaybackClipList clips(1);
    clips.track_mut(0).push_back({source, 0.0, 0.0, end_of(edit), 0.0, 0.0});
    // Twelve sequences in a row with no device to take them; the export must still use the newest.
    io->set_playback_sequence(vesk::PlaybackSequence(std::move(clips)));
  }
  (void)io->poll_updates();

  const std::string path = dir / "mix.wav";
  Events log;
  io->start_export(path, false, 1, 44100, 256, std::nullopt, {});
  ASSERT_TRUE(poll_until(*io, log, [](const Events& e) { return count_of<ExportFinished>(e) > 0; }));
  EXPECT_EQ(log.back(), (EngineUpdate{ExportFinished{path, std::nullopt}}));
  const auto progress = events_of<ExportProgress>(log);
  ASSERT_FALSE(progress.empty());
  // total equals the last edit's end, 0.5 s.
  EXPECT_DOUBLE_EQ(progress.back().total, end_of(kEdits));
  const auto mix = vesk_test::sox_decode(path);
  // At least 22050 frames, the full 0.5 s.
  EXPECT_GE(mix.size(), static_cast<std::size_t>(end_of(kEdits) * 44100));
}

TEST(AudioIO, UnusableDeviceSettingsAreRefusedAndChangeNothing) {
  auto io = make_engine();
  // Rates 0, 23, 768001 and 1000000 lie outside 24 to 768000, and buffer sizes 0 and 65537 outside
  // 1 to 65536.
  for (const auto& [rate, buffer] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {0, 256}, {23, 256}, {768001, 256}, {1000000, 256}, {44100, 0}, {44100, 65537}}) {
    auto refused = io->prepare(rate, buffer, 2, 2, &vesk_test::no_op_plugin);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "invalid sample rate or buffer size");
  }
  // The refused prepares leave the engine unprepared.
  EXPECT_EQ(io->shared_state(), nullptr);
  auto device = prepare(*io);
  io->seek(1.25);
  (void)io->poll_updates();
  // A refused prepare on a prepared engine keeps the rate, the playhead and the event queue as
  // they were.
  auto refused = io->prepare(0, 256, 2, 2, &vesk_test::no_op_plugin);
  EXPECT_FALSE(refused.has_value());
  EXPECT_EQ(io->sample_rate(), kRate);
  EXPECT_EQ(io->playhead_position(), 1.25);
  EXPECT_TRUE(io->poll_updates().empty());
  // The bounds themselves are accepted.
  for (const auto& [rate, buffer] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{24, 1}, {768000, 65536}}) {
    // Each bound, the lowest and the highest, is accepted.
    auto accepted = io->prepare(rate, buffer, 2, 2, &vesk_test::no_op_plugin);
    EXPECT_TRUE(accepted.has_value());
  }
}

TEST(AudioIO, PreparingWhileRecordingGoesOnInTheSameFileOrStopsFirst) {
  TempFolder dir;
  auto io = make_engine();
  std::vector<StereoFrame> input(30000);
  for (std::size_t f = 0; f < input.size(); ++f) input[f] = signal_at(f);

  const std::string same = dir / "same.wav";
  {
    auto device = prepare(*io);
    // Track 1, with playback also started, so the next prepare shows what carries over.
    ASSERT_TRUE(io->start_recording(1, same));
    io->start_playback();
    device.run(std::span(input).first(12000), 12000);
    (void)io->poll_updates();
    // The device stops at the end of this scope.
    auto moved = std::move(device);
  }
  // At the same rate the recording goes on in same.wav with no stop event, while playback is
  // reported stopped.
  auto device = prepare(*io, kRate, 2);
  const auto events = io->poll_updates();
  EXPECT_EQ(count_of<Recording>(events), 0u);  // no stop
  EXPECT_EQ(events_of<Playback>(events), std::vector<Playback>{Playback{false}});
  EXPECT_TRUE(io->is_recording());
  EXPECT_EQ(io->shared_state()->recording_track.load(), 1);
  device.run(std::span(input).subspan(12000), 18000);
  io->stop_recording();
  EXPECT_EQ(events_of<Recording>(io->poll_updates()), (std::vector<Recording>{Recording{false, same}}));
  { auto gone = std::move(device); }
  io.reset();  // the encoding workers finish every file
  const auto file = vesk_test::sox_decode(same);
  // All 30000 frames: the input of both devices landed in one file without a gap.
  ASSERT_EQ(file.size(), 2 * input.size());
  // Every 997th frame is sampled.
  for (std::size_t f = 0; f < input.size(); f += 997) EXPECT_NEAR(file[2 * f], input[f].left, 1e-4f) << "frame " << f;

  // At another rate the recording ends first, with its event; the new state is not recording.
  io = make_engine();
  const std::string other = dir / "other.wav";
  auto first = prepare(*io);
  ASSERT_TRUE(io->start_recording(0, other));
  first.run(std::span(input).first(5000), 5000);
  (void)io->poll_updates();
  // 48000 Hz differs from the recording's rate, so the recording is stopped first and its source
  // is made.
  auto second = prepare(*io, 48000, 2);
  const auto stop_events = io->poll_updates();
  EXPECT_EQ(events_of<Recording>(stop_events), (std::vector<Recording>{Recording{false, other}}));
  EXPECT_FALSE(io->is_recording());
  EXPECT_EQ(io->shared_state()->recording_track.load(), -1);
  ASSERT_TRUE(io->find_buffer(AudioBufferId(other)));
  EXPECT_EQ(io->find_buffer(AudioBufferId(other))->frames(), 5000u);
  // The header counts 5000 frames, all that went in before the new preparation.
  EXPECT_EQ(vesk_test::soxi("-s", other), "5000");
}

TEST(AudioIO, ExportsThroughTheFacade) {
  TempFolder dir;
  StdoutCapture out;
  auto io = make_engine();
  const std::string wav = make_counting_wav(dir, "source.wav", 44100);
  const auto source = import_whole(*io, wav);
  ASSERT_TRUE(source);
  // Clips handed over before any device: the export plays them.
  io->set_playback_sequence(sequence_of({source}));

  Events log;
  // An empty path fails in the export worker, not at once: its end comes through polling, with no
  // ExportStarted before it.
  io->start_export("", false, 2, 44100, 256, std::nullopt, {});
  ASSERT_TRUE(poll_until(*io, log, [](const Events& e) { return count_of<ExportFinished>(e) > 0; }));
  EXPECT_EQ(log, wrap({ExportFinished{"", "unable to get parent dir of ''"}}));

  const std::string refused = dir / "refused.wav";
  log.clear();
  // 16 where the other exports pass 256 makes the request invalid; it is refused at once.
  io->start_export(refused, false, 2, 44100, 16, std::nullopt, {});
  EXPECT_EQ(io->poll_updates(), wrap({ExportFinished{refused, "invalid parameters"}}));
  EXPECT_NE(out.text().find("[ERROR] failed to start export: invalid parameters\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(refused));

  const std::string path = dir / "mix.wav";
  log.clear();
  io->start_export(path, false, 1, 44100, 256, std::nullopt, {});
  ASSERT_TRUE(poll_until(*io, log, [](const Events& e) { return count_of<ExportFinished>(e) > 0; }));
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.front(), EngineUpdate{ExportStarted{}});
  EXPECT_GT(count_of<ExportProgress>(log), 0u);
  EXPECT_EQ(log.back(), (EngineUpdate{ExportFinished{path, std::nullopt}}));
  for (const auto& progress : events_of<ExportProgress>(log)) EXPECT_DOUBLE_EQ(progress.total, 1.0);
  const auto mix = vesk_test::sox_decode(path);
  ASSERT_GE(mix.size(), 44100u);  // the project, rounded up to whole render blocks
  // Less than one extra 256-frame block past the project's end.
  ASSERT_LT(mix.size(), 44100u + 256u);
  // Every 499th mixed sample equals the source's, so the single clip plays unchanged.
  for (std::size_t f = 0; f < mix.size(); f += 499) EXPECT_NEAR(mix[f], source->sample(0, f), 1e-4f) << f;
}

// A 20-minute MP3 made by lame, once for the tests that need a long decode.
class LongDecode : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Created once for the suite, so the folder and the MP3 live across every test and are removed
    // in TearDownTestSuite.
    folder_ = new TempFolder;
    long_mp3_ = *folder_ / "long.mp3";
    // A 400 Hz tone at 44.1 kHz, mono, written here as raw 16-bit samples (quicker than any
    // tool); long enough that its decode is still running when the tests act.
    const std::string raw_path = *folder_ / "long.raw";
    // One period of 441 samples holds four sine cycles, that is 400 Hz at 44100 Hz, at an
    // amplitude of 8000.
    std::string period(2 * 441, '\0');
    for (int i = 0; i < 441; ++i) {
      const auto v = static_cast<std::int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * 4.0 * i / 441.0)));
      std::memcpy(period.data() + 2 * i, &v, 2);
    }
    std::string raw;
    raw.reserve(period.size() * 100 * 1200);
    // 100 × 1200 periods of 441 samples: 52920000 samples, 1200 s at 44100 Hz.
    for (int p = 0; p < 100 * 1200; ++p) raw += period;
    write_bytes(raw_path, raw);
    // lame reads the raw samples as signed 16-bit little-endian mono at 44.1 kHz and encodes them
    // at 32 kbit/s.
    ASSERT_TRUE(run_tool({"lame", "--quiet", "-r", "-s", "44.1", "--bitwidth", "16", "--signed", "--little-endian",
                          "-m", "m", "-b", "32", raw_path, long_mp3_}));
    // Only the MP3 is needed afterwards.
    std::filesystem::remove(raw_path);
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static inline TempFolder* folder_ = nullptr;
  static inline std::string long_mp3_;
};

TEST_F(LongDecode, ResetDropsEveryAnswerOfImportsInFlight) {
  TempFolder dir;
  const std::string queued = make_counting_wav(dir, "queued.wav", 1000);
  const std::string after = make_counting_wav(dir, "after.wav", 1000);
  StdoutCapture out;
  auto io = make_engine();
  auto device = prepare(*io);
  Events log;
  io->import_file(long_mp3_);
  // The first Updated means at least one chunk has decoded.
  ASSERT_TRUE(poll_for<Updated>(*io, log, long_mp3_));  // its decode is under way now
  io->import_file(queued);                              // waits behind the long decode
  // Not a synchronisation: a pause without polling lets more chunks of the old project
  // queue up, which the poll after the reset must drop.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // The reset comes while the long decode runs and the queued import waits behind it.
  io->reset();
  // Only the reset's own events: nothing of the long or the queued import.
  EXPECT_EQ(io->poll_updates(), wrap({Playback{false}, Recording{false, {}}, CacheUpdated{}}));

  log.clear();
  io->import_file(after);
  ASSERT_TRUE(poll_for<Completed>(*io, log, after));
  // after.wav's events come alone and complete; 1000 frames take one chunk.
  EXPECT_EQ(log, wrap({Created{after, 1000.0 / 44100.0}, Updated{after}, Completed{after}}));
  // The worker answers in order: nothing of the earlier imports can come any more.
  log.clear();
  (void)poll_until(*io, log, [](const Events&) { return true; });
  // A further round of polling must find nothing left.
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(io->find_buffer(AudioBufferId(long_mp3_)));
  EXPECT_FALSE(io->find_buffer(AudioBufferId(queued)));
  // The long decode never completed; the reset abandoned it.
  EXPECT_EQ(out.text().find("decoding completed for " + AudioBufferId(long_mp3_).debug_text()), std::string::npos);
}

TEST_F(LongDecode, TeardownWhileDecodingExportingAndRecordingEndsEveryWorkerOnce) {
  TempFolder dir;
  const std::string take = dir / "take.wav";
  const std::string mix = dir / "mix.wav";
  {
    StdoutCapture out;
    auto io = make_engine();
    auto device = prepare(*io);
    Events log;
    io->import_file(long_mp3_);
    // Created is enough: the buffer exists but is mostly undecoded.
    ASSERT_TRUE(poll_for<Created>(*io, log, long_mp3_));
    // An export of the 20 minutes (silence while undecoded) keeps its worker busy.
    io->set_playback_sequence(sequence_of({io->find_buffer(AudioBufferId(long_mp3_))}));
    io->start_export(mix, true, 2, 44100, 256, std::nullopt, {});
    ASSERT_TRUE(poll_until(*io, log, [](const Events& e) { return count_of<ExportStarted>(e) > 0; }));
    ASSERT_TRUE(io->start_recording(0, take));
    std::vector<StereoFrame> input(9000);
    for (std::size_t f = 0; f < input.size(); ++f) input[f] = signal_at(f);
    // 6000 frames, drained by the poll that follows.
    device.run(input, 6000);
    (void)io->poll_updates();
    device.run(std::span(input).subspan(6000), 3000);  // left in the ring for the teardown
    // Exactly one worker thread each for decode, encode and export while all three are busy.
    EXPECT_EQ(threads_named("vesk-decode"), 1u);
    EXPECT_EQ(threads_named("vesk-encode"), 1u);
    EXPECT_EQ(threads_named("vesk-export"), 1u);

    { auto gone = std::move(device); }
    // Destroying the engine ends all three workers.
    io.reset();
    const std::string text = out.text();
    for (const std::string line : {"[DEBUG] exiting file decoding thread\n", "[DEBUG] exiting file encoding thread\n",
                                   "[DEBUG] exiting audio exporting thread\n"}) {
      const auto first = text.find(line);
      EXPECT_NE(first, std::string::npos) << line;
      // Each exit line appears exactly once.
      EXPECT_EQ(text.find(line, first + 1), std::string::npos) << line;
    }
    EXPECT_EQ(text.find("decoding completed for " + AudioBufferId(long_mp3_).debug_text()), std::string::npos);
  }
  // After teardown no worker thread is left.
  EXPECT_EQ(threads_named("vesk-decode"), 0u);
  EXPECT_EQ(threads_named("vesk-encode"), 0u);
  EXPECT_EQ(threads_named("vesk-export"), 0u);
  // The recording is whole: its header matches its data, up to the frames left in the ring.
  EXPECT_EQ(vesk_test::soxi("-s", take), "9000");
  // 44 + 9000 × 4 = 36044 bytes: the header plus every frame, the 3000 left in the ring included.
  EXPECT_EQ(std::filesystem::file_size(take), 44u + 9000u * 4u);
  const auto file = vesk_test::sox_decode(take);
  ASSERT_EQ(file.size(), 18000u);
  EXPECT_NEAR(file[2 * 8999], signal_at(8999).left, 1e-4f);
}

}  // namespace
