#pragma once
// What the GUI host test main (host_gui_test_main.cpp) records: every Qt warning, critical or
// fatal message of the run, in order. A broken QML import or binding shows up here only, so a
// test that loads a document asserts that nothing came. GUI thread only.

#include <QStringList>

namespace morvish::tarnu::testing {

// The messages recorded since the last call; the record starts empty again.
QStringList TakeQtWarnings();

}  // namespace morvish::tarnu::testing
