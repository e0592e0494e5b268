#pragma once
// Waits for the end of a scan the catalog started, polling as the application's 8 ms tick
// does (the catalog reads the list again before it hands the status over). The dispatcher
// notices a child's end within its 100 ms cycle; the timeout only bounds the wait.

#include <chrono>
#include <cstdint>
#include <optional>

#include "plugin_catalog.h"
#include "pump_until.h"

namespace morvish::tarnu::testing {

// The status, or none when the timeout passed first.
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

}  // namespace morvish::tarnu::testing
