// The main of the host test programs that open real X11 windows (plugin editors): the GUI host
// test main's temporary home, QGuiApplication and JUCE bridge, on a private X server (Xvfb)
// that it starts first, with Qt on its X11 platform (xcb). DISPLAY and QT_QPA_PLATFORM are set
// before the application and before any thread. Closing the last window does not quit, and
// every Qt warning is recorded (gui_warnings.h) besides being printed: an X error that Qt sees
// arrives as a "qt.qpa.xcb" warning. Fails the run when JUCE's message manager outlives the
// bridge or when Qt warned after the last test. The server stops after the application is
// gone. Listing the tests (test discovery) starts nothing.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QGuiApplication>

#include <juce_events/juce_events.h>

#include <cstdio>
#include <optional>
#include <string>

#include "corvane/testing/scoped_env.h"
#include "corvane/testing/temp_home.h"
#include "corvane/testing/xvfb_server.h"
#include "gui_warnings.h"
#include "juce_qt_bridge.h"
#include "pump_until.h"

namespace {

morvish::tarnu::JuceQtBridge* the_bridge = nullptr;

}  // namespace

morvish::tarnu::JuceQtBridge& morvish::tarnu::testing::Bridge() { return *the_bridge; }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  int result = 0;
  {
    corvane::testing::TempHome home;
    const std::string runtime_folder = home.path() + "/runtime";
    ::mkdir(runtime_folder.c_str(), 0700);
    corvane::testing::ScopedEnv runtime("XDG_RUNTIME_DIR", runtime_folder);
    std::optional<corvane::testing::XvfbServer> server(std::in_place);
    if (!server->error().empty()) {
      std::fprintf(stderr, "no X server for the tests: %s\n", server->error().c_str());
      return 1;
    }
    corvane::testing::ScopedEnv display("DISPLAY", server->display());
    corvane::testing::ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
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
    for (const QString& warning : morvish::tarnu::testing::TakeQtWarnings()) {
      std::fprintf(stderr, "Qt warned after the tests: %s\n", qPrintable(warning));
      result = 1;
    }
    server.reset();
  }
  if (juce::MessageManager::getInstanceWithoutCreating() != nullptr) {
    std::fprintf(stderr, "JUCE's message manager still exists after the bridge was destroyed\n");
    return 1;
  }
  return result;
}
