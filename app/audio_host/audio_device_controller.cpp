#include "audio_device_controller.h"

#include <utility>

#include "juce_text.h"
#include "plugin_model.h"

namespace morvish::tarnu {

namespace {

constexpr int kDeviceChannels = 2;

}  // namespace

AudioDeviceController::AudioDeviceController(AudioCallback callback, const std::string& preferredDeviceType)
    : callback_(std::move(callback)) {
  juce::MessageManager::getInstance();
  if (!preferredDeviceType.empty()) {
    // No device is open yet: changing the type closes nothing and starts nothing.
    for (auto* type : deviceManager_.getAvailableDeviceTypes()) {
      if (type->getTypeName().toStdString() == preferredDeviceType) {
        deviceManager_.setCurrentAudioDeviceType(type->getTypeName(), false);
        break;
      }
    }
  }
  (void)deviceManager_.initialiseWithDefaultDevices(kDeviceChannels, kDeviceChannels);
  auto setup = deviceManager_.getAudioDeviceSetup();
  setup.bufferSize = kDeviceRequestedBlockSize;
  setup.sampleRate = kDeviceRequestedSampleRate;
  (void)deviceManager_.setAudioDeviceSetup(setup, false);
  deviceManager_.addAudioCallback(&callback_);
}

AudioDeviceController::~AudioDeviceController() {
  deviceManager_.removeAudioCallback(&callback_);
  deviceManager_.closeAudioDevice();
}

std::vector<std::string> AudioDeviceController::GetInputDeviceNames() {
  return ListDeviceNames(deviceManager_.getCurrentDeviceTypeObject(), false);
}

std::vector<std::string> AudioDeviceController::GetOutputDeviceNames() {
  return ListDeviceNames(deviceManager_.getCurrentDeviceTypeObject(), true);
}

std::string AudioDeviceController::GetCurrentInputDeviceName() const {
  return deviceManager_.getAudioDeviceSetup().inputDeviceName.toStdString();
}

std::string AudioDeviceController::GetCurrentOutputDeviceName() const {
  return deviceManager_.getAudioDeviceSetup().outputDeviceName.toStdString();
}

void AudioDeviceController::SetAudioDevices(const std::string& inputDeviceName, const std::string& outputDeviceName) {
  // A device that closed under JUCE (its JACK server went away) is still the current device:
  // JUCE would try to open it again with the same names, fail and only delete it. Closed here,
  // it is made anew from the setup.
  if (juce::AudioIODevice* device = deviceManager_.getCurrentAudioDevice(); device != nullptr && !device->isOpen())
    deviceManager_.closeAudioDevice();
  auto setup = deviceManager_.getAudioDeviceSetup();
  setup.inputDeviceName = ToJuceString(inputDeviceName);
  setup.outputDeviceName = ToJuceString(outputDeviceName);
  setup.bufferSize = kDeviceRequestedBlockSize;
  setup.sampleRate = kDeviceRequestedSampleRate;
  (void)deviceManager_.setAudioDeviceSetup(setup, true);
}

void AudioDeviceController::PlayTestSound() { deviceManager_.playTestSound(); }

void AudioDeviceController::CloseAudioDevice() { deviceManager_.closeAudioDevice(); }

std::vector<std::string> AudioDeviceController::ListDeviceNames(juce::AudioIODeviceType* type, bool outputs) {
  std::vector<std::string> names;
  if (type == nullptr) return names;
  type->scanForDevices();
  for (const auto& name : type->getDeviceNames(!outputs)) names.push_back(name.toStdString());
  return names;
}

}  // namespace morvish::tarnu
