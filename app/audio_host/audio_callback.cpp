/*
 * Adapts JUCE's device callback by passing each event to the callable given at construction. A
 * start counts itself in startGeneration_ and logs the device's settings before calling
 * about-to-start. A stop on the message thread calls the stopped callable directly. From any other
 * thread it posts the call, which finds this object through the shared Token and runs only if no
 * start came in between. Token's owner pointer moves with the object, so a posted stop reaches
 * whichever object holds it now.
 */
#include "audio_callback.h"

#include <sstream>
#include <utility>

#include "corvane/log.h"

namespace morvish::tarnu {

// The token starts out pointing at this object; a later move repoints it.
AudioCallback::AudioCallback(AboutToStartFn onAboutToStart, AudioBlockFn onAudioBlock, StoppedFn onStopped,
                             ErrorFn onError)
    : onAboutToStart(std::move(onAboutToStart)),
      onAudioBlock(std::move(onAudioBlock)),
      onStopped(std::move(onStopped)),
      onError(std::move(onError)),
      token_(std::make_shared<Token>(Token{this})) {}

// The token moves over whole, so a stop posted before the move reaches the new object.
AudioCallback::AudioCallback(AudioCallback&& other) noexcept
    : onAboutToStart(std::move(other.onAboutToStart)),
      onAudioBlock(std::move(other.onAudioBlock)),
      onStopped(std::move(other.onStopped)),
      onError(std::move(other.onError)),
      startGeneration_(other.startGeneration_.load()),
      token_(std::move(other.token_)) {
  // A moved-from source leaves token_ null, so the check skips repointing it.
  if (token_) token_->owner = this;
}

// Destroying token_ makes a pending posted stop's lock fail, so it returns without touching this
// object.
AudioCallback::~AudioCallback() = default;

void AudioCallback::audioDeviceIOCallbackWithContext(const float* const* inputChannelData, int numInputChannels,
                                                     float* const* outputChannelData, int numOutputChannels,
                                                     int numSamples, const juce::AudioIODeviceCallbackContext&) {
  audioDeviceIOCallback(inputChannelData, numInputChannels, outputChannelData, numOutputChannels, numSamples);
}

void AudioCallback::audioDeviceIOCallback(const float* const* inputChannelData, int numInputChannels,
                                          float* const* outputChannelData, int numOutputChannels, int numSamples) {
  onAudioBlock(inputChannelData, numInputChannels, outputChannelData, numOutputChannels, numSamples);
}

void AudioCallback::audioDeviceAboutToStart(juce::AudioIODevice* device) {
  // Counted before anything else. A stop posted at generation 3 then finds 4 after a restart and
  // does nothing.
  ++startGeneration_;
  const double sampleRate = device->getCurrentSampleRate();
  const int bufferSize = device->getCurrentBufferSizeSamples();
  // The active-channel bit mask is counted, so channels 0 and 1 set give 2.
  const int numInputChannels = device->getActiveInputChannels().countNumberOfSetBits();
  const int inputLatency = device->getInputLatencyInSamples();
  const int numOutputChannels = device->getActiveOutputChannels().countNumberOfSetBits();
  const int outputLatency = device->getOutputLatencyInSamples();

  // The stream's default format for the rate: 44100 prints as "44100", 44100.5 as "44100.5".
  std::ostringstream line;
  line << "audio device will start: " << device->getName().toStdString() << ", sample rate: " << sampleRate
       << ", buffer size: " << bufferSize << ", inputs channels: " << numInputChannels << " with latency "
       << inputLatency << ", output channels: " << numOutputChannels << " with latency " << outputLatency;
  corvane::log::line("[INFO] ", line.str());

  onAboutToStart(sampleRate, bufferSize, numInputChannels, numOutputChannels, inputLatency, outputLatency);
}

void AudioCallback::audioDeviceStopped() {
  corvane::log::line("[INFO] ", "audio device stopped");
  // On the message thread nothing can race the release, so it runs at once.
  if (juce::MessageManager::existsAndIsCurrentThread()) {
    onStopped();
    return;
  }
  // JACK's server went away and JUCE closes the device from a JACK thread: release on the GUI
  // thread, unless a device started since (it is prepared; a late release would unprepare it).
  const std::uint64_t generation = startGeneration_.load();
  // The weak reference keeps a pending call from holding the token alive.
  juce::MessageManager::callAsync([token = std::weak_ptr<Token>(token_), generation] {
    const auto alive = token.lock();
    if (!alive) return;
    AudioCallback& self = *alive->owner;
    if (self.startGeneration_.load() == generation) self.onStopped();
  });
}

void AudioCallback::audioDeviceError(const juce::String& errorMessage) {
  const std::string message = errorMessage.toStdString();
  corvane::log::line("[INFO] ", "audio device error: " + message);
  // Runs on the reporting thread, after the log line.
  onError(message);
}

}  // namespace morvish::tarnu
