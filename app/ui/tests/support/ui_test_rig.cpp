/*
 * Builds the real application objects behind QML tests and gives QML test files a handle on them.
 * UiTestRig owns a CoreFixture, a QmlAudioEngine over the fixture's engine (with an optional
 * FakeAudioDeviceControl), a QmlViewContext and a QTimer that polls the project view model every 8
 * ms. Its constructor registers these objects with QML and aborts when a second rig is made in the
 * same process. QmlTestRig wraps one UiTestRig for QML: it forwards render, poll and reset calls,
 * makes sound files with sox and espeak-ng in the temporary home, sends drag events, saves
 * screenshots, edits the fake devices and the known-plugin list, and counts scanner child
 * processes through /proc.
 */
#include "ui_test_rig.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest/QTest>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "corvane/testing/tools.h"
#include "device_preparation.h"
#include "known_plugin_list_xml.h"
#include "plugin_catalog.h"
#include "project_view_model.h"
#include "qml_audio_engine.h"
#include "qml_registration.h"
#include "qml_view_context.h"

namespace morvish::tarnu::testing {

namespace {
// Set once registerQmlTypes has run with a rig's objects, and checked by each constructor, so
// registration happens at most once per process.
bool registered = false;
}

// The fake devices and the fixture come first because the audio engine is built from both. The
// duplicate check runs only after this rig's objects exist, so a second rig aborts the whole
// process instead of returning half registered.
UiTestRig::UiTestRig(Options options) {
  if (options.fakeDeviceControl) fake_devices_ = std::make_unique<FakeAudioDeviceControl>();
  fixture_ = std::make_unique<CoreFixture>();
  // Prepares the engine as start-up does when a device is about to start, so render() can drive
  // playing and recording with no real device open.
  fixture_->prepareForDevice();
  audio_engine_ = std::make_unique<QmlAudioEngine>(fixture_->engine(), fake_devices_.get());
  view_context_ = std::make_unique<QmlViewContext>();
  if (registered) {
    std::fprintf(stderr, "UiTestRig: a second rig in one process; QML keeps the first one's objects\n");
    std::abort();
  }
  registerQmlTypes(view_context_.get(), audio_engine_.get(), &fixture_->viewModel());
  registered = true;
  // Stands in for the program's poll: while the event loop runs (for example inside QTest::qWait),
  // the view model ticks every 8 ms, so QML bindings keep following the core.
  poll_ = std::make_unique<QTimer>();
  poll_->setInterval(8);
  QObject::connect(poll_.get(), &QTimer::timeout, [this] { fixture_->viewModel().tick(); });
  poll_->start();
}

// Members are reset explicitly in reverse order of construction. The timer stops first, so no tick
// can reach a fixture that is being torn down. The fake devices go last because the audio engine
// was given a raw pointer to them.
UiTestRig::~UiTestRig() {
  poll_.reset();
  view_context_.reset();
  audio_engine_.reset();
  fixture_.reset();
  fake_devices_.reset();
}

// Queued events run before the poll, so the poll sees the effect of anything the test has just
// posted.
void UiTestRig::tick() {
  QCoreApplication::processEvents();
  fixture_->viewModel().tick();
}

void UiTestRig::render(double seconds, float inputLevel) {
  // Seconds become frames at the fixture's sample rate, rounded to the nearest frame: 0.5 s at
  // 44100 Hz is 22050 frames. The input function ignores both frame and channel.
  const auto frames = static_cast<std::size_t>(std::llround(seconds * CoreFixture::kSampleRate));
  fixture_->render(frames, [inputLevel](std::size_t, int) { return inputLevel; });
}

void UiTestRig::resetProject() {
  fixture_->viewModel().resetProject();
  tick();
}

std::unique_ptr<QQuickView> UiTestRig::showDocument(const QUrl& url, const QVariantMap& initialProperties, int width,
                                                    int height) {
  // Initial properties must be set before setSource, which creates the root object.
  // SizeRootObjectToView makes the root item follow the window's size.
  auto view = std::make_unique<QQuickView>();
  view->setInitialProperties(initialProperties);
  view->setResizeMode(QQuickView::SizeRootObjectToView);
  view->resize(width, height);
  view->setSource(url);
  // On a failed load every QML error is printed to stderr. Returning null also destroys the view,
  // as does a window that is never exposed.
  if (view->status() != QQuickView::Ready || view->rootObject() == nullptr) {
    for (const QQmlError& error : view->errors()) std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
    return nullptr;
  }
  view->show();
  if (!QTest::qWaitForWindowExposed(view.get())) return nullptr;
  return view;
}

QmlTestRig::QmlTestRig(UiTestRig& rig, QString suite, QObject* parent)
    : QObject(parent), rig_(rig), suite_(std::move(suite)) {
  // The slot is looked up by name. From here on, every QDesktopServices::openUrl call with a file:
  // URL lands in catchFileUrl and nothing is opened; the destructor removes the handler.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "catchFileUrl");
}

QmlTestRig::~QmlTestRig() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

// QML numbers arrive as double and are narrowed to the float that UiTestRig takes.
void QmlTestRig::render(double seconds, double inputLevel) { rig_.render(seconds, static_cast<float>(inputLevel)); }

void QmlTestRig::ticks(int count) {
  for (int i = 0; i < count; ++i) rig_.tick();
}

QString QmlTestRig::homeFile(const QString& name) const { return QDir::home().filePath(name); }

QString QmlTestRig::makeTone(const QString& name, double seconds, double amplitude) {
  const QString path = homeFile(name);
  // sox takes the kind of file from the name, which may be in capitals.
  const std::string kind = name.section('.', -1).toLower() == "mp3" ? "mp3" : "wav";
  // sox with a null input (-n) synthesizes the tone; the file kind is forced with -t. On failure
  // the result is an empty string, not a path.
  const bool made = corvane::testing::run_tool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "-t", kind,
                                               path.toStdString(), "synth", std::to_string(seconds), "sine", "440",
                                               "vol", std::to_string(amplitude)});
  return made ? path : QString();
}

QString QmlTestRig::makeSpeech(const QString& name, const QString& text) {
  const QString path = homeFile(name);
  const bool made = corvane::testing::run_tool({"espeak-ng", "-w", path.toStdString(), text.toStdString()});
  return made ? path : QString();
}

void QmlTestRig::resetProject() { rig_.resetProject(); }

bool QmlTestRig::drag(QQuickItem* item, const QString& phase, double x, double y, const QStringList& urls,
                      const QString& text) {
  // Without a window there is nothing to send the event to, so every phase fails.
  if (item == nullptr || item->window() == nullptr) return false;
  QQuickWindow* window = item->window();
  // The events go to the window, not to the item, so item coordinates are mapped into scene
  // coordinates; the window then delivers the event to whatever item lies under that point.
  const QPointF at = item->mapToScene(QPointF(x, y));
  // A payload is built at "enter", and also for any phase when no drag has started, so a lone
  // "drop" still carries `urls` and `text`. Later phases reuse the stored payload and ignore their
  // own `urls` and `text`.
  if (phase == "enter" || drag_data_ == nullptr) {
    drag_data_ = std::make_unique<QMimeData>();
    QList<QUrl> list;
    for (const QString& url : urls) list << QUrl(url);
    if (!list.isEmpty()) drag_data_->setUrls(list);
    if (!text.isEmpty()) drag_data_->setText(text);
  }
  if (phase == "enter") {
    QDragEnterEvent event(at.toPoint(), Qt::CopyAction, drag_data_.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
    return event.isAccepted();
  }
  if (phase == "move") {
    QDragMoveEvent event(at.toPoint(), Qt::CopyAction, drag_data_.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
    return event.isAccepted();
  }
  if (phase == "drop") {
    QDropEvent event(at, Qt::CopyAction, drag_data_.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
    return event.isAccepted();
  }
  // Any phase other than the three above, a misspelled one included, is sent as a leave and always
  // reports true.
  QDragLeaveEvent event;
  QCoreApplication::sendEvent(window, &event);
  return true;
}

bool QmlTestRig::saveShot(QQuickItem* item, const QString& name) {
  // When the variable is unset, nothing is grabbed at all.
  const QByteArray folder = qgetenv("CORVANE_SCREENSHOT_DIR");
  if (folder.isEmpty() || item == nullptr || item->window() == nullptr) return false;
  QQuickWindow* window = item->window();
  const QImage whole = window->grabWindow();
  const qreal ratio = whole.devicePixelRatio();
  const QRectF scene = item->mapRectToScene(item->boundingRect());
  // The grab is in device pixels, so the item's scene rectangle is scaled by the image's ratio,
  // rounded outwards and clipped to the image. At ratio 2, an item at (10, 20) sized 100×50
  // becomes pixels (20, 40) sized 200×100.
  const QRect area = QRectF(scene.topLeft() * ratio, scene.size() * ratio).toAlignedRect() & whole.rect();
  const QDir suite(QString::fromLocal8Bit(folder) + "/" + suite_);
  // A folder that cannot be made gives false without writing anything.
  if (!QDir().mkpath(suite.path())) return false;
  return whole.copy(area).save(suite.filePath(name + ".png"));
}

void QmlTestRig::setFakeDevices(const QStringList& names, const QString& currentInput, const QString& currentOutput) {
  // Without fake device control (the default options) the call does nothing.
  FakeAudioDeviceControl* devices = rig_.fakeDevices();
  if (devices == nullptr) return;
  devices->inputs.clear();
  for (const QString& name : names) devices->inputs.push_back(name.toStdString());
  // Outputs get exactly the same names as inputs.
  devices->outputs = devices->inputs;
  devices->currentInput = currentInput.toStdString();
  devices->currentOutput = currentOutput.toStdString();
}

QStringList QmlTestRig::deviceCalls() const {
  return rig_.fakeDevices() != nullptr ? rig_.fakeDevices()->log() : QStringList();
}

void QmlTestRig::clearDeviceCalls() {
  if (rig_.fakeDevices() != nullptr) rig_.fakeDevices()->calls.clear();
}

void QmlTestRig::prepareForDevice(double sampleRate, int bufferSize, int inputChannels, int outputChannels,
                                  int inputLatency, int outputLatency) {
  CoreFixture& fixture = rig_.fixture();
  // Runs the same free function as start-up, on the fixture's engine, view model and registry. The
  // view model reads the new numbers only at its next poll.
  morvish::tarnu::prepareForDevice(fixture.engine(), fixture.viewModel(), fixture.registry(), sampleRate, bufferSize,
                                   inputChannels, outputChannels, inputLatency, outputLatency);
}

QString QmlTestRig::musicFolder() const { return QStandardPaths::writableLocation(QStandardPaths::MusicLocation); }

// A missing name or manufacturer becomes an empty string. Every element is made with the third
// argument false.
void QmlTestRig::addKnownPlugins(const QVariantList& plugins) {
  std::string elements;
  for (const QVariant& plugin : plugins) {
    const QVariantMap fields = plugin.toMap();
    elements += PluginElement(fields.value("name").toString().toStdString(),
                              fields.value("manufacturer").toString().toStdString(), false);
  }
  const QString path = CoreFixture::dataFolder() + "/known_plugins.xml";
  QDir().mkpath(CoreFixture::dataFolder());
  QFile file(path);
  std::string text;
  if (file.open(QIODevice::ReadOnly)) text = file.readAll().toStdString();
  file.close();
  // When the file exists and holds the closing KNOWNPLUGINS tag, the new elements go just before
  // that tag, so earlier entries stay. When the file is missing, unreadable or has no tag, it is
  // replaced by a fresh list holding only the new elements.
  const std::size_t end = text.find("</KNOWNPLUGINS>");
  if (end == std::string::npos) text = KnownPlugins(elements);
  else text.insert(end, elements);
  // A short write counts as a failure: the message is printed, and neither the catalog reload nor
  // the signal happens.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
    std::fprintf(stderr, "QmlTestRig: cannot write %s\n", qPrintable(path));
    return;
  }
  file.close();
  // The catalog reloads from the file just written, and only then is the scan's end emitted, so
  // listeners read the new list.
  rig_.fixture().catalog().LoadKnownPlugins(path.toStdString());
  emit rig_.project().pluginScanFinished();
}

int QmlTestRig::scannerProcessCount() const {
  int count = 0;
  const QString self = QString::number(QCoreApplication::applicationPid());
  // Non-numeric entries in /proc have no stat file; the failed open skips them.
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    // "pid (name) state ppid ...": the name is in parentheses and may hold blanks.
    const QByteArray line = stat.readAll();
    // The last ')' is used because a process name may itself contain ')'.
    const qsizetype close = line.lastIndexOf(')');
    const qsizetype open = line.indexOf('(');
    if (open < 0 || close < open) continue;
    // After ") " come the state and then the parent pid, so rest[1] is the parent. For example,
    // "123 (CorvanePluginSc) S 456 …" gives rest = {"S", "456", …}, and the process counts only
    // when 456 is this process.
    const QList<QByteArray> rest = line.mid(close + 2).split(' ');
    // The kernel keeps 15 characters of a name.
    if (rest.size() > 1 && rest[1] == self.toLatin1() && line.mid(open + 1, close - open - 1) == "CorvanePluginSc")
      ++count;
  }
  return count;
}

}  // namespace morvish::tarnu::testing
