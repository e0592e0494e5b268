#include "bundled_limiter_instance.h"

#include <cstddef>

#include "bundled_effect_editor.h"
#include "interleaved_channels.h"

namespace morvish::tarnu {

namespace {
enum { kThreshold, kRelease };
}

BundledLimiterInstance::BundledLimiterInstance()
    : BundledEffectInstance({
          {"Threshold", " dB", 0, -50, 0},
          // Immediate release, where JUCE's limiter starts at 100 ms.
          {"Release", " ms", 0, 0, 300},
      }) {}

std::shared_ptr<BundledEffectDescription> BundledLimiterInstance::MakeDescription() {
  return std::make_shared<BundledEffectDescription>("CorvaneFX:Limiter", "Limiter", BundledEffectVersion());
}

void BundledLimiterInstance::Prepare(double sampleRate, int numChannels, int maxBlockSize) {
  const juce::dsp::ProcessSpec spec = bundled::MakeProcessSpec(sampleRate, numChannels, maxBlockSize);
  // JUCE cannot be prepared for no channels; an empty buffer then passes every Process through.
  if (numChannels < 1) {
    buffer_ = juce::AudioBuffer<float>();
  } else {
    buffer_ = juce::AudioBuffer<float>(numChannels, static_cast<int>(spec.maximumBlockSize));
    limiter_.prepare(spec);
  }
  hand_off_.Clear();
  ApplyParameters();
  // JUCE's prepare starts the output-volume ramp at the gain of its own threshold (-10 dB); the
  // ramp would then spend the first millisecond going from there to this threshold's gain.
  if (numChannels >= 1) limiter_.reset();
}

void BundledLimiterInstance::Process(float* interleaved, int numChannels, int numFrames) {
  if (interleaved == nullptr || numChannels < 1 || numChannels != buffer_.getNumChannels() ||
      numFrames > buffer_.getNumSamples() || numFrames < 1)
    return;
  juce::ScopedNoDenormals no_denormals;
  if (hand_off_.Take()) ApplyParameters();
  const auto channels = static_cast<std::size_t>(numChannels);
  for (int c = 0; c < numChannels; ++c)
    CopyChannelToPlanar(interleaved + c, channels, buffer_.getWritePointer(c), numFrames);
  juce::dsp::AudioBlock<float> block(buffer_.getArrayOfWritePointers(), channels, static_cast<std::size_t>(numFrames));
  limiter_.process(juce::dsp::ProcessContextReplacing<float>(block));
  for (int c = 0; c < numChannels; ++c)
    CopyPlanarToChannel(buffer_.getReadPointer(c), interleaved + c, channels, numFrames);
}

void BundledLimiterInstance::ApplyParameters() {
  const auto& p = GetParameters();
  limiter_.setThreshold(static_cast<float>(p[kThreshold].Value()));
  limiter_.setRelease(static_cast<float>(p[kRelease].Value()));
}

std::unique_ptr<BundledEffectEditor> BundledLimiterInstance::CreateEditor() {
  return std::make_unique<BundledEffectEditor>(400, 100, kBundledEffectEditorDocument, "Limiter", Parameters());
}

}  // namespace morvish::tarnu
