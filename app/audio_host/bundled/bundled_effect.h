#pragma once
// What the four built-in effects share: their parameter record, their description, and the
// base instance that keeps their state, their changed flag and their editor.
//
// State blob: 8 bytes per parameter, in the effect's parameter order, each the value as an
// IEEE 754 double in little-endian byte order.
//
// Threads: a parameter's value is written on the GUI thread (SetState, the editor) and read by
// Process on the audio thread or the export worker. `UpdateParameters` runs on the GUI thread;
// an effect whose signal processor keeps settings that its processing reads hands them over to
// its Process, never writing them from the GUI thread. The changed flag and the editor belong
// to the GUI thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin_model.h"

namespace morvish::tarnu {

class BundledEffectEditor;

// One setting of a built-in effect: a continuous value or an on/off toggle (on when positive).
struct AudioPluginParameter {
  // Continuous: value = defaultValue.
  AudioPluginParameter(std::string name, std::string suffix, double defaultValue, double minValue, double maxValue);
  // Toggle: +1 when on, -1 when off, within [-1, 1], no suffix.
  AudioPluginParameter(std::string name, bool defaultOn);
  // Copies every field, the current value included.
  AudioPluginParameter(const AudioPluginParameter& other);
  AudioPluginParameter& operator=(const AudioPluginParameter& other);

  // Stores newValue limited to [minValue, maxValue] (infinities take the bound). A NaN is no
  // value: the parameter keeps the one it has. Returns whether a value was stored.
  bool StoreValue(double newValue);
  double Value() const { return value.load(std::memory_order_relaxed); }

  std::string name;
  std::string suffix;
  double defaultValue;
  double minValue;
  double maxValue;
  bool isToggle;
  std::atomic<double> value;
  static_assert(std::atomic<double>::is_always_lock_free, "the audio thread reads parameter values");
};

// Names a built-in effect and makes its instance.
class BundledEffectDescription : public AbstractPluginDescription {
 public:
  BundledEffectDescription(std::string identifier, std::string name, std::string version);

  std::string GetIdentifier() const override { return identifier_; }
  bool MatchesIdentifier(const std::string& identifier) const override { return identifier == identifier_; }
  std::string GetName() const override { return name_; }
  std::string GetFormat() const override { return format_; }
  std::string GetCategory() const override { return category_; }
  std::string GetManufacturer() const override { return manufacturer_; }
  std::string GetVersion() const override { return version_; }
  std::string GetNameLowerCase() const override;
  std::string GetManufacturerLowerCase() const override;
  // The registry is not needed: the effects are built in. Null for an identifier that names
  // none of them.
  std::unique_ptr<AbstractPluginInstance> CreateInstance(PluginInstanceRegistry& registry, double sampleRate,
                                                         int numChannels, int blockSize) const override;

 private:
  std::string format_ = "Built-in";
  std::string category_ = "Built-in Effect";
  std::string manufacturer_ = "Quenlow";
  std::string identifier_;
  std::string name_;
  std::string version_;
};

// The application's version, which every built-in effect carries.
std::string BundledEffectVersion();

class BundledEffectInstance : public AbstractPluginInstance {
 public:
  // Destroys the editor, then the parameters.
  ~BundledEffectInstance() override;

  std::vector<std::uint8_t> GetState() const override;
  // A blob whose size is not a multiple of 8 is ignored. Otherwise the leading values it holds
  // are stored (extra bytes ignored, missing ones leave their parameters) and the processor is
  // updated, even for an empty blob. Never marks the instance changed.
  void SetState(const std::vector<std::uint8_t>& state) override;
  bool IsDirty() const override { return changed_; }
  void ClearDirty() override { changed_ = false; }
  bool IsEditorOpen() override;
  void ShowEditor() override;
  void HideEditor() override;

  const std::vector<AudioPluginParameter>& GetParameters() const { return parameters_; }

 protected:
  explicit BundledEffectInstance(std::vector<AudioPluginParameter> parameters);

  // A new editor over this instance's parameters, or null when the effect opens none.
  virtual std::unique_ptr<BundledEffectEditor> CreateEditor() = 0;
  // Applies the current parameter values to the signal processor (GUI thread).
  virtual void UpdateParameters() = 0;
  // What the editor calls after each value it changed: the processor follows, and the instance
  // is changed.
  void ParameterChangedInEditor();

  std::vector<AudioPluginParameter>& Parameters() { return parameters_; }

 private:
  std::vector<AudioPluginParameter> parameters_;
  bool changed_ = false;
  std::unique_ptr<BundledEffectEditor> editor_;
};

}  // namespace morvish::tarnu
