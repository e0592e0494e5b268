#include "ui_test_rig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTimer>
#include <QtTest/QTest>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "corvane/testing/tools.h"
#include "project_view_model.h"
#include "qml_audio_engine.h"
#include "qml_registration.h"
#include "qml_view_context.h"

namespace morvish::tarnu::testing {

namespace {
bool registered = false;
}

UiTestRig::UiTestRig(Options options) {
  if (options.fakeDeviceControl) fake_devices_ = std::make_unique<FakeAudioDeviceControl>();
  fixture_ = std::make_unique<CoreFixture>();
  fixture_->prepareForDevice();
  audio_engine_ = std::make_unique<QmlAudioEngine>(fixture_->engine(), fake_devices_.get());
  view_context_ = std::make_unique<QmlViewContext>();
  if (registered) {
    std::fprintf(stderr, "UiTestRig: a second rig in one process; QML keeps the first one's objects\n");
    std::abort();
  }
  registerQmlTypes(view_context_.get(), audio_engine_.get(), &fixture_->viewModel());
  registered = true;
  poll_ = std::make_unique<QTimer>();
  poll_->setInterval(8);
  QObject::connect(poll_.get(), &QTimer::timeout, [this] { fixture_->viewModel().tick(); });
  poll_->start();
}

UiTestRig::~UiTestRig() {
  poll_.reset();
  view_context_.reset();
  audio_engine_.reset();
  fixture_.reset();
  fake_devices_.reset();
}

void UiTestRig::tick() {
  QCoreApplication::processEvents();
  fixture_->viewModel().tick();
}

void UiTestRig::render(double seconds, float inputLevel) {
  const auto frames = static_cast<std::size_t>(std::llround(seconds * CoreFixture::kSampleRate));
  fixture_->render(frames, [inputLevel](std::size_t, int) { return inputLevel; });
}

void UiTestRig::resetProject() {
  fixture_->viewModel().resetProject();
  tick();
}

std::unique_ptr<QQuickView> UiTestRig::showDocument(const QUrl& url, const QVariantMap& initialProperties, int width,
                                                    int height) {
  auto view = std::make_unique<QQuickView>();
  view->setInitialProperties(initialProperties);
  view->setResizeMode(QQuickView::SizeRootObjectToView);
  view->resize(width, height);
  view->setSource(url);
  if (view->status() != QQuickView::Ready || view->rootObject() == nullptr) {
    for (const QQmlError& error : view->errors()) std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
    return nullptr;
  }
  view->show();
  if (!QTest::qWaitForWindowExposed(view.get())) return nullptr;
  return view;
}

void QmlTestRig::render(double seconds, double inputLevel) { rig_.render(seconds, static_cast<float>(inputLevel)); }

void QmlTestRig::ticks(int count) {
  for (int i = 0; i < count; ++i) rig_.tick();
}

QString QmlTestRig::homeFile(const QString& name) const { return QDir::home().filePath(name); }

QString QmlTestRig::makeTone(const QString& name, double seconds, double amplitude) {
  const QString path = homeFile(name);
  const bool made = corvane::testing::run_tool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16",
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

bool QmlTestRig::saveShot(QQuickItem* item, const QString& name) {
  const QByteArray folder = qgetenv("CORVANE_SCREENSHOT_DIR");
  if (folder.isEmpty() || item == nullptr || item->window() == nullptr) return false;
  QQuickWindow* window = item->window();
  const QImage whole = window->grabWindow();
  const qreal ratio = whole.devicePixelRatio();
  const QRectF scene = item->mapRectToScene(item->boundingRect());
  const QRect area = QRectF(scene.topLeft() * ratio, scene.size() * ratio).toAlignedRect() & whole.rect();
  const QDir suite(QString::fromLocal8Bit(folder) + "/" + suite_);
  if (!QDir().mkpath(suite.path())) return false;
  return whole.copy(area).save(suite.filePath(name + ".png"));
}

}  // namespace morvish::tarnu::testing
