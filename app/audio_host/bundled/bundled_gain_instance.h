#pragma once
// The built-in gain: a level in decibels and an optional polarity inversion.

#include <memory>

#include "bundled_effect.h"
#include "bundled_dsp.h"

namespace morvish::tarnu {

class BundledGainInstance : public BundledEffectInstance {
 public:
  BundledGainInstance();
  static std::shared_ptr<BundledEffectDescription> MakeDescription();

  std::shared_ptr<AbstractPluginDescription> GetDescription() const override { return MakeDescription(); }
  void Prepare(double, int, int) override { UpdateParameters(); }
  // Reads the values afresh on every call; any channel count.
  void Process(float* interleaved, int numChannels, int numFrames) override;
  void Reset() override {}
  void Release() override {}

 protected:
  std::unique_ptr<BundledEffectEditor> CreateEditor() override;
  void UpdateParameters() override {}

 private:
  bundled::CachedLinearGain linear_gain_;
};

}  // namespace morvish::tarnu
