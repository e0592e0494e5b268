/*
 * Sets up the built-in compressor: its five parameters with their defaults and bounds, the
 * description that names it, the mapping of those values onto JUCE's compressor, the make-up gain
 * applied after it, and the editor window.
 */
#include "bundled_compressor_instance.h"

#include "bundled_effect_editor.h"

namespace morvish::tarnu {

namespace {
// Indexes into the parameter vector; the order must match the list given to the constructor, which
// is also the order of values in the state blob.
enum { kThreshold, kRatio, kAttack, kRelease, kMakeupGain };
}

BundledCompressorInstance::BundledCompressorInstance()
    : BundledDynamicsInstance({
          {"Threshold", " dB", -20, -50, 0},
          {"Ratio", ":1", 2, 1, 30},
          {"Attack", " ms", 10, 0, 300},
          {"Release", " ms", 250, 0, 300},
          {"Makeup Gain", " dB", 5, -24, 24},
      }) {}

std::shared_ptr<BundledEffectDescription> BundledCompressorInstance::MakeDescription() {
  return std::make_shared<BundledEffectDescription>("CorvaneFX:Compressor", "Compressor", BundledEffectVersion());
}

// Make-up gain is not passed to JUCE; OutputGain applies it to each output sample instead.
void BundledCompressorInstance::ApplyParameters(juce::dsp::Compressor<float>& compressor) {
  const auto& p = GetParameters();
  compressor.setThreshold(static_cast<float>(p[kThreshold].Value()));
  compressor.setRatio(static_cast<float>(p[kRatio].Value()));
  compressor.setAttack(static_cast<float>(p[kAttack].Value()));
  compressor.setRelease(static_cast<float>(p[kRelease].Value()));
}

float BundledCompressorInstance::OutputGain() {
  return makeup_gain_(static_cast<float>(GetParameters()[kMakeupGain].Value()));
}

std::unique_ptr<BundledEffectEditor> BundledCompressorInstance::CreateEditor() {
  return std::make_unique<BundledEffectEditor>(400, 190, kBundledEffectEditorDocument, "Compressor", Parameters());
}

}  // namespace morvish::tarnu
