/*
 * Forwards the operating system's file-open requests as a signal, then lets QApplication handle
 * every event as usual.
 */
#include "application.h"

#include <QFileOpenEvent>

namespace morvish::tarnu {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::event(QEvent* event) {
  if (event->type() == QEvent::FileOpen) emit fileOpenEvent(static_cast<QFileOpenEvent*>(event)->url());
  return QApplication::event(event);
}

}  // namespace morvish::tarnu
