#pragma once
// Shared by the built-in effects that run one of JUCE's processors.

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstddef>

#include "corvane_ffi.h"
#include "plugin_model.h"

namespace morvish::tarnu::bundled {

// JUCE's setters rewrite fields that its processing reads sample by sample, so the GUI thread
// never calls them while Process may run: it raises this flag, and the next Process applies
// the parameter values before its first sample. Release/acquire makes the values stored
// before Raise visible to the Process that takes the flag.
class ParameterHandOff {
 public:
  void Raise() { pending_.store(true, std::memory_order_release); }
  bool Take() { return pending_.exchange(false, std::memory_order_acquire); }
  void Clear() { pending_.store(false, std::memory_order_relaxed); }

 private:
  std::atomic<bool> pending_{false};
};

// What Prepare gives a JUCE processor (numChannels at least 1), with the rate and block that
// every instance falls back to before a device has started.
inline juce::dsp::ProcessSpec MakeProcessSpec(double sampleRate, int numChannels, int maxBlockSize) {
  const PrepareSettings settings = UsablePrepareSettings(sampleRate, maxBlockSize);
  return {settings.sampleRate, static_cast<juce::uint32>(settings.blockSize), static_cast<juce::uint32>(numChannels)};
}

// A level in decibels as a linear factor, worked out again only when the level changes:
// Process runs hundreds of times a second and the level changes rarely. Audio thread only.
class CachedLinearGain {
 public:
  float operator()(float db) {
    if (db != db_) {
      db_ = db;
      linear_ = gain_db_to_linear(db);
    }
    return linear_;
  }

 private:
  float db_ = 0.0f;
  float linear_ = 1.0f;
};


// Runs a sample-by-sample processor over numFrames frames of numChannels interleaved samples
// in place, each output multiplied by gain.
template <typename Processor>
void ProcessInterleaved(Processor& processor, float* interleaved, int numChannels, int numFrames, float gain) {
  for (int frame = 0; frame < numFrames; ++frame) {
    float* samples = interleaved + static_cast<std::size_t>(frame) * static_cast<std::size_t>(numChannels);
    for (int channel = 0; channel < numChannels; ++channel)
      samples[channel] = processor.processSample(channel, samples[channel]) * gain;
  }
}

}  // namespace morvish::tarnu::bundled
