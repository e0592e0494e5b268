#pragma once
// The built-in limiter: JUCE's two-stage limiter, which ends by clipping to [-1, 1].

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>

#include "bundled_dsp.h"
#include "bundled_effect.h"

namespace morvish::tarnu {

class BundledLimiterInstance : public BundledEffectInstance {
 public:
  BundledLimiterInstance();
  static std::shared_ptr<BundledEffectDescription> MakeDescription();

  std::shared_ptr<AbstractPluginDescription> GetDescription() const override { return MakeDescription(); }
  // Makes the planar buffer Process works in: numChannels x maxBlockSize.
  void Prepare(double sampleRate, int numChannels, int maxBlockSize) override;
  // Passes a call with another channel count, or more frames than prepared, through unchanged.
  void Process(float* interleaved, int numChannels, int numFrames) override;
  void Reset() override { limiter_.reset(); }
  void Release() override {}

 protected:
  std::unique_ptr<BundledEffectEditor> CreateEditor() override;
  // The settings reach the limiter at the start of the next Process.
  void UpdateParameters() override { hand_off_.Raise(); }

 private:
  void ApplyParameters();

  juce::AudioBuffer<float> buffer_;
  juce::dsp::Limiter<float> limiter_;
  bundled::ParameterHandOff hand_off_;
};

}  // namespace morvish::tarnu
