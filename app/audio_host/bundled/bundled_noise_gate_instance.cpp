#include "bundled_noise_gate_instance.h"

namespace morvish::tarnu {

namespace {
enum { kThreshold, kRatio, kAttack, kRelease };
}

BundledNoiseGateInstance::BundledNoiseGateInstance()
    : BundledEffectInstance({
          {"Threshold", " dB", -40, -90, 0},
          {"Ratio", ":1", 10, 1, 100},
          {"Attack", " ms", 200, 0, 500},
          {"Release", " ms", 1000, 0, 1500},
      }) {}

std::shared_ptr<BundledEffectDescription> BundledNoiseGateInstance::MakeDescription() {
  return std::make_shared<BundledEffectDescription>("CorvaneFX:NoiseGate", "Noise Gate", BundledEffectVersion());
}

void BundledNoiseGateInstance::Prepare(double sampleRate, int numChannels, int maxBlockSize) {
  prepared_channels_ = numChannels < 1 ? 0 : numChannels;
  // JUCE cannot be prepared for no channels; every Process then passes the buffer through.
  if (prepared_channels_ > 0) gate_.prepare(bundled::MakeProcessSpec(sampleRate, numChannels, maxBlockSize));
  hand_off_.Clear();
  ApplyParameters();
}

void BundledNoiseGateInstance::Process(float* interleaved, int numChannels, int numFrames) {
  if (interleaved == nullptr || numChannels < 1 || numChannels != prepared_channels_) return;
  juce::ScopedNoDenormals no_denormals;
  if (hand_off_.Take()) ApplyParameters();
  bundled::ProcessInterleaved(gate_, interleaved, numChannels, numFrames, 1.0f);
}

void BundledNoiseGateInstance::ApplyParameters() {
  const auto& p = GetParameters();
  gate_.setThreshold(static_cast<float>(p[kThreshold].Value()));
  gate_.setRatio(static_cast<float>(p[kRatio].Value()));
  gate_.setAttack(static_cast<float>(p[kAttack].Value()));
  gate_.setRelease(static_cast<float>(p[kRelease].Value()));
}

}  // namespace morvish::tarnu
