#pragma once
// What the host test mains that show windows (host_gui_test_main.cpp, host_x11_test_main.cpp)
// record: every Qt warning, critical or fatal message of the run, in order, as "category:
// message". A broken QML import or binding, or an X error that Qt sees ("qt.qpa.xcb"), shows up
// here only, so a test that loads a document or opens a window asserts that nothing came. The
// offscreen platform's remark on every size limit set on a window says nothing about the program
// and is left out. Qt may report from its own threads (the scene graph, the QML type loader,
// the xcb event reader); the record is guarded.

#include <QStringList>

namespace morvish::tarnu::testing {

// Installs the recording handler in front of the one installed so far (which still prints every
// message); RestoreQtMessageHandler puts that one back. Main thread, around the application.
void RecordQtWarnings();
void RestoreQtMessageHandler();

// The messages recorded since the last call; the record starts empty again.
QStringList TakeQtWarnings();

}  // namespace morvish::tarnu::testing
