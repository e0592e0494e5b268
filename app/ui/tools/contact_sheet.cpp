// Shows every control of the resource tree on one sheet (ContactSheet.qml beside the program),
// with a dialog and a dialog-type window beside it, for looking at.
//
//   contact_sheet               shows the windows until closed (scripts/contact-sheet.sh runs it
//                               under Xvfb and takes a screenshot of the screen)
//   contact_sheet --grab FILE   offscreen: saves the sheet's window as a PNG and exits; fails when
//                               loading printed a warning or the picture cannot be written

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

int warnings = 0;
QtMessageHandler previous_handler = nullptr;

void CountingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) ++warnings;
  previous_handler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  const bool grab = argc == 3 && std::strcmp(argv[1], "--grab") == 0;
  if (argc != 1 && !grab) {
    std::fprintf(stderr, "usage: contact_sheet [--grab FILE]\n");
    return 2;
  }
  // The program's control style; offscreen and in software when grabbing.
  qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
  std::unique_ptr<QTemporaryDir> runtime;
  if (grab) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    // Qt warns without a runtime folder; a temporary one is private (0700).
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
      runtime = std::make_unique<QTemporaryDir>();
      qputenv("XDG_RUNTIME_DIR", runtime->path().toLocal8Bit());
    }
  }
  previous_handler = qInstallMessageHandler(CountingHandler);
  QGuiApplication application(argc, argv);
  QQmlApplicationEngine engine;
  engine.load(QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + QStringLiteral("/ContactSheet.qml")));
  if (engine.rootObjects().isEmpty()) return 1;
  auto* sheet = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
  if (sheet == nullptr) return 1;
  if (!grab) return application.exec();

  const QString file = QString::fromLocal8Bit(argv[2]);
  int result = 1;
  // The canvases paint in the frames after the first: grab a little later.
  QObject::connect(sheet, &QQuickWindow::frameSwapped, &application, [&] {
    static bool scheduled = false;
    if (scheduled) return;
    scheduled = true;
    QTimer::singleShot(300, &application, [&] {
      const QImage image = sheet->grabWindow();
      if (image.isNull() || !image.save(file, "PNG")) {
        std::fprintf(stderr, "contact_sheet: cannot write %s\n", qPrintable(file));
      } else if (warnings > 0) {
        std::fprintf(stderr, "contact_sheet: %d warning(s) while showing the sheet\n", warnings);
      } else {
        result = 0;
      }
      QCoreApplication::quit();
    });
  });
  QTimer::singleShot(30000, &application, [] {
    std::fprintf(stderr, "contact_sheet: no frame within 30 s\n");
    QCoreApplication::quit();
  });
  application.exec();
  return result;
}
