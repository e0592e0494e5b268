#include "ui_test_main.h"

#include <sys/stat.h>


#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "application.h"
#include "corvane/testing/scoped_env.h"
#include "corvane/testing/temp_home.h"
#include "corvane/testing/threads.h"
#include "juce_qt_bridge.h"
#include "pump_until.h"

namespace {
morvish::tarnu::JuceQtBridge* the_bridge = nullptr;
}

morvish::tarnu::JuceQtBridge& morvish::tarnu::testing::Bridge() { return *the_bridge; }

namespace morvish::tarnu::testing {

int RunUiTestProgram(int argc, char** argv, const std::function<int(int, char**)>& runTests) {
  int result = 0;
  bool workersLeft = false;
  {
    corvane::testing::TempHome home;
    const std::string runtimeFolder = home.path() + "/runtime";
    ::mkdir(runtimeFolder.c_str(), 0700);
    corvane::testing::ScopedEnv runtime("XDG_RUNTIME_DIR", runtimeFolder);
    // A program run with "-platform" (the screenshot runs on a private X server) keeps Qt
    // Quick's default scene graph, which draws as the program will.
    bool platformGiven = false;
    for (int i = 1; i < argc; ++i) platformGiven = platformGiven || std::strcmp(argv[i], "-platform") == 0;
    std::optional<corvane::testing::ScopedEnv> platform;
    std::optional<corvane::testing::ScopedEnv> quickBackend;
    if (!platformGiven) {
      platform.emplace("QT_QPA_PLATFORM", "offscreen");
      quickBackend.emplace("QT_QUICK_BACKEND", "software");
    }
    // The program selects the Basic style of Qt Quick Controls at start-up.
    corvane::testing::ScopedEnv controlsStyle("QT_QUICK_CONTROLS_STYLE", "Basic");
    // A closed port: the update check of every controller fails at once, without the network.
    corvane::testing::ScopedEnv updates("CORVANE_UPDATE_BASE_URL", "https://127.0.0.1:9");
    // Without a display JUCE would ask the X library for ":0", which may end in a name lookup.
    if (std::getenv("DISPLAY") == nullptr) setenv("DISPLAY", "unix:0", 0);
    {
      Application application(argc, argv);
      QApplication::setApplicationName("corvane");
      {
        JuceQtBridge bridge;
        the_bridge = &bridge;
        result = runTests(argc, argv);
        the_bridge = nullptr;
      }
    }
    for (const char* worker : {"Drune Network T", "Calderwyn IPC D"}) {
      if (!corvane::testing::wait_until_no_threads_named(worker)) {
        std::fprintf(stderr, "the core's worker thread \"%s\" is still running at the end\n", worker);
        workersLeft = true;
      }
    }
  }
  return workersLeft ? 1 : result;
}

}  // namespace morvish::tarnu::testing
