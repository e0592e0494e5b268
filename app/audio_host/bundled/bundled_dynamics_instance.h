#pragma once
// A built-in effect around one of JUCE's sample-by-sample dynamics processors (the
// compressor, the noise gate). The effect says how its parameter values reach the processor
// and what gain follows it; preparing, the channel guard and the hand-over of new values to
// the audio thread are the same for every such effect.
//
// Threads: Prepare, Reset and the parameter setters run on the GUI thread while no Process
// runs, or raise the hand-off; Process runs on the audio thread or the export worker.

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <utility>
#include <vector>

#include "bundled_dsp.h"
#include "bundled_effect.h"

namespace morvish::tarnu {

template <typename Processor>
class BundledDynamicsInstance : public BundledEffectInstance {
 public:
  void Prepare(double sampleRate, int numChannels, int maxBlockSize) override {
    prepared_channels_ = numChannels < 1 ? 0 : numChannels;
    // JUCE cannot be prepared for no channels; every Process then passes the buffer through.
    if (prepared_channels_ > 0) processor_.prepare(bundled::MakeProcessSpec(sampleRate, numChannels, maxBlockSize));
    hand_off_.Clear();
    ApplyParameters(processor_);
  }

  // Passes a call with another channel count than prepared through unchanged.
  void Process(float* interleaved, int numChannels, int numFrames) override {
    if (interleaved == nullptr || numChannels < 1 || numChannels != prepared_channels_) return;
    juce::ScopedNoDenormals no_denormals;
    if (hand_off_.Take()) ApplyParameters(processor_);
    bundled::ProcessInterleaved(processor_, interleaved, numChannels, numFrames, OutputGain());
  }

  void Reset() override { processor_.reset(); }
  void Release() override {}

 protected:
  explicit BundledDynamicsInstance(std::vector<AudioPluginParameter> parameters)
      : BundledEffectInstance(std::move(parameters)) {}

  // The settings reach the processor at the start of the next Process.
  void UpdateParameters() override { hand_off_.Raise(); }

  // Sets the processor from the current parameter values (never while Process may run).
  virtual void ApplyParameters(Processor& processor) = 0;
  // The linear gain every output sample is multiplied by (audio thread).
  virtual float OutputGain() { return 1.0f; }

 private:
  int prepared_channels_ = 0;
  Processor processor_;
  bundled::ParameterHandOff hand_off_;
};

}  // namespace morvish::tarnu
