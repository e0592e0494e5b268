#pragma once
// Known-plugin list files as JUCE's KnownPluginList writes them, for the tests and benchmarks
// that feed a catalog made-up plugins: one <PLUGIN> element per plugin, and the whole file.

#include <string>

namespace morvish::tarnu::testing {

// A plugin of the list: category "Fx", version "1.0.0", in the file "/opt/plugins/<name>.vst3"
// (its identifier holds a hash of that path, so names tell plugins apart). Texts go in as they
// are: no markup characters.
inline std::string PluginElement(const std::string& name, const std::string& maker, bool instrument,
                                 const std::string& format = "VST3") {
  return "<PLUGIN name=\"" + name + "\" descriptiveName=\"" + name + "\" format=\"" + format +
         "\" category=\"Fx\" manufacturer=\"" + maker + "\" version=\"1.0.0\" file=\"/opt/plugins/" + name +
         ".vst3\" uniqueId=\"" + std::to_string(name.size()) + "a1b2\" isInstrument=\"" + (instrument ? "1" : "0") +
         "\" fileTime=\"0\" infoUpdateTime=\"0\" numInputs=\"2\" numOutputs=\"2\" isShell=\"0\" "
         "hasARAExtension=\"0\" uid=\"" +
         std::to_string(name.size()) + "a1b2\"/>";
}

// The list file around the elements. JUCE's list puts each type it reads first, so a catalog
// lists a file's plugins last to first; the scanner writes them in that reversed order.
inline std::string KnownPlugins(const std::string& elements) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KNOWNPLUGINS>" + elements + "</KNOWNPLUGINS>\n";
}

}  // namespace morvish::tarnu::testing
