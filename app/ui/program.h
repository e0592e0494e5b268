#pragma once
// The program from its first line to its last: builds every long-lived object of the desktop
// application in order on the GUI thread, loads the root document, runs the event loop and
// tears everything down in order. `main` calls it with the main window's document; a test
// program may load another root document into the same start-up.
//
// Start-up: the message handler, the Basic style of Qt Quick Controls, the X11 platform, the
// application, the SIGTERM/SIGINT handling, the JUCE bridge; then the file argument, the plugin
// catalog (reading the known-plugin list), the instance registry, the engine, the project
// controller, the project view model, the audio device controller (the default devices open
// and the engine is prepared inside its constructor, before any QML loads), the QML audio
// engine, the QML engine and the view context, the registration of the QML types, the root
// document, and the three timers (the 8 ms poll, the 5000 ms auto-save check, the 0 ms
// hand-over of the file argument). With CORVANE_REPORT_FIRST_FRAME set, the root window's first
// frame logs "[INFO] first frame" (a measuring hook).
//
// Shut-down after the loop: the device closed, "application about to exit with status code N"
// on standard output, then the timers, the QML engine, the view context, the QML audio engine,
// the device controller, the view model (which waits for an export still running: its offline
// plugin copies are in use until the export worker is done), the controller, the engine (its
// workers end), the registry, the catalog, the bridge and the application. Nothing is saved.
//
// Exit codes: the event loop's (128 + n after signal n); 1 when the engine or the controller
// cannot be made, or the root document gives no root object.

#include <QUrl>

namespace morvish::tarnu {

// The main window, the program's root document in the resource tree.
inline constexpr const char* kMainWindowDocument = "qrc:/MainWindow.qml";

int runProgram(int& argc, char** argv, const QUrl& rootDocument);

}  // namespace morvish::tarnu
