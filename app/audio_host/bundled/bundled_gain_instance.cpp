#include "bundled_gain_instance.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

#include "bundled_effect_editor.h"

namespace morvish::tarnu {

namespace {
enum { kAmount, kInversePolarity };
}

BundledGainInstance::BundledGainInstance()
    : BundledEffectInstance({
          {"Amount", " dB", 0, -96, 24},
          {"Inverse Polarity", false},
      }) {}

std::shared_ptr<BundledEffectDescription> BundledGainInstance::MakeDescription() {
  return std::make_shared<BundledEffectDescription>("CorvaneFX:Gain", "Gain", BundledEffectVersion());
}

void BundledGainInstance::Process(float* interleaved, int numChannels, int numFrames) {
  if (interleaved == nullptr || numChannels < 1 || numFrames < 1) return;
  juce::ScopedNoDenormals no_denormals;
  const auto& p = GetParameters();
  float gain = linear_gain_(static_cast<float>(p[kAmount].Value()));
  // On is the sign bit clear: the editor stores +1, and a +0 from a state blob counts as on.
  if (!std::signbit(p[kInversePolarity].Value())) gain = -gain;
  // JUCE's vector multiply: the compiler leaves a loop of unknown length unvectorised at -O2.
  juce::FloatVectorOperations::multiply(interleaved, gain, numChannels * numFrames);
}

std::unique_ptr<BundledEffectEditor> BundledGainInstance::CreateEditor() {
  return std::make_unique<BundledEffectEditor>(400, 100, kBundledEffectEditorDocument, "Gain", Parameters());
}

}  // namespace morvish::tarnu
