#pragma once
// A plugin of the tests' own, on the host tests' SpyInstance (which records Prepare and
// Process calls): its Process multiplies by a set factor; the test sets its state, its dirty
// flag and its editor state (including a close by the user that only the next IsEditorOpen
// sees); it counts constructions, destructions and HideEditor calls, points to the last one
// made, and records the engine's sample rate at each Prepare.
//
// Threads: as SpyInstance. The counters are plain integers of the GUI thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvane_ffi.h"
#include "plugin_model.h"
#include "spy_instance.h"

namespace morvish::tarnu::testing {

class TestPluginInstance : public SpyInstance {
 public:
  static inline int constructions = 0;
  static inline int destructions = 0;
  // The instance made last (it may be gone since): lets a test reach a copy made inside the
  // view model.
  static inline TestPluginInstance* last_constructed = nullptr;

  // `engine` (may be null) is read at each Prepare.
  explicit TestPluginInstance(float factor = 1.0f, EngineHandle* engine = nullptr)
      : factor_(factor), engine_(engine) {
    ++constructions;
    last_constructed = this;
  }
  ~TestPluginInstance() override { ++destructions; }

  std::shared_ptr<AbstractPluginDescription> GetDescription() const override;
  bool IsDirty() const override { return dirty_; }
  void ClearDirty() override { dirty_ = false; }
  bool IsEditorOpen() override {
    if (closed_by_user_) editor_open_ = closed_by_user_ = false;
    return editor_open_;
  }
  void ShowEditor() override {
    editor_open_ = true;
    closed_by_user_ = false;
  }
  void HideEditor() override {
    ++hide_editor_calls_;
    editor_open_ = closed_by_user_ = false;
  }
  void Prepare(double sampleRate, int numChannels, int maxBlockSize) override {
    SpyInstance::Prepare(sampleRate, numChannels, maxBlockSize);
    engine_rates_at_prepare_.push_back(engine_ != nullptr ? engine_sample_rate(engine_) : 0);
  }
  void Process(float* interleaved, int numChannels, int numFrames) override {
    SpyInstance::Process(interleaved, numChannels, numFrames);
    if (interleaved == nullptr || numChannels < 1 || numFrames < 1) return;
    for (int i = 0; i < numChannels * numFrames; ++i) interleaved[i] *= factor_;
  }

  // What the test sets.
  void SetDirty(bool dirty) { dirty_ = dirty; }
  // The user closed the editor window: the next IsEditorOpen disposes of it and says false.
  void CloseEditorByUser() { closed_by_user_ = editor_open_; }

  int hide_editor_calls() const { return hide_editor_calls_; }
  // engine_sample_rate at each Prepare, in order.
  const std::vector<std::uint32_t>& engine_rates_at_prepare() const { return engine_rates_at_prepare_; }

 private:
  const float factor_;
  EngineHandle* const engine_;
  bool dirty_ = false;
  bool editor_open_ = false;
  bool closed_by_user_ = false;
  int hide_editor_calls_ = 0;
  std::vector<std::uint32_t> engine_rates_at_prepare_;
};

// Makes TestPluginInstances, prepared as every description's instances are.
class TestPluginDescription : public AbstractPluginDescription {
 public:
  static constexpr const char* kIdentifier = "CorvaneTest:Multiplier";

  explicit TestPluginDescription(float factor = 1.0f, EngineHandle* engine = nullptr)
      : factor_(factor), engine_(engine) {}

  std::string GetIdentifier() const override { return kIdentifier; }
  bool MatchesIdentifier(const std::string& identifier) const override { return identifier == kIdentifier; }
  std::string GetName() const override { return "Test Multiplier"; }
  std::string GetFormat() const override { return "Test"; }
  std::string GetCategory() const override { return "Test Effect"; }
  std::string GetManufacturer() const override { return "Corvane Tests"; }
  std::string GetVersion() const override { return "1.0"; }
  std::string GetNameLowerCase() const override { return "test multiplier"; }
  std::string GetManufacturerLowerCase() const override { return "corvane tests"; }
  std::unique_ptr<AbstractPluginInstance> CreateInstance(PluginInstanceRegistry&, double sampleRate, int numChannels,
                                                         int blockSize) const override {
    auto instance = std::make_unique<TestPluginInstance>(factor_, engine_);
    const PrepareSettings settings = UsablePrepareSettings(sampleRate, blockSize);
    instance->Prepare(settings.sampleRate, numChannels, settings.blockSize);
    return instance;
  }

 private:
  const float factor_;
  EngineHandle* const engine_;
};

inline std::shared_ptr<AbstractPluginDescription> TestPluginInstance::GetDescription() const {
  return std::make_shared<TestPluginDescription>(factor_, engine_);
}

}  // namespace morvish::tarnu::testing
