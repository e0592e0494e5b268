// The plugin catalog: reading the known-plugin list, finding descriptions, and starting and
// polling a scanner through the process dispatcher (stand-in programs here; the real scanner
// is tested end to end in vst3/plugin_scan_test.cpp).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "catalog_checks.h"
#include "corvane/debug_text.h"
#include "corvane/testing/stdout_capture.h"
#include "corvane/testing/temp_home.h"
#include "corvane/testing/test_files.h"
#include "known_plugin_list_xml.h"
#include "plugin_catalog.h"
#include "plugin_search_folders.h"
#include "pump_until.h"

namespace {

using corvane::testing::read_bytes;
using corvane::testing::StdoutCapture;
using corvane::testing::TempFolder;
using corvane::testing::TempHome;
using corvane::testing::write_bytes;
using morvish::tarnu::DefaultPluginSearchFolders;
using morvish::tarnu::PluginCatalog;
using morvish::tarnu::testing::AwaitScannerStatus;
using morvish::tarnu::testing::CatalogContents;
using morvish::tarnu::testing::kBuiltInIdentifiers;
using morvish::tarnu::testing::KnownPlugins;
using morvish::tarnu::testing::PluginElement;
using morvish::tarnu::testing::PumpUntil;
using morvish::tarnu::testing::WithBuiltIns;

const std::string kFormatLine = "===== Supported audio plugin format found: VST3 =====";
const std::string kCollectedLine = "===== Plugin list collected =====";

// The lines of the output but the "[DEBUG] " ones: the worker of a dispatcher released just
// before says it ends whenever its cycle comes round.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.starts_with("[DEBUG] ")) lines.push_back(line);
  return lines;
}

TEST(PluginCatalog, LoadKnownPluginsReadsTheListThenAddsTheBuiltIns) {
  const std::string effect = PluginElement("Echo", "Maker A", false);
  const std::string instrument = PluginElement("Organ", "Maker B", true);
  struct Row {
    const char* name;
    std::optional<std::string> before;  // the file at construction; none: no file
    std::optional<std::string> after;   // the file at the reload; none: removed
    std::vector<std::string> vst3;      // the VST3 descriptions' names after the reload
    std::vector<std::string> pluginLines;
  };
  const Row rows[] = {
      {"no file", std::nullopt, std::nullopt, {}, {}},
      {"an effect and an instrument",
       std::nullopt,
       KnownPlugins(instrument + effect),
       {"Echo"},
       {"VST3 plugin added: Echo by Maker A", "VST3 plugin ignored: Organ by Maker B (Instruments are not supported)"}},
      {"a missing file at a reload keeps the list",
       KnownPlugins(effect),
       std::nullopt,
       {"Echo"},
       {"VST3 plugin added: Echo by Maker A"}},
      {"malformed XML at a reload keeps the list",
       KnownPlugins(effect),
       "<KNOWNPLUGINS><PLUGIN name=",
       {"Echo"},
       {"VST3 plugin added: Echo by Maker A"}},
      {"another root element empties the list", KnownPlugins(effect), "<SETTINGS/>", {}, {}},
      {"other formats and blacklisted files give nothing",
       std::nullopt,
       KnownPlugins(PluginElement("Unit", "Maker C", false, "AudioUnit") +
                    "<BLACKLISTED id=\"/opt/plugins/Broken.vst3\"/>" + effect),
       {"Echo"},
       {"VST3 plugin added: Echo by Maker A"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempFolder folder;
    const std::string path = folder / "known_plugins.xml";
    if (row.before) write_bytes(path, *row.before);
    PluginCatalog catalog(path);
    if (row.after)
      write_bytes(path, *row.after);
    else
      std::filesystem::remove(path);

    StdoutCapture capture;
    catalog.LoadKnownPlugins(path);
    EXPECT_EQ(CatalogContents(catalog), WithBuiltIns(row.vst3));
    std::vector<std::string> lines{kFormatLine};
    lines.insert(lines.end(), row.pluginLines.begin(), row.pluginLines.end());
    lines.push_back(kCollectedLine);
    EXPECT_EQ(Lines(capture.text()), lines);
  }
}

TEST(PluginCatalog, FindDescriptionByIdentifier) {
  TempFolder folder;
  const std::string path = folder / "known_plugins.xml";
  write_bytes(path, KnownPlugins(PluginElement("Chorus", "Maker A", false) + PluginElement("Echo", "Maker A", false)));
  PluginCatalog catalog(path);
  ASSERT_EQ(CatalogContents(catalog), WithBuiltIns({"Echo", "Chorus"}));

  const auto& descriptions = catalog.GetDescriptions();
  EXPECT_EQ(catalog.FindDescription("CorvaneFX:Gain"), descriptions[3]);
  EXPECT_EQ(catalog.FindDescription("CorvaneFX:NoSuchEffect"), nullptr);
  const std::string echo = descriptions[0]->GetIdentifier();
  const std::string chorus = descriptions[1]->GetIdentifier();
  EXPECT_NE(echo, chorus);
  EXPECT_EQ(catalog.FindDescription(echo), descriptions[0]);
  EXPECT_EQ(catalog.FindDescription(chorus), descriptions[1]);

  // A reload replaces every description: holders of weak references see the old ones expire,
  // and a plugin no longer listed is not found.
  const std::weak_ptr<morvish::tarnu::AbstractPluginDescription> oldChorus = descriptions[1];
  write_bytes(path, KnownPlugins(PluginElement("Echo", "Maker A", false)));
  catalog.LoadKnownPlugins(path);
  EXPECT_TRUE(oldChorus.expired());
  EXPECT_EQ(catalog.FindDescription(chorus), nullptr);
  ASSERT_NE(catalog.FindDescription(echo), nullptr);
  EXPECT_EQ(catalog.FindDescription(echo)->GetName(), "Echo");
}

TEST(PluginCatalog, TextThatIsNotUtf8NamesNothing) {
  // An identifier read from a project file and a list path are checked before they reach JUCE,
  // which asserts on text that is not UTF-8 (debug builds print the assertion).
  StdoutCapture standardError(2);
  TempFolder folder;
  const std::string path = folder / "known_plugins.xml";
  write_bytes(path, KnownPlugins(PluginElement("Echo", "Maker A", false)));
  const std::string strayPath = folder / "known\xff_plugins.xml";
  write_bytes(strayPath, KnownPlugins(PluginElement("Chorus", "Maker A", false)));
  PluginCatalog catalog(path);
  const std::string echo = catalog.GetDescriptions()[0]->GetIdentifier();

  for (const std::string& identifier : {echo + "\xff", std::string("\xc0\xaf"), std::string("CorvaneFX:Gain\xed\xa0\x80")})
    EXPECT_EQ(catalog.FindDescription(identifier), nullptr) << corvane::debug_quoted(identifier);
  ASSERT_NE(catalog.FindDescription(echo), nullptr);
  // The path names no file: the list keeps what it held.
  catalog.LoadKnownPlugins(strayPath);
  EXPECT_EQ(CatalogContents(catalog), WithBuiltIns({"Echo"}));
  EXPECT_EQ(standardError.text().find("JUCE Assertion failure in "), std::string::npos) << standardError.text();
}

// The arguments that ipc_argv_dump received, argv[0] included.
std::vector<std::string> DumpedArguments(const std::string& dumpFolder) {
  std::vector<std::string> arguments;
  const std::string bytes = read_bytes(dumpFolder + "/argv");
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find('\0', start);
    arguments.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

// The dispatcher's children inherit the environment: the dump folder is set before the
// catalog starts its worker.
class PluginCatalogScanner : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("CORVANE_ARGV_DUMP_DIR", dump_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("CORVANE_ARGV_DUMP_DIR"); }

  TempFolder dump_;
  TempFolder data_;
  const std::string knownList_ = data_ / "known_plugins.xml";
  const std::string crashedList_ = data_ / "plugins_crashed_during_scan.txt";
};

TEST_F(PluginCatalogScanner, LaunchPassesTheListsThenTheFoldersAndPollReloads) {
  PluginCatalog catalog(knownList_);
  ASSERT_EQ(CatalogContents(catalog), kBuiltInIdentifiers);
  EXPECT_FALSE(catalog.PollScanner());

  // What a scan would have written; the stand-in only records its arguments.
  write_bytes(knownList_, KnownPlugins(PluginElement("Echo", "Maker A", false)));
  StdoutCapture capture;
  catalog.LaunchScanner(CORVANE_ARGV_DUMP, knownList_, crashedList_, {"/opt/vst3 one", "/usr/lib/vst3"});
  EXPECT_EQ(AwaitScannerStatus(catalog), IPC_STATUS_COMPLETED);
  EXPECT_EQ(DumpedArguments(dump_.path()),
            (std::vector<std::string>{CORVANE_ARGV_DUMP, knownList_, crashedList_, "/opt/vst3 one", "/usr/lib/vst3"}));
  EXPECT_EQ(CatalogContents(catalog), WithBuiltIns({"Echo"}));
  EXPECT_NE(capture.text().find("VST3 plugin added: Echo by Maker A\n"), std::string::npos);
  EXPECT_FALSE(catalog.PollScanner());
}

TEST_F(PluginCatalogScanner, FailedAndCancelledScansReloadToo) {
  PluginCatalog catalog(knownList_);
  write_bytes(knownList_, KnownPlugins(PluginElement("Echo", "Maker A", false)));
  // The system's `false`, by its full path: the dispatcher searches no PATH.
  catalog.LaunchScanner("/usr/bin/false", knownList_, crashedList_, {});
  EXPECT_EQ(AwaitScannerStatus(catalog), IPC_STATUS_FAILED);
  EXPECT_EQ(CatalogContents(catalog), WithBuiltIns({"Echo"}));

  // The stand-in sleeps when its first two arguments are "--sleep" and a number of seconds;
  // it writes its pid file first, so once that is there it is running.
  write_bytes(knownList_, KnownPlugins(PluginElement("Chorus", "Maker A", false)));
  catalog.LaunchScanner(CORVANE_ARGV_DUMP, "--sleep", "60", {});
  ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(dump_ / "pid"); }, std::chrono::seconds(60)));
  EXPECT_FALSE(catalog.PollScanner());
  catalog.CancelScan();
  EXPECT_EQ(AwaitScannerStatus(catalog), IPC_STATUS_CANCELLED);
  EXPECT_EQ(CatalogContents(catalog), WithBuiltIns({"Chorus"}));
}

TEST(PluginSearchFolders, TheHomeFolderThenTheSystemFolders) {
  TempHome home;
  EXPECT_EQ(DefaultPluginSearchFolders(),
            (std::vector<std::string>{home.home() + "/.vst3", "/usr/lib/vst3", "/usr/local/lib/vst3"}));
}

}  // namespace
