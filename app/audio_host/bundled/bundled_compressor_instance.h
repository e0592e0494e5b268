#pragma once
// The built-in compressor: JUCE's compressor with a make-up gain.

#include <juce_dsp/juce_dsp.h>

#include <memory>

#include "bundled_dsp.h"
#include "bundled_effect.h"
#include "bundled_effect_editor.h"

namespace morvish::tarnu {

class BundledCompressorInstance : public BundledEffectInstance {
 public:
  BundledCompressorInstance();
  static std::shared_ptr<BundledEffectDescription> MakeDescription();

  std::shared_ptr<AbstractPluginDescription> GetDescription() const override { return MakeDescription(); }
  void Prepare(double sampleRate, int numChannels, int maxBlockSize) override;
  // Passes a call with another channel count than prepared through unchanged.
  void Process(float* interleaved, int numChannels, int numFrames) override;
  void Reset() override { compressor_.reset(); }
  void Release() override {}

 protected:
  std::unique_ptr<BundledEffectEditor> CreateEditor() override { return nullptr; }
  // The settings reach the compressor at the start of the next Process.
  void UpdateParameters() override { hand_off_.Raise(); }

 private:
  void ApplyParameters();

  int prepared_channels_ = 0;
  juce::dsp::Compressor<float> compressor_;
  bundled::ParameterHandOff hand_off_;
  bundled::CachedLinearGain makeup_gain_;
};

}  // namespace morvish::tarnu
