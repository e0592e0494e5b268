#pragma once
// The system's only contact with audio hardware: JUCE's device manager with the audio
// callback registered for the controller's whole life. Opens the default devices at
// construction, lists the devices of the current device type, switches devices, plays JUCE's
// test sound and closes the device.
//
// Threads: every operation runs on the GUI thread, which is JUCE's message thread (the Qt
// bridge). Device starts and stops (the callback's about-to-start and stopped) run inside the
// constructor, SetAudioDevices, CloseAudioDevice and the destructor, on that thread.
// Lifetime: made after the bridge and destroyed before it; the bridge owns JUCE's message
// manager, so the destructor leaves it alone.

#include <string>
#include <vector>

#include <juce_audio_devices/juce_audio_devices.h>

#include "audio_callback.h"
#include "audio_device_control.h"

namespace morvish::tarnu {

class AudioDeviceController : public AudioDeviceControl {
 public:
  // Opens the default devices with 2 inputs and 2 outputs, asks for 44100 Hz and 256 frames and
  // registers the callback; when a device opened, the callback's about-to-start has run before
  // this returns. preferredDeviceType (e.g. "JACK") is made the current device type first when
  // JUCE has a type of that name; empty leaves JUCE's choice.
  explicit AudioDeviceController(AudioCallback callback, const std::string& preferredDeviceType = {});
  // Removes the callback and closes the device.
  ~AudioDeviceController() override;
  AudioDeviceController(const AudioDeviceController&) = delete;
  AudioDeviceController& operator=(const AudioDeviceController&) = delete;

  // Device names of the current device type, rescanned on every call (UTF-8).
  std::vector<std::string> GetInputDeviceNames() override;
  std::vector<std::string> GetOutputDeviceNames() override;
  // The names of the current setup; empty when it names no device in that direction.
  std::string GetCurrentInputDeviceName() const override;
  std::string GetCurrentOutputDeviceName() const override;
  // Chooses both devices at once, asking again for 44100 Hz and 256 frames. An empty name opens
  // nothing in that direction; an unknown name leaves no device open. Errors are not reported.
  // A device that has closed on its own (its server went away) is replaced by a new one.
  void SetAudioDevices(const std::string& inputDeviceName, const std::string& outputDeviceName) override;
  void PlayTestSound() override;
  void CloseAudioDevice();

  // Names of the type's input devices (outputs false) or output devices, after a rescan; empty
  // for a null type.
  static std::vector<std::string> ListDeviceNames(juce::AudioIODeviceType* type, bool outputs);

 private:
  juce::AudioDeviceManager deviceManager_;
  AudioCallback callback_;
};

}  // namespace morvish::tarnu
