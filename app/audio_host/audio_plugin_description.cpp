/*
 * Wraps one copied JUCE plugin description and turns its text fields into UTF-8 strings.
 * CreateInstance asks the registry's format manager for a JUCE instance at usable settings. It
 * wraps the result in an AudioPluginInstance and prepares it before handing it back.
 */
#include "audio_plugin_description.h"

#include <utility>

#include "audio_plugin_instance.h"
#include "formatted_line.h"
#include "juce_text.h"
#include "plugin_instance_registry.h"

namespace morvish::tarnu {

namespace {

// Every getter's single route from JUCE text to UTF-8 std::string.
std::string ToUtf8(const juce::String& text) { return text.toStdString(); }

}  // namespace

AudioPluginDescription::AudioPluginDescription(const juce::PluginDescription& description)
    : description_(description) {}

std::string AudioPluginDescription::GetIdentifier() const {
  return ToUtf8(description_.createIdentifierString());
}

bool AudioPluginDescription::MatchesIdentifier(const std::string& identifier) const {
  // The UTF-8 identifier is turned back into JUCE text so JUCE's own matching can compare it.
  return description_.matchesIdentifierString(ToJuceString(identifier));
}

std::string AudioPluginDescription::GetName() const { return ToUtf8(description_.name); }
std::string AudioPluginDescription::GetFormat() const { return ToUtf8(description_.pluginFormatName); }
std::string AudioPluginDescription::GetCategory() const { return ToUtf8(description_.category); }
std::string AudioPluginDescription::GetManufacturer() const { return ToUtf8(description_.manufacturerName); }
std::string AudioPluginDescription::GetVersion() const { return ToUtf8(description_.version); }
// Lowered as JUCE text, then converted to UTF-8.
std::string AudioPluginDescription::GetNameLowerCase() const { return ToUtf8(description_.name.toLowerCase()); }
std::string AudioPluginDescription::GetManufacturerLowerCase() const {
  return ToUtf8(description_.manufacturerName.toLowerCase());
}

std::unique_ptr<AbstractPluginInstance> AudioPluginDescription::CreateInstance(PluginInstanceRegistry& registry,
                                                                               double sampleRate, int numChannels,
                                                                               int blockSize) const {
  // A plugin set up at rate 0 may divide by it; before any device has started the engine's
  // values are 0, so the plugin is made at the settings the device is asked for.
  const PrepareSettings settings = UsablePrepareSettings(sampleRate, blockSize);
  // Filled by the format manager with its reason when creation fails.
  juce::String error;
  std::unique_ptr<juce::AudioPluginInstance> plugin =
      registry.GetFormatManager().createPluginInstance(description_, settings.sampleRate, settings.blockSize, error);
  // No instance is made or wrapped; the caller gets null.
  if (plugin == nullptr) {
    LogFormatted("[ERROR] ", "failed to create plugin instance for '%s': %s", GetName().c_str(),
                 ToUtf8(error).c_str());
    return nullptr;
  }
  auto instance = std::make_unique<AudioPluginInstance>(std::move(plugin));
  // Prepare receives the caller's raw values, not settings. It applies UsablePrepareSettings
  // itself, so a rate of 0 is mapped there again.
  instance->Prepare(sampleRate, numChannels, blockSize);
  return instance;
}

}  // namespace morvish::tarnu
