// What QML sees of the application after registerQmlTypes, over the real singletons of a
// UiTestRig: the three enumerations (not creatable, every key's number, values crossing between
// C++ and QML both ways), the singletons reached by name as the one object each, and the ten
// creatable types made in their modules at 1.0 with their required properties.

#include <QFile>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "audio_plugin_list_view_model.h"
#include "chapter_list_view_model.h"
#include "clip_list_view_model.h"
#include "enums.h"
#include "fades_overlay.h"
#include "preferences_view_model.h"
#include "project_mini_map_view.h"
#include "recent_file_list_view_model.h"
#include "time_ruler_view.h"
#include "track_list_view_model.h"
#include "ui_test_main.h"
#include "ui_test_rig.h"
#include "waveform_view.h"

using morvish::tarnu::ProjectViewModel;

namespace {

const QByteArray kImports = "import QtQml\nimport Tarnu.ViewModels 1.0\nimport Tarnu.Views 1.0\n";

// A QML value of the property's type for a required property, or "" for a type the table lacks.
QByteArray valueFor(const QMetaProperty& property) {
  // typeName() is the C++ type as the meta-object records it, so the pointer types are matched
  // with contains(), which accepts a qualified or starred spelling. The three numeric types share
  // "1". The QString row returns a path in quotes so that it reads as a QML string literal.
  const QByteArray type = property.typeName();
  if (type == "double" || type == "float" || type == "int") return "1";
  if (type == "QString") return "\"/tmp/source.wav\"";
  if (type == "bool") return "true";
  if (type.contains("ProjectViewModel")) return "Project";
  // Project and AudioEngine are the singleton names that the snippets in this test also use. Any
  // other type gets an empty value, which stops the creatable-type check with that type's name.
  if (type.contains("QmlAudioEngine")) return "AudioEngine";
  return {};
}

}  // namespace

// All test functions share one rig and one engine, created once in initTestCase. Tests that change
// the project call resetProject afterwards, so later functions see the rig's starting state.
class QmlRegistrationTest : public QObject {
  Q_OBJECT

 private:
  // The object made from `body` (after the imports), or null with the component's errors in
  // `errors`. The caller owns it.
  QObject* create(const QByteArray& body, QString* errors = nullptr) {
    QQmlComponent component(engine_.get());
    // The URL only names the snippet in error messages: setData supplies the content, so no file
    // is read.
    component.setData(kImports + body, QUrl(QStringLiteral("file:///registration/Snippet.qml")));
    // isReady() is false after a syntax or unknown-type error, so create() is skipped and null is
    // returned. errorString() still holds the reasons.
    QObject* object = component.isReady() ? component.create() : nullptr;
    if (errors != nullptr) *errors = component.errorString();
    // With no errors collector, a failure is logged as a warning. The failOnWarning set in init()
    // turns that warning into a failure of the running test function.
    if (object == nullptr && errors == nullptr) qWarning("%s", qPrintable(component.errorString()));
    return object;
  }

  std::unique_ptr<morvish::tarnu::testing::UiTestRig> rig_;
  std::unique_ptr<QQmlEngine> engine_;

 private slots:
  void initTestCase() {
    rig_ = std::make_unique<morvish::tarnu::testing::UiTestRig>();
    engine_ = std::make_unique<QQmlEngine>();
  }
  // The engine goes first, so no QML object or singleton lookup outlives the rig's objects.
  void cleanupTestCase() {
    engine_.reset();
    rig_.reset();
  }
  // Every message of any category fails the running test function. Tests that expect errors must
  // therefore collect them through create()'s errors argument rather than let them be logged.
  void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

  void enumerationsAreNotCreatable_data() {
    QTest::addColumn<QByteArray>("name");
    // Each name becomes a row tag and is instantiated as "Name {}", which must be refused.
    for (const char* name : {"SelectionStyle", "PromptMessageType", "ProjectFileIOState"}) QTest::newRow(name) << QByteArray(name);
  }
  void enumerationsAreNotCreatable() {
    QFETCH(QByteArray, name);
    QString errors;
    std::unique_ptr<QObject> object(create(name + " {}\n", &errors));
    QVERIFY(object == nullptr);
    // The check matches the exact text QML gives for an attempt to instantiate an enumeration.
    QVERIFY2(errors.contains("Not creatable as it is an enum type."), qPrintable(errors));
  }

  void everyKeyReadsItsNumber_data() {
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("number");
    const std::pair<const char*, int> keys[] = {
        {"SelectionStyle.Empty", 0},        {"SelectionStyle.Mono", 1},
        {"SelectionStyle.Union", 2},        {"SelectionStyle.Toggle", 3},
        {"PromptMessageType.Info", 0},      {"PromptMessageType.TransientInfo", 1},
        {"PromptMessageType.Warn", 2},      {"PromptMessageType.Error", 3},
        {"ProjectFileIOState.Success", 0},  {"ProjectFileIOState.FileCorrupted", 1001},
        {"ProjectFileIOState.AppOutdated", 1002}};
    // Each row reads one key from QML and expects its number, for example
    // ProjectFileIOState.FileCorrupted reads 1001.
    for (const auto& [key, number] : keys) QTest::newRow(key) << QByteArray(key) << number;
  }
  void everyKeyReadsItsNumber() {
    QFETCH(QByteArray, key);
    QFETCH(int, number);
    // A var property keeps the key's numeric value, so toInt() compares it directly with the
    // expected number.
    std::unique_ptr<QObject> object(create("QtObject { property var value: " + key + " }\n"));
    QVERIFY(object != nullptr);
    QCOMPARE(object->property("value").toInt(), number);
  }

  void singletonsAreTheApplicationsObjects() {
    const QByteArray body = "QtObject { property QtObject project: Project; property QtObject engine: AudioEngine;"
                            " property QtObject context: ViewContext }\n";
    // Two separate objects read the singletons by name. Both must return the rig's own objects,
    // not instances made on first lookup or per use.
    std::unique_ptr<QObject> first(create(body));
    std::unique_ptr<QObject> second(create(body));
    QVERIFY(first != nullptr && second != nullptr);
    for (QObject* object : {first.get(), second.get()}) {
      QCOMPARE(object->property("project").value<QObject*>(), &rig_->project());
      QCOMPARE(object->property("engine").value<QObject*>(), &rig_->audioEngine());
      QCOMPARE(object->property("context").value<QObject*>(), &rig_->viewContext());
    }
  }

  void creatableTypesInstantiateAtOneZero_data() {
    QTest::addColumn<QByteArray>("name");
    // The meta-object serves twice: its required properties build the snippet, and cast() checks
    // the created object's class.
    QTest::addColumn<const QMetaObject*>("metaObject");
    using namespace morvish::tarnu;
    QTest::newRow("AudioPluginListViewModel") << QByteArray("AudioPluginListViewModel")
                                              << &AudioPluginListViewModel::staticMetaObject;
    QTest::newRow("ChapterListViewModel") << QByteArray("ChapterListViewModel") << &ChapterListViewModel::staticMetaObject;
    QTest::newRow("ClipListViewModel") << QByteArray("ClipListViewModel") << &ClipListViewModel::staticMetaObject;
    QTest::newRow("RecentFileListViewModel") << QByteArray("RecentFileListViewModel")
                                             << &RecentFileListViewModel::staticMetaObject;
    QTest::newRow("PreferencesViewModel") << QByteArray("PreferencesViewModel") << &PreferencesViewModel::staticMetaObject;
    QTest::newRow("TrackListViewModel") << QByteArray("TrackListViewModel") << &TrackListViewModel::staticMetaObject;
    QTest::newRow("FadesOverlay") << QByteArray("FadesOverlay") << &FadesOverlay::staticMetaObject;
    QTest::newRow("ProjectMiniMapView") << QByteArray("ProjectMiniMapView") << &ProjectMiniMapView::staticMetaObject;
    QTest::newRow("TimeRulerView") << QByteArray("TimeRulerView") << &TimeRulerView::staticMetaObject;
    QTest::newRow("WaveformView") << QByteArray("WaveformView") << &WaveformView::staticMetaObject;
  }
  void creatableTypesInstantiateAtOneZero() {
    QFETCH(QByteArray, name);
    QFETCH(const QMetaObject*, metaObject);
    // For a type whose only required property is a ProjectViewModel pointer named project, the
    // body becomes "Name {\n    project: Project\n}\n".
    QByteArray body = name + " {\n";
    for (int i = 0; i < metaObject->propertyCount(); ++i) {
      const QMetaProperty property = metaObject->property(i);
      // Only required properties are set: leaving one unset makes creation fail, while optional
      // ones keep their defaults.
      if (!property.isRequired()) continue;
      const QByteArray value = valueFor(property);
      QVERIFY2(!value.isEmpty(), property.typeName());
      body += QByteArray("    ") + property.name() + ": " + value + "\n";
    }
    body += "}\n";
    QString errors;
    std::unique_ptr<QObject> object(create(body, &errors));
    QVERIFY2(object != nullptr, qPrintable(errors + "\n" + body));
    // cast() succeeds only if the object is, or derives from, this row's C++ class, so the QML
    // name maps to the expected class.
    QVERIFY2(metaObject->cast(object.get()) != nullptr, object->metaObject()->className());
  }

  void enumerationValuesCrossBothWays() {
    // The spy records the C++ signal that QML raises by calling it on the Project singleton as
    // soon as the snippet completes.
    QSignalSpy marquee(&rig_->project(), &ProjectViewModel::marqueeChanged);
    std::unique_ptr<QObject> sender(
        create("QtObject { Component.onCompleted: Project.marqueeChanged(0, 1, 0.0, 1.0, SelectionStyle.Mono) }\n"));
    QVERIFY(sender != nullptr);
    QCOMPARE(marquee.count(), 1);
    // The fifth argument is the selection style, and SelectionStyle.Mono must arrive in C++ as 1.
    QCOMPARE(marquee.at(0).at(4).toInt(), 1);

    // The handler uses ===, so the value received from C++ must equal the QML enumeration key in
    // both type and number.
    std::unique_ptr<QObject> listener(create(
        "QtObject {\n"
        "  property bool sawTransient: false\n"
        "  property Connections c: Connections {\n"
        "    target: Project\n"
        "    function onPromptMessageOccurred(type, message) { sawTransient = type === PromptMessageType.TransientInfo }\n"
        "  }\n"
        "}\n"));
    QVERIFY(listener != nullptr);
    // The check follows the emit directly: the Connections handler runs in this thread before emit
    // returns.
    emit rig_->project().promptMessageOccurred(morvish::tarnu::PromptMessageType::TransientInfo, "x");
    QCOMPARE(listener->property("sawTransient").toBool(), true);
  }

  void loadResultComparesWithTheEnumeration() {
    // The file sits in the fixture's files folder and holds text that is not a project, so loading
    // it must report corruption.
    const QString garbage = QString::fromStdString(rig_->fixture().files() / "garbage.corvane");
    QFile file(garbage);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{ this is not a project");
    file.close();
    std::unique_ptr<QObject> loader(create(
        "QtObject {\n"
        "  property int result: -1\n"
        "  property bool corrupted: false\n"
        "  function load(url) { result = Project.loadProjectFrom(url); corrupted = result === ProjectFileIOState.FileCorrupted }\n"
        "}\n"));
    QVERIFY(loader != nullptr);
    // The QML function's parameter is untyped, so the URL is passed wrapped in a QVariant.
    QVERIFY(QMetaObject::invokeMethod(loader.get(), "load", Q_ARG(QVariant, QUrl::fromLocalFile(garbage))));
    // 1001 is the number that everyKeyReadsItsNumber expects for ProjectFileIOState.FileCorrupted,
    // and the next check compares it with the key itself.
    QCOMPARE(loader->property("result").toInt(), 1001);
    QCOMPARE(loader->property("corrupted").toBool(), true);
    // Whatever the failed load left in the project is cleared before the next test function.
    rig_->resetProject();
  }

  void selectionStyleReachesTheController() {
    ProjectController* controller = rig_->fixture().controller();
    QVERIFY(project_track_count(controller) >= 1);
    // The clip goes on track 0 with these length and position values. An id of 0 means no clip was
    // added.
    const std::uint64_t clip = project_add_clip(controller, 0, "/tmp/source.wav", 2.0, 0.0);
    QVERIFY(clip != 0);
    std::unique_ptr<QObject> selector(create(
        "QtObject {\n"
        "  property TrackListViewModel trackList: TrackListViewModel { project: Project }\n"
        "  function toggle() { trackList.selectClips(0, 0, 0, -1, SelectionStyle.Toggle) }\n"
        "}\n"));
    // The view model is bound to the Project singleton, so its selectClips call reaches the same
    // controller whose clip is checked here.
    QVERIFY(selector != nullptr);
    QCOMPARE(project_clip_is_selected(controller, clip), false);
    // Toggle flips the clip's selection on each call: unselected, then selected, then unselected
    // again.
    QVERIFY(QMetaObject::invokeMethod(selector.get(), "toggle"));
    QCOMPARE(project_clip_is_selected(controller, clip), true);
    QVERIFY(QMetaObject::invokeMethod(selector.get(), "toggle"));
    QCOMPARE(project_clip_is_selected(controller, clip), false);
    // The selector and its view model are destroyed before the project they are bound to is reset.
    selector.reset();
    rig_->resetProject();
  }
};

CORVANE_UI_TEST_MAIN(QmlRegistrationTest)
#include "qml_registration_test.moc"
