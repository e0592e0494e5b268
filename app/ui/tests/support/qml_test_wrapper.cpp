// Runs one Quick Test file with the stock qmltestrunner in a fresh temporary home (HOME and the
// XDG folders, XDG_RUNTIME_DIR a 0700 folder inside it), Qt Quick painting in software, the
// program's control style and the update check at a closed local port, and fails the run on any
// QML or Qt warning the runner printed, which qmltestrunner itself lets pass.
//
//   corvane_qml_test_wrapper <qmltestrunner> <arguments...>

#include <sys/stat.h>

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <string>

#include "corvane/testing/temp_home.h"

namespace {

// qmltestrunner prints the warnings of a test function as "QWARN", and those of loading a
// document as "<url>:<line>:<column>: <message>" or "... QML ... warning" lines.
bool IsWarning(const QByteArray& line) {
  return line.startsWith("QWARN") || line.startsWith("file://") || line.startsWith("qrc:") ||
         line.contains(": QML ") || line.startsWith("Warning:");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: corvane_qml_test_wrapper <qmltestrunner> <arguments...>\n");
    return 2;
  }
  corvane::testing::TempHome home;
  const std::string runtime_folder = home.path() + "/runtime";
  ::mkdir(runtime_folder.c_str(), 0700);

  QProcess runner;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime_folder));
  environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
  environment.insert(QStringLiteral("QT_QUICK_CONTROLS_STYLE"), QStringLiteral("Basic"));
  // As the UI test main: no update check of a stray controller reaches the network.
  environment.insert(QStringLiteral("CORVANE_UPDATE_BASE_URL"), QStringLiteral("https://127.0.0.1:9"));
  runner.setProcessEnvironment(environment);
  runner.setProcessChannelMode(QProcess::MergedChannels);
  QStringList arguments;
  for (int i = 2; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  runner.start(QString::fromLocal8Bit(argv[1]), arguments);
  if (!runner.waitForStarted(-1)) {
    std::fprintf(stderr, "cannot start %s\n", argv[1]);
    return 1;
  }
  runner.waitForFinished(-1);
  const QByteArray output = runner.readAll();
  std::fwrite(output.constData(), 1, static_cast<std::size_t>(output.size()), stdout);
  int warnings = 0;
  for (const QByteArray& line : output.split('\n')) warnings += IsWarning(line) ? 1 : 0;
  if (runner.exitStatus() != QProcess::NormalExit) {
    std::fprintf(stdout, "qmltestrunner did not end normally\n");
    return 1;
  }
  if (warnings > 0) {
    std::fprintf(stdout, "%d warning line(s) in the run: a test run prints none\n", warnings);
    return 1;
  }
  return runner.exitCode();
}
