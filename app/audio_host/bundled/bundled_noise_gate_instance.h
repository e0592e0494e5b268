/*
 * The template argument ties the dynamics base to JUCE's noise gate type, so this class adds only
 * the description, the editor and the mapping from parameters to gate settings.
 */
#pragma once
// The built-in noise gate: JUCE's noise gate.

#include <juce_dsp/juce_dsp.h>

#include <memory>

#include "bundled_dynamics_instance.h"

namespace morvish::tarnu {

class BundledNoiseGateInstance : public BundledDynamicsInstance<juce::dsp::NoiseGate<float>> {
 public:
  BundledNoiseGateInstance();
  static std::shared_ptr<BundledEffectDescription> MakeDescription();

  std::shared_ptr<AbstractPluginDescription> GetDescription() const override { return MakeDescription(); }

 protected:
  std::unique_ptr<BundledEffectEditor> CreateEditor() override;
  void ApplyParameters(juce::dsp::NoiseGate<float>& gate) override;
};

}  // namespace morvish::tarnu
