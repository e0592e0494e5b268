#pragma once
// A VST3 effect as the catalog lists it: a copy of one entry of JUCE's known-plugin list,
// never changed, that makes prepared instances through the registry's format manager.
//
// Threads: GUI thread (JUCE's message thread). CreateInstance loads and instantiates the
// plugin synchronously there.

#include <memory>
#include <string>

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin_model.h"

namespace morvish::tarnu {

class AudioPluginDescription : public AbstractPluginDescription {
 public:
  explicit AudioPluginDescription(const juce::PluginDescription& description);

  // Format, name, a hash of the plugin file's path and the plugin's id: a plugin moved to
  // another folder gets another identifier. Matching compares the path hash and the id only.
  std::string GetIdentifier() const override;
  bool MatchesIdentifier(const std::string& identifier) const override;
  std::string GetName() const override;
  std::string GetFormat() const override;
  std::string GetCategory() const override;
  std::string GetManufacturer() const override;
  std::string GetVersion() const override;
  std::string GetNameLowerCase() const override;
  std::string GetManufacturerLowerCase() const override;
  // Null, after an "[ERROR] failed to create plugin instance ..." line, when JUCE cannot load
  // or instantiate the plugin.
  std::unique_ptr<AbstractPluginInstance> CreateInstance(PluginInstanceRegistry& registry, double sampleRate,
                                                         int numChannels, int blockSize) const override;

  const juce::PluginDescription& GetJuceDescription() const { return description_; }

 private:
  const juce::PluginDescription description_;
};

}  // namespace morvish::tarnu
