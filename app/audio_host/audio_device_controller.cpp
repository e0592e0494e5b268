#include "audio_device_controller.h"

#include <dlfcn.h>
#include <jack/jack.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "juce_text.h"
#include "plugin_model.h"

namespace morvish::tarnu {

namespace {

constexpr int kDeviceChannels = 2;

// JACK's client library attaches the server's shared memory when a process opens its first
// client and detaches it when the last one closes. Opening the default devices, JUCE opens and
// closes a client for each scan of the devices and each device it tries (five in all), and each
// of them attaches the memory anew and, listing the ports, touches a page of it for every port
// slot of the server: a tenth of a second apiece on a virtual machine. A client held open
// meanwhile keeps one attachment for them all. It has no port and is never activated, and JUCE
// lists devices by their ports, so no device list sees it. Its own failure to reach a server
// prints nothing (JUCE's attempts say it already). Without libjack it is nothing.
class JackAttachmentHold {
 public:
  JackAttachmentHold() {
    // The library JUCE's JACK device type loads: one instance, one attachment.
    library_ = ::dlopen("libjack.so.0", RTLD_LAZY);
    if (library_ == nullptr) return;
    using Open = jack_client_t* (*)(const char*, jack_options_t, jack_status_t*, ...);
    using SetErrorFunction = void (*)(void (*)(const char*));
    auto open = reinterpret_cast<Open>(::dlsym(library_, "jack_client_open"));
    auto setErrorFunction = reinterpret_cast<SetErrorFunction>(::dlsym(library_, "jack_set_error_function"));
    auto errorFunction = reinterpret_cast<void (**)(const char*)>(::dlsym(library_, "jack_error_callback"));
    close_ = reinterpret_cast<Close>(::dlsym(library_, "jack_client_close"));
    if (open == nullptr || setErrorFunction == nullptr || errorFunction == nullptr || close_ == nullptr) return;
    void (*printer)(const char*) = *errorFunction;
    setErrorFunction([](const char*) {});
    // JACK names a client's socket after the client: a name of this process alone.
    const std::string name = "Corvane setup " + std::to_string(::getpid());
    jack_status_t status{};
    client_ = open(name.c_str(), JackNoStartServer, &status);
    setErrorFunction(printer);
  }
  ~JackAttachmentHold() {
    if (client_ != nullptr) close_(client_);
    if (library_ != nullptr) ::dlclose(library_);
  }
  JackAttachmentHold(const JackAttachmentHold&) = delete;
  JackAttachmentHold& operator=(const JackAttachmentHold&) = delete;

 private:
  using Close = int (*)(jack_client_t*);
  void* library_ = nullptr;
  Close close_ = nullptr;
  jack_client_t* client_ = nullptr;
};

}  // namespace

AudioDeviceController::AudioDeviceController(AudioCallback callback, const std::string& preferredDeviceType)
    : callback_(std::move(callback)) {
  juce::MessageManager::getInstance();
  const JackAttachmentHold jackAttachment;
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
