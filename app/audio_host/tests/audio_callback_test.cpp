// The audio callback: its start, stop and error lines, the four callables, the block path's
// forwarding without allocation, and stops that JUCE reports from another thread.

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio_callback.h"
#include "audio_device_controller.h"
#include "corvane/testing/stdout_capture.h"
#include "fake_audio_device.h"
#include "pump_until.h"
#include "vesk/tests/support/allocation_counter.h"

namespace {

using corvane::testing::StdoutCapture;
using morvish::tarnu::AudioCallback;
using morvish::tarnu::AudioDeviceController;
using morvish::tarnu::testing::FakeAudioDevice;
using morvish::tarnu::testing::PumpUntil;

// One audioDeviceAboutToStart call as the start callable receives it; the defaulted == lets a
// whole vector of starts be compared in one EXPECT_EQ.
struct Start {
  double sampleRate;
  int bufferSize, inputs, outputs, inputLatency, outputLatency;
  bool operator==(const Start&) const = default;
};

// What the four callables saw.
struct Record {
  // Each start is appended in order, so a test can check that exactly one start arrived.
  std::vector<Start> starts;
  int stops = 0;
  // The thread the stopped callable ran on, compared with the test's own thread to tell an
  // immediate call from one deferred to the message thread.
  std::thread::id stop_thread;
  std::vector<std::string> errors;
  // The block path: written by the calling thread only, without allocating.
  int blocks = 0;
  // Kept as received rather than copied, so a test can prove the block path forwards the device's
  // own arrays.
  const float* const* inputs = nullptr;
  float* const* outputs = nullptr;
  int numInputs = 0, numOutputs = 0, numSamples = 0;

  // The lambdas capture this, so the Record must outlive the returned callback and stay where it
  // is; moving the callback itself, as one case does, is fine.
  AudioCallback MakeCallback() {
    return AudioCallback(
        [this](double rate, int buffer, int in, int out, int inLatency, int outLatency) {
          starts.push_back({rate, buffer, in, out, inLatency, outLatency});
        },
        [this](const float* const* in, int nIn, float* const* out, int nOut, int n) {
          ++blocks;
          inputs = in;
          outputs = out;
          numInputs = nIn;
          numOutputs = nOut;
          numSamples = n;
        },
        [this] {
          ++stops;
          stop_thread = std::this_thread::get_id();
        },
        [this](const std::string& message) { errors.push_back(message); });
  }
};

// Runs everything that was posted to JUCE's message thread before this call.
void DrainMessages() {
  // Because callAsync queues in order, the marker runs only after everything posted earlier; if
  // PumpUntil reports failure the ASSERT ends this helper early.
  bool drained = false;
  juce::MessageManager::callAsync([&] { drained = true; });
  ASSERT_TRUE(PumpUntil([&] { return drained; }));
}

juce::BigInteger Mask(int bits) {
  juce::BigInteger mask;
  // The callback counts set bits, not the highest one: 0b101 gives two outputs and 0b1000 one
  // input, as the cases below expect.
  mask.setBitRangeAsInt(0, 32, static_cast<juce::uint32>(bits));
  return mask;
}

TEST(AudioCallback, EveryStartPrintsOneLineAndCallsAboutToStartOnce) {
  struct Case {
    const char* name;
    double rate;
    int buffer, inputMask, outputMask, inputLatency, outputLatency;
    const char* line;
    Start start;
  };
  // The second case checks that a non-ASCII device name survives into the line and that a
  // fractional rate prints as 44100.5, while the third shows 44100.0 printing without a decimal
  // part.
  const Case cases[] = {
      {"system", 48000.0, 128, 0b11, 0b11, 64, 128,
       "[INFO] audio device will start: system, sample rate: 48000, buffer size: 128, inputs channels: 2 with "
       "latency 64, output channels: 2 with latency 128\n",
       {48000.0, 128, 2, 2, 64, 128}},
      {"Mikrofon Ärger – 声音", 44100.5, 256, 0, 0b101, 0, 7,
       "[INFO] audio device will start: Mikrofon Ärger – 声音, sample rate: 44100.5, buffer size: 256, inputs "
       "channels: 0 with latency 0, output channels: 2 with latency 7\n",
       {44100.5, 256, 0, 2, 0, 7}},
      {"hw:1", 44100.0, 32, 0b1000, 0b1, 3, 5,
       "[INFO] audio device will start: hw:1, sample rate: 44100, buffer size: 32, inputs channels: 1 with latency "
       "3, output channels: 1 with latency 5\n",
       {44100.0, 32, 1, 1, 3, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record record;
    AudioCallback callback = record.MakeCallback();
    FakeAudioDevice device(juce::String::fromUTF8(c.name));
    device.sampleRate = c.rate;
    device.bufferSize = c.buffer;
    device.activeInputs = Mask(c.inputMask);
    device.activeOutputs = Mask(c.outputMask);
    device.inputLatency = c.inputLatency;
    device.outputLatency = c.outputLatency;
    // Captured only around the start call, so the expected text holds exactly one line.
    StdoutCapture capture;
    callback.audioDeviceAboutToStart(&device);
    EXPECT_EQ(capture.text(), c.line);
    EXPECT_EQ(record.starts, std::vector<Start>{c.start});
  }
}

TEST(AudioCallback, BlocksReachTheCallableUnchangedAndNothingElseHappens) {
  Record record;
  AudioCallback callback = record.MakeCallback();
  // 512-frame arrays, so the same buffers serve both the announced 128-frame block and the longer
  // one.
  std::array<float, 512> in_left{}, in_right{}, out_left{}, out_right{};
  const float* inputs[] = {in_left.data(), in_right.data()};
  float* outputs[] = {out_left.data(), out_right.data()};
  const juce::AudioIODeviceCallbackContext context{};

  // The announced buffer was 128 frames; a longer block is forwarded as it is.
  for (int frames : {128, 512}) {
    SCOPED_TRACE(frames);
    record.blocks = 0;
    // Reset per pass so each block size is judged on its own; only what runs inside the
    // audio-thread scope is checked.
    vesk_test::reset_audio_allocation_counts();
    {
      vesk_test::AudioThreadScope audio_thread;
      callback.audioDeviceIOCallbackWithContext(inputs, 2, outputs, 2, frames, context);
    }
    EXPECT_TRUE(vesk_test::audio_thread_was_clean()) << vesk_test::realtime_report();
    EXPECT_EQ(record.blocks, 1);
    // Pointer equality: the callable receives the very arrays the device passed.
    EXPECT_EQ(record.inputs, inputs);
    EXPECT_EQ(record.outputs, outputs);
    EXPECT_EQ(record.numInputs, 2);
    EXPECT_EQ(record.numOutputs, 2);
    EXPECT_EQ(record.numSamples, frames);
  }
}

TEST(AudioCallback, AStopOnTheMessageThreadCallsStoppedAtOnce) {
  Record record;
  AudioCallback callback = record.MakeCallback();
  StdoutCapture capture;
  // On the calling thread the stopped callable runs before audioDeviceStopped returns, so no
  // message pumping is needed here.
  callback.audioDeviceStopped();
  EXPECT_EQ(capture.text(), "[INFO] audio device stopped\n");
  EXPECT_EQ(record.stops, 1);
  EXPECT_EQ(record.stop_thread, std::this_thread::get_id());
}

// JUCE stops a JACK device from a JACK thread when the server goes away: the line comes at
// once, the stopped callable later on the GUI thread, unless something made it stale.
TEST(AudioCallback, AStopFromAnotherThreadRunsStoppedOnTheGuiThreadUnlessStale) {
  enum class Then { Nothing, DeviceStarts, CallbackMoved, CallbackDestroyed };
  struct Case {
    const char* what;
    Then then;
    int stops;
  };
  const Case cases[] = {
      {"nothing else happens", Then::Nothing, 1},
      {"a device starts before the GUI thread gets to it", Then::DeviceStarts, 0},
      {"the callback is moved (start-up moves it into the controller)", Then::CallbackMoved, 1},
      {"the callback is destroyed first", Then::CallbackDestroyed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record record;
    auto callback = std::make_unique<AudioCallback>(record.MakeCallback());
    std::unique_ptr<AudioCallback> moved;
    {
      StdoutCapture capture;
      // The join finishes the stop before the checks below; the log line is already there, while
      // the zero count just after shows the stopped callable was deferred.
      std::thread([&] { callback->audioDeviceStopped(); }).join();
      EXPECT_EQ(capture.text(), "[INFO] audio device stopped\n");
    }
    EXPECT_EQ(record.stops, 0);
    // Only the DeviceStarts case uses this device.
    FakeAudioDevice device("system");
    switch (c.then) {
      case Then::Nothing:
        break;
      case Then::DeviceStarts:
        callback->audioDeviceAboutToStart(&device);
        break;
      case Then::CallbackMoved:
        // The posted stop still reaches the callback after the move, so this case still expects
        // one stop.
        moved = std::make_unique<AudioCallback>(std::move(*callback));
        callback.reset();
        break;
      case Then::CallbackDestroyed:
        callback.reset();
        break;
    }
    // The deferred stop runs now, or is dropped as stale.
    DrainMessages();
    EXPECT_EQ(record.stops, c.stops);
    if (c.stops > 0) {
      EXPECT_EQ(record.stop_thread, std::this_thread::get_id());
    }
  }
}

TEST(AudioCallback, AnErrorFromAWorkerThreadPrintsItsLineAndHandsOverTheText) {
  Record record;
  AudioCallback callback = record.MakeCallback();
  StdoutCapture capture;
  // The error callable runs on the worker thread itself: the text is in record before any message
  // is drained.
  std::thread([&] { callback.audioDeviceError(juce::String::fromUTF8("Gerät verloren")); }).join();
  EXPECT_EQ(capture.text(), "[INFO] audio device error: Gerät verloren\n");
  EXPECT_EQ(record.errors, std::vector<std::string>{"Gerät verloren"});
  // Draining afterwards shows that an error posts no stop, start or block of its own.
  DrainMessages();
  EXPECT_EQ(record.stops, 0);
  EXPECT_TRUE(record.starts.empty());
  EXPECT_EQ(record.blocks, 0);
}

TEST(AudioDeviceController, ListsNoDevicesOfAMissingType) {
  // A null device type yields an empty list for both values of the flag.
  EXPECT_TRUE(AudioDeviceController::ListDeviceNames(nullptr, false).empty());
  EXPECT_TRUE(AudioDeviceController::ListDeviceNames(nullptr, true).empty());
}

}  // namespace
