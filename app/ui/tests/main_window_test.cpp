// The main window as start-up loads it (qrc:/MainWindow.qml in a QML engine with the real
// singletons), over the real project, controller, engine and files: the update check against
// a loopback server and the version prompt's two answers, the About window's page of open
// source licences, the close guard's "Save" when the write fails and when it succeeds (titled,
// and through the save dialog), the recent files, opening broken, newer and good projects with
// the window's title, the desktop's file-open request behind the unsaved-changes question,
// dropped files, an import with no track, an MP3 export with chapters, and the log lines of the
// two unexpected states.
//
// File dialogs are Qt Widgets' fallback here (the test main makes a QApplication); a test
// accepts one by choosing the file in it, as a user does.
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>
#include <string>

#include "chapter_list_view_model.h"
#include "core_fixture.h"
#include "corvane/testing/https_test_server.h"
#include "corvane/testing/scoped_env.h"
#include "corvane/testing/tools.h"
#include "corvane_ffi.h"
#include "ui_test_main.h"
#include "ui_test_rig.h"

namespace {

using morvish::tarnu::testing::UiTestRig;

// The URLs the program hands to the desktop while the test runs.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> urls;

 public slots:
  void catchUrl(const QUrl& url) { urls << url; }
};

QString ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // The update service answers with a newer version; the controller is made after the server
  // and its trust are in place.
  void initTestCase() {
    server_ = std::make_unique<HttpsTestServer>();
    server_->set_releases(R"([{"version": "0.5.0"}, {"version": "0.3.9"}])");
    base_ = std::make_unique<corvane::testing::ScopedEnv>("CORVANE_UPDATE_BASE_URL", server_->base_url());
    trust_ = std::make_unique<corvane::testing::ScopedEnv>("CORVANE_UPDATE_CA_FILE", server_->ca_file());
    rig_ = std::make_unique<UiTestRig>();
    // One engine for the run: the singletons are instances that one engine may use.
    engine_ = std::make_unique<QQmlEngine>();
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher_, "catchUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher_, "catchUrl");
  }
  void cleanupTestCase() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    engine_.reset();
    rig_.reset();
    trust_.reset();
    base_.reset();
    server_.reset();
  }
  void init() {
    rig_->resetProject();
    QVERIFY(!project().hasUnsavedChanges());
    window_ = makeWindow();
    QVERIFY(window_ != nullptr);
  }
  void cleanup() {
    for (QQuickWindow* dialog : {dialog("unsavedChangesDialog"), dialog("alertDialog"), dialog("versionDialog")})
      dialog->close();
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* fileDialog = qobject_cast<QFileDialog*>(widget)) fileDialog->close();
    window_->setProperty("closeWithoutCheck", true);
    window_.reset();
    rig_->tick();
  }

  // The first window's update check finds 0.5.0: the prompt, and "Ignore" remembers it.
  void versionPromptIgnore() {
    QQuickWindow* prompt = dialog("versionDialog");
    QVERIFY(pumpUntil([&] { return prompt->isVisible(); }, std::chrono::seconds(30)));
    QCOMPARE(prompt->title(), QString("A New Version is Available"));
    QCOMPARE(prompt->property("message").toString(),
             QString("Corvane 0.5.0 is available (you have version 0.4.0), would you like to upgrade?"));
    QVERIFY(click(prompt, "abortButton"));
    const QString settings = morvish::tarnu::testing::CoreFixture::dataFolder() + "/corvane.config";
    QCOMPARE(ReadAll(settings), QString("{\n  \"ignore_version\": \"0.5.0\"\n}"));
    QVERIFY(catcher_.urls.isEmpty());
  }

  // "Upgrade" opens the releases page in the browser and then ignores the version.
  void versionPromptUpgrade() {
    const QString settings = morvish::tarnu::testing::CoreFixture::dataFolder() + "/corvane.config";
    QVERIFY(QFile::remove(settings));
    catcher_.urls.clear();
    emit project().latestAppVersionPrompt(QStringLiteral("0.5.0"), QStringLiteral("0.4.0"));
    QQuickWindow* prompt = dialog("versionDialog");
    QVERIFY(pumpUntil([&] { return prompt->isVisible(); }));
    QVERIFY(click(prompt, "confirmButton"));
    QCOMPARE(catcher_.urls, QList<QUrl>{QUrl("https://updates.corvane.invalid/releases")});
    QCOMPARE(ReadAll(settings), QString("{\n  \"ignore_version\": \"0.5.0\"\n}"));
  }

  // Help > About shows the About window, whose "Acknowledgements" asks the desktop to open the
  // page of open source licences in the program's own folder (file://<folder>/Open Source
  // Licenses.html); the build puts that page beside the program. (The version prompt, a modal
  // dialog, has been answered by now.)
  void acknowledgements() {
    catcher_.urls.clear();
    QObject* about = window_->property("mainMenu").value<QObject*>()->findChild<QObject*>("aboutAction");
    QVERIFY(about != nullptr);
    QVERIFY(invoke(about, "trigger"));
    QQuickWindow* aboutWindow = dialog("aboutWindow");
    QVERIFY(pumpUntil([&] { return aboutWindow->isVisible() && aboutWindow->isExposed(); }));
    QCOMPARE(aboutWindow->title(), QString("About Corvane"));
    auto* button = aboutWindow->findChild<QQuickItem*>("acknowledgementsButton");
    QVERIFY(button != nullptr && button->isVisible());
    QTest::mouseClick(aboutWindow, Qt::LeftButton, {},
                      button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    QVERIFY(pumpUntil([&] { return !catcher_.urls.isEmpty(); }));
    aboutWindow->close();
    const QString page = QCoreApplication::applicationDirPath() + "/Open Source Licenses.html";
    QCOMPARE(catcher_.urls, QList<QUrl>{QUrl::fromLocalFile(page)});
    QCOMPARE(catcher_.urls.front().toString(QUrl::FullyDecoded), "file://" + page);
#if defined(CORVANE_PROGRAM_FOLDER)
    QVERIFY(QFileInfo(QStringLiteral(CORVANE_PROGRAM_FOLDER "/Open Source Licenses.html")).isFile());
#endif
  }

  // A titled project whose folder became a regular file: "Save" fails, the alert says so and
  // the window stays with the work; once the folder is back the same answer saves and closes.
  void closeSaveFailsTitled() {
    const QString folder = QDir::home().filePath("Show");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/Episode.corvane";
    QVERIFY(invoke(window_.get(), "saveChosen", QUrl::fromLocalFile(path)));
    QCOMPARE(project().projectLoadPath(), QUrl::fromLocalFile(path));
    edit();
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(WriteAll(folder, "not a folder"));

    QVERIFY(!closeWindow());
    QVERIFY(click(dialog("unsavedChangesDialog"), "confirmButton"));
    QVERIFY(alertShows("Save Project Error"));
    QCOMPARE(alertMessage(), QString("An error occurred when saving project '%1'.").arg(path));
    QVERIFY(window_->isVisible());
    QVERIFY(click(dialog("alertDialog"), "confirmButton"));

    QVERIFY(QFile::remove(folder));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(!closeWindow());
    QVERIFY(click(dialog("unsavedChangesDialog"), "confirmButton"));
    QVERIFY(pumpUntil([&] { return !window_->isVisible(); }));
    QVERIFY(QFile::exists(path));
    QVERIFY(!dialog("alertDialog")->isVisible());
  }

  // The same for an untitled project, through the save dialog: a file that cannot be written
  // keeps the window; one that can, chosen in the dialog, saves and closes.
  void closeSaveFailsUntitled() {
    edit();
    QVERIFY(!closeWindow());
    QVERIFY(click(dialog("unsavedChangesDialog"), "confirmButton"));
    QFileDialog* chooser = fileDialog();
    QVERIFY(chooser != nullptr);
    QCOMPARE(chooser->acceptMode(), QFileDialog::AcceptSave);
    const QString blocker = QDir::home().filePath("Blocker");
    QVERIFY(WriteAll(blocker, "a file"));
    QVERIFY(invoke(window_.get(), "saveChosen", QUrl::fromLocalFile(blocker + "/Untitled.corvane")));
    chooser->reject();
    QVERIFY(alertShows("Save Project Error"));
    QVERIFY(window_->isVisible());
    QVERIFY(click(dialog("alertDialog"), "confirmButton"));

    // Cancelling the dialog keeps the window too.
    QVERIFY(!closeWindow());
    QVERIFY(click(dialog("unsavedChangesDialog"), "confirmButton"));
    chooser = fileDialog();
    QVERIFY(chooser != nullptr);
    chooser->reject();
    QVERIFY(pumpUntil([&] { return fileDialog() == nullptr; }));
    QVERIFY(window_->isVisible());

    const QString path = QDir::home().filePath("Saved From Dialog.corvane");
    QVERIFY(!closeWindow());
    QVERIFY(click(dialog("unsavedChangesDialog"), "confirmButton"));
    chooser = fileDialog();
    QVERIFY(chooser != nullptr);
    choose(chooser, path);
    QVERIFY(pumpUntil([&] { return !window_->isVisible(); }));
    QVERIFY(QFile::exists(path));
    QCOMPARE(project().projectLoadPath(), QUrl::fromLocalFile(path));
  }

  // Saved files enter "Open Recent" newest first from its third place; the last one reopens by
  // its exact name, a deleted one fails and leaves, "Clear" empties the list.
  void recentFiles() {
    QObject* menu = window_->property("mainMenu").value<QObject*>();
    QObject* recent = menu->findChild<QObject*>("recentMenu");
    QObject* reopen = menu->findChild<QObject*>("reopenLastAction");
    QObject* clear = menu->findChild<QObject*>("clearRecentAction");
    QVERIFY(recent && reopen && clear);
    QVERIFY(invoke(clear, "trigger"));
    QVERIFY(!reopen->property("enabled").toBool());

    const QString a = QDir::home().filePath("A.corvane");
    const QString episode = QDir::home().filePath("Episode #3.corvane");
    QVERIFY(invoke(window_.get(), "saveChosen", QUrl::fromLocalFile(a)));
    QVERIFY(invoke(window_.get(), "saveChosen", QUrl::fromLocalFile(episode)));
    QVERIFY(pumpUntil([&] { return recent->property("count").toInt() == 6; }));
    QCOMPARE(itemText(recent, 0), QString("Reopen Last Project"));
    QCOMPARE(itemText(recent, 2), episode);
    QCOMPARE(itemText(recent, 3), a);
    QVERIFY(reopen->property("enabled").toBool());

    rig_->resetProject();
    QCOMPARE(window_->title(), QString("Corvane"));
    QVERIFY(invoke(reopen, "trigger"));
    QCOMPARE(project().projectLoadPath(), QUrl::fromLocalFile(episode));
    QCOMPARE(window_->title(), QString("Episode #3"));

    QVERIFY(QFile::remove(a));
    QVERIFY(invoke(menuItem(recent, 3), "triggered"));
    QVERIFY(alertShows("Failed to Open Project"));
    QCOMPARE(alertMessage(), QString("Failed to open project at \"%1\".\nThis project may be corrupted.")
                                 .arg(QUrl::fromLocalFile(a).toString()));
    QVERIFY(pumpUntil([&] { return recent->property("count").toInt() == 5; }));
    QCOMPARE(itemText(recent, 2), episode);
    QVERIFY(click(dialog("alertDialog"), "confirmButton"));

    QVERIFY(invoke(clear, "trigger"));
    QVERIFY(pumpUntil([&] { return recent->property("count").toInt() == 4; }));
    QVERIFY(!reopen->property("enabled").toBool());
    QVERIFY(!clear->property("enabled").toBool());
  }

  // A broken file and one from a newer program give their alerts; a good one titles the window.
  void openAndTitle() {
    const QString garbage = QDir::home().filePath("garbage.corvane");
    QVERIFY(WriteAll(garbage, "{ this is not json"));
    QVERIFY(invoke(window_.get(), "openChosen", QUrl::fromLocalFile(garbage)));
    QVERIFY(alertShows("Failed to Open Project"));
    QCOMPARE(alertMessage(), QString("Failed to open project at \"%1\".\nThis project may be corrupted.")
                                 .arg(QUrl::fromLocalFile(garbage).toString()));
    QVERIFY(click(dialog("alertDialog"), "confirmButton"));

    const QString show = QDir::home().filePath("My Show.corvane");
    QVERIFY(invoke(window_.get(), "saveChosen", QUrl::fromLocalFile(show)));
    const QString newer = QDir::home().filePath("newer.corvane");
    QString text = ReadAll(show);
    static const QRegularExpression version(R"("version": 1\b)");
    QVERIFY(text.contains(version));
    text.replace(version, QStringLiteral("\"version\": 2"));
    QVERIFY(WriteAll(newer, text.toUtf8()));
    rig_->resetProject();
    QVERIFY(invoke(window_.get(), "openChosen", QUrl::fromLocalFile(newer)));
    QVERIFY(alertShows("Failed to Open Project"));
    QCOMPARE(alertMessage(), QString("Failed to open project at \"%1\".\nThis project requires a newer version of Corvane.")
                                 .arg(QUrl::fromLocalFile(newer).toString()));
    QVERIFY(click(dialog("alertDialog"), "confirmButton"));
    QCOMPARE(window_->title(), QString("Corvane"));

    QVERIFY(invoke(window_.get(), "openChosen", QUrl::fromLocalFile(show)));
    QCOMPARE(window_->title(), QString("My Show"));
    QVERIFY(!dialog("alertDialog")->isVisible());
  }

  // The desktop's request to open a file waits behind the question while there are changes.
  void fileOpenEventWaits() {
    const QString show = QDir::home().filePath("Requested.corvane");
    QVERIFY(invoke(window_.get(), "saveChosen", QUrl::fromLocalFile(show)));
    rig_->resetProject();
    edit();
    emit project().receivedFileOpenEvent(QUrl::fromLocalFile(show));
    QQuickWindow* question = dialog("unsavedChangesDialog");
    QVERIFY(pumpUntil([&] { return question->isVisible(); }));
    QCOMPARE(window_->title(), QString("Corvane"));
    QVERIFY(click(question, "cancelButton"));
    QCOMPARE(window_->title(), QString("Requested"));
  }

  // A project file dropped on the window opens; an audio file dropped on the header does not.
  void drops() {
    const QString show = QDir::home().filePath("Dropped.corvane");
    QVERIFY(invoke(window_.get(), "saveChosen", QUrl::fromLocalFile(show)));
    rig_->resetProject();
    const QString tone = QDir::home().filePath("dropped.wav");
    QVERIFY(corvane::testing::run_tool({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", tone.toStdString(), "synth",
                                        "0.5", "sine", "440"}));
    QQuickItem* header = window_->property("headerArea").value<QQuickItem*>();
    const QPoint onHeader = header->mapToScene(QPointF(40, 30)).toPoint();
    QVERIFY(!drop(onHeader, QUrl::fromLocalFile(tone)));
    QCOMPARE(window_->title(), QString("Corvane"));
    QCOMPARE(project().projectLoadPath(), QUrl());

    QVERIFY(drop(QPoint(window_->width() / 2, window_->height() / 2), QUrl::fromLocalFile(show)));
    QCOMPARE(window_->title(), QString("Dropped"));
  }

  // With every track deleted, an import shows the view model's reason and nothing stops.
  void importWithoutTrack() {
    QObject* tracks = window_->property("tracksArea").value<QObject*>()->property("trackList").value<QObject*>();
    QVERIFY(tracks != nullptr);
    while (tracks->property("numberOfTracks").toInt() > 0) QVERIFY(invoke(tracks, "deleteTrack", 0));
    const QString tone = QDir::home().filePath("lonely.wav");
    QVERIFY(corvane::testing::run_tool({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", tone.toStdString(), "synth",
                                        "0.5", "sine", "440"}));
    QVERIFY(invoke(window_.get(), "importChosen", QUrl::fromLocalFile(tone)));
    QVERIFY(alertShows("File Import Failed", std::chrono::seconds(30)));
    QVERIFY(alertMessage().contains("there is no track to place it on"));
    rig_->tick();
    QVERIFY(window_->isVisible());
  }

  // Export: the window's choices reach the file, an MP3 with its two chapters, and the footer
  // says where it went.
  void exportMp3WithChapters() {
    const QString tone = QDir::home().filePath("clip.wav");
    QVERIFY(corvane::testing::run_tool({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", tone.toStdString(), "synth",
                                        "2", "sine", "440"}));
    ProjectController* controller = rig_->fixture().controller();
    const auto clipCount = [controller] {
      std::size_t clips = 0;
      for (std::size_t i = 0; i < project_track_count(controller); ++i) {
        const std::int64_t track = project_track_id_at(controller, i);
        if (track >= 0) clips += project_clip_count(controller, static_cast<std::uint64_t>(track));
      }
      return clips;
    };
    const std::size_t before = clipCount();
    QVERIFY(invoke(window_.get(), "importChosen", QUrl::fromLocalFile(tone)));
    // The import has ended when its clip is in the document; the export's end (and so which
    // chapters it keeps) is the last clip's end. The view's end of the project cannot tell: it
    // reads at least the visible width.
    QVERIFY(pumpUntil([&] { return clipCount() == before + 1; }, std::chrono::seconds(30)));
    rig_->render(0.05);
    rig_->tick();
    project_add_chapter(controller, 0.0);
    project_add_chapter(controller, 1.0);

    QObject* exporter = window_->property("exportWindow").value<QObject*>();
    QVERIFY(QMetaObject::invokeMethod(exporter, "startExport", Q_ARG(QString, "MP3"), Q_ARG(int, 44100), Q_ARG(int, 1)));
    QFileDialog* chooser = fileDialog();
    QVERIFY(chooser != nullptr);
    QCOMPARE(chooser->defaultSuffix(), QString("mp3"));
    const QString path = QDir::home().filePath("Episode.mp3");
    choose(chooser, path);
    QVERIFY(pumpUntil([&] { return project().exportProgress() >= 0 || QFile::exists(path); }));
    QVERIFY(pumpUntil([&] { return project().exportProgress() < 0; }, std::chrono::seconds(60)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(3), QByteArray("ID3"));
    std::string chapters;
    QVERIFY(corvane::testing::run_tool({"ffprobe", "-v", "error", "-show_chapters", "-of", "csv", path.toStdString()},
                                       &chapters));
    QCOMPARE(QString::fromStdString(chapters).count(QStringLiteral("chapter,")), 2);
    QQuickItem* footer = window_->property("footerArea").value<QQuickItem*>();
    QObject* prompt = footer->findChild<QObject*>("promptText");
    QVERIFY(prompt != nullptr);
    QVERIFY(pumpUntil([&] { return prompt->property("visible").toBool(); }));
    QCOMPARE(prompt->property("text").toString(), QString("Project exported to '%1'.").arg(path));
  }

  // Selecting a chapter (which clears the clip selection) enables "Delete" through the
  // project's change signal.
  void selectedChapterEnablesDelete() {
    morvish::tarnu::ChapterListViewModel chapters;
    chapters.setProject(&project());
    chapters.addChapterAt(1.0);
    QCOMPARE(chapters.rowCount(), 1);
    QObject* del = window_->property("mainMenu").value<QObject*>()->findChild<QObject*>("deleteAction");
    QVERIFY(del != nullptr);
    QVERIFY(!project().hasSelectedClips());
    QVERIFY(!del->property("enabled").toBool());
    QObject* chapter = chapters.data(chapters.index(0), 257).value<QObject*>();
    QVERIFY(chapter != nullptr);
    chapters.selectChapter(chapter->property("chapterId").toInt());
    QVERIFY(project().hasSelectedChapters());
    QVERIFY(del->property("enabled").toBool());
    chapters.deselectChapter();
    QVERIFY(!del->property("enabled").toBool());
  }

  // The two states no gesture should reach are logged as errors: a recording without playback
  // toggled by the header, and a second question while one waits.
  void unexpectedStatesAreLogged() {
    QQuickItem* header = window_->property("headerArea").value<QQuickItem*>();
    project().startRecording();
    rig_->render(0.1);
    QVERIFY(pumpUntil([&] { return project().isRecording(); }));
    QVERIFY(!project().isPlaying());
    QTest::ignoreMessage(QtCriticalMsg, "An unexcpeted case is that player is off and recorder is on.");
    QVERIFY(invoke(header, "toggleRecording"));
    rig_->render(0.1);
    QVERIFY(pumpUntil([&] { return !project().isRecording(); }));
    QVERIFY(!project().isPlaying());

    edit();
    QObject* menu = window_->property("mainMenu").value<QObject*>();
    QVERIFY(invoke(menu, "newProject"));
    QTest::ignoreMessage(QtCriticalMsg, "resetting the completion handler may result in something unexpected");
    QVERIFY(invoke(menu, "newProject"));
    QVERIFY(click(dialog("unsavedChangesDialog"), "abortButton"));
  }

 private:
  morvish::tarnu::ProjectViewModel& project() { return rig_->project(); }

  std::unique_ptr<QQuickWindow> makeWindow() {
    QQmlComponent component(engine_.get(), QUrl(QStringLiteral("qrc:/MainWindow.qml")));
    if (!component.isReady()) {
      qWarning("%s", qPrintable(component.errorString()));
      return nullptr;
    }
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (window && !QTest::qWaitForWindowExposed(window.get())) return nullptr;
    return window;
  }
  // An absolute path in the dialog's file name field and Return, as a user types it (set whole:
  // typed key by key, the completer's list would take the Return).
  static void choose(QFileDialog* chooser, const QString& path) {
    auto* field = chooser->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(field != nullptr);
    field->setText(path);
    QTest::keyClick(field, Qt::Key_Return);
  }
  QQuickWindow* dialog(const char* name) { return window_->property(name).value<QQuickWindow*>(); }
  // The visible file dialog (Qt Widgets' fallback), or null.
  static QFileDialog* fileDialog() {
    QFileDialog* found = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!found && std::chrono::steady_clock::now() < deadline) {
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<QFileDialog*>(widget); candidate && candidate->isVisible()) found = candidate;
      if (!found) QTest::qWait(10);
    }
    return found;
  }
  bool pumpUntil(const std::function<bool()>& predicate,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return rig_->fixture().pumpUntil(predicate, timeout);
  }
  // A method of a document or a view model, by name, with its argument as typed there.
  static bool invoke(QObject* target, const char* method) { return QMetaObject::invokeMethod(target, method); }
  static bool invoke(QObject* target, const char* method, const QUrl& url) {
    return QMetaObject::invokeMethod(target, method, Q_ARG(QUrl, url));
  }
  static bool invoke(QObject* target, const char* method, int value) {
    return QMetaObject::invokeMethod(target, method, Q_ARG(int, value));
  }
  // A click on the dialog's button (confirmButton, cancelButton, abortButton); true once the
  // dialog went away.
  bool click(QQuickWindow* dialog, const char* button) {
    if (!pumpUntil([&] { return dialog->isVisible() && dialog->isExposed(); })) return false;
    // A window's declared items are its QObject children.
    QQuickItem* item = dialog->findChild<QQuickItem*>(button);
    if (!item || !item->isVisible()) return false;
    QTest::mouseClick(dialog, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    return pumpUntil([&] { return !dialog->isVisible(); });
  }
  bool alertShows(const QString& title, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    QQuickWindow* alert = dialog("alertDialog");
    return pumpUntil([&] { return alert->isVisible() && alert->title() == title; }, timeout);
  }
  QString alertMessage() { return dialog("alertDialog")->property("message").toString(); }
  // The window's close button: true when the window went away.
  bool closeWindow() {
    window_->close();
    rig_->tick();
    return !window_->isVisible();
  }
  // An edit that leaves the document changed.
  void edit() {
    QObject* tracks = window_->property("tracksArea").value<QObject*>()->property("trackList").value<QObject*>();
    QVERIFY(invoke(tracks, "addTrack", 1));
    rig_->tick();
    QVERIFY(project().hasUnsavedChanges());
  }
  static QObject* menuItem(QObject* menu, int index) {
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
    return item;
  }
  static QString itemText(QObject* menu, int index) {
    QObject* item = menuItem(menu, index);
    return item ? item->property("text").toString() : QString();
  }
  // A file drag entering at `at` and dropped there, as a file manager sends it; true when the
  // window took the drop.
  bool drop(QPoint at, const QUrl& url) {
    QMimeData data;
    data.setUrls({url});
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_.get(), &enter);
    if (!enter.isAccepted()) {
      QDragLeaveEvent leave;
      QCoreApplication::sendEvent(window_.get(), &leave);
      return false;
    }
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_.get(), &dropped);
    rig_->tick();
    return dropped.isAccepted();
  }

  std::unique_ptr<HttpsTestServer> server_;
  std::unique_ptr<corvane::testing::ScopedEnv> base_;
  std::unique_ptr<corvane::testing::ScopedEnv> trust_;
  std::unique_ptr<UiTestRig> rig_;
  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<QQuickWindow> window_;
  UrlCatcher catcher_;
};

CORVANE_UI_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
