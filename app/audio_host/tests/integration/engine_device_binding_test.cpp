// The host wired to the engine through the flat interface, end to end: a JACK dummy server at
// 48000 Hz / 128 frames as the device, the engine from engine_new, the device controller with
// the engine's device callables, a probe client recording Corvane's two outputs, a sox-made
// WAV of constant values (left 0.25, right 0.125) playing as one clip on track 0 at 0 dB, and
// built-in effects and the Matrix fixture (out L = in L + in R, out R = in L - in R) in slots.
// Steady values are compared exactly over kSteadyFrames consecutive probe frames; every wait
// pumps the Qt loop and polls the engine's events, as the application's poll does.
//
// The first test needs no server: the callables called directly with counts a device may
// report.

#include "vesk/tests/support/allocation_counter.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio_callback.h"
#include "audio_device_controller.h"
#include "audio_plugin_description.h"
#include "bundled_compressor_instance.h"
#include "bundled_gain_instance.h"
#include "bundled_limiter_instance.h"
#include "bundled_noise_gate_instance.h"
#include "corvane/testing/jack_cancellation.h"
#include "corvane/testing/jack_dummy_server.h"
#include "corvane/testing/stdout_capture.h"
#include "corvane/testing/temp_home.h"
#include "corvane/testing/test_files.h"
#include "corvane/testing/tools.h"
#include "corvane_ffi.h"
#include "engine_device_binding.h"
#include "jack_probe.h"
#include "plugin_instance_registry.h"
#include "plugin_model.h"
#include "pump_until.h"
#include "spy_instance.h"
#include "state_blob.h"
#include "test_plugins.h"

namespace {

using corvane::testing::JackDummyServer;
using corvane::testing::StdoutCapture;
using corvane::testing::TempFolder;
using corvane::testing::TempHome;
using morvish::tarnu::AbstractPluginInstance;
using morvish::tarnu::AudioCallback;
using morvish::tarnu::AudioDeviceController;
using morvish::tarnu::AudioPluginDescription;
using morvish::tarnu::EngineDeviceCallables;
using morvish::tarnu::PluginInstanceRegistry;
using morvish::tarnu::ToHandle;
using morvish::tarnu::testing::JackProbe;
using morvish::tarnu::testing::PumpUntil;
using morvish::tarnu::testing::SpyInstance;
using morvish::tarnu::testing::StateBlob;

constexpr std::string_view kStartLine = "[INFO] audio device will start: ";
constexpr std::string_view kStopLine = "[INFO] audio device stopped\n";
constexpr std::size_t kSteadyFrames = 4800;
constexpr std::size_t kMasterSlot0 = 64;
constexpr float kLeft = 0.25f;
constexpr float kRight = 0.125f;

std::size_t Count(std::string_view text, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

// A SpyInstance that runs a hook inside Prepare and counts Process calls without channels,
// which the plain spy does not record.
class BindingSpy : public SpyInstance {
 public:
  std::function<void()> onPrepare;

  void Prepare(double sampleRate, int numChannels, int maxBlockSize) override {
    if (onPrepare) onPrepare();
    SpyInstance::Prepare(sampleRate, numChannels, maxBlockSize);
  }
  void Process(float* interleaved, int numChannels, int numFrames) override {
    if (numChannels < 1) channelless_.fetch_add(1, std::memory_order_relaxed);
    SpyInstance::Process(interleaved, numChannels, numFrames);
  }
  std::size_t channelless() const { return channelless_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::size_t> channelless_{0};
};

struct EngineDeleter {
  void operator()(EngineHandle* engine) const { engine_free(engine); }
};

TEST(EngineDeviceCallables, PrepareThePluginsThenTheEngineThenReportWithCountsInTheFlatTypes) {
  StdoutCapture capture;
  std::unique_ptr<EngineHandle, EngineDeleter> engine(engine_new());
  ASSERT_NE(engine, nullptr);
  PluginInstanceRegistry registry;
  auto spy = std::make_shared<BindingSpy>();
  registry.Insert(1, spy);
  std::vector<std::uint32_t> rateAtPrepare;  // the engine's rate when the spy was prepared
  spy->onPrepare = [&] { rateAtPrepare.push_back(engine_sample_rate(engine.get())); };
  std::vector<std::array<int, 3>> reported;  // latencies and the engine's rate, in onPrepared
  EngineDeviceCallables callables = morvish::tarnu::MakeEngineDeviceCallables(
      engine.get(), registry, [&](int in, int out) {
        reported.push_back({in, out, static_cast<int>(engine_sample_rate(engine.get()))});
      });

  struct Row {
    const char* what;
    double rate;
    int buffer, inputs, outputs;
    int pluginChannels;
    std::uint16_t engineInputs, engineOutputs;
  };
  const Row rows[] = {
      {"a stereo device", 48000, 128, 2, 2, 2, 2, 2},
      {"six outputs: the plugins get the strips' two", 44100, 256, 1, 6, 2, 1, 2},
      {"input only", 32000, 64, 2, 0, 0, 2, 0},
      {"counts past the flat type saturate", 22050, 32, 65536, 65536, 2, 2, 2},
      {"negative counts are none", 96000, 512, -1, -5, 0, 0, 0},
  };
  std::uint32_t previousRate = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::size_t prepares = spy->prepare_calls().size();
    callables.aboutToStart(row.rate, row.buffer, row.inputs, row.outputs, 11, 22);
    ASSERT_EQ(spy->prepare_calls().size(), prepares + 1);
    const auto& call = spy->prepare_calls().back();
    EXPECT_EQ(call.sample_rate, row.rate);
    EXPECT_EQ(call.channels, row.pluginChannels);
    EXPECT_EQ(call.block_size, row.buffer);
    // The plugins were prepared while the engine still had the previous start's values...
    EXPECT_EQ(rateAtPrepare.back(), previousRate);
    // ...and the engine was prepared before the hook ran.
    ASSERT_EQ(reported.size(), prepares + 1);
    EXPECT_EQ(reported.back(), (std::array<int, 3>{11, 22, static_cast<int>(row.rate)}));
    EXPECT_EQ(engine_buffer_size(engine.get()), static_cast<std::uint32_t>(row.buffer));
    EXPECT_EQ(engine_input_channel_count(engine.get()), row.engineInputs);
    EXPECT_EQ(engine_master_output_channel_count(engine.get()), row.engineOutputs);
    previousRate = static_cast<std::uint32_t>(row.rate);
  }

  // A negative frame count renders nothing and leaves the outputs alone.
  callables.aboutToStart(48000, 128, 2, 2, 0, 0);
  std::vector<float> left(128, 7.0f), right(128, 7.0f);
  const std::vector<float> in(128, 0.5f);
  const float* inputs[] = {in.data(), in.data()};
  float* outputs[] = {left.data(), right.data()};
  callables.block(inputs, 2, outputs, 2, -1);
  callables.block(inputs, -2, outputs, -2, 128);
  EXPECT_EQ(left, std::vector<float>(128, 7.0f));
  callables.block(inputs, 2, outputs, 2, 128);
  EXPECT_EQ(left, std::vector<float>(128, 0.0f)) << "a prepared engine writes its (silent) mix";

  // Stopped releases the engine: blocks leave the outputs alone again.
  callables.stopped();
  std::fill(left.begin(), left.end(), 7.0f);
  callables.block(inputs, 2, outputs, 2, 128);
  EXPECT_EQ(left, std::vector<float>(128, 7.0f));
  callables.error("gone");
  EXPECT_EQ(spy->process_count(), 0u);
  EXPECT_EQ(Count(capture.text(), "failed to create audio I/O context"), 0u);
}

// One engine event as the test keeps it: strings copied, handles as integers.
struct Event {
  std::uint32_t kind;
  std::uint64_t a;
  std::string text;
};

class EngineOnJack : public ::testing::Test {
 protected:
  // The environment is set before any thread of the test starts.
  TempHome home;
  JackDummyServer server{{.sample_rate = 48000, .period = 128, .capture_ports = 2, .playback_ports = 2}};
  StdoutCapture capture;
  TempFolder folder;
  PluginInstanceRegistry registry;
  EngineHandle* engine = engine_new();
  std::array<PluginSlotEntry, PLUGIN_SLOT_TABLE_SIZE> table{};
  // Device starts whose onPrepared ran, and what else a test wants done there.
  int preparedStarts = 0;
  std::vector<int> startOutputs;  // the engine's output channels, per start
  std::vector<Event> events;
  std::size_t polls = 0;
  std::unique_ptr<AudioDeviceController> controller;
  std::unique_ptr<JackProbe> probe;
  std::string source;

  // Set by StartCountingDevice: the block callable counts blocks and frame counts, and runs
  // inside an AudioThreadScope while `measuring` holds.
  std::atomic<long> blocks{0};
  std::atomic<long> measuredBlocks{0};
  std::atomic<int> lastFrames{0};
  std::atomic<bool> measuring{false};

  void TearDown() override {
    probe.reset();
    controller.reset();
    engine_free(engine);
    engine = nullptr;
    // The engine's workers end with it.
    const std::string text = capture.text();
    EXPECT_EQ(Count(text, "[DEBUG] exiting file decoding thread\n"), 1u);
    EXPECT_EQ(Count(text, "[DEBUG] exiting audio exporting thread\n"), 1u);
  }

  void OnPrepared(int, int) {
    ++preparedStarts;
    startOutputs.push_back(engine_master_output_channel_count(engine));
    engine_set_slot_table(engine, table.data(), table.size());
  }

  void StartDevice() {
    ASSERT_TRUE(server.ready());
    controller = std::make_unique<AudioDeviceController>(
        morvish::tarnu::MakeEngineAudioCallback(engine, registry, [this](int in, int out) { OnPrepared(in, out); }),
        "JACK");
    ASSERT_GE(preparedStarts, 1) << "the device started inside the constructor";
    ASSERT_TRUE(Settle(server, 2, 2));
  }

  // The same callables, with the block callable counting blocks and checked by the real-time
  // checker while `measuring` holds.
  void StartCountingDevice() {
    ASSERT_TRUE(server.ready());
    EngineDeviceCallables callables = morvish::tarnu::MakeEngineDeviceCallables(
        engine, registry, [this](int in, int out) { OnPrepared(in, out); });
    auto block = [this, inner = std::move(callables.block)](const float* const* inputs, int numInputs,
                                                             float* const* outputs, int numOutputs, int numSamples) {
      lastFrames.store(numSamples, std::memory_order_relaxed);
      if (measuring.load(std::memory_order_acquire)) {
        vesk_test::AudioThreadScope scope;
        inner(inputs, numInputs, outputs, numOutputs, numSamples);
        measuredBlocks.fetch_add(1, std::memory_order_relaxed);
      } else {
        inner(inputs, numInputs, outputs, numOutputs, numSamples);
      }
      blocks.fetch_add(1, std::memory_order_release);
    };
    controller = std::make_unique<AudioDeviceController>(
        AudioCallback(std::move(callables.aboutToStart), std::move(block), std::move(callables.stopped),
                      std::move(callables.error)),
        "JACK");
    ASSERT_GE(preparedStarts, 1);
    ASSERT_TRUE(Settle(server, 2, 2));
  }

  // The engine's event poll, as the application's 8 ms poll runs it, with the meters read.
  void Poll() {
    EngineEventList* list = engine_events_poll(engine);
    for (std::size_t i = 0; i < engine_events_len(list); ++i) {
      EngineEvent* event = engine_events_get(list, i);
      Event kept{event->kind, event->a, {}};
      if (event->kind >= ENGINE_EVENT_AUDIO_BUFFER_CREATED && event->kind <= ENGINE_EVENT_AUDIO_BUFFER_FAILED)
        kept.text = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(event->a));
      events.push_back(std::move(kept));
      engine_event_free(event);
    }
    engine_events_free(list);
    (void)engine_master_peak_levels(engine);
    (void)engine_track_peak_levels(engine, 0);
    ++polls;
  }

  template <class Predicate>
  bool Wait(Predicate&& predicate, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return PumpUntil(
        [&] {
          Poll();
          return predicate();
        },
        timeout);
  }

  // Waits until the engine's last start has these channel counts (JUCE may restart while it
  // catches up with its ports' connections).
  bool Settle(const JackDummyServer& on, int inputs, int outputs) {
    return morvish::tarnu::testing::SettleJackDevice(on, [&] {
      Poll();
      return engine_input_channel_count(engine) == inputs && engine_master_output_channel_count(engine) == outputs;
    });
  }

  std::size_t Released(AbstractPluginInstance* instance) const {
    std::size_t n = 0;
    for (const Event& event : events)
      n += event.kind == ENGINE_EVENT_PLUGIN_INSTANCE_RELEASED && event.a == ToHandle(instance);
    return n;
  }

  // A stereo WAV of 32-bit floats, left 0.25 and right 0.125 for 10 s, made and checked by
  // sox, imported and decoded.
  void ImportSource() {
    const std::string one = folder / "one.wav";
    source = folder / "lr.wav";
    ASSERT_TRUE(corvane::testing::run_tool({"sox", "-n", "-r", "48000", "-c", "1", "-e", "floating-point", "-b",
                                            "32", one, "synth", "10", "sine", "0", "dcshift", "0.5"}));
    ASSERT_TRUE(corvane::testing::run_tool(
        {"sox", one, "-e", "floating-point", "-b", "32", source, "remix", "1v0.5", "1v0.25"}));
    std::string raw;
    ASSERT_TRUE(corvane::testing::run_tool({"sox", source, "-t", "f32", "-"}, &raw));
    ASSERT_EQ(raw.size(), 48000u * 10 * 2 * sizeof(float));
    std::vector<float> samples(raw.size() / sizeof(float));
    std::memcpy(samples.data(), raw.data(), raw.size());
    for (std::size_t i = 0; i < samples.size(); i += 2) {
      ASSERT_EQ(samples[i], kLeft) << "frame " << i / 2;
      ASSERT_EQ(samples[i + 1], kRight) << "frame " << i / 2;
    }
    EXPECT_NE(corvane::testing::read_bytes(source).find("fact"), std::string::npos);

    engine_import_file(engine, source.c_str());
    ASSERT_TRUE(Wait([&] {
      for (const Event& event : events)
        if (event.kind == ENGINE_EVENT_AUDIO_BUFFER_COMPLETED && event.text == source) return true;
      return false;
    }));
  }

  // The source as one clip on track 0, faders at 0 dB, playing from 0.
  void Play() {
    PlaybackClipList* clips = playback_clips_new(engine_max_track_count());
    ASSERT_TRUE(playback_clips_add(clips, 0, source.c_str(), 0.0, 0.0, 10.0, 0.0, 0.0, engine));
    engine_update_playback_sequence(engine, clips);
    engine_set_track_output_gain(engine, 0, 1.0f);
    engine_set_master_gain(engine, 1.0f);
    engine_seek(engine, 0.0);
    engine_start_playback(engine);
    ASSERT_TRUE(engine_is_playing(engine));
  }

  // A probe on `on` recording Corvane's two outputs (a device restart disconnects them).
  void ConnectProbe(const JackDummyServer& on) {
    if (!probe) probe = std::make_unique<JackProbe>(on, "probe");
    for (int c = 0; c < 2; ++c) {
      const std::string output = "Corvane:out_" + std::to_string(c + 1);
      jack_port_t* input = jack_port_by_name(probe->client(), probe->PortName(c).c_str());
      ASSERT_NE(input, nullptr);
      if (!jack_port_connected_to(input, output.c_str())) {
        ASSERT_TRUE(probe->Connect(output, c)) << output;
      }
    }
  }

  // The source imported, the device started (counting blocks or not), the clip playing and
  // the probe recording.
  void StartPlaying(bool countingDevice = false) {
    ASSERT_NO_FATAL_FAILURE(ImportSource());
    if (countingDevice) {
      ASSERT_NO_FATAL_FAILURE(StartCountingDevice());
    } else {
      ASSERT_NO_FATAL_FAILURE(StartDevice());
    }
    ASSERT_NO_FATAL_FAILURE(Play());
    ASSERT_NO_FATAL_FAILURE(ConnectProbe(server));
  }

  // Empties every slot and waits for one more release of each instance; true when they came.
  bool UnmountAndAwaitRelease(const std::vector<AbstractPluginInstance*>& instances) {
    std::vector<std::size_t> before;
    for (AbstractPluginInstance* instance : instances) before.push_back(Released(instance));
    table = {};
    PushTable();
    return Wait([&] {
      for (std::size_t i = 0; i < instances.size(); ++i)
        if (Released(instances[i]) <= before[i]) return false;
      return true;
    });
  }

  void SetTable(std::size_t entry, AbstractPluginInstance* instance, bool bypassed = false) {
    table[entry] = {instance ? ToHandle(instance) : 0, bypassed};
  }
  void PushTable() { engine_set_slot_table(engine, table.data(), table.size()); }

  // From the first probe frame at or after `from` that holds (left, right), the next
  // kSteadyFrames frames all hold exactly (left, right).
  ::testing::AssertionResult Steady(float left, float right, std::size_t from) {
    if (!probe) return ::testing::AssertionFailure() << "no probe";
    std::size_t at = from;
    const bool appeared = Wait([&] {
      const std::size_t end = probe->frames();
      if (end <= at) return false;
      const auto l = probe->Samples(0, at, end);
      const auto r = probe->Samples(1, at, end);
      for (std::size_t i = 0; i < l.size(); ++i, ++at)
        if (l[i] == left && r[i] == right) return true;
      return false;
    });
    if (!appeared) {
      const std::size_t end = probe->frames();
      auto failure = ::testing::AssertionFailure() << "(" << left << ", " << right << ") never came";
      if (end > 0)
        failure << "; last frame (" << probe->Samples(0, end - 1, end)[0] << ", " << probe->Samples(1, end - 1, end)[0]
                << ")";
      return failure;
    }
    if (!Wait([&] { return probe->frames() >= at + kSteadyFrames; }))
      return ::testing::AssertionFailure() << "the probe stopped recording";
    const auto l = probe->Samples(0, at, at + kSteadyFrames);
    const auto r = probe->Samples(1, at, at + kSteadyFrames);
    for (std::size_t i = 0; i < kSteadyFrames; ++i) {
      if (l[i] != left || r[i] != right)
        return ::testing::AssertionFailure() << "frame " << i << " after the first (" << left << ", " << right
                                             << ") is (" << l[i] << ", " << r[i] << ")";
    }
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult SteadyFromNow(float left, float right) { return Steady(left, right, probe->frames()); }

  // The Matrix fixture, copied once into ~/.vst3 of the test's home and described by JUCE.
  const juce::PluginDescription& MatrixType() {
    if (!matrixType_) {
      const std::string bundle =
          morvish::tarnu::testing::CopyTestPlugin("CorvaneTestMatrix", home.home() + "/.vst3");
      matrixType_ = morvish::tarnu::testing::DescribeTestPlugin(bundle);
      EXPECT_NE(matrixType_, nullptr);
    }
    return *matrixType_;
  }

  // A Matrix made at the engine's values, kept in the registry under `slotId`.
  std::shared_ptr<AbstractPluginInstance> MakeMatrix(std::uint64_t slotId) {
    std::shared_ptr<AbstractPluginInstance> instance = AudioPluginDescription(MatrixType()).CreateInstance(
        registry, engine_sample_rate(engine), engine_master_output_channel_count(engine), engine_buffer_size(engine));
    EXPECT_NE(instance, nullptr);
    if (instance) registry.Insert(slotId, instance);
    return instance;
  }

  std::string PreparingLine(const char* rateAndBuffer) {
    return "[INFO] Preparing '" + MatrixType().name.toStdString() + "' with " + rateAndBuffer;
  }

  std::size_t StartLines() const { return Count(capture.text(), kStartLine); }
  std::size_t StopLines() const { return Count(capture.text(), kStopLine); }

 private:
  std::unique_ptr<juce::PluginDescription> matrixType_;
};

TEST_F(EngineOnJack, ThePlainPathPlaysTheClipExactly) {
  ASSERT_NE(engine, nullptr);
  ASSERT_NO_FATAL_FAILURE(StartPlaying());
  EXPECT_TRUE(SteadyFromNow(kLeft, kRight));
}

TEST_F(EngineOnJack, SlotContents) {
  ASSERT_NO_FATAL_FAILURE(StartPlaying());
  ASSERT_TRUE(SteadyFromNow(kLeft, kRight));

  const auto make_gain = [&](std::uint64_t slotId, double amount, bool inverse) {
    std::shared_ptr<AbstractPluginInstance> gain = morvish::tarnu::BundledGainInstance::MakeDescription()->CreateInstance(
        registry, engine_sample_rate(engine), engine_master_output_channel_count(engine), engine_buffer_size(engine));
    gain->SetState(StateBlob({amount, inverse ? 1.0 : -1.0}));
    registry.Insert(slotId, gain);
    return gain;
  };
  const auto silent = make_gain(1, -96.0, false);
  const auto inverse = make_gain(2, 0.0, true);
  const auto matrix = MakeMatrix(3);
  ASSERT_NE(matrix, nullptr);

  struct Row {
    const char* what;
    std::size_t entry;
    AbstractPluginInstance* instance;
    bool bypassed;
    float left, right;
  };
  const Row rows[] = {
      {"gain at -96 dB on track 0", 0, silent.get(), false, 0.0f, 0.0f},
      {"gain at 0 dB with inverse polarity on track 0", 0, inverse.get(), false, -kLeft, -kRight},
      {"Matrix on the master", kMasterSlot0, matrix.get(), false, 0.375f, 0.125f},
      {"Matrix on track 0, bypassed: called on silence, its output discarded", 0, matrix.get(), true, kLeft, kRight},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    engine_seek(engine, 0.0);
    table = {};
    SetTable(row.entry, row.instance, row.bypassed);
    const std::size_t from = probe->frames();
    PushTable();
    EXPECT_TRUE(Steady(row.left, row.right, from));
  }
  // Emptied before the instances go; a move between slots released nothing.
  EXPECT_TRUE(UnmountAndAwaitRelease({matrix.get()}));
  EXPECT_EQ(Released(matrix.get()), 1u);
}

TEST_F(EngineOnJack, AnInstanceIsDestroyedOnlyAfterItsSlotsReleaseEvent) {
  ASSERT_NO_FATAL_FAILURE(StartPlaying());
  std::shared_ptr<AbstractPluginInstance> matrix = MakeMatrix(1);
  ASSERT_NE(matrix, nullptr);
  const std::weak_ptr<AbstractPluginInstance> watch = matrix;
  AbstractPluginInstance* const address = matrix.get();
  SetTable(0, address);
  PushTable();
  ASSERT_TRUE(SteadyFromNow(0.375f, 0.125f));
  EXPECT_EQ(Released(address), 0u);

  ASSERT_TRUE(UnmountAndAwaitRelease({address}));
  ASSERT_TRUE(SteadyFromNow(kLeft, kRight));
  EXPECT_EQ(Released(address), 1u);
  EXPECT_FALSE(watch.expired());
  registry.Remove(1);
  matrix.reset();
  EXPECT_TRUE(watch.expired()) << "the test held the last reference, here on the GUI thread";
}

TEST_F(EngineOnJack, ADeviceSwitchPreparesEveryInstanceBeforeTheEngine) {
  ASSERT_NO_FATAL_FAILURE(StartPlaying());
  const auto matrix = MakeMatrix(1);
  ASSERT_NE(matrix, nullptr);
  auto spy = std::make_shared<BindingSpy>();
  registry.Insert(2, spy);
  const int startsAtInsert = preparedStarts;
  std::vector<int> startsSeenByPrepare;
  spy->onPrepare = [&] { startsSeenByPrepare.push_back(preparedStarts); };
  SetTable(kMasterSlot0, matrix.get());
  PushTable();
  ASSERT_TRUE(SteadyFromNow(0.375f, 0.125f));

  const std::size_t before = capture.text().size();
  const std::size_t stopLines = StopLines();
  const std::size_t startLines = StartLines();
  controller->SetAudioDevices("system", "system");
  EXPECT_EQ(StopLines(), stopLines + 1);
  EXPECT_EQ(StartLines(), startLines + 1);
  ASSERT_TRUE(Settle(server, 2, 2));

  // Each start prepared the spy once, before that start's onPrepared (which runs right after
  // engine_prepare), with that start's channels (the server's 2 once JUCE sees both
  // connections; a start before that may have 1) and the server's rate and 128 frames.
  ASSERT_FALSE(startsSeenByPrepare.empty());
  ASSERT_EQ(preparedStarts, startsAtInsert + static_cast<int>(startsSeenByPrepare.size()));
  ASSERT_EQ(spy->prepare_calls().size(), startsSeenByPrepare.size());
  for (std::size_t i = 0; i < startsSeenByPrepare.size(); ++i) {
    const std::size_t start = static_cast<std::size_t>(startsAtInsert) + i;
    EXPECT_EQ(startsSeenByPrepare[i], static_cast<int>(start)) << "start " << start;
    const auto& call = spy->prepare_calls()[i];
    EXPECT_EQ(call.sample_rate, 48000.0);
    EXPECT_EQ(call.channels, startOutputs[start]) << "start " << start;
    EXPECT_EQ(call.block_size, 128);
  }
  EXPECT_EQ(spy->prepare_calls().back().channels, 2);
  const std::string switched = capture.text().substr(before);
  const auto stop = switched.find(kStopLine);
  ASSERT_NE(stop, std::string::npos);
  const auto preparing = switched.find(PreparingLine("sample_rate: 48000.00, buffer_size: 128"));
  const auto start = switched.find(kStartLine);
  ASSERT_NE(preparing, std::string::npos) << switched;
  EXPECT_LT(stop, start);
  EXPECT_LT(stop, preparing);

  ASSERT_NO_FATAL_FAILURE(ConnectProbe(server));
  EXPECT_TRUE(SteadyFromNow(0.375f, 0.125f));
  EXPECT_TRUE(engine_is_playing(engine));
  EXPECT_EQ(spy->process_count(), 0u) << "never mounted";
  EXPECT_TRUE(UnmountAndAwaitRelease({matrix.get()}));
}

TEST_F(EngineOnJack, AnUnmountRightBeforeADeviceSwitchIsNotLost) {
  ASSERT_NO_FATAL_FAILURE(StartPlaying());
  const auto matrix = MakeMatrix(1);
  ASSERT_NE(matrix, nullptr);
  SetTable(kMasterSlot0, matrix.get());
  PushTable();
  ASSERT_TRUE(SteadyFromNow(0.375f, 0.125f));

  // Whether or not the audio thread has taken the command before the device stops.
  table = {};
  PushTable();
  controller->SetAudioDevices("system", "system");
  ASSERT_TRUE(Settle(server, 2, 2));
  ASSERT_NO_FATAL_FAILURE(ConnectProbe(server));
  engine_seek(engine, 0.0);
  EXPECT_TRUE(SteadyFromNow(kLeft, kRight));
  ASSERT_TRUE(Wait([&] { return Released(matrix.get()) > 0; }));
  // Another steady stretch, so that a second release would have come by now.
  EXPECT_TRUE(SteadyFromNow(kLeft, kRight));
  EXPECT_EQ(Released(matrix.get()), 1u);
}

TEST_F(EngineOnJack, AnInputOnlyDeviceCallsNoPluginWithoutChannels) {
  ASSERT_NO_FATAL_FAILURE(StartPlaying(true));
  const auto matrix = MakeMatrix(1);
  ASSERT_NE(matrix, nullptr);
  auto spy = std::make_shared<BindingSpy>();
  registry.Insert(2, spy);
  SetTable(kMasterSlot0, matrix.get());
  SetTable(1, spy.get());
  PushTable();
  ASSERT_TRUE(SteadyFromNow(0.375f, 0.125f));
  ASSERT_GT(spy->process_count(), 0u);

  controller->SetAudioDevices("system", "");
  ASSERT_TRUE(Settle(server, 2, 0));
  ASSERT_FALSE(spy->prepare_calls().empty());
  EXPECT_EQ(spy->prepare_calls().back().channels, 0);
  const long from = blocks.load();
  ASSERT_TRUE(Wait([&] { return blocks.load() >= from + 48000 / 128; })) << "a second of blocks";
  EXPECT_EQ(spy->channelless(), 0u);

  controller->SetAudioDevices("system", "system");
  ASSERT_TRUE(Settle(server, 2, 2));
  EXPECT_EQ(spy->prepare_calls().back().channels, 2);
  if (!engine_is_playing(engine)) engine_start_playback(engine);
  engine_seek(engine, 0.0);
  ASSERT_NO_FATAL_FAILURE(ConnectProbe(server));
  EXPECT_TRUE(SteadyFromNow(0.375f, 0.125f));
  EXPECT_EQ(spy->channelless(), 0u);
  EXPECT_TRUE(UnmountAndAwaitRelease({matrix.get(), spy.get()}));
}

TEST_F(EngineOnJack, AnInstanceMadeBeforeAnyDeviceIsPreparedAgainByTheFirstStart) {
  EXPECT_EQ(engine_sample_rate(engine), 0u);
  EXPECT_EQ(engine_master_output_channel_count(engine), 0);
  EXPECT_EQ(engine_buffer_size(engine), 0u);
  const auto matrix = MakeMatrix(1);
  ASSERT_NE(matrix, nullptr);
  ASSERT_NO_FATAL_FAILURE(StartDevice());
  const std::string text = capture.text();
  const auto early = text.find(PreparingLine("sample_rate: 44100.00, buffer_size: 256"));
  const auto start = text.find(kStartLine);
  const auto again = text.find(PreparingLine("sample_rate: 48000.00, buffer_size: 128"));
  ASSERT_NE(early, std::string::npos) << text;
  ASSERT_NE(again, std::string::npos) << text;
  EXPECT_LT(early, start);
  EXPECT_LT(start, again);
}

TEST_F(EngineOnJack, PlaybackResumesOnANewServerAfterTheServerWasStopped) {
  ASSERT_NO_FATAL_FAILURE(StartPlaying());
  ASSERT_TRUE(SteadyFromNow(kLeft, kRight));

  probe.reset();
  const std::size_t stopLines = StopLines();
  server.Stop();
  ASSERT_TRUE(Wait([&] { return StopLines() > stopLines; }));
  // The stop reaches the GUI thread through JUCE's message queue; the poll goes on meanwhile.
  const std::size_t pollsAtStop = polls;
  ASSERT_TRUE(Wait([&] { return polls >= pollsAtStop + 200; }));
  EXPECT_EQ(StopLines(), stopLines + 1);

  JackDummyServer again({.sample_rate = 48000, .period = 128}, server.name());
  ASSERT_TRUE(again.ready());
  const std::size_t startLines = StartLines();
  // One choice starts the new server's device.
  controller->SetAudioDevices("system", "system");
  EXPECT_EQ(StartLines(), startLines + 1);
  ASSERT_TRUE(Settle(again, 2, 2));
  EXPECT_TRUE(engine_is_playing(engine));
  engine_seek(engine, 0.0);
  ASSERT_NO_FATAL_FAILURE(ConnectProbe(again));
  EXPECT_TRUE(SteadyFromNow(kLeft, kRight));
  probe.reset();
  controller.reset();
}

TEST_F(EngineOnJack, ALargerServerBufferIsRenderedInSlicesWithoutARestart) {
  ASSERT_NO_FATAL_FAILURE(StartPlaying(true));
  ASSERT_TRUE(SteadyFromNow(kLeft, kRight));
  const std::size_t startLines = StartLines();
  const std::size_t stopLines = StopLines();
  ASSERT_EQ(probe->SetBufferSize(512), 0);
  ASSERT_TRUE(Wait([&] { return lastFrames.load() == 512; }));
  const long from = blocks.load();
  ASSERT_TRUE(Wait([&] { return blocks.load() >= from + 8; }));
  EXPECT_EQ(lastFrames.load(), 512);
  EXPECT_EQ(engine_buffer_size(engine), 128u) << "no new start";
  engine_seek(engine, 0.0);
  EXPECT_TRUE(SteadyFromNow(kLeft, kRight));
  EXPECT_EQ(StartLines(), startLines);
  EXPECT_EQ(StopLines(), stopLines);
  EXPECT_TRUE(engine_is_playing(engine));
}

TEST_F(EngineOnJack, TheBlockCallableNeitherAllocatesNorLocksWithBuiltInEffectsInEverySlot) {
  ASSERT_NO_FATAL_FAILURE(StartPlaying(true));
  const std::shared_ptr<morvish::tarnu::AbstractPluginDescription> kinds[] = {
      morvish::tarnu::BundledCompressorInstance::MakeDescription(),
      morvish::tarnu::BundledNoiseGateInstance::MakeDescription(),
      morvish::tarnu::BundledLimiterInstance::MakeDescription(),
      morvish::tarnu::BundledGainInstance::MakeDescription(),
  };
  std::vector<std::shared_ptr<AbstractPluginInstance>> instances;
  for (std::size_t entry = 0; entry < table.size(); ++entry) {
    std::shared_ptr<AbstractPluginInstance> instance = kinds[entry % 4]->CreateInstance(
        registry, engine_sample_rate(engine), engine_master_output_channel_count(engine), engine_buffer_size(engine));
    ASSERT_NE(instance, nullptr);
    registry.Insert(entry + 1, instance);
    SetTable(entry, instance.get());
    instances.push_back(std::move(instance));
  }
  PushTable();
  // The table is in once the output is no longer the plain clip.
  ASSERT_TRUE(Wait([&] {
    const std::size_t end = probe->frames();
    return end > 0 && probe->Samples(0, end - 1, end)[0] != kLeft;
  }));

  vesk_test::reset_audio_allocation_counts();
  measuring.store(true, std::memory_order_release);
  ASSERT_TRUE(Wait([&] { return measuredBlocks.load() >= 2 * 48000 / 128; })) << "two seconds of blocks";
  measuring.store(false, std::memory_order_release);
  const vesk_test::AllocationCounts counts = vesk_test::audio_allocation_counts();
  EXPECT_EQ(counts.allocations, 0u) << vesk_test::realtime_report();
  EXPECT_EQ(counts.frees, 0u) << vesk_test::realtime_report();
  EXPECT_EQ(counts.locks, 0u) << vesk_test::realtime_report();
  EXPECT_EQ(counts.blocking_calls, 0u) << vesk_test::realtime_report();
  EXPECT_TRUE(engine_is_playing(engine));

  std::vector<AbstractPluginInstance*> mounted;
  for (const auto& instance : instances) mounted.push_back(instance.get());
  EXPECT_TRUE(UnmountAndAwaitRelease(mounted));
}

}  // namespace
