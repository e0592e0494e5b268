// Opening a built-in effect's editor: from ShowEditor of the compressor to the editor window's
// first frame, against a bare QQuickView showing a one-Rectangle document to its first frame.
// The two alternate in the same run; the first of each (cold: the document's types, the fonts)
// is printed apart from the warm ones. Offscreen, Qt Quick painting in software, as the tests.
// A click on "E" should feel instant: goal at most 2.5 times the bare window warm, cold under
// 50 ms.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "bundled_compressor_instance.h"
#include "juce_qt_bridge.h"
#include "plugin_instance_registry.h"

namespace {

using corvane_bench::median;
using corvane_bench::print_machine;
using corvane_bench::print_ratio;

// Seconds from calling `open` until `window()` swapped its first frame; negative on a timeout.
template <class Open, class Window>
double TimeToFirstFrame(Open&& open, Window&& window) {
  QElapsedTimer timer;
  timer.start();
  open();
  QQuickWindow* shown = window();
  if (shown == nullptr) return -1.0;
  bool swapped = false;
  const auto connection = QObject::connect(shown, &QQuickWindow::frameSwapped, [&] { swapped = true; });
  while (!swapped && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QObject::disconnect(connection);
  return swapped ? static_cast<double>(timer.nsecsElapsed()) * 1e-9 : -1.0;
}

QQuickWindow* NewestWindow(const QWindowList& before) {
  for (QWindow* window : QGuiApplication::topLevelWindows())
    if (!before.contains(window)) return qobject_cast<QQuickWindow*>(window);
  return nullptr;
}

struct Rounds {
  std::vector<double> editor;
  std::vector<double> bare;
};

Rounds Measure(int rounds, const QUrl& bareDocument) {
  morvish::tarnu::PluginInstanceRegistry registry;
  Rounds times;
  for (int i = 0; i < rounds; ++i) {
    {
      morvish::tarnu::BundledCompressorInstance compressor;
      const QWindowList before = QGuiApplication::topLevelWindows();
      times.editor.push_back(TimeToFirstFrame([&] { compressor.ShowEditor(); }, [&] { return NewestWindow(before); }));
      compressor.HideEditor();
    }
    {
      auto view = std::make_unique<QQuickView>();
      times.bare.push_back(TimeToFirstFrame(
          [&] {
            view->setSource(bareDocument);
            view->resize(400, 190);
            view->show();
          },
          [&] { return view.get(); }));
    }
    QCoreApplication::processEvents();
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_QUICK_BACKEND", "software", 0);
  setenv("QT_QUICK_CONTROLS_STYLE", "Basic", 0);
  // As the host test mains: no X server takes display -1, so JUCE never reaches a test's own.
  if (std::getenv("DISPLAY") == nullptr) setenv("DISPLAY", "unix:-1", 0);
  QGuiApplication application(argc, argv);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  morvish::tarnu::JuceQtBridge bridge;

  QTemporaryDir folder;
  const QString bare = folder.filePath(QStringLiteral("Bare.qml"));
  QFile file(bare);
  if (!file.open(QIODevice::WriteOnly) || file.write("import QtQuick\nRectangle { color: \"#23212b\" }\n") < 0) return 1;
  file.close();

  const Rounds times = Measure(21, QUrl::fromLocalFile(bare));
  for (double t : times.editor)
    if (t < 0) return std::printf("an editor showed no frame within 10 s\n"), 1;
  for (double t : times.bare)
    if (t < 0) return std::printf("the bare window showed no frame within 10 s\n"), 1;

  print_machine();
  std::printf("first (cold): compressor editor %.1f ms, bare QQuickView %.1f ms (goal: editor under 50 ms)\n",
              times.editor.front() * 1e3, times.bare.front() * 1e3);
  const std::vector<double> editorWarm(times.editor.begin() + 1, times.editor.end());
  const std::vector<double> bareWarm(times.bare.begin() + 1, times.bare.end());
  print_ratio("ShowEditor of the compressor to its first frame / bare QQuickView to its first frame, warm median of 20",
              median(editorWarm), median(bareWarm), " (goal: at most 2.5)");
  return 0;
}
