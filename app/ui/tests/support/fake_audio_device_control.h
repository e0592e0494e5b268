#pragma once
// Named devices behind the device-control calls, for tests on machines without a sound card:
// the lists and current names are plain members the test sets, every call is logged, and a
// choice makes the chosen names current (as a device that opens would). Not a JUCE device (the
// host tests' FakeAudioDevice is one).
//
// Threads: the test's thread only.

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

#include "audio_device_control.h"

namespace morvish::tarnu::testing {

class FakeAudioDeviceControl : public AudioDeviceControl {
 public:
  // One entry per call, in order: "GetInputDeviceNames", "GetOutputDeviceNames",
  // "GetCurrentInputDeviceName", "GetCurrentOutputDeviceName", "PlayTestSound", or
  // "SetAudioDevices" followed by its two names in parentheses.
  struct Call {
    std::string name;
    std::string input;
    std::string output;
  };

  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  std::string currentInput;
  std::string currentOutput;
  mutable std::vector<Call> calls;
  // Runs inside SetAudioDevices after the names were taken (the restart a real device does).
  std::function<void()> onSetAudioDevices;

  std::vector<std::string> GetInputDeviceNames() override {
    calls.push_back({"GetInputDeviceNames", {}, {}});
    return inputs;
  }
  std::vector<std::string> GetOutputDeviceNames() override {
    calls.push_back({"GetOutputDeviceNames", {}, {}});
    return outputs;
  }
  std::string GetCurrentInputDeviceName() const override {
    calls.push_back({"GetCurrentInputDeviceName", {}, {}});
    return currentInput;
  }
  std::string GetCurrentOutputDeviceName() const override {
    calls.push_back({"GetCurrentOutputDeviceName", {}, {}});
    return currentOutput;
  }
  void SetAudioDevices(const std::string& inputDeviceName, const std::string& outputDeviceName) override {
    calls.push_back({"SetAudioDevices", inputDeviceName, outputDeviceName});
    currentInput = inputDeviceName;
    currentOutput = outputDeviceName;
    if (onSetAudioDevices) onSetAudioDevices();
  }
  void PlayTestSound() override { calls.push_back({"PlayTestSound", {}, {}}); }

  // The calls named `name`.
  std::vector<Call> callsNamed(const std::string& name) const {
    std::vector<Call> found;
    for (const Call& call : calls)
      if (call.name == name) found.push_back(call);
    return found;
  }
  // The log as text, one entry per call ("SetAudioDevices(in, out)" for a choice), for
  // comparisons that print well.
  QStringList log() const {
    QStringList lines;
    for (const Call& call : calls)
      lines << (call.name == "SetAudioDevices"
                    ? QString::fromStdString(call.name + "(" + call.input + ", " + call.output + ")")
                    : QString::fromStdString(call.name));
    return lines;
  }
};

}  // namespace morvish::tarnu::testing
