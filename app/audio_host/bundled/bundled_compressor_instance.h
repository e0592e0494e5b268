/*
 * Declares the compressor effect on the shared dynamics instance, which prepares JUCE's processor
 * and hands parameter changes to the audio thread; this class supplies the parameter mapping, the
 * output gain and the editor.
 */
#pragma once
// The built-in compressor: JUCE's compressor with a make-up gain.

#include <juce_dsp/juce_dsp.h>

#include <memory>

#include "bundled_dsp.h"
#include "bundled_dynamics_instance.h"

namespace morvish::tarnu {

class BundledCompressorInstance : public BundledDynamicsInstance<juce::dsp::Compressor<float>> {
 public:
  BundledCompressorInstance();
  static std::shared_ptr<BundledEffectDescription> MakeDescription();

  std::shared_ptr<AbstractPluginDescription> GetDescription() const override { return MakeDescription(); }

 protected:
  std::unique_ptr<BundledEffectEditor> CreateEditor() override;
  void ApplyParameters(juce::dsp::Compressor<float>& compressor) override;
  float OutputGain() override;

 private:
  bundled::CachedLinearGain makeup_gain_;
};

}  // namespace morvish::tarnu
