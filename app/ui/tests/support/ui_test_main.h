#pragma once
// The main of every UI test program: CORVANE_UI_TEST_MAIN(TestClass) at the end of the test's
// source. In this order: a temporary home (HOME and the XDG folders, with XDG_RUNTIME_DIR a
// 0700 folder inside it), the offscreen platform with Qt Quick's software backend (unless the
// command line names a platform: then that one with the default scene graph), the update
// check pointed at a closed local port (a test with its own server sets its URL before it
// makes a controller), the program's Application (a QApplication) named "corvane" (so the
// per-user paths are the program's), the JUCE bridge (the GUI thread becomes JUCE's message
// thread), the tests, the bridge destroyed before the application, then a bounded wait until
// the core's detached workers have ended, so that no sanitizer looks at a heap they are still tearing down.
// Returns Qt Test's result, or 1 when a worker is left.
//
// The helpers of support/testing report through gtest: outside a gtest run run_tool prints
// its failure and returns false, so check its result (QVERIFY(run_tool(...))).

#include <functional>

namespace morvish::tarnu::testing {

// Runs `runTests` (which makes the test object and returns QTest::qExec's result) inside the
// environment above.
int RunUiTestProgram(int argc, char** argv, const std::function<int(int, char**)>& runTests);

}  // namespace morvish::tarnu::testing

#define CORVANE_UI_TEST_MAIN(TestClass)                                                             \
  int main(int argc, char** argv) {                                                                 \
    return ::morvish::tarnu::testing::RunUiTestProgram(argc, argv, [](int count, char** arguments) { \
      TestClass test;                                                                               \
      return QTest::qExec(&test, count, arguments);                                                 \
    });                                                                                             \
  }
