// The fake Tarnu.* modules of the Quick Test suites (tests/qml/fakes) against the real classes:
// each fake is made through a QML engine whose import path is the fakes folder, and compared
// with the static meta-object of the class it stands for. Every property, signal and function
// the fake declares itself (test-only members are named fake…) exists in the real class with
// the same name, kind and argument count; every property, signal, invokable and public slot of
// the real class (its own and its Corvane base classes') exists in the fake; the fake requires
// exactly the properties the real class requires. The enumerations' keys and values equal the gadgets'. This
// program registers none of the real types: the fakes carry the same module names.

#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <cstddef>
#include <memory>
#include <vector>

#include "audio_plugin_list_view_model.h"
#include "chapter_list_view_model.h"
#include "chapter_view_model.h"
#include "clip_list_view_model.h"
#include "clip_view_model.h"
#include "enums.h"
#include "fades_overlay.h"
#include "preferences_view_model.h"
#include "project_mini_map_view.h"
#include "project_view_model.h"
#include "qml_audio_engine.h"
#include "qml_view_context.h"
#include "recent_file_list_view_model.h"
#include "time_ruler_view.h"
#include "track_list_view_model.h"
#include "track_view_model.h"
#include "ui_test_main.h"
#include "ui_test_rig.h"
#include "waveform_view.h"

using namespace morvish::tarnu;

namespace {

struct FakeCase {
  const char* module;
  // A singleton's name, or a creatable type's.
  const char* name;
  const QMetaObject* real;
};

const std::vector<FakeCase>& Fakes() {
  static const std::vector<FakeCase> fakes{
      {"Tarnu.ViewModels", "Project", &ProjectViewModel::staticMetaObject},
      {"Tarnu.ViewModels", "AudioEngine", &QmlAudioEngine::staticMetaObject},
      {"Tarnu.ViewModels", "AudioPluginListViewModel", &AudioPluginListViewModel::staticMetaObject},
      {"Tarnu.ViewModels", "ChapterListViewModel", &ChapterListViewModel::staticMetaObject},
      {"Tarnu.ViewModels", "ClipListViewModel", &ClipListViewModel::staticMetaObject},
      {"Tarnu.ViewModels", "RecentFileListViewModel", &RecentFileListViewModel::staticMetaObject},
      {"Tarnu.ViewModels", "PreferencesViewModel", &PreferencesViewModel::staticMetaObject},
      {"Tarnu.ViewModels", "TrackListViewModel", &TrackListViewModel::staticMetaObject},
      {"Tarnu.ViewModels", "FakeTrack", &TrackViewModel::staticMetaObject},
      {"Tarnu.ViewModels", "FakeClip", &ClipViewModel::staticMetaObject},
      {"Tarnu.ViewModels", "FakeChapter", &ChapterViewModel::staticMetaObject},
      {"Tarnu.Views", "ViewContext", &QmlViewContext::staticMetaObject},
      {"Tarnu.Views", "WaveformView", &WaveformView::staticMetaObject},
      {"Tarnu.Views", "FadesOverlay", &FadesOverlay::staticMetaObject},
      {"Tarnu.Views", "TimeRulerView", &TimeRulerView::staticMetaObject},
      {"Tarnu.Views", "ProjectMiniMapView", &ProjectMiniMapView::staticMetaObject},
      {"Tarnu.Testing", "Rig", &morvish::tarnu::testing::QmlTestRig::staticMetaObject},
  };
  return fakes;
}

struct EnumCase {
  const char* name;
  const QMetaObject* gadget;
};

const std::vector<EnumCase>& Enums() {
  static const std::vector<EnumCase> enums{
      {"SelectionStyle", &SelectionStyleClass::staticMetaObject},
      {"PromptMessageType", &PromptMessageTypeClass::staticMetaObject},
      {"ProjectFileIOState", &ProjectFileIOStateClass::staticMetaObject},
  };
  return enums;
}

bool IsFakeOnly(const QByteArray& name) { return name.startsWith("fake") || name.startsWith("Fake"); }

// The first class up the chain that is not Corvane's (QObject, QAbstractListModel, ...): the
// real members to look for in the fake are those after its own.
const QMetaObject* FirstForeignBase(const QMetaObject* real) {
  const QMetaObject* base = real;
  while (base != nullptr && QByteArray(base->className()).startsWith("morvish::tarnu::")) base = base->superClass();
  return base;
}

bool IsCallable(const QMetaMethod& method) {
  return method.access() == QMetaMethod::Public && (method.attributes() & QMetaMethod::Cloned) == 0 &&
         method.methodType() != QMetaMethod::Constructor;
}

bool HasMethod(const QMetaObject* meta, const QByteArray& name, int parameterCount, bool signal) {
  for (int i = 0; i < meta->methodCount(); ++i) {
    const QMetaMethod method = meta->method(i);
    if (method.name() != name || method.parameterCount() != parameterCount) continue;
    if ((method.methodType() == QMetaMethod::Signal) != signal) continue;
    if (signal || IsCallable(method)) return true;
  }
  return false;
}

bool IsSingleton(const QByteArray& name) {
  return name == "Project" || name == "AudioEngine" || name == "ViewContext" || name == "Rig";
}

// The real class's required properties, each bound to a plain value of its type.
QStringList RequiredBindings(const QMetaObject* real) {
  QStringList bindings;
  for (int i = 0; i < real->propertyCount(); ++i) {
    const QMetaProperty property = real->property(i);
    if (!property.isRequired()) continue;
    const QMetaType type = property.metaType();
    const char* value = (type.flags() & QMetaType::PointerToQObject) ? "null"
                        : type.id() == QMetaType::QString  ? "\"\""
                                                           : "0";
    bindings << QString("%1: %2").arg(property.name(), value);
  }
  return bindings;
}

// Makes the fake through a small document whose property `p` holds it (a singleton file cannot
// be given to a component itself); the document owns it.
std::unique_ptr<QObject> MakeHolder(QQmlEngine& engine, const QByteArray& module, const QByteArray& expression,
                                    QString* error) {
  QQmlComponent component(&engine);
  component.setData("import QtQml\nimport " + module + " 1.0\nQtObject { readonly property QtObject p: " +
                        expression + " }\n",
                    QUrl());
  std::unique_ptr<QObject> holder(component.create());
  if (holder == nullptr) *error = component.errorString();
  return holder;
}

// The differences between a fake and its real class, one line each.
QStringList Differences(const QMetaObject* fake, const QMetaObject* real) {
  QStringList differences;
  for (int i = fake->propertyOffset(); i < fake->propertyCount(); ++i) {
    const QMetaProperty property = fake->property(i);
    if (IsFakeOnly(property.name())) continue;
    if (real->indexOfProperty(property.name()) < 0)
      differences << QString("property %1 is not the real class's").arg(property.name());
  }
  for (int i = fake->methodOffset(); i < fake->methodCount(); ++i) {
    const QMetaMethod method = fake->method(i);
    if (IsFakeOnly(method.name())) continue;
    const bool signal = method.methodType() == QMetaMethod::Signal;
    if (!HasMethod(real, method.name(), method.parameterCount(), signal))
      differences << QString("%1 %2 with %3 argument(s) is not the real class's")
                         .arg(signal ? "signal" : "function", method.name())
                         .arg(method.parameterCount());
  }
  const QMetaObject* base = FirstForeignBase(real);
  for (int i = base->propertyCount(); i < real->propertyCount(); ++i) {
    const QMetaProperty property = real->property(i);
    if (fake->indexOfProperty(property.name()) < 0)
      differences << QString("the fake lacks the property %1").arg(property.name());
  }
  for (int i = base->methodCount(); i < real->methodCount(); ++i) {
    const QMetaMethod method = real->method(i);
    const bool signal = method.methodType() == QMetaMethod::Signal;
    if (!signal && !IsCallable(method)) continue;
    if (!HasMethod(fake, method.name(), method.parameterCount(), signal))
      differences << QString("the fake lacks the %1 %2 with %3 argument(s)")
                         .arg(signal ? "signal" : "function", method.name())
                         .arg(method.parameterCount());
  }
  return differences;
}

}  // namespace

class FakesMatchTest : public QObject {
  Q_OBJECT

 private slots:
  void fakesHaveTheRealMembers_data() {
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < Fakes().size(); ++i) QTest::newRow(Fakes()[i].name) << static_cast<int>(i);
  }
  void fakesHaveTheRealMembers() {
    QFETCH(int, index);
    const FakeCase& fakeCase = Fakes()[static_cast<std::size_t>(index)];
    QQmlEngine engine;
    engine.addImportPath(CORVANE_QML_FAKES_DIR);
    const QStringList required = RequiredBindings(fakeCase.real);
    const QByteArray name(fakeCase.name);
    const QByteArray expression =
        IsSingleton(name) ? name : name + " { " + required.join("; ").toUtf8() + " }";
    QString error;
    const std::unique_ptr<QObject> holder = MakeHolder(engine, fakeCase.module, expression, &error);
    QVERIFY2(holder != nullptr, qPrintable(error));
    const QObject* fake = holder->property("p").value<QObject*>();
    QVERIFY(fake != nullptr);
    const QStringList differences = Differences(fake->metaObject(), fakeCase.real);
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join('\n')));

    // The fake requires what the real class requires (the document above sets exactly that,
    // so it requires nothing more): made without any one of them, it is refused, naming it.
    for (int left = 0; left < required.size(); ++left) {
      QStringList bindings = required;
      const QString property = bindings.takeAt(left).section(':', 0, 0);
      QString refusal;
      const std::unique_ptr<QObject> without =
          MakeHolder(engine, fakeCase.module, name + " { " + bindings.join("; ").toUtf8() + " }", &refusal);
      QVERIFY2(without == nullptr, qPrintable(QString("%1 is made without %2").arg(name, property)));
      QVERIFY2(refusal.contains(property), qPrintable(refusal));
    }
  }

  // Each enumeration's keys, in order, with their values; the fake's own enumerator.
  void enumerationsHaveTheRealValues() {
    QQmlEngine engine;
    engine.addImportPath(CORVANE_QML_FAKES_DIR);
    for (const EnumCase& entry : Enums()) {
      QString error;
      const std::unique_ptr<QObject> holder =
          MakeHolder(engine, "Tarnu.ViewModels", QByteArray(entry.name) + " {}", &error);
      QVERIFY2(holder != nullptr, qPrintable(error));
      const QMetaObject* fake = holder->property("p").value<QObject*>()->metaObject();
      const QMetaEnum real = entry.gadget->enumerator(entry.gadget->indexOfEnumerator("Value"));
      QCOMPARE(fake->enumeratorCount() - fake->enumeratorOffset(), 1);
      const QMetaEnum mirrored = fake->enumerator(fake->enumeratorOffset());
      QCOMPARE(QByteArray(mirrored.name()), QByteArray("Value"));
      QStringList fakeKeys, realKeys;
      for (int i = 0; i < mirrored.keyCount(); ++i)
        fakeKeys << QString("%1=%2").arg(mirrored.key(i)).arg(mirrored.value(i));
      for (int i = 0; i < real.keyCount(); ++i) realKeys << QString("%1=%2").arg(real.key(i)).arg(real.value(i));
      QCOMPARE(fakeKeys.join(", "), realKeys.join(", "));
    }
  }

  // The comparison itself finds a stray member and missing ones (fakes made on the spot).
  void theComparisonFindsDifferences() {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(
        "import QtQml\nQtObject { property int chapterId; property string title; property real startAt;\n"
        "property bool isSelected; property int fakeOnly; function changeTitle(title) {}\n"
        "function changeTitles(title) {} function fakeHelper() {} }\n",
        QUrl());
    const std::unique_ptr<QObject> good(component.create());
    QVERIFY2(good != nullptr, qPrintable(component.errorString()));
    QCOMPARE(Differences(good->metaObject(), &ChapterViewModel::staticMetaObject),
             QStringList{"function changeTitles with 1 argument(s) is not the real class's"});

    QQmlComponent lacking(&engine);
    lacking.setData("import QtQml\nQtObject { property int chapterId; function changeTitle(a, b) {} }\n", QUrl());
    const std::unique_ptr<QObject> bad(lacking.create());
    QVERIFY2(bad != nullptr, qPrintable(lacking.errorString()));
    const QStringList found = Differences(bad->metaObject(), &ChapterViewModel::staticMetaObject);
    QVERIFY2(found.contains("function changeTitle with 2 argument(s) is not the real class's"),
             qPrintable(found.join('\n')));
    QVERIFY2(found.contains("the fake lacks the property title"), qPrintable(found.join('\n')));
    QVERIFY2(found.contains("the fake lacks the function changeTitle with 1 argument(s)"), qPrintable(found.join('\n')));

  }
};

CORVANE_UI_TEST_MAIN(FakesMatchTest)
#include "fakes_match_test.moc"
