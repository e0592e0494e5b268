#pragma once
// The real application objects behind QML documents under test, as start-up makes them: a
// CoreFixture (catalog, registry, engine, controller, project view model), the engine prepared
// for a device of 44100 Hz, 256 frames, two inputs and two outputs without latency (and no
// device: the test renders, so playing and recording are reachable and deterministic), the
// QmlAudioEngine (no device control, or a FakeAudioDeviceControl when asked), the
// QmlViewContext, registerQmlTypes, and the 8 ms poll timer. Destroyed in reverse.
//
// One rig per process: the QML registration is process-wide and happens once, with the first
// rig's objects. Plain Qt Test programs use it to load a document into a QQuickView with the
// real singletons (and to send what QML cannot, such as drops); the document runner
// ui_documents makes one for all its test files and offers it to QML as Tarnu.Testing's Rig.
//
// Threads: GUI thread only.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <utility>

#include "core_fixture.h"
#include "fake_audio_device_control.h"
#include "project_view_model.h"
#include "qml_audio_engine.h"
#include "qml_view_context.h"

class QMimeData;
class QQuickItem;
class QQuickView;
class QTimer;

namespace morvish::tarnu::testing {

class UiTestRig {
 public:
  struct Options {
    // The audio engine object gets a FakeAudioDeviceControl (fakeDevices()) in place of none.
    bool fakeDeviceControl = false;
  };

  UiTestRig() : UiTestRig(Options{}) {}
  explicit UiTestRig(Options options);
  ~UiTestRig();
  UiTestRig(const UiTestRig&) = delete;
  UiTestRig& operator=(const UiTestRig&) = delete;

  CoreFixture& fixture() { return *fixture_; }
  ProjectViewModel& project() { return fixture_->viewModel(); }
  QmlAudioEngine& audioEngine() { return *audio_engine_; }
  QmlViewContext& viewContext() { return *view_context_; }
  // Null unless the options asked for it.
  FakeAudioDeviceControl* fakeDevices() { return fake_devices_.get(); }

  // One poll of the project view model, after the events already queued.
  void tick();
  // The test acts as the device: `seconds` of audio through the engine (blocks of 256 frames),
  // every input sample `inputLevel` on both channels. The poll is not run.
  void render(double seconds, float inputLevel = 0.0f);
  // A new document through the view model (its reload frame), then one poll.
  void resetProject();

  // The document at `url` (qrc:/Tracks/ChapterMarkerArea.qml, ...) with its initial properties
  // in a shown QQuickView of the given size, exposed; null (with the errors printed) when it
  // did not load.
  std::unique_ptr<QQuickView> showDocument(const QUrl& url, const QVariantMap& initialProperties, int width,
                                           int height);

 private:
  std::unique_ptr<FakeAudioDeviceControl> fake_devices_;
  std::unique_ptr<CoreFixture> fixture_;
  std::unique_ptr<QmlAudioEngine> audio_engine_;
  std::unique_ptr<QmlViewContext> view_context_;
  std::unique_ptr<QTimer> poll_;
};

// Tarnu.Testing's singleton Rig: the rig's hands for QML test files. File names are taken in
// the temporary home; made files are WAV (a tone whose name ends in .mp3, any case, is MP3).
class QmlTestRig : public QObject {
  Q_OBJECT

 public:
  // `suite` names the screenshot folder. While it lives, the program's requests to open a
  // file: URL on the desktop are caught (openedFileUrls) and nothing is opened.
  QmlTestRig(UiTestRig& rig, QString suite, QObject* parent = nullptr);
  ~QmlTestRig() override;

  // Renders `seconds` with every input sample at `inputLevel` (linear, both channels).
  Q_INVOKABLE void render(double seconds, double inputLevel);
  // `count` polls, each after the queued events.
  Q_INVOKABLE void ticks(int count);
  // A 440 Hz stereo tone at 44100 Hz, 16 bits (WAV) or MP3, peak `amplitude` (0..1), made by sox; its
  // path, or "" (with the tool's output printed) when sox failed.
  Q_INVOKABLE QString makeTone(const QString& name, double seconds, double amplitude);
  // `text` spoken by espeak-ng; its path, or "" when espeak-ng failed.
  Q_INVOKABLE QString makeSpeech(const QString& name, const QString& text);
  // A new document, then one poll.
  Q_INVOKABLE void resetProject();
  // A file drag over the item's window at (x, y) of the item, as a desktop's drag-and-drop
  // sends it: `phase` "enter" (a new drag carrying `urls` and, when not empty, `text`, with the
  // copy action), "move", "drop" or "leave". True when the window accepted the event (a leave
  // is always taken).
  Q_INVOKABLE bool drag(QQuickItem* item, const QString& phase, double x, double y, const QStringList& urls,
                        const QString& text);
  // The item's part of its window as $CORVANE_SCREENSHOT_DIR/<suite>/<name>.png; nothing when
  // the variable is unset. True when a picture was written.
  Q_INVOKABLE bool saveShot(QQuickItem* item, const QString& name);

  // The device control's side (with -fake-devices; nothing without). Both device lists become
  // `names`, and the current devices the two given names.
  Q_INVOKABLE void setFakeDevices(const QStringList& names, const QString& currentInput, const QString& currentOutput);
  // The calls the device control got, one line each ("SetAudioDevices(input, output)" for a
  // choice), and the log emptied.
  Q_INVOKABLE QStringList deviceCalls() const;
  Q_INVOKABLE void clearDeviceCalls();
  // What start-up runs when a device is about to start, with these numbers; the project reads
  // them at its next poll.
  Q_INVOKABLE void prepareForDevice(double sampleRate, int bufferSize, int inputChannels, int outputChannels,
                                    int inputLatency, int outputLatency);
  // The file: URLs the program asked the desktop to open, in order.
  Q_INVOKABLE QStringList openedFileUrls() const { return opened_file_urls_; }
  // The test home's music folder, as the program finds it.
  Q_INVOKABLE QString musicFolder() const;
  // Made-up VST3 plugins ({name, manufacturer} each) added to the per-user known-plugin list,
  // the catalog reloaded from it and the scan's end announced, as after a scan.
  Q_INVOKABLE void addKnownPlugins(const QVariantList& plugins);
  // The plugin scanners this process has started and not yet reaped.
  Q_INVOKABLE int scannerProcessCount() const;
  // Copies the fixture plugin `name` ("CorvaneTestMatrix", ...) into the test home's ~/.vst3
  // through the installer the program gave (only builds with the fixture plugins have one);
  // false without one, or for a name it does not know.
  Q_INVOKABLE bool installTestPlugin(const QString& name) { return install_test_plugin_ && install_test_plugin_(name); }
  void setTestPluginInstaller(std::function<bool(const QString&)> installer) {
    install_test_plugin_ = std::move(installer);
  }

 private slots:
  // The desktop's handler of file: URLs while the rig lives (called by name).
  void catchFileUrl(const QUrl& url) { opened_file_urls_ << url.toString(); }

 private:
  QString homeFile(const QString& name) const;

  UiTestRig& rig_;
  const QString suite_;
  // What the current drag carries; it lives until the next drag starts.
  std::unique_ptr<QMimeData> drag_data_;
  QStringList opened_file_urls_;
  std::function<bool(const QString&)> install_test_plugin_;
};

}  // namespace morvish::tarnu::testing
