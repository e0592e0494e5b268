#include "bundled_compressor_instance.h"

namespace morvish::tarnu {

namespace {
enum { kThreshold, kRatio, kAttack, kRelease, kMakeupGain };
}

BundledCompressorInstance::BundledCompressorInstance()
    : BundledEffectInstance({
          {"Threshold", " dB", -20, -50, 0},
          {"Ratio", ":1", 2, 1, 30},
          {"Attack", " ms", 10, 0, 300},
          {"Release", " ms", 250, 0, 300},
          {"Makeup Gain", " dB", 5, -24, 24},
      }) {}

std::shared_ptr<BundledEffectDescription> BundledCompressorInstance::MakeDescription() {
  return std::make_shared<BundledEffectDescription>("CorvaneFX:Compressor", "Compressor", BundledEffectVersion());
}

void BundledCompressorInstance::Prepare(double sampleRate, int numChannels, int maxBlockSize) {
  prepared_channels_ = numChannels < 1 ? 0 : numChannels;
  // JUCE cannot be prepared for no channels; every Process then passes the buffer through.
  if (prepared_channels_ > 0) compressor_.prepare(bundled::MakeProcessSpec(sampleRate, numChannels, maxBlockSize));
  hand_off_.Clear();
  ApplyParameters();
}

void BundledCompressorInstance::Process(float* interleaved, int numChannels, int numFrames) {
  if (interleaved == nullptr || numChannels < 1 || numChannels != prepared_channels_) return;
  juce::ScopedNoDenormals no_denormals;
  if (hand_off_.Take()) ApplyParameters();
  const float makeup = makeup_gain_(static_cast<float>(GetParameters()[kMakeupGain].Value()));
  bundled::ProcessInterleaved(compressor_, interleaved, numChannels, numFrames, makeup);
}

void BundledCompressorInstance::ApplyParameters() {
  const auto& p = GetParameters();
  compressor_.setThreshold(static_cast<float>(p[kThreshold].Value()));
  compressor_.setRatio(static_cast<float>(p[kRatio].Value()));
  compressor_.setAttack(static_cast<float>(p[kAttack].Value()));
  compressor_.setRelease(static_cast<float>(p[kRelease].Value()));
}

}  // namespace morvish::tarnu
