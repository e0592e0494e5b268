// The start-up benchmark's comparator: the least a Qt Quick program does to show a window (a
// QGuiApplication, a QQmlApplicationEngine, a 1280 x 800 Window with one Text), printing
// "[INFO] first frame" at the window's first frame, as the program does with
// CORVANE_REPORT_FIRST_FRAME. Runs until it is stopped.

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  QQmlApplicationEngine engine;
  engine.loadData(R"(
import QtQuick
Window {
    width: 1280
    height: 800
    visible: true
    title: "Bare window"
    Text { anchors.centerIn: parent; text: "Corvane" }
}
)");
  if (engine.rootObjects().isEmpty()) return 1;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  if (window == nullptr) return 1;
  QObject::connect(
      window, &QQuickWindow::frameSwapped, window,
      [] {
        std::fputs("[INFO] first frame\n", stdout);
        std::fflush(stdout);
      },
      Qt::SingleShotConnection);
  return QGuiApplication::exec();
}
