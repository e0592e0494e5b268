// CorvanePluginScanner: finds the VST3 plugins in the given folders and writes them as JUCE's
// known-plugin list, which the application's plugin catalog reads when this program ends.
//
//   CorvanePluginScanner <known-plugin list> <crashed-plugin list> <folder>...
//
// A separate program because loading a plugin runs the plugin's own code: one that crashes
// takes down only this process. The application starts it through the process dispatcher
// (an argument vector, no shell) and relies only on its exit code and the list file:
//   0  the scan went through and the list is written;
//   1  a folder or the list could not be written ("[ERROR] " line on standard output);
//   2  wrong arguments (usage on standard error, nothing written).
// Code is loaded only from the given folders that exist (the others, and empty arguments,
// are skipped). The scanner walks them itself: each folder is entered at most once, by its
// canonical path, so symlinked folders that lead back to where they started end the walk, and
// each bundle is scanned and listed once, by its canonical path (one that a symlink brings in
// from outside the folders too). A bundle whose path is not UTF-8 is skipped ("[WARN] " line):
// JUCE could not name it.
//
// A plugin that ends the process while it is loaded, even with exit(0), ends the scan with
// exit code 1, as a crash fails it: the crash memory below then skips that plugin next time.
//
// Progress: "[INFO] scanning plugin: <bundle>" before each bundle is loaded, so a plugin that
// crashes the scan is the last one named.
//
// Crash memory: JUCE notes each bundle in the crashed-plugin list before loading it and takes
// it out after. One left there by a crash is skipped (blacklisted) at the next run, but JUCE
// then takes it out too, so the run after that would load it and crash again. This program
// keeps every entry the crashed list had at its start, so a crashing plugin stays skipped
// until the user deletes that file. A bundle that merely fails to load is tried again at the
// next scan. A bundle whose path holds a line break is never loaded (a "[WARN] " line says
// so): the crashed list, one path a line, could not remember it.
//
// The list is replaced through a temporary file after every bundle: a crash keeps what was
// scanned so far, and a killed scan never leaves a truncated list.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "corvane/debug_text.h"
#include "corvane/file_system.h"
#include "corvane/log.h"
#include "corvane/result.h"
#include "corvane/utf8.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Raised when the scan has ended by itself. Until then, an exit comes from a plugin's code.
std::atomic<bool> scanFinished{false};

// Runs at exit: a plugin that called exit() while it was loaded has cut the scan short, whatever
// code it gave. _exit leaves the plugin in the crashed-plugin list, where JUCE noted it.
void FailAnExitBeforeTheScanFinished() {
  if (!scanFinished.load()) ::_exit(kExitFailed);
}

juce::File FileAt(const char* path) {
  return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path));
}

// JUCE's test for a VST3 bundle's name: it ends in ".vst3", in any case.
bool HasBundleName(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  constexpr std::string_view kExtension = ".vst3";
  if (name.size() < kExtension.size()) return false;
  return std::equal(kExtension.begin(), kExtension.end(), name.end() - kExtension.size(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// The canonical paths of the bundles below the folders, each once, in path order. Every folder
// is resolved to its canonical path and entered at most once; JUCE's own walk follows
// symlinked folders without remembering them, and a link back to a folder above never ends it.
// A bundle's folder is not searched further. What cannot be read is passed over.
std::vector<std::string> FindBundles(const std::vector<std::filesystem::path>& folders) {
  std::set<std::string> entered;
  std::set<std::string> bundles;
  std::vector<std::filesystem::path> pending(folders.rbegin(), folders.rend());
  while (!pending.empty()) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::canonical(pending.back(), error);
    pending.pop_back();
    if (error || !entered.insert(folder.native()).second) continue;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
      const std::filesystem::path& path = entries->path();
      std::error_code entryError;
      if (HasBundleName(path)) {
        // Something must be there (a symlink may lead nowhere).
        const std::filesystem::path bundle = std::filesystem::canonical(path, entryError);
        if (!entryError) bundles.insert(bundle.native());
      } else if (entries->is_directory(entryError)) {
        pending.push_back(path);
      }
    }
  }
  return {bundles.begin(), bundles.end()};
}

corvane::Result<void> MakeParentFolder(const std::string& path) {
  corvane::Result<std::string> parent = corvane::parent_dir(path);
  if (!parent) return corvane::pass_on(parent);
  return corvane::create_folders(*parent);
}

juce::StringArray ReadCrashedList(const juce::File& file) {
  juce::StringArray lines;
  file.readLines(lines);
  lines.removeEmptyStrings();
  return lines;
}

// Appends again the entries that JUCE took out of the crashed list, written as JUCE writes it.
void KeepCrashedEntries(const juce::File& file, const juce::StringArray& remembered) {
  juce::StringArray lines = ReadCrashedList(file);
  bool changed = false;
  for (const juce::String& entry : remembered) {
    if (lines.contains(entry)) continue;
    lines.add(entry);
    changed = true;
  }
  if (changed) file.replaceWithText(lines.joinIntoString("\n"), true, true);
}

// Replaces the list file whole; false after an "[ERROR] " line.
bool WriteList(const juce::KnownPluginList& list, const std::string& path) {
  const std::string xml = list.createXml()->toString().toStdString();
  const corvane::Result<void> written =
      corvane::replace_through_temp_file(path, std::nullopt, [&xml](int fd) -> corvane::Result<void> {
        if (const int error = corvane::write_all(fd, xml.data(), xml.size()); error != 0)
          return corvane::fail(corvane::os_error_text(error));
        return {};
      });
  if (!written) corvane::log::error("failed to write the known-plugin list '" + path + "': " + written.error());
  return written.has_value();
}

int Scan(const std::string& knownListPath, const juce::File& crashedList,
         const std::vector<std::filesystem::path>& folders) {
  juce::KnownPluginList list;
  juce::VST3PluginFormat format;
  const juce::StringArray crashedAtStart = ReadCrashedList(crashedList);
  // Given no folders, JUCE's scanner walks none: the files come from FindBundles.
  juce::PluginDirectoryScanner scanner(list, format, juce::FileSearchPath(), false, crashedList);

  // In path order (the scanner takes files from the end), so that every run's progress reads
  // the same; the scanner moves earlier crashes to the end again.
  juce::StringArray files;
  for (const std::string& bundle : FindBundles(folders)) {
    if (!corvane::is_valid_utf8(bundle)) {
      corvane::log::warn("plugin skipped, its path is not UTF-8: " + corvane::debug_quoted(bundle));
      continue;
    }
    files.add(juce::String::fromUTF8(bundle.data(), static_cast<int>(bundle.size())));
  }
  std::reverse(files.begin(), files.end());
  scanner.setFilesOrIdentifiersToScan(files);

  for (juce::String next = scanner.getNextPluginFileThatWillBeScanned(); next.isNotEmpty();
       next = scanner.getNextPluginFileThatWillBeScanned()) {
    // The crashed-plugin list holds one path a line: a path with a line break in it could
    // never be remembered there, and a bundle that crashed would be loaded, and crash, at
    // every scan.
    if (next.containsAnyOf("\r\n")) {
      corvane::log::warn("plugin skipped, its path holds a line break: " + corvane::debug_quoted(next.toStdString()));
      scanner.skipNextFile();
      continue;
    }
    corvane::log::line("[INFO] scanning plugin: ", next.toStdString());
    juce::String scanned;
    scanner.scanNextFile(false, scanned);
    KeepCrashedEntries(crashedList, crashedAtStart);
    if (!WriteList(list, knownListPath)) return kExitFailed;
  }
  return WriteList(list, knownListPath) ? 0 : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: CorvanePluginScanner <known-plugin list> <crashed-plugin list> <folder>...\n", stderr);
    return kExitUsage;
  }
  const std::string knownListPath = argv[1];
  const std::string crashedListPath = argv[2];

  // The per-user data folder may not exist yet at the first scan.
  for (const std::string& path : {knownListPath, crashedListPath}) {
    if (const corvane::Result<void> made = MakeParentFolder(path); !made) {
      corvane::log::error("failed to create the folder of '" + path + "': " + made.error());
      return kExitFailed;
    }
  }

  // VST3 scanning needs a message thread: this makes the main thread JUCE's message thread.
  // No display is opened.
  const juce::ScopedJuceInitialiser_GUI juceRuntime;
  std::vector<std::filesystem::path> folders;
  for (int i = 3; i < argc; ++i) {
    // An empty argument names no folder (the dispatcher passes a path that is not UTF-8 on as
    // one); resolved against the working folder it would load every bundle below that.
    if (argv[i][0] == '\0') continue;
    folders.emplace_back(argv[i]);
  }
  // Registered after JUCE has started, so that it runs before JUCE's own clean-up at exit.
  (void)std::atexit(FailAnExitBeforeTheScanFinished);
  const int code = Scan(knownListPath, FileAt(crashedListPath.c_str()), folders);
  scanFinished.store(true);
  return code;
}
