#pragma once
// Adapts JUCE's device callback to the four callables that start-up supplies, and prints one
// line for every device start and stop.
//
// Threads: the block callable runs on JUCE's audio device thread (JACK's process thread or
// JUCE's ALSA thread) and is only forwarded to: nothing here logs, allocates or locks on that
// path. About-to-start runs on the thread that opens, changes or closes the device, the GUI
// thread, while no block runs. A stop normally runs there too; when JACK's server goes away
// JUCE stops the device from a JACK thread instead, and then the stopped callable is posted
// to the GUI thread (through JUCE's message queue, which the Qt bridge runs) so that it never
// races the GUI thread's use of what it releases. Such a late stop is dropped when a device
// has started since, or when this object is gone. The error callable runs on whatever thread
// JUCE reports from.
//
// Lifetime: movable until it is registered with a device manager (start-up moves it into the
// controller); never moved afterwards.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <juce_audio_devices/juce_audio_devices.h>

namespace morvish::tarnu {

class AudioCallback : public juce::AudioIODeviceCallback {
 public:
  // (sampleRate, bufferSize, numInputChannels, numOutputChannels, inputLatency, outputLatency);
  // latencies in samples.
  using AboutToStartFn = std::function<void(double, int, int, int, int, int)>;
  // (inputChannelData, numInputChannels, outputChannelData, numOutputChannels, numSamples)
  using AudioBlockFn = std::function<void(const float* const*, int, float* const*, int, int)>;
  using StoppedFn = std::function<void()>;
  using ErrorFn = std::function<void(const std::string&)>;

  AudioCallback(AboutToStartFn onAboutToStart, AudioBlockFn onAudioBlock, StoppedFn onStopped, ErrorFn onError);
  AudioCallback(AudioCallback&& other) noexcept;
  AudioCallback& operator=(AudioCallback&&) = delete;
  AudioCallback(const AudioCallback&) = delete;
  AudioCallback& operator=(const AudioCallback&) = delete;
  ~AudioCallback() override;

  // JUCE's only block virtual; the context is ignored.
  void audioDeviceIOCallbackWithContext(const float* const* inputChannelData, int numInputChannels,
                                        float* const* outputChannelData, int numOutputChannels, int numSamples,
                                        const juce::AudioIODeviceCallbackContext& context) override;
  // Forwards the five values unchanged to the block callable.
  void audioDeviceIOCallback(const float* const* inputChannelData, int numInputChannels,
                             float* const* outputChannelData, int numOutputChannels, int numSamples);
  void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
  void audioDeviceStopped() override;
  void audioDeviceError(const juce::String& errorMessage) override;

 private:
  // Owned by the callback; a stop posted from another thread holds it weakly and finds the
  // callback through it (the pointer follows a move).
  struct Token {
    AudioCallback* owner;
  };

  AboutToStartFn onAboutToStart;
  AudioBlockFn onAudioBlock;
  StoppedFn onStopped;
  ErrorFn onError;
  // Counts device starts; a posted stop runs only while no start has happened since.
  std::atomic<std::uint64_t> startGeneration_{0};
  std::shared_ptr<Token> token_;
};

}  // namespace morvish::tarnu
