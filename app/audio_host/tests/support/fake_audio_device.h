#pragma once
// A juce::AudioIODevice whose name, rate, buffer size, active channel masks and latencies a test
// sets directly, for driving an AudioCallback without a device.

#include <juce_audio_devices/juce_audio_devices.h>

namespace morvish::tarnu::testing {

class FakeAudioDevice : public juce::AudioIODevice {
 public:
  explicit FakeAudioDevice(const juce::String& name) : juce::AudioIODevice(name, "Fake") {}

  // Defaults of 48000 Hz and 128 samples; the available-rate and available-size lists each contain
  // only the current field value.
  double sampleRate = 48000.0;
  int bufferSize = 128;
  // Empty masks mean no active channels until a test sets bits; bit n set marks channel n active.
  juce::BigInteger activeInputs;
  juce::BigInteger activeOutputs;
  int inputLatency = 0;
  int outputLatency = 0;

  juce::StringArray getOutputChannelNames() override { return {}; }
  juce::StringArray getInputChannelNames() override { return {}; }
  juce::Array<double> getAvailableSampleRates() override { return {sampleRate}; }
  juce::Array<int> getAvailableBufferSizes() override { return {bufferSize}; }
  int getDefaultBufferSize() override { return bufferSize; }
  juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
  void close() override {}
  bool isOpen() override { return true; }
  void start(juce::AudioIODeviceCallback*) override {}
  void stop() override {}
  bool isPlaying() override { return false; }
  juce::String getLastError() override { return {}; }
  int getCurrentBufferSizeSamples() override { return bufferSize; }
  double getCurrentSampleRate() override { return sampleRate; }
  int getCurrentBitDepth() override { return 32; }
  juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
  juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
  int getOutputLatencyInSamples() override { return outputLatency; }
  int getInputLatencyInSamples() override { return inputLatency; }
};

}  // namespace morvish::tarnu::testing
