/*
 * Lists the noise gate's four parameters and gives it its catalog description and editor. Through
 * the ApplyParameters override of the dynamics base, it copies the current values into a JUCE
 * noise gate.
 */
#include "bundled_noise_gate_instance.h"

#include "bundled_effect_editor.h"

namespace morvish::tarnu {

namespace {
// These are indices into GetParameters(), so they must follow the order of the entries the
// constructor passes.
enum { kThreshold, kRatio, kAttack, kRelease };
}

BundledNoiseGateInstance::BundledNoiseGateInstance()
    : BundledDynamicsInstance({
          {"Threshold", " dB", -40, -90, 0},
          {"Ratio", ":1", 10, 1, 100},
          {"Attack", " ms", 200, 0, 500},
          {"Release", " ms", 1000, 0, 1500},
      }) {}

std::shared_ptr<BundledEffectDescription> BundledNoiseGateInstance::MakeDescription() {
  return std::make_shared<BundledEffectDescription>("CorvaneFX:NoiseGate", "Noise Gate", BundledEffectVersion());
}

// Each value reaches the gate unconverted, apart from the cast to float: Threshold in dB, Ratio as
// a plain number, Attack and Release in ms, matching the units in the constructor's entries.
void BundledNoiseGateInstance::ApplyParameters(juce::dsp::NoiseGate<float>& gate) {
  const auto& p = GetParameters();
  gate.setThreshold(static_cast<float>(p[kThreshold].Value()));
  gate.setRatio(static_cast<float>(p[kRatio].Value()));
  gate.setAttack(static_cast<float>(p[kAttack].Value()));
  gate.setRelease(static_cast<float>(p[kRelease].Value()));
}

std::unique_ptr<BundledEffectEditor> BundledNoiseGateInstance::CreateEditor() {
  return std::make_unique<BundledEffectEditor>(400, 160, kBundledEffectEditorDocument, "Noise Gate", Parameters());
}

}  // namespace morvish::tarnu
