#pragma once
// The pieces of start-up that stand on their own: the project file named on the command line,
// its hand-over to the user interface, the choice of Qt's X11 platform, and the end of the
// program on SIGTERM and SIGINT.
//
// Threads: GUI thread.

#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

namespace morvish::tarnu {

class ProjectViewModel;

// The project file of the command line (the program's arguments, the program itself first):
// the first argument after the program as an absolute path, or "" without one. Further
// arguments are ignored.
QString fileArgument(const QStringList& arguments);

// What the start-up's 0 ms timer does: the view model emits receivedFileOpenEvent with the
// local-file URL of `file`, which the main window answers as a file the system asked to open;
// nothing for "".
void handOverFileArgument(ProjectViewModel& viewModel, const QString& file);

// Before the application object exists, no thread running: when QT_QPA_PLATFORM is unset or
// empty and DISPLAY is set, sets it to "xcb". A plugin editor is a native X11 window parented
// in the window's winId(), which is an X window only under Qt's xcb platform (a Wayland
// session runs the program through XWayland). Without DISPLAY nothing is set and Qt keeps its
// own choice; a value the user set, or a -platform argument, is kept.
void preferX11Platform();

// SIGTERM and SIGINT end the event loop with 128 + the signal's number, so the program shuts
// down in order (the device closed, nothing saved). The handlers only write the signal's
// number into a pipe, which a socket notifier reads on the GUI thread; a second signal of the
// same kind takes its default action. Made after the application object, at most one at a
// time; the destructor restores the default actions.
class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  TerminationSignals();
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 private:
  void readSignals();

  int pipe_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace morvish::tarnu
