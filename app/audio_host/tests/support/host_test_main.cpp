// The main of every host test program: a Qt application and the JUCE bridge around the tests,
// in the order the application makes and destroys them. Fails the run when JUCE's message
// manager outlives the bridge. Cheap enough for test discovery: nothing is started here.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

#include "juce_qt_bridge.h"
#include "pump_until.h"

namespace {
morvish::tarnu::JuceQtBridge* the_bridge = nullptr;
}

morvish::tarnu::JuceQtBridge& morvish::tarnu::testing::Bridge() { return *the_bridge; }

int main(int argc, char** argv) {
  // Without a display JUCE asks the X library for ":0", which falls back to TCP on "localhost"
  // when no local socket exists: a name lookup in every program that loads a plugin. Nor may it
  // be the local socket of display 0: a test that starts its own X server may be given that
  // number, and a plugin here would then talk to that server and die with it. No server takes
  // display -1, so the X library fails at once, on the machine.
  if (std::getenv("DISPLAY") == nullptr) setenv("DISPLAY", "unix:-1", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication application(argc, argv);
  int result = 0;
  {
    morvish::tarnu::JuceQtBridge bridge;
    the_bridge = &bridge;
    result = RUN_ALL_TESTS();
    the_bridge = nullptr;
  }
  if (juce::MessageManager::getInstanceWithoutCreating() != nullptr) {
    std::fprintf(stderr, "JUCE's message manager still exists after the bridge was destroyed\n");
    return 1;
  }
  return result;
}
