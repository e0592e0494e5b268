// The preferences view model over the real device controller on a JACK dummy server (48000 Hz,
// 128 frames, 2 capture and 2 playback ports): the server's "system" device listed and found
// running, an output past the end opening an input-only device, and the output chosen again.

#include <QTest>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio_callback.h"
#include "audio_device_controller.h"
#include "corvane/testing/jack_cancellation.h"
#include "corvane/testing/jack_dummy_server.h"
#include "corvane/testing/stdout_capture.h"
#include "jack_probe.h"
#include "preferences_view_model.h"
#include "qml_audio_engine.h"
#include "ui_test_main.h"

using corvane::testing::JackDummyServer;
using corvane::testing::StdoutCapture;
using morvish::tarnu::AudioCallback;
using morvish::tarnu::AudioDeviceController;
using morvish::tarnu::PreferencesViewModel;
using morvish::tarnu::QmlAudioEngine;

namespace {

constexpr std::string_view kStartLine = "[INFO] audio device will start: ";
constexpr std::string_view kStopLine = "[INFO] audio device stopped";

// The lines that start with `prefix`.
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
  int inputs;
  int outputs;
};

}  // namespace

class PreferencesJackTest : public QObject {
  Q_OBJECT

 private:
  // First: it points JACK's clients at itself before any of them, or any other thread, runs.
  JackDummyServer server_;
  // Device starts as the about-to-start callable saw them (GUI thread).
  std::vector<Start> starts_;

  AudioCallback makeCallback() {
    return AudioCallback(
        [this](double, int, int in, int out, int, int) {
          starts_.push_back({in, out});
        },
        [](const float* const*, int, float* const*, int, int) {}, [] {}, [](const std::string&) {});
  }

  // Until the last start had these channel counts. JUCE restarts the device while it catches
  // up with its JACK connections; a port nudge makes it notice.
  bool settle(int inputs, int outputs) {
    return morvish::tarnu::testing::SettleJackDevice(server_, [&] {
      return !starts_.empty() && starts_.back().inputs == inputs && starts_.back().outputs == outputs;
    });
  }

 private slots:
  void anOutputPastTheEndOpensAnInputOnlyDevice() {
    QVERIFY(server_.ready());
    auto controller = std::make_unique<AudioDeviceController>(makeCallback(), "JACK");
    QVERIFY(settle(2, 2));
    QmlAudioEngine engine(nullptr, controller.get());
    PreferencesViewModel preferences;
    preferences.setAudioEngine(&engine);

    preferences.fetchAudioDevices();
    QVERIFY(preferences.inputDevices().contains("system"));
    QVERIFY(preferences.outputDevices().contains("system"));
    QCOMPARE(preferences.inputDevices().indexOf("system"), preferences.activeInputDeviceIndex());
    QCOMPARE(preferences.outputDevices().indexOf("system"), preferences.activeOutputDeviceIndex());
    QCOMPARE(preferences.activeInputDeviceIndex(), 0);
    QCOMPARE(preferences.activeOutputDeviceIndex(), 0);

    {
      StdoutCapture capture;
      const std::size_t before = starts_.size();
      preferences.selectOutputDeviceAtIndex(7);
      QCOMPARE(preferences.activeOutputDeviceIndex(), 7);
      // The switch restarted the device before the call returned.
      QVERIFY(starts_.size() > before);
      QVERIFY(settle(2, 0));
      const std::string text = capture.text();
      const auto stops = Lines(text, kStopLine);
      const auto startLines = Lines(text, kStartLine);
      QVERIFY(!stops.empty());
      QVERIFY(!startLines.empty());
      QVERIFY2(text.find(kStopLine) < text.find(kStartLine), text.c_str());
      for (const auto& line : startLines)
        QVERIFY2(line.starts_with("[INFO] audio device will start: system, "), line.c_str());
      QVERIFY2(startLines.back().find("output channels: 0 with latency") != std::string::npos,
               startLines.back().c_str());
    }
    QCOMPARE(controller->GetCurrentOutputDeviceName(), std::string());
    QCOMPARE(controller->GetCurrentInputDeviceName(), std::string("system"));

    preferences.fetchAudioDevices();
    QCOMPARE(preferences.activeOutputDeviceIndex(), -1);
    QCOMPARE(preferences.activeInputDeviceIndex(), 0);

    {
      StdoutCapture capture;
      preferences.selectOutputDeviceAtIndex(0);
      QVERIFY(settle(2, 2));
      const auto startLines = Lines(capture.text(), kStartLine);
      QVERIFY(!startLines.empty());
      QVERIFY2(startLines.back().find("output channels: 2 with latency") != std::string::npos,
               startLines.back().c_str());
    }
    QCOMPARE(controller->GetCurrentOutputDeviceName(), std::string("system"));
    controller.reset();
  }
};

CORVANE_UI_TEST_MAIN(PreferencesJackTest)

#include "preferences_jack_test.moc"
