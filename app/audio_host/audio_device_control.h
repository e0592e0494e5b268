#pragma once
// The device calls the preferences make: list, read and choose the input and output devices,
// and play the test sound. AudioDeviceController implements them over JUCE's device manager;
// tests put named devices behind the same calls where no sound card exists.
//
// Threads: GUI thread (JUCE's message thread) only. Names are UTF-8 throughout.

#include <string>
#include <vector>

namespace morvish::tarnu {

class AudioDeviceControl {
 public:
  virtual ~AudioDeviceControl() = default;

  // Device names of the current device type, rescanned on every call.
  virtual std::vector<std::string> GetInputDeviceNames() = 0;
  virtual std::vector<std::string> GetOutputDeviceNames() = 0;
  // The names of the current setup; empty when it names no device in that direction.
  virtual std::string GetCurrentInputDeviceName() const = 0;
  virtual std::string GetCurrentOutputDeviceName() const = 0;
  // Chooses both devices at once, asking for 44100 Hz and 256 frames; the device restarts on
  // this thread before the call returns. An empty name opens nothing in that direction.
  virtual void SetAudioDevices(const std::string& inputDeviceName, const std::string& outputDeviceName) = 0;
  virtual void PlayTestSound() = 0;
};

}  // namespace morvish::tarnu
