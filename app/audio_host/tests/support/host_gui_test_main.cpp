// The main of the host test programs that show windows: the host test main's Qt application
// and JUCE bridge, with a QGuiApplication in place of the core application and in a temporary
// home (XDG_RUNTIME_DIR a 0700 folder inside it, which Qt wants). Unless the caller chose
// otherwise, the windows are offscreen, Qt Quick paints in software and its controls take the
// program's Basic style. Closing the last window
// does not quit, and every Qt warning is recorded (gui_warnings.h) besides being printed.
// Listing the tests (test discovery) makes no application.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QGuiApplication>

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "corvane/testing/scoped_env.h"
#include "corvane/testing/temp_home.h"
#include "gui_warnings.h"
#include "juce_qt_bridge.h"
#include "pump_until.h"

namespace {

morvish::tarnu::JuceQtBridge* the_bridge = nullptr;

}  // namespace

morvish::tarnu::JuceQtBridge& morvish::tarnu::testing::Bridge() { return *the_bridge; }

int main(int argc, char** argv) {
  // See host_test_main.cpp: no name lookup for a display JUCE does not need.
  if (std::getenv("DISPLAY") == nullptr) setenv("DISPLAY", "unix:-1", 0);
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  int result = 0;
  {
    corvane::testing::TempHome home;
    const std::string runtime_folder = home.path() + "/runtime";
    ::mkdir(runtime_folder.c_str(), 0700);
    corvane::testing::ScopedEnv runtime("XDG_RUNTIME_DIR", runtime_folder);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_QUICK_BACKEND", "software", 0);
    // The program selects the Basic style of Qt Quick Controls at start-up.
    setenv("QT_QUICK_CONTROLS_STYLE", "Basic", 0);
    morvish::tarnu::testing::RecordQtWarnings();
    {
      QGuiApplication application(argc, argv);
      QGuiApplication::setQuitOnLastWindowClosed(false);
      morvish::tarnu::JuceQtBridge bridge;
      the_bridge = &bridge;
      result = RUN_ALL_TESTS();
      the_bridge = nullptr;
    }
    morvish::tarnu::testing::RestoreQtMessageHandler();
  }
  if (juce::MessageManager::getInstanceWithoutCreating() != nullptr) {
    std::fprintf(stderr, "JUCE's message manager still exists after the bridge was destroyed\n");
    return 1;
  }
  return result;
}
