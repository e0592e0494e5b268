#pragma once
// The effects a plugin slot may take: the VST3 effects of the known-plugin list file, which
// the scanner program writes, then the four built-in effects. The catalog also starts the
// scanner through the process dispatcher, polls it, and reads the list again whenever the
// scanner has ended, however it ended (a failed or cancelled scan may have written part of a
// list).
//
// Threads: GUI thread (JUCE's message thread) only. The scanner is a child process that the
// dispatcher's worker watches; the catalog sees it only through PollScanner.
// Ownership: the catalog holds the descriptions and replaces them all at every reload; weak
// holders see the old ones expire, and instances made from them keep working. It is made
// before anything else of the audio host (after the JUCE bridge) and destroyed last.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "corvane_ffi.h"
#include "plugin_model.h"

namespace morvish::tarnu {

class PluginCatalog {
 public:
  // A status taken from the dispatcher (IPC_STATUS_COMPLETED, _FAILED or _CANCELLED), owned.
  using ScannerStatus = std::unique_ptr<std::int32_t, decltype(&ipc_dispatcher_status_free)>;
  using Descriptions = std::vector<std::shared_ptr<AbstractPluginDescription>>;

  // Starts the dispatcher, makes sure JUCE's message manager exists, adds JUCE's default
  // plugin formats (VST3 only in this build) and reads the list at knownPluginListPath.
  explicit PluginCatalog(const std::string& knownPluginListPath);
  ~PluginCatalog() = default;
  PluginCatalog(const PluginCatalog&) = delete;
  PluginCatalog& operator=(const PluginCatalog&) = delete;

  // Reads the list file (a missing or unparsable file keeps what the list held, silently) and
  // rebuilds every description, logging each format and each plugin taken or skipped.
  void LoadKnownPlugins(const std::string& knownPluginListPath);
  // The first description, in list order, that matches; empty when none does.
  std::shared_ptr<AbstractPluginDescription> FindDescription(const std::string& identifier) const;
  const Descriptions& GetDescriptions() const { return descriptions_; }

  // Runs the scanner program (a path, taken as given) with the arguments knownPluginListPath,
  // crashedPluginListPath, then every folder in order. Nothing without a dispatcher; the
  // dispatcher ignores a second start while a scanner runs.
  void LaunchScanner(const std::string& scannerPath, const std::string& knownPluginListPath,
                     const std::string& crashedPluginListPath, const std::vector<std::string>& searchFolders);
  // The scanner's status once it has ended (the list is read again before it is returned);
  // empty while it runs, when none was started, or without a dispatcher.
  ScannerStatus PollScanner();
  // Kills a running scanner; its status then reads IPC_STATUS_CANCELLED.
  void CancelScan();

 private:
  // Declared in this order so that destruction releases the descriptions, the format
  // manager, the list, then the dispatcher (whose worker ends on its own).
  const std::string knownPluginListPath_;
  // Null when the dispatcher could not be made: scanning is then unavailable.
  const std::unique_ptr<IpcDispatcher, decltype(&ipc_dispatcher_free)> dispatcher_;
  juce::KnownPluginList knownPlugins_;
  // Only to enumerate formats; instances are made through the registry's format manager.
  juce::AudioPluginFormatManager formatManager_;
  Descriptions descriptions_;
};

}  // namespace morvish::tarnu
