/*
 * Keeps the effects a slot may take. The known-plugin file is read into JUCE's list, each
 * non-instrument type of each format becomes a description, and the four built-in effects are
 * appended after them. The scanner runs as a child process through the IPC dispatcher. A poll that
 * finds it ended rereads the list.
 */
#include "plugin_catalog.h"

#include "audio_plugin_description.h"
#include "bundled_compressor_instance.h"
#include "bundled_gain_instance.h"
#include "bundled_limiter_instance.h"
#include "bundled_noise_gate_instance.h"
#include "corvane/log.h"
#include "juce_text.h"

namespace morvish::tarnu {

namespace {

void LogLine(const juce::String& text) { corvane::log::line("", text.toStdString()); }

// Goes through ToJuceString, so a path with invalid UTF-8 reaches JUCE with U+FFFD in place of the
// bad bytes.
juce::File FileAt(const std::string& path) { return juce::File(ToJuceString(path)); }

}  // namespace

PluginCatalog::PluginCatalog(const std::string& knownPluginListPath)
    : knownPluginListPath_(knownPluginListPath), dispatcher_(ipc_dispatcher_new(), &ipc_dispatcher_free) {
  // Makes sure JUCE's message manager exists before any format is added or any list is read.
  juce::MessageManager::getInstance();
  formatManager_.addDefaultFormats();
  LoadKnownPlugins(knownPluginListPath_);
}

void PluginCatalog::LoadKnownPlugins(const std::string& knownPluginListPath) {
  juce::XmlDocument document(FileAt(knownPluginListPath));
  // When the file is missing or has no root element, knownPlugins_ keeps its earlier entries, and
  // the descriptions below are still rebuilt from them.
  if (const std::unique_ptr<juce::XmlElement> root = document.getDocumentElement())
    knownPlugins_.recreateFromXml(*root);

  // Every reload replaces all descriptions; shared pointers to the old ones held elsewhere stay
  // valid.
  descriptions_.clear();
  for (juce::AudioPluginFormat* format : formatManager_.getFormats()) {
    LogLine("===== Supported audio plugin format found: " + format->getName() + " =====");
    for (const juce::PluginDescription& type : knownPlugins_.getTypesForFormat(*format)) {
      if (type.isInstrument) {
        LogLine(type.pluginFormatName + " plugin ignored: " + type.name + " by " + type.manufacturerName +
                " (Instruments are not supported)");
        continue;
      }
      descriptions_.push_back(std::make_shared<AudioPluginDescription>(type));
      LogLine(type.pluginFormatName + " plugin added: " + type.name + " by " + type.manufacturerName);
    }
  }
  LogLine("===== Plugin list collected =====");

  // The built-ins go last, so FindDescription returns a scanned plugin first if both match the
  // same identifier.
  descriptions_.push_back(BundledCompressorInstance::MakeDescription());
  descriptions_.push_back(BundledGainInstance::MakeDescription());
  descriptions_.push_back(BundledLimiterInstance::MakeDescription());
  descriptions_.push_back(BundledNoiseGateInstance::MakeDescription());
}

std::shared_ptr<AbstractPluginDescription> PluginCatalog::FindDescription(const std::string& identifier) const {
  for (const auto& description : descriptions_)
    if (description->MatchesIdentifier(identifier)) return description;
  return {};
}

void PluginCatalog::LaunchScanner(const std::string& scannerPath, const std::string& knownPluginListPath,
                                  const std::string& crashedPluginListPath,
                                  const std::vector<std::string>& searchFolders) {
  if (!dispatcher_) return;
  // The arguments are pointers into the caller's strings, which live for the whole call; their
  // count is cast to int32 for the flat interface.
  std::vector<const char*> arguments{knownPluginListPath.c_str(), crashedPluginListPath.c_str()};
  for (const std::string& folder : searchFolders) arguments.push_back(folder.c_str());
  ipc_dispatcher_execute(dispatcher_.get(), scannerPath.c_str(), arguments.data(),
                         static_cast<std::int32_t>(arguments.size()));
}

PluginCatalog::ScannerStatus PluginCatalog::PollScanner() {
  // Even an empty status carries the free function, because the unique_ptr type needs a deleter.
  if (!dispatcher_) return {nullptr, &ipc_dispatcher_status_free};
  ScannerStatus status(ipc_dispatcher_poll(dispatcher_.get()), &ipc_dispatcher_status_free);
  // A non-null status means the scanner has ended, however it ended, so the list is reread before
  // the caller sees the status.
  if (status) LoadKnownPlugins(knownPluginListPath_);
  return status;
}

void PluginCatalog::CancelScan() {
  if (dispatcher_) ipc_dispatcher_cancel(dispatcher_.get());
}

}  // namespace morvish::tarnu
