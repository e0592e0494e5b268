#pragma once
// The program's application object. A QApplication (so a QGuiApplication), because the
// platform file dialogs fall back to Qt Widgets' dialog on Linux, which needs one. It turns the
// operating system's requests to open a file (QFileOpenEvent) into the signal fileOpenEvent,
// which the project view model forwards as receivedFileOpenEvent. On Linux files arrive on the
// command line instead (the desktop file's %f); the event is handled all the same.
//
// Threads: GUI thread.

#include <QApplication>
#include <QUrl>

namespace morvish::tarnu {

class Application : public QApplication {
  Q_OBJECT

 public:
  Application(int& argc, char** argv);

  // A QFileOpenEvent first emits fileOpenEvent with its URL; every event, that one included,
  // then goes to QApplication::event, whose result is returned.
  bool event(QEvent* event) override;

 signals:
  void fileOpenEvent(QUrl path);
};

}  // namespace morvish::tarnu
