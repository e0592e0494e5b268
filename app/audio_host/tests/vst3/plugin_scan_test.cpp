// Plugin scans end to end: the catalog starts the real scanner program through the real
// process dispatcher over fixture bundles in a temporary home's ~/.vst3, and reads the list
// the scanner wrote. The list files go into the home's data folder, which a scan must make.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "catalog_checks.h"
#include "corvane/debug_text.h"
#include "corvane/testing/stdout_capture.h"
#include "corvane/testing/temp_home.h"
#include "corvane/testing/test_files.h"
#include "plugin_catalog.h"
#include "plugin_instance_registry.h"
#include "pump_until.h"
#include "test_plugins.h"

namespace {

using corvane::testing::StdoutCapture;
using corvane::testing::TempHome;
using corvane::testing::write_bytes;
using morvish::tarnu::PluginCatalog;
using morvish::tarnu::PluginInstanceRegistry;
using morvish::tarnu::testing::AwaitScannerStatus;
using morvish::tarnu::testing::CatalogContents;
using morvish::tarnu::testing::CopyTestPlugin;
using morvish::tarnu::testing::PumpUntil;
using morvish::tarnu::testing::WithBuiltIns;

const std::string kProgress = "[INFO] scanning plugin: ";

// The bundles named by progress lines, in order.
std::vector<std::string> ScannedBundles(const std::string& output) {
  std::vector<std::string> bundles;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(kProgress)) bundles.push_back(line.substr(kProgress.size()));
  return bundles;
}

// The list file as JUCE reads it: its plugins' files and its blacklisted entries; none when
// it does not parse as a known-plugin list.
struct ListFile {
  std::set<std::string> pluginFiles;
  std::set<std::string> blacklisted;
};
std::optional<ListFile> ReadListFile(const std::string& path) {
  const std::unique_ptr<juce::XmlElement> root = juce::XmlDocument::parse(juce::File(path));
  if (root == nullptr || !root->hasTagName("KNOWNPLUGINS")) return std::nullopt;
  ListFile list;
  for (const juce::XmlElement* element : root->getChildIterator()) {
    if (element->hasTagName("PLUGIN")) list.pluginFiles.insert(element->getStringAttribute("file").toStdString());
    if (element->hasTagName("BLACKLISTED")) list.blacklisted.insert(element->getStringAttribute("id").toStdString());
  }
  return list;
}

// The crashed-plugin list's entries, read as JUCE reads it.
std::vector<std::string> ReadCrashedList(const std::string& path) {
  juce::StringArray lines;
  juce::File(path).readLines(lines);
  lines.removeEmptyStrings();
  std::vector<std::string> entries;
  for (const juce::String& line : lines) entries.push_back(line.toStdString());
  return entries;
}

// Processes of this test that are still alive or not yet reaped.
std::size_t ChildProcesses() {
  std::size_t children = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    long parent = 0;
    if (rest >> state >> parent && parent == static_cast<long>(::getpid())) ++children;
  }
  return children;
}

class PluginScan : public ::testing::Test {
 protected:
  std::optional<std::int32_t> Scan(const std::vector<std::string>& folders) {
    catalog_.LaunchScanner(CORVANE_PLUGIN_SCANNER, knownList_, crashedList_, folders);
    return AwaitScannerStatus(catalog_, std::chrono::minutes(3));
  }

  // Made before the catalog, whose dispatcher hands this environment to the scanner.
  TempHome home_;
  const std::string plugins_ = home_.home() + "/.vst3";
  const std::string data_ = home_.home() + "/.local/share/corvane";
  const std::string knownList_ = data_ + "/known_plugins.xml";
  const std::string crashedList_ = data_ + "/plugins_crashed_during_scan.txt";
  PluginCatalog catalog_{knownList_};
};

TEST_F(PluginScan, EffectsAreListedInstrumentsAndNonPluginsAreNot) {
  const std::string matrix = CopyTestPlugin("CorvaneTestMatrix", plugins_);
  const std::string mono = CopyTestPlugin("CorvaneTestMono", plugins_);
  const std::string synth = CopyTestPlugin("CorvaneTestSynth", plugins_);
  const std::string notAPlugin = CopyTestPlugin("NotAPlugin", plugins_);
  ASSERT_FALSE(std::filesystem::exists(data_));

  StdoutCapture capture;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Scan({plugins_}), IPC_STATUS_COMPLETED);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

  // Every bundle was loaded, in path order; the list holds all but the one that is no plugin.
  EXPECT_EQ(ScannedBundles(capture.text()), (std::vector<std::string>{matrix, mono, synth, notAPlugin}));
  const std::optional<ListFile> list = ReadListFile(knownList_);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->pluginFiles, (std::set<std::string>{matrix, mono, synth}));
  EXPECT_EQ(CatalogContents(catalog_), WithBuiltIns({"CorvaneTestMatrix", "CorvaneTestMono"}));
  EXPECT_NE(
      capture.text().find("VST3 plugin ignored: CorvaneTestSynth by Corvane Tests (Instruments are not supported)\n"),
      std::string::npos);
  EXPECT_NE(capture.text().find("VST3 plugin added: CorvaneTestMatrix by Corvane Tests\n"), std::string::npos);

  // Each listed effect is found by its identifier and makes a working instance.
  struct Row {
    const char* name;
    int channels;
    std::vector<float> input;  // one frame
    std::vector<float> output;
  };
  const Row rows[] = {
      {"CorvaneTestMatrix", 2, {0.25f, 0.5f}, {0.75f, -0.25f}},
      {"CorvaneTestMono", 1, {0.25f}, {-0.25f}},
  };
  PluginInstanceRegistry registry;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    const auto& description = catalog_.GetDescriptions()[i];
    ASSERT_EQ(description->GetName(), rows[i].name);
    EXPECT_EQ(catalog_.FindDescription(description->GetIdentifier()), description);
    const auto instance = description->CreateInstance(registry, 48000, rows[i].channels, 32);
    ASSERT_NE(instance, nullptr);
    std::vector<float> samples = rows[i].input;
    instance->Process(samples.data(), rows[i].channels, 1);
    EXPECT_EQ(samples, rows[i].output);
  }
  std::fprintf(stderr, "end-to-end scan of 4 bundles: %.2f s\n", took.count());
}

// A plugin that aborts, and one that calls exit(0), each while it is loaded: either fails the
// scan, and is skipped from then on.
class PluginScanCutShort : public PluginScan, public ::testing::WithParamInterface<const char*> {};

TEST_P(PluginScanCutShort, ThePluginThatEndedTheScanStaysSkipped) {
  const std::string matrix = CopyTestPlugin("CorvaneTestMatrix", plugins_);
  const std::string mono = CopyTestPlugin("CorvaneTestMono", plugins_);
  // Last in path order, so the effects are scanned before it.
  const std::string crasher = CopyTestPlugin(GetParam(), plugins_ + "/Later");

  {
    StdoutCapture capture;
    EXPECT_EQ(Scan({plugins_}), IPC_STATUS_FAILED);
    // An exit, whatever its code, reads as the scanner's failure (1).
    if (std::string(GetParam()) == "CorvaneTestExiter") {
      EXPECT_NE(capture.text().find("IpcCommandCompleted { status: 1 }"), std::string::npos) << capture.text();
    }
    const std::vector<std::string> scanned = ScannedBundles(capture.text());
    ASSERT_FALSE(scanned.empty());
    EXPECT_EQ(scanned.back(), crasher);
    EXPECT_EQ(ReadCrashedList(crashedList_), std::vector<std::string>{crasher});
    // What was scanned before the crash is kept.
    const std::optional<ListFile> list = ReadListFile(knownList_);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->pluginFiles, std::set<std::string>(scanned.begin(), scanned.end() - 1));
    EXPECT_EQ(CatalogContents(catalog_), WithBuiltIns({"CorvaneTestMatrix", "CorvaneTestMono"}));
  }
  // Without the crash memory the third scan would load the crasher again.
  for (const int scan : {2, 3}) {
    SCOPED_TRACE("scan " + std::to_string(scan));
    EXPECT_EQ(Scan({plugins_}), IPC_STATUS_COMPLETED);
    const std::optional<ListFile> list = ReadListFile(knownList_);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->pluginFiles, (std::set<std::string>{matrix, mono}));
    EXPECT_EQ(list->blacklisted, std::set<std::string>{crasher});
    EXPECT_EQ(ReadCrashedList(crashedList_), std::vector<std::string>{crasher});
    EXPECT_EQ(CatalogContents(catalog_), WithBuiltIns({"CorvaneTestMatrix", "CorvaneTestMono"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Plugins, PluginScanCutShort, ::testing::Values("CorvaneTestCrasher", "CorvaneTestExiter"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_F(PluginScan, SymlinkedFoldersAreEnteredOnceAndEachBundleIsListedOnce) {
  // A link to the folder itself, and two folders linked to each other: JUCE's own walk goes
  // round them for ever. A link to a bundle outside the folders brings that bundle in once, by
  // its own path; a second folder argument that links to the first adds nothing.
  const std::string matrix = CopyTestPlugin("CorvaneTestMatrix", plugins_ + "/a");
  const std::string outside = CopyTestPlugin("CorvaneTestMono", home_.path() + "/outside");
  std::filesystem::create_directories(plugins_ + "/b");
  std::filesystem::create_directory_symlink(".", plugins_ + "/self");
  std::filesystem::create_directory_symlink("../b", plugins_ + "/a/to_b");
  std::filesystem::create_directory_symlink("../a", plugins_ + "/b/to_a");
  std::filesystem::create_directory_symlink(outside, plugins_ + "/b/Linked.vst3");
  const std::string alias = home_.path() + "/alias";
  std::filesystem::create_directory_symlink(plugins_, alias);

  std::vector<std::string> expected = {std::filesystem::canonical(matrix).string(),
                                       std::filesystem::canonical(outside).string()};
  std::sort(expected.begin(), expected.end());
  for (const int scan : {1, 2}) {
    SCOPED_TRACE("scan " + std::to_string(scan));
    StdoutCapture capture;
    EXPECT_EQ(Scan({plugins_, alias}), IPC_STATUS_COMPLETED);
    EXPECT_EQ(ScannedBundles(capture.text()), expected);
    const std::optional<ListFile> list = ReadListFile(knownList_);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->pluginFiles, std::set<std::string>(expected.begin(), expected.end()));
    EXPECT_EQ(CatalogContents(catalog_), WithBuiltIns({"CorvaneTestMatrix", "CorvaneTestMono"}));
  }
}

TEST_F(PluginScan, ACancelledScanKeepsAWholeListAndLeavesNoProcess) {
  const std::string matrix = CopyTestPlugin("CorvaneTestMatrix", plugins_);
  const std::string sleeper = CopyTestPlugin("CorvaneTestSleeper", plugins_);

  StdoutCapture capture;
  catalog_.LaunchScanner(CORVANE_PLUGIN_SCANNER, knownList_, crashedList_, {plugins_});
  // The sleeper takes 10 s to load; the progress line says the scanner has reached it.
  ASSERT_TRUE(PumpUntil([&] { return capture.text().find(kProgress + sleeper + "\n") != std::string::npos; },
                        std::chrono::minutes(3)));
  catalog_.CancelScan();
  EXPECT_EQ(AwaitScannerStatus(catalog_), IPC_STATUS_CANCELLED);

  const std::optional<ListFile> list = ReadListFile(knownList_);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->pluginFiles, std::set<std::string>{matrix});
  EXPECT_EQ(CatalogContents(catalog_), WithBuiltIns({"CorvaneTestMatrix"}));
  EXPECT_EQ(ChildProcesses(), 0u);
}

TEST_F(PluginScan, ABundleWhosePathHoldsALineBreakIsNeverLoaded) {
  // The crashed-plugin list holds one path a line: such a bundle could never be remembered
  // there, so one that crashes would crash every scan and hide whatever comes after it.
  const std::string mono = CopyTestPlugin("CorvaneTestMono", plugins_);
  const std::vector<std::string> unlisted = {CopyTestPlugin("CorvaneTestCrasher", plugins_ + "/Carriage\rReturn"),
                                             CopyTestPlugin("CorvaneTestCrasher", plugins_ + "/Line\nBreak")};
  for (const int scan : {1, 2}) {
    SCOPED_TRACE("scan " + std::to_string(scan));
    StdoutCapture capture;
    EXPECT_EQ(Scan({plugins_}), IPC_STATUS_COMPLETED);
    EXPECT_EQ(ScannedBundles(capture.text()), std::vector<std::string>{mono});
    for (const std::string& bundle : unlisted) {
      EXPECT_NE(capture.text().find(
                    "[WARN] plugin skipped, its path holds a line break: " + corvane::debug_quoted(bundle) + "\n"),
                std::string::npos)
          << capture.text();
    }
    EXPECT_EQ(ReadCrashedList(crashedList_), std::vector<std::string>{});
    EXPECT_EQ(CatalogContents(catalog_), WithBuiltIns({"CorvaneTestMono"}));
  }
}

TEST_F(PluginScan, AFolderArgumentThatNamesNoFolderLoadsNothing) {
  // An empty folder, or one that is not UTF-8 (which the dispatcher passes on empty), names no
  // folder at all: taken against the working folder it would load every bundle below that.
  const std::string mono = CopyTestPlugin("CorvaneTestMono", plugins_);
  const std::string work = home_.path() + "/work";
  CopyTestPlugin("CorvaneTestMatrix", work + "/deep");
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(work);
  StdoutCapture capture;
  const std::optional<std::int32_t> status = Scan({"", "\xff", plugins_});
  std::filesystem::current_path(previous);

  EXPECT_EQ(status, IPC_STATUS_COMPLETED);
  EXPECT_EQ(ScannedBundles(capture.text()), std::vector<std::string>{mono});
  EXPECT_EQ(CatalogContents(catalog_), WithBuiltIns({"CorvaneTestMono"}));
}

TEST_F(PluginScan, BadInputFailsTheScanAndKeepsTheList) {
  const std::string mono = CopyTestPlugin("CorvaneTestMono", plugins_);

  // A folder that does not exist is skipped.
  EXPECT_EQ(Scan({home_.path() + "/no such folder", plugins_}), IPC_STATUS_COMPLETED);
  EXPECT_EQ(CatalogContents(catalog_), WithBuiltIns({"CorvaneTestMono"}));

  // A list whose folder cannot be made (it would lie below a regular file).
  {
    const std::string blocker = home_.path() + "/blocker";
    write_bytes(blocker, "a file, not a folder\n");
    StdoutCapture capture;
    catalog_.LaunchScanner(CORVANE_PLUGIN_SCANNER, blocker + "/known_plugins.xml", crashedList_, {plugins_});
    EXPECT_EQ(AwaitScannerStatus(catalog_), IPC_STATUS_FAILED);
    EXPECT_NE(capture.text().find("[ERROR] "), std::string::npos);
    // The failure's exit code, not the usage error's.
    EXPECT_NE(capture.text().find("IpcCommandCompleted { status: 1 }"), std::string::npos) << capture.text();
    EXPECT_EQ(CatalogContents(catalog_), WithBuiltIns({"CorvaneTestMono"}));
  }

  // Too few arguments: the usage on standard error, exit code 2, nothing written. Only the
  // dispatcher itself can start the scanner with one argument.
  {
    const std::string elsewhere = home_.path() + "/elsewhere";
    StdoutCapture output;
    StdoutCapture errors(2);
    const std::unique_ptr<IpcDispatcher, decltype(&ipc_dispatcher_free)> dispatcher(ipc_dispatcher_new(),
                                                                                    &ipc_dispatcher_free);
    ASSERT_NE(dispatcher, nullptr);
    const std::string onlyList = elsewhere + "/known_plugins.xml";
    const char* const arguments[] = {onlyList.c_str()};
    ipc_dispatcher_execute(dispatcher.get(), CORVANE_PLUGIN_SCANNER, arguments, 1);
    std::optional<std::int32_t> status;
    PumpUntil(
        [&] {
          if (int32_t* polled = ipc_dispatcher_poll(dispatcher.get())) {
            status = *polled;
            ipc_dispatcher_status_free(polled);
          }
          return status.has_value();
        },
        std::chrono::minutes(1));
    EXPECT_EQ(status, IPC_STATUS_FAILED);
    EXPECT_NE(output.text().find("IpcCommandCompleted { status: 2 }"), std::string::npos);
    EXPECT_TRUE(errors.wait_for("usage: CorvanePluginScanner"));
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
  }
}

}  // namespace
