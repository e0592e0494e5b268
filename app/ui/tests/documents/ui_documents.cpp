// ui_documents: runs Quick Test files against the real application objects. In the UI test
// environment (temporary home, offscreen software rendering unless "-platform" is given, the
// update check at a closed port, a QApplication, the JUCE bridge) it makes a UiTestRig (the
// project view model and its core, the audio engine and view context objects, registerQmlTypes,
// the 8 ms poll), offers it to QML as the singleton Rig of the test-only module Tarnu.Testing,
// and hands over to Qt Quick Test with the folder of the mirrored test files.
//
// Test files import the program's documents by their relative path in the tree
// ("../../qml/Tracks"); the documents themselves load from the compiled resources (qrc:/Tracks/…),
// so their own relative imports resolve exactly as in the program.
//
// Any QML warning or error that names a document or test file (a qrc: or file: URL) fails the
// run, unless the test expected it with ignoreWarning: the program runs itself as a child and
// reads what it printed, as Qt Test keeps the message handler while the tests run.
//
//   ui_documents [-fake-devices] [Qt Quick Test options] -input <tst_file.qml>
//
// -fake-devices gives the audio engine object a FakeAudioDeviceControl. Where the fixture
// plugins are built, Rig.installTestPlugin(name) copies one into the test home's ~/.vst3. The
// real plugin scanner sits beside this program (the project view model looks for it there).

#include <sys/prctl.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQuickTest/quicktest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ui_test_main.h"
#include "ui_test_rig.h"
#ifdef CORVANE_DOCUMENTS_TEST_PLUGINS
#include "test_plugins.h"
#endif

namespace {

constexpr const char* kChildVariable = "CORVANE_UI_DOCUMENTS_CHILD";

// A line of the run that reports a QML warning or error: Qt Test's "QWARN  : name::fn() <url>:…"
// while a test runs, the bare "<url>:…" before and after.
bool IsQmlWarning(const QByteArray& line) {
  static const QRegularExpression logged(R"(^Q(WARN|CRITICAL|FATAL|SYSTEM)\s*:.*?\(\) (qrc:|file:))");
  return line.startsWith("qrc:") || line.startsWith("file:") || logged.match(QString::fromUtf8(line)).hasMatch();
}

// Runs this program again as the child that tests, passing its output through line by line.
int SuperviseRun(int argc, char** argv) {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(kChildVariable, "1");
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  // The child ends with this process (a test timeout kills only the parent).
  child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  child.start(QFileInfo("/proc/self/exe").canonicalFilePath(), arguments);
  if (!child.waitForStarted(-1)) {
    std::fprintf(stderr, "ui_documents: cannot start the test run\n");
    return 1;
  }
  int warnings = 0;
  QByteArray pending;
  const auto passLines = [&](bool all) {
    pending += child.readAll();
    for (qsizetype end = pending.indexOf('\n'); end >= 0 || (all && !pending.isEmpty()); end = pending.indexOf('\n')) {
      const QByteArray line = end >= 0 ? pending.left(end) : pending;
      pending.remove(0, end >= 0 ? end + 1 : pending.size());
      std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
      std::fputc('\n', stdout);
      warnings += IsQmlWarning(line) ? 1 : 0;
    }
    std::fflush(stdout);
  };
  while (child.state() != QProcess::NotRunning) {
    child.waitForReadyRead(100);
    passLines(false);
  }
  child.waitForFinished(-1);
  passLines(true);
  if (child.exitStatus() != QProcess::NormalExit) {
    std::printf("ui_documents: the test run did not end normally\n");
    return 1;
  }
  if (warnings > 0) {
    std::printf("ui_documents: %d QML warning(s) in the run: a test run prints none (ignoreWarning expects one)\n",
                warnings);
    return 1;
  }
  return child.exitCode();
}

// The mirrored documents (the build folder's copy of the tree) load from the compiled
// resources instead.
class ResourceDocuments : public QQmlAbstractUrlInterceptor {
 public:
  QUrl intercept(const QUrl& url, DataType) override {
    if (!url.isLocalFile()) return url;
    static const QString mirror = QDir(CORVANE_QML_MIRROR_DIR).canonicalPath() + "/";
    const QString path = QFileInfo(url.toLocalFile()).absoluteFilePath();
    if (!path.startsWith(mirror)) return url;
    const QString inResources = path.mid(mirror.size());
    return QFile::exists(":/" + inResources) ? QUrl("qrc:/" + inResources) : url;
  }
};

class Setup : public QObject {
  Q_OBJECT

 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) { engine->addUrlInterceptor(&interceptor_); }

 private:
  ResourceDocuments interceptor_;
};

// "tst_ChapterMarkerArea_shots.qml" -> "ChapterMarkerArea".
QString SuiteName(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-input") != 0) continue;
    QString name = QFileInfo(QString::fromLocal8Bit(argv[i + 1])).completeBaseName();
    if (name.startsWith("tst_")) name.remove(0, 4);
    if (name.endsWith("_shots")) name.chop(6);
    return name;
  }
  return "documents";
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty(kChildVariable)) return SuperviseRun(argc, argv);

  std::vector<char*> arguments;
  morvish::tarnu::testing::UiTestRig::Options options;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "-fake-devices") == 0) options.fakeDeviceControl = true;
    else arguments.push_back(argv[i]);
  }
  const QString suite = SuiteName(argc, argv);
  arguments.push_back(nullptr);
  return morvish::tarnu::testing::RunUiTestProgram(
      static_cast<int>(arguments.size()) - 1, arguments.data(), [&](int count, char** rest) {
        morvish::tarnu::testing::UiTestRig rig(options);
        morvish::tarnu::testing::QmlTestRig rigObject(rig, suite);
#ifdef CORVANE_DOCUMENTS_TEST_PLUGINS
        rigObject.setTestPluginInstaller([](const QString& name) {
          const std::string plugin = name.toStdString();
          return !morvish::tarnu::testing::TestPluginBundle(plugin).empty() &&
                 !morvish::tarnu::testing::CopyTestPlugin(plugin, QDir::home().filePath(".vst3").toStdString()).empty();
        });
#endif
        qmlRegisterSingletonInstance("Tarnu.Testing", 1, 0, "Rig", &rigObject);
        Setup setup;
        return quick_test_main_with_setup(count, rest, "ui_documents", CORVANE_DOCUMENT_TESTS_DIR, &setup);
      });
}

#include "ui_documents.moc"
