#pragma once
// The environment of the program under test (or of a program built from its start-up code) on a
// private X server in a fresh home, as the process tests, the end-to-end run and the start-up
// benchmark start it.

#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "corvane/testing/child_process.h"
#include "corvane/testing/temp_home.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __asan_init();
#endif

namespace corvane::testing {

// What the program's environment gains under AddressSanitizer. Mesa's software GL driver, which
// Qt's X11 platform loads for the window's frames, is unloaded again as the window goes; what it
// keeps for the process's life is then no longer reachable from its globals and is reported as
// leaks of an unknown module, which no suppression can name. Preloaded (after the sanitizer's
// runtime, which must come first), the driver stays loaded to the end, and nothing leaks.
inline EnvironmentChanges ProgramSanitizerEnvironment() {
  EnvironmentChanges changes;
#if defined(__SANITIZE_ADDRESS__)
  Dl_info runtime{};
  const std::string driver = "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so";
  if (dladdr(reinterpret_cast<void*>(&__asan_init), &runtime) != 0 && runtime.dli_fname != nullptr &&
      std::filesystem::exists(driver))
    changes["LD_PRELOAD"] = std::string(runtime.dli_fname) + ":" + driver;
#endif
  return changes;
}

// The program's environment on the X server `display` in the fresh `home` (which the test's own
// environment already points to): its own platform choice (no QT_QPA_PLATFORM), the default
// scene graph, no desktop's file dialogs (the Widgets ones on every machine), a runtime folder
// in the home, the update check at a closed loopback port, no JACK server started on demand,
// and what the sanitizer needs. The JACK server is the caller's to add (JACK_DEFAULT_SERVER).
inline EnvironmentChanges ProgramEnvironment(const std::string& display, const TempHome& home) {
  const std::string runtime = home.path() + "/runtime";
  ::mkdir(runtime.c_str(), 0700);
  EnvironmentChanges environment = {{"DISPLAY", display},
                                    {"QT_QPA_PLATFORM", std::nullopt},
                                    {"QT_QUICK_BACKEND", std::nullopt},
                                    {"QT_QPA_PLATFORMTHEME", std::nullopt},
                                    {"XDG_CURRENT_DESKTOP", std::nullopt},
                                    {"XDG_RUNTIME_DIR", runtime},
                                    {"CORVANE_UPDATE_BASE_URL", "https://127.0.0.1:9"},
                                    {"JACK_NO_START_SERVER", "1"}};
  environment.merge(ProgramSanitizerEnvironment());
  return environment;
}

}  // namespace corvane::testing
