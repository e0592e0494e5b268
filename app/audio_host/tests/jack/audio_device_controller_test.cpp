// The device controller on a JACK dummy server (48000 Hz, 128 frames, 2 in, 2 out), with the
// JACK device type forced: starts, blocks, port changes, device choice, rescans, buffer growth,
// the test sound, closing, the server going away, and the clients of the set-up.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "audio_callback.h"
#include "audio_device_controller.h"
#include "corvane/testing/jack_dummy_server.h"
#include "corvane/testing/stdout_capture.h"
#include "corvane/testing/jack_cancellation.h"
#include "jack_probe.h"
#include "pump_until.h"

namespace {

using corvane::testing::JackDummyServer;
using corvane::testing::StdoutCapture;
using morvish::tarnu::AudioCallback;
using morvish::tarnu::AudioDeviceController;
using morvish::tarnu::testing::JackProbe;
using morvish::tarnu::testing::PumpUntil;

constexpr std::string_view kStartLine = "[INFO] audio device will start: ";
constexpr std::string_view kStopLine = "[INFO] audio device stopped\n";

std::size_t Count(const std::string& text, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

// The lines that start with `prefix`, without their ends.
std::vector<std::string> Lines(const std::string& text, std::string_view prefix) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.starts_with(prefix)) lines.push_back(line);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

struct Start {
  double sampleRate;
  int bufferSize, inputs, outputs;
};

// What the callables saw. Starts are recorded on the GUI thread; the block callable runs on
// JACK's thread and touches only atomics and the output buffers.
struct Devices {
  enum class Output { Constants, Counter, Silence };

  std::thread::id gui = std::this_thread::get_id();
  std::vector<Start> starts;
  std::atomic<int> stops{0};
  std::atomic<bool> stopped_off_gui{false};
  std::atomic<int> blocks{0};
  std::atomic<bool> block_on_gui{false};
  std::atomic<int> last_frames{0}, last_inputs{0}, last_outputs{0};
  std::atomic<Output> output{Output::Constants};
  float counter = 0;  // JACK's thread only

  static constexpr float kCounterWrap = 1 << 20;

  AudioCallback MakeCallback() {
    return AudioCallback(
        [this](double rate, int buffer, int in, int out, int, int) { starts.push_back({rate, buffer, in, out}); },
        [this](const float* const*, int numInputs, float* const* outputs, int numOutputs, int numSamples) {
          if (std::this_thread::get_id() == gui) block_on_gui = true;
          last_frames = numSamples;
          last_inputs = numInputs;
          last_outputs = numOutputs;
          for (int i = 0; i < numSamples; ++i) {
            float left = 0, right = 0;
            switch (output.load(std::memory_order_relaxed)) {
              case Output::Constants:
                left = 0.25f;
                right = -0.5f;
                break;
              case Output::Counter:
                left = right = counter;
                counter = counter + 1 == kCounterWrap ? 0 : counter + 1;
                break;
              case Output::Silence:
                break;
            }
            if (numOutputs > 0) outputs[0][i] = left;
            if (numOutputs > 1) outputs[1][i] = right;
          }
          blocks.fetch_add(1, std::memory_order_release);
        },
        [this] {
          if (std::this_thread::get_id() != gui) stopped_off_gui = true;
          ++stops;
        },
        [](const std::string&) {});
  }

  // Waits until `n` more blocks than now have been processed.
  bool WaitForBlocks(int n) {
    const int from = blocks.load();
    return PumpUntil([&] { return blocks.load() >= from + n; });
  }
};

class DeviceControllerOnJack : public ::testing::Test {
 protected:
  JackDummyServer server{{.sample_rate = 48000, .period = 128, .capture_ports = 2, .playback_ports = 2}};
  Devices devices;
  StdoutCapture capture;

  std::unique_ptr<AudioDeviceController> MakeController() {
    return std::make_unique<AudioDeviceController>(devices.MakeCallback(), "JACK");
  }
  std::size_t StartLines() const { return Count(capture.text(), kStartLine); }
  std::size_t StopLines() const { return Count(capture.text(), kStopLine); }

  bool Settle(int inputs, int outputs) {
    return morvish::tarnu::testing::SettleJackDevice(server, [&] {
      return !devices.starts.empty() && devices.starts.back().inputs == inputs &&
             devices.starts.back().outputs == outputs;
    });
  }
};

TEST_F(DeviceControllerOnJack, ConstructionStartsTheServersDevice) {
  ASSERT_TRUE(server.ready());
  auto controller = MakeController();
  // No pumping yet: the start happened inside the constructor, with the server's rate and
  // buffer size (not the 44100 and 256 asked for).
  ASSERT_EQ(devices.starts.size(), 1u);
  EXPECT_EQ(devices.starts[0].sampleRate, 48000.0);
  EXPECT_EQ(devices.starts[0].bufferSize, 128);
  EXPECT_EQ(StartLines(), 1u);
  ASSERT_TRUE(Settle(2, 2));
  // Every start, the first and any restart once JUCE sees both connections, prints one line.
  const auto lines = Lines(capture.text(), kStartLine);
  ASSERT_EQ(lines.size(), devices.starts.size());
  for (const auto& line : lines) {
    EXPECT_TRUE(line.starts_with("[INFO] audio device will start: system, sample rate: 48000, buffer size: 128, "
                                 "inputs channels: "))
        << line;
  }
  EXPECT_TRUE(lines.back().starts_with("[INFO] audio device will start: system, sample rate: 48000, buffer size: "
                                       "128, inputs channels: 2 with latency "))
      << lines.back();
  EXPECT_NE(lines.back().find(", output channels: 2 with latency "), std::string::npos) << lines.back();
  EXPECT_EQ(controller->GetCurrentInputDeviceName(), "system");
  EXPECT_EQ(controller->GetCurrentOutputDeviceName(), "system");
}

TEST_F(DeviceControllerOnJack, BlocksRunOnJacksThreadAndReachTheOutputPorts) {
  auto controller = MakeController();
  ASSERT_TRUE(Settle(2, 2));
  JackProbe probe(server, "probe");
  ASSERT_TRUE(probe.Connect("Corvane:out_1", 0));
  ASSERT_TRUE(probe.Connect("Corvane:out_2", 1));
  ASSERT_TRUE(devices.WaitForBlocks(8));
  EXPECT_FALSE(devices.block_on_gui);
  EXPECT_EQ(devices.last_frames, 128);
  EXPECT_EQ(devices.last_inputs, 2);
  EXPECT_EQ(devices.last_outputs, 2);

  const std::size_t from = probe.frames();
  ASSERT_TRUE(PumpUntil([&] { return probe.frames() >= from + 1024; }));
  const auto left = probe.Samples(0, from, from + 1024);
  const auto right = probe.Samples(1, from, from + 1024);
  EXPECT_EQ(std::count(left.begin(), left.end(), 0.25f), 1024);
  EXPECT_EQ(std::count(right.begin(), right.end(), -0.5f), 1024);
}

TEST_F(DeviceControllerOnJack, APortLosingItsLastConnectionRestartsTheDeviceWithOneOutput) {
  auto controller = MakeController();
  ASSERT_TRUE(Settle(2, 2));
  const std::size_t starts = devices.starts.size();
  const std::size_t stopLines = StopLines();
  const int stops = devices.stops;
  JackProbe probe(server, "probe");
  probe.DisconnectAll("Corvane:out_1");
  ASSERT_TRUE(Settle(2, 1));
  EXPECT_GT(devices.starts.size(), starts);
  EXPECT_EQ(devices.starts.size() - starts, StopLines() - stopLines) << "a stop line before every restart";
  EXPECT_EQ(devices.stops - stops, static_cast<int>(StopLines() - stopLines));
  const auto lines = Lines(capture.text(), kStartLine);
  ASSERT_EQ(lines.size(), devices.starts.size());
  EXPECT_NE(lines.back().find("output channels: 1 with latency"), std::string::npos) << lines.back();
}

TEST_F(DeviceControllerOnJack, ChoosingDevices) {
  auto controller = MakeController();
  ASSERT_TRUE(Settle(2, 2));
  struct Row {
    const char* what;
    std::string input, output;
    std::size_t stopLines, startLines;
    int inputs, outputs;  // of the new start, when there is one
    std::string currentInput, currentOutput;
  };
  const Row rows[] = {
      {"output only", "", "system", 1, 1, 0, 2, "", "system"},
      {"both", "system", "system", 1, 1, 2, 2, "system", "system"},
      {"input only", "system", "", 1, 1, 2, 0, "system", ""},
      {"unknown names", "nosuch", "nosuch", 1, 0, 0, 0, "", ""},
      {"both again", "system", "system", 0, 1, 2, 2, "system", "system"},
      {"names that are not UTF-8", "sys\xFFtem", "\xC0\xAF", 1, 0, 0, 0, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::size_t stopLines = StopLines(), startLines = StartLines(), starts = devices.starts.size();
    controller->SetAudioDevices(row.input, row.output);
    // The choice itself: a stop of the running device and one start of the new one.
    EXPECT_EQ(StopLines() - stopLines, row.stopLines);
    EXPECT_EQ(StartLines() - startLines, row.startLines);
    ASSERT_EQ(devices.starts.size() - starts, row.startLines);
    if (row.startLines > 0) {
      // Restarts may follow while JUCE catches up with its new connections (see Settle).
      EXPECT_TRUE(Settle(row.inputs, row.outputs));
      EXPECT_TRUE(devices.WaitForBlocks(4)) << "blocks keep arriving";
    }
    EXPECT_EQ(controller->GetCurrentInputDeviceName(), row.currentInput);
    EXPECT_EQ(controller->GetCurrentOutputDeviceName(), row.currentOutput);
  }
}

TEST_F(DeviceControllerOnJack, EveryListingRescans) {
  auto controller = MakeController();
  ASSERT_TRUE(Settle(2, 2));
  const auto before = controller->GetOutputDeviceNames();
  EXPECT_EQ(std::count(before.begin(), before.end(), "listener"), 0);
  JackProbe listener(server, "listener");
  const auto outputs = controller->GetOutputDeviceNames();
  const auto inputs = controller->GetInputDeviceNames();
  EXPECT_EQ(std::count(outputs.begin(), outputs.end(), "listener"), 1);
  EXPECT_EQ(std::count(outputs.begin(), outputs.end(), "system"), 1);
  EXPECT_EQ(std::count(inputs.begin(), inputs.end(), "system"), 1);
  EXPECT_EQ(std::count(outputs.begin(), outputs.end(), "Corvane"), 0);
  EXPECT_EQ(std::count(inputs.begin(), inputs.end(), "Corvane"), 0);
}

TEST_F(DeviceControllerOnJack, ALargerServerBufferArrivesWholeWithoutANewStart) {
  devices.output = Devices::Output::Counter;
  auto controller = MakeController();
  ASSERT_TRUE(Settle(2, 2));
  JackProbe probe(server, "probe");
  ASSERT_TRUE(probe.Connect("Corvane:out_1", 0));
  const std::size_t starts = devices.starts.size();
  ASSERT_EQ(probe.SetBufferSize(512), 0);
  ASSERT_TRUE(PumpUntil([&] { return devices.last_frames == 512; }));
  ASSERT_TRUE(devices.WaitForBlocks(4));
  EXPECT_EQ(devices.starts.size(), starts);
  EXPECT_EQ(StartLines(), starts);

  const std::size_t from = probe.frames();
  const std::size_t xrunsBefore = probe.xruns();
  ASSERT_TRUE(PumpUntil([&] { return probe.frames() >= from + 4096; }));
  const std::size_t xruns = probe.xruns() - xrunsBefore;
  const auto samples = probe.Samples(0, from, from + 4096);
  std::size_t breaks = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const float expected = samples[i - 1] + 1 == Devices::kCounterWrap ? 0 : samples[i - 1] + 1;
    if (samples[i] != expected) ++breaks;
  }
  // A cycle the server reported late delivers what the client did not write; the counter
  // must run on unbroken otherwise.
  if (xruns == 0) {
    EXPECT_EQ(breaks, 0u) << "the counter has gaps or repeats";
  }
}

TEST_F(DeviceControllerOnJack, TheTestSoundIsASecondOf440Hz) {
  devices.output = Devices::Output::Silence;
  auto controller = MakeController();
  ASSERT_TRUE(Settle(2, 2));
  JackProbe probe(server, "probe");
  ASSERT_TRUE(probe.Connect("Corvane:out_1", 0));
  ASSERT_TRUE(devices.WaitForBlocks(4));
  const std::size_t from = probe.frames();
  controller->PlayTestSound();
  // Three seconds around a one-second sound: on a busy machine the sound can start a good
  // part of a second after the request, and all of it must fall inside the window.
  ASSERT_TRUE(PumpUntil([&] { return probe.frames() >= from + 48000 * 3; }));
  const auto samples = probe.Samples(0, from, from + 48000 * 3);
  float peak = 0;
  std::size_t rising = 0;
  bool below = false;
  for (float x : samples) {
    peak = std::max(peak, std::fabs(x));
    // Crossings with a little hysteresis, so that the fades' small values count no noise.
    if (x < -0.05f) below = true;
    if (below && x > 0.05f) {
      ++rising;
      below = false;
    }
  }
  EXPECT_NEAR(peak, 0.5f, 0.05f);
  EXPECT_GE(rising, 400u);
  EXPECT_LE(rising, 450u);
}

// Registrations and departures of the server's clients, as JACK reports them to a client of
// the test (on JACK's notification thread, in the server's order).
class ClientWatcher {
 public:
  struct Event {
    std::string name;
    bool registered;
  };

  explicit ClientWatcher(const JackDummyServer& server) : client_(server.OpenClient("watcher")) {
    if (client_ == nullptr) {
      ADD_FAILURE() << "the watcher could not connect";
      return;
    }
    jack_set_client_registration_callback(client_, &ClientWatcher::Registration, this);
    if (jack_activate(client_) != 0) ADD_FAILURE() << "the watcher could not activate";
  }
  ~ClientWatcher() {
    if (client_ == nullptr) return;
    jack_deactivate(client_);
    jack_client_close(client_);
  }
  ClientWatcher(const ClientWatcher&) = delete;
  ClientWatcher& operator=(const ClientWatcher&) = delete;

  std::vector<Event> Events() const {
    const std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  static void Registration(const char* name, int registered, void* self) {
    auto* watcher = static_cast<ClientWatcher*>(self);
    const std::lock_guard lock(watcher->mutex_);
    watcher->events_.push_back({name, registered != 0});
  }

  jack_client_t* client_;
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

// Opening the default devices, JUCE opens and closes a short-lived client for each scan
// ("JuceJackDummy") and each device it tries; the controller holds a client of its own open
// meanwhile ("Corvane setup" and the process id), so that the process attaches the server's
// memory once for them all, and closes it before the constructor returns.
TEST_F(DeviceControllerOnJack, OneClientStaysOpenWhileTheDevicesAreSetUpAndThenLeaves) {
  ClientWatcher watcher(server);
  const std::string setup = "Corvane setup " + std::to_string(::getpid());
  auto controller = MakeController();
  const auto departure = [&](const std::vector<ClientWatcher::Event>& events) {
    return std::find_if(events.begin(), events.end(),
                        [&](const auto& event) { return event.name == setup && !event.registered; });
  };
  ASSERT_TRUE(PumpUntil([&] {
    const auto events = watcher.Events();
    return departure(events) != events.end();
  }));
  const auto events = watcher.Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().name, setup);
  EXPECT_TRUE(events.front().registered);
  const auto end = departure(events);
  int scans = 0;
  for (auto event = events.begin() + 1; event != end; ++event) {
    EXPECT_NE(event->name, setup);
    if (event->name == "JuceJackDummy" && !event->registered) ++scans;
  }
  EXPECT_GE(scans, 1);
  // The device it set up runs on without it.
  ASSERT_TRUE(Settle(2, 2));
  const auto later = watcher.Events();
  EXPECT_EQ(std::count_if(later.begin(), later.end(), [&](const auto& event) { return event.name == setup; }), 2);
}

TEST_F(DeviceControllerOnJack, ClosingStopsOnceAndTheDestructorNotAgain) {
  auto controller = MakeController();
  ASSERT_TRUE(Settle(2, 2));
  ASSERT_TRUE(devices.WaitForBlocks(2));
  const std::size_t stopLines = StopLines();
  const int stops = devices.stops;
  controller->CloseAudioDevice();
  EXPECT_EQ(StopLines(), stopLines + 1);
  EXPECT_EQ(devices.stops, stops + 1);
  controller.reset();
  EXPECT_EQ(StopLines(), stopLines + 1);
  EXPECT_EQ(devices.stops, stops + 1);
}

TEST_F(DeviceControllerOnJack, TheServerGoingAwayReleasesOnTheGuiThreadAndANewServerCanBeChosen) {
  auto controller = MakeController();
  ASSERT_TRUE(Settle(2, 2));
  ASSERT_TRUE(devices.WaitForBlocks(4));
  const std::size_t stopLines = StopLines();
  const int stops = devices.stops;
  server.Stop();
  ASSERT_TRUE(PumpUntil([&] { return StopLines() > stopLines; }));
  ASSERT_TRUE(PumpUntil([&] { return devices.stops.load() == stops + 1; }));
  EXPECT_FALSE(devices.stopped_off_gui);
  EXPECT_EQ(StopLines(), stopLines + 1);

  JackDummyServer again({.sample_rate = 48000, .period = 128}, server.name());
  ASSERT_TRUE(again.ready());
  const std::size_t starts = devices.starts.size();
  // One choice starts the new server's device.
  controller->SetAudioDevices("system", "system");
  ASSERT_EQ(devices.starts.size(), starts + 1);
  EXPECT_EQ(StartLines(), starts + 1);
  EXPECT_TRUE(devices.WaitForBlocks(4));
  controller.reset();
}

}  // namespace
