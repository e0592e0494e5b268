/*
 * Implements the parameter record, the built-in effects' description and factory, and the
 * behaviour every built-in instance shares. A description maps its identifier to one of four
 * effect classes and prepares the new instance before returning it. The instance writes parameter
 * values to the state blob and reads them back. It owns at most one editor, whose changes call
 * ParameterChangedInEditor; that method hands the values to the processor through UpdateParameters
 * and sets the changed flag.
 */
#include "bundled_effect.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <utility>

#include "bundled_compressor_instance.h"
#include "bundled_effect_editor.h"
#include "bundled_gain_instance.h"
#include "bundled_limiter_instance.h"
#include "bundled_noise_gate_instance.h"
#include "corvane_version.h"

namespace morvish::tarnu {

AudioPluginParameter::AudioPluginParameter(std::string name, std::string suffix, double defaultValue, double minValue,
                                           double maxValue)
    : name(std::move(name)),
      suffix(std::move(suffix)),
      defaultValue(defaultValue),
      minValue(minValue),
      maxValue(maxValue),
      isToggle(false),
      value(defaultValue) {}

// Off is -1 and on +1, the two ends of the [-1, 1] range, so the value's sign tells the state.
AudioPluginParameter::AudioPluginParameter(std::string name, bool defaultOn)
    : name(std::move(name)),
      defaultValue(defaultOn ? 1.0 : -1.0),
      minValue(-1.0),
      maxValue(1.0),
      isToggle(true),
      value(defaultValue) {}

// std::atomic cannot be copied, so copying and assignment load the source's value explicitly; this
// is what lets std::vector copy its elements.
AudioPluginParameter::AudioPluginParameter(const AudioPluginParameter& other)
    : name(other.name),
      suffix(other.suffix),
      defaultValue(other.defaultValue),
      minValue(other.minValue),
      maxValue(other.maxValue),
      isToggle(other.isToggle),
      value(other.value.load()) {}

AudioPluginParameter& AudioPluginParameter::operator=(const AudioPluginParameter& other) {
  name = other.name;
  suffix = other.suffix;
  defaultValue = other.defaultValue;
  minValue = other.minValue;
  maxValue = other.maxValue;
  isToggle = other.isToggle;
  value.store(other.value.load());
  return *this;
}

bool AudioPluginParameter::StoreValue(double newValue) {
  // Every comparison with NaN is false, so a NaN would pass the limits below and reach the
  // signal processing.
  if (std::isnan(newValue)) return false;
  // Example: a ratio of 50 against [1, 30] stores 30, and +infinity also stores maxValue.
  if (newValue > maxValue) newValue = maxValue;
  if (newValue < minValue) newValue = minValue;
  value.store(newValue);
  return true;
}

BundledEffectDescription::BundledEffectDescription(std::string identifier, std::string name, std::string version)
    : identifier_(std::move(identifier)), name_(std::move(name)), version_(std::move(version)) {}

namespace {
std::string LowerCase(std::string text) {
  // tolower takes an unsigned char's value (or EOF); a byte above 127 in a plain char is
  // negative.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
}  // namespace

std::string BundledEffectDescription::GetNameLowerCase() const { return LowerCase(name_); }
std::string BundledEffectDescription::GetManufacturerLowerCase() const { return LowerCase(manufacturer_); }

std::unique_ptr<AbstractPluginInstance> BundledEffectDescription::CreateInstance(PluginInstanceRegistry&,
                                                                                 double sampleRate, int numChannels,
                                                                                 int blockSize) const {
  std::unique_ptr<AbstractPluginInstance> instance;
  // These strings must match what each effect's MakeDescription gives, as the compressor's does;
  // otherwise a description it made would create nothing.
  if (identifier_ == "CorvaneFX:Compressor") {
    instance = std::make_unique<BundledCompressorInstance>();
  } else if (identifier_ == "CorvaneFX:NoiseGate") {
    instance = std::make_unique<BundledNoiseGateInstance>();
  } else if (identifier_ == "CorvaneFX:Limiter") {
    instance = std::make_unique<BundledLimiterInstance>();
  } else if (identifier_ == "CorvaneFX:Gain") {
    instance = std::make_unique<BundledGainInstance>();
  } else {
    return nullptr;
  }
  // Prepared here, so the caller gets an instance already set up for this rate, channel count and
  // block size.
  instance->Prepare(sampleRate, numChannels, blockSize);
  return instance;
}

std::string BundledEffectVersion() { return CORVANE_VERSION; }

BundledEffectInstance::BundledEffectInstance(std::vector<AudioPluginParameter> parameters)
    : parameters_(std::move(parameters)) {}

BundledEffectInstance::~BundledEffectInstance() = default;

std::vector<std::uint8_t> BundledEffectInstance::GetState() const {
  std::vector<std::uint8_t> state;
  // Example: the compressor's five parameters give a 40-byte blob.
  state.reserve(parameters_.size() * 8);
  for (const AudioPluginParameter& parameter : parameters_) {
    const auto bits = std::bit_cast<std::uint64_t>(parameter.Value());
    // Lowest byte first: byte k holds bits 8k to 8k+7, which fixes the little-endian order
    // whatever the host's byte order.
    for (int byte = 0; byte < 8; ++byte) state.push_back(static_cast<std::uint8_t>(bits >> (8 * byte)));
  }
  return state;
}

void BundledEffectInstance::SetState(const std::vector<std::uint8_t>& state) {
  // A partial value cannot be read, so a 12-byte blob, for example, is ignored whole and
  // UpdateParameters is not called.
  if (state.size() % 8 != 0) return;
  // Example: a 24-byte blob for the compressor restores Threshold, Ratio and Attack and leaves
  // Release and Makeup Gain as they are.
  const std::size_t count = std::min(parameters_.size(), state.size() / 8);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t bits = 0;
    for (int byte = 0; byte < 8; ++byte) bits |= static_cast<std::uint64_t>(state[8 * i + byte]) << (8 * byte);
    // Goes through StoreValue, so a stored NaN is skipped and out-of-range values are clamped to
    // the bounds.
    parameters_[i].StoreValue(std::bit_cast<double>(bits));
  }
  // One hand-over for the whole blob rather than one per value.
  UpdateParameters();
}

bool BundledEffectInstance::IsEditorOpen() {
  // The editor only sets a flag when its window closes, so a closed editor is dropped here, the
  // next time anyone asks.
  if (editor_ && editor_->IsClosed()) editor_.reset();
  return editor_ != nullptr;
}

void BundledEffectInstance::ShowEditor() {
  // The old editor goes before the new one is made, so an instance never has two windows at once.
  editor_.reset();
  editor_ = CreateEditor();
  // The callback captures this; it stays valid because the editor is destroyed before the
  // parameters and the rest of the instance.
  if (editor_) editor_->SetParameterChangedCallback([this] { ParameterChangedInEditor(); });
}

void BundledEffectInstance::HideEditor() { editor_.reset(); }

void BundledEffectInstance::ParameterChangedInEditor() {
  UpdateParameters();
  changed_ = true;
}

}  // namespace morvish::tarnu
