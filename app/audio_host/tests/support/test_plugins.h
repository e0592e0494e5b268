#pragma once
// The VST3 fixture plugins built beside the tests (tests/plugins): their bundles and copies
// (test_plugin_bundles.h) and their descriptions as JUCE reads them.
// Needs the corvane_test_plugins target (which builds the plugins first). Used by tests and
// benchmarks alike: failures come back as empty results for the caller to check.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>

#include "test_plugin_bundles.h"

namespace morvish::tarnu::testing {

// The one plugin type in a bundle, as JUCE's VST3 format describes it; null when the bundle
// does not hold exactly one. JUCE's message thread.
inline std::unique_ptr<juce::PluginDescription> DescribeTestPlugin(const std::string& bundle) {
  juce::VST3PluginFormat format;
  juce::OwnedArray<juce::PluginDescription> types;
  format.findAllTypesForFile(types, juce::String::fromUTF8(bundle.c_str()));
  if (types.size() != 1) return nullptr;
  return std::unique_ptr<juce::PluginDescription>(types.removeAndReturn(0));
}

}  // namespace morvish::tarnu::testing
