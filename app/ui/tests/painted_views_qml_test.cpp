// The painted views as QML types (Tarnu.Views 1.0, registered by registerQmlTypes): each is made from a
// document that sets its required properties and refused without any one of them, naming it;
// and in an offscreen window a view repaints when its document calls update(), not when a
// property changes.

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>
#include <vector>

#include "fades_overlay.h"
#include "project_mini_map_view.h"
#include "time_ruler_view.h"
#include "ui_test_main.h"
#include "ui_test_rig.h"
#include "waveform_view.h"

namespace {

// One view type's name with the bindings that give each required property a value, each written as
// "name: value". The test takes the text before the first colon as the property name that an error
// must mention.
struct TypeCase {
  const char* type;
  QStringList required;
};

// Built on the first call and shared by both tests. The repaint test reads the FadesOverlay entry
// as index 1, so the order of entries matters.
const std::vector<TypeCase>& Types() {
  static const std::vector<TypeCase> types{
      {"WaveformView",
       {"audioEngine: null", "sourceAudioId: \"/a.wav\"", "sourceRegionStart: 0", "sourceRegionEnd: 1",
        "pixelsPerSecond: 100", "fullSourceRegionStart: 0", "fullSourceRegionEnd: 1", "sourceFadeInDuration: 0",
        "sourceFadeOutDuration: 0"}},
      {"FadesOverlay",
       {"pixelsPerSecond: 100", "sourceRegionStart: 0", "sourceRegionEnd: 1", "fullSourceRegionStart: 0",
        "fullSourceRegionEnd: 1", "sourceFadeInDuration: 0.5", "sourceFadeOutDuration: 0"}},
      {"TimeRulerView", {"offsetX: 0", "visibleStart: 0", "visibleEnd: 10", "pixelsPerSecond: 120"}},
      {"ProjectMiniMapView", {"project: null"}},
  };
  return types;
}

// Builds the import line and then the type at 100 by 100, with its bindings joined by semicolons.
// For example, TimeRulerView with {"offsetX: 0", "visibleStart: 0"} gives "TimeRulerView { width:
// 100; height: 100; offsetX: 0; visibleStart: 0 }".
QByteArray Document(const char* type, const QStringList& bindings) {
  return QString("import Tarnu.Views 1.0\n%1 { width: 100; height: 100; %2 }\n")
      .arg(type, bindings.join("; "))
      .toUtf8();
}

}  // namespace

class PaintedViewsQmlTest : public QObject {
  Q_OBJECT

 private slots:
  // The program's registration, with the rig's singletons.
  void initTestCase() { rig_ = std::make_unique<morvish::tarnu::testing::UiTestRig>(); }
  void cleanupTestCase() { rig_.reset(); }

  // The full document must create an object. Then each binding in turn is left out, and creation
  // must fail with an error naming that property. TimeRulerView, with four bindings, makes five
  // components.
  void requiredPropertiesAreRequired() {
    QQmlEngine engine;
    for (const TypeCase& t : Types()) {
      QQmlComponent whole(&engine);
      whole.setData(Document(t.type, t.required), QUrl());
      QVERIFY2(whole.isReady(), qPrintable(whole.errorString()));
      std::unique_ptr<QObject> made(whole.create());
      QVERIFY2(made != nullptr, qPrintable(whole.errorString()));
      for (int left = 0; left < t.required.size(); ++left) {
        QStringList bindings = t.required;
        // Takes the text before the first colon: "pixelsPerSecond: 100" gives "pixelsPerSecond".
        const QString name = bindings.takeAt(left).section(':', 0, 0);
        QQmlComponent missing(&engine);
        missing.setData(Document(t.type, bindings), QUrl());
        std::unique_ptr<QObject> refused(missing.create());
        QVERIFY2(refused == nullptr, qPrintable(QString("%1 without %2 was made").arg(t.type, name)));
        QVERIFY2(missing.errorString().contains(name), qPrintable(missing.errorString()));
      }
    }
  }

  void repaintsOnlyWhenTheDocumentCallsUpdate() {
    QQuickWindow window;
    window.resize(100, 100);
    window.setColor(Qt::white);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(Document("FadesOverlay", Types()[1].required), QUrl());
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    std::unique_ptr<QObject> made(component.create());
    QVERIFY2(made != nullptr, qPrintable(component.errorString()));
    auto* overlay = qobject_cast<morvish::tarnu::FadesOverlay*>(made.get());
    QVERIFY(overlay != nullptr);
    // The overlay is only painted once it sits in the window's scene, which the grabs below read.
    overlay->setParentItem(window.contentItem());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The fade-in of 0.5 s: darkened above the ramp from (0, 100) to (50, 0).
    const auto darkened = [&](const QImage& image) { return qRed(image.pixel(10, 20)) < 255; };
    // With a fade of 0.5 s at 100 px/s, the ramp spans x from 0 to 50. At x = 10 the ramp is at y
    // = 80, so (10, 20) lies above it. (80, 80) lies past the fade and stays pure white.
    QImage image = window.grabWindow();
    QVERIFY(darkened(image));
    QCOMPARE(qRed(image.pixel(80, 80)), 255);

    overlay->setSourceFadeInDuration(0.0);
    QVERIFY(darkened(window.grabWindow()));  // no update() yet: the old picture stays
    // Only this call makes the next grab show the cleared fade.
    overlay->update();
    QVERIFY(!darkened(window.grabWindow()));
  }

 private:
  std::unique_ptr<morvish::tarnu::testing::UiTestRig> rig_;
};

CORVANE_UI_TEST_MAIN(PaintedViewsQmlTest)
#include "painted_views_qml_test.moc"
