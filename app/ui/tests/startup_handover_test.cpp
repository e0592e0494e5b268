// The project file of the command line and of the system's file-open requests, as start-up
// hands them to the user interface: the argument read, made absolute, and emitted once as the
// view model's receivedFileOpenEvent; a QFileOpenEvent sent to the program's Application takes
// the same road.

#include <QDir>
#include <QFileOpenEvent>
#include <QSignalSpy>
#include <QTest>

#include "application.h"
#include "core_fixture.h"
#include "project_view_model.h"
#include "startup.h"
#include "ui_test_main.h"

using morvish::tarnu::Application;
using morvish::tarnu::ProjectViewModel;
using morvish::tarnu::testing::CoreFixture;

class StartupHandoverTest : public QObject {
  Q_OBJECT

 private slots:
  void fileArgument_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    QTest::newRow("none") << QStringList{"corvane"} << QString();
    QTest::newRow("one") << QStringList{"corvane", "/home/a/Episode 1.corvane"} << "/home/a/Episode 1.corvane";
    QTest::newRow("three, the first kept")
        << QStringList{"corvane", "/home/a/First.corvane", "/home/a/Second.corvane", "--x"}
        << "/home/a/First.corvane";
    // A relative path would land in the recent-files list relative to the folder it was typed in.
    QTest::newRow("relative") << QStringList{"corvane", "shows/Episode 2.corvane"}
                              << QDir::current().absoluteFilePath("shows/Episode 2.corvane");
  }
  void fileArgument() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    QCOMPARE(morvish::tarnu::fileArgument(arguments), file);
  }

  void handOverEmitsTheFileOnceAndNothingForNone() {
    CoreFixture core;
    QSignalSpy opened(&core.viewModel(), &ProjectViewModel::receivedFileOpenEvent);
    morvish::tarnu::handOverFileArgument(core.viewModel(), QString());
    QCOMPARE(opened.count(), 0);
    morvish::tarnu::handOverFileArgument(core.viewModel(), "/home/a/Episode 1.corvane");
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.at(0).at(0).toUrl(), QUrl::fromLocalFile("/home/a/Episode 1.corvane"));
  }

  void fileOpenEventReachesTheViewModel() {
    auto* application = qobject_cast<Application*>(QCoreApplication::instance());
    QVERIFY(application != nullptr);
    CoreFixture core(false, application);
    QSignalSpy opened(&core.viewModel(), &ProjectViewModel::receivedFileOpenEvent);
    const QUrl url = QUrl::fromLocalFile("/home/a/Opened by the system.corvane");

    // QApplication leaves a file-open event unhandled (false) and takes a timer event (true):
    // the result is always the base class's.
    QFileOpenEvent event(url);
    QCOMPARE(application->event(&event), false);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.at(0).at(0).toUrl(), url);

    QTimerEvent other(987654);
    QCOMPARE(application->event(&other), true);
    QCOMPARE(opened.count(), 1);
  }
};

CORVANE_UI_TEST_MAIN(StartupHandoverTest)
#include "startup_handover_test.moc"
