#pragma once
// What the catalog's tests check and wait for: the catalog's contents in one readable list,
// and the end of a scan the catalog started. Include from one file per test program (it
// registers a gtest environment).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane/testing/threads.h"
#include "plugin_catalog.h"
#include "pump_until.h"

namespace morvish::tarnu::testing {

// The built-in effects' identifiers, in the order the catalog lists them after the VST3 part.
inline const std::vector<std::string> kBuiltInIdentifiers = {"CorvaneFX:Compressor", "CorvaneFX:Gain",
                                                             "CorvaneFX:Limiter", "CorvaneFX:NoiseGate"};

// The VST3 descriptions' names in list order, then the built-ins' identifiers.
inline std::vector<std::string> CatalogContents(const PluginCatalog& catalog) {
  std::vector<std::string> contents;
  for (const auto& description : catalog.GetDescriptions())
    contents.push_back(description->GetFormat() == "VST3" ? description->GetName() : description->GetIdentifier());
  return contents;
}

// The contents expected with these VST3 names.
inline std::vector<std::string> WithBuiltIns(std::vector<std::string> vst3Names) {
  vst3Names.insert(vst3Names.end(), kBuiltInIdentifiers.begin(), kBuiltInIdentifiers.end());
  return vst3Names;
}

// Waits for the end of a scan, polling as the application's 8 ms tick does (the catalog
// reads the list again before it hands the status over). The dispatcher notices a child's
// end within its 100 ms cycle; the timeout only bounds the wait. None when it passed first.
inline std::optional<std::int32_t> AwaitScannerStatus(PluginCatalog& catalog,
                                                      std::chrono::milliseconds timeout = std::chrono::seconds(120)) {
  std::optional<std::int32_t> status;
  PumpUntil(
      [&] {
        if (const PluginCatalog::ScannerStatus polled = catalog.PollScanner()) status = *polled;
        return status.has_value();
      },
      timeout);
  return status;
}

// Every catalog starts a dispatcher whose worker is detached and ends within a cycle of the
// dispatcher's release: the leak checker must not look at the heap while one still tears down.
class WaitForDispatcherWorkers : public ::testing::Environment {
 public:
  void TearDown() override { corvane::testing::wait_until_no_threads_named("Calderwyn IPC D"); }
};
inline ::testing::Environment* const kWaitForDispatcherWorkers =
    ::testing::AddGlobalTestEnvironment(new WaitForDispatcherWorkers);

}  // namespace morvish::tarnu::testing
