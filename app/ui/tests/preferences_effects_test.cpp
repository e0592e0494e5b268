// The preferences view model over named devices (a fake device control behind the real QML
// audio engine object), and the plugin list over the real catalog: its order, roles, filter,
// rebuilds after a scan, and descriptions the catalog replaced under it.

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio_plugin_list_view_model.h"
#include "core_fixture.h"
#include "corvane/testing/test_files.h"
#include "fake_audio_device_control.h"
#include "known_plugin_list_xml.h"
#include "plugin_catalog.h"
#include "preferences_view_model.h"
#include "project_view_model.h"
#include "qml_audio_engine.h"
#include "signal_log.h"
#include "ui_test_main.h"

using morvish::tarnu::AudioPluginListViewModel;
using morvish::tarnu::PreferencesViewModel;
using morvish::tarnu::ProjectViewModel;
using morvish::tarnu::QmlAudioEngine;
using morvish::tarnu::testing::CoreFixture;
using morvish::tarnu::testing::FakeAudioDeviceControl;
using morvish::tarnu::testing::KnownPlugins;
using morvish::tarnu::testing::PluginElement;
using morvish::tarnu::testing::SignalLog;

namespace {

// The four signals one fetchAudioDevices call emits, in this order; a fetch emits all four even
// when nothing changed, so two fetches log eight names.
const QStringList kFetchSignals = {"inputDevicesChanged", "outputDevicesChanged", "activeInputDeviceIndexChanged",
                                   "activeOutputDeviceIndexChanged"};

using Choice = std::pair<std::string, std::string>;

// Each SetAudioDevices call the fake recorded, as an (input, output) pair in call order; empty
// when the view model never chose a device.
std::vector<Choice> Choices(const FakeAudioDeviceControl& devices) {
  std::vector<Choice> choices;
  for (const auto& call : devices.callsNamed("SetAudioDevices")) choices.emplace_back(call.input, call.output);
  return choices;
}

// One column of the list: the role's value of every row, in order.
QStringList Column(const QAbstractItemModel& model, int role) {
  QStringList values;
  // toString turns an invalid QVariant into an empty string, so a row whose role holds nothing
  // still counts as one entry.
  for (int row = 0; row < model.rowCount(); ++row) values << model.data(model.index(row, 0), role).toString();
  return values;
}

// A list file of three VST3 effects: two makers whose names differ only in case, and a
// compressor by the built-ins' maker.
std::string ThreeEffects() {
  // Beside the four built-ins these make seven rows; the compressor shares both name and maker
  // with the built-in one, so the two rows differ only by format.
  return KnownPlugins(PluginElement("Zeta Verb", "acme", false) + PluginElement("alpha", "Acme", false) +
                      PluginElement("Compressor", "Quenlow", false));
}

}  // namespace

// Qt Test calls init before each test slot and cleanup after it, so every slot gets a fresh
// CoreFixture with its own catalog, engine and project view model.
class PreferencesEffectsTest : public QObject {
  Q_OBJECT

 private:
  // Rebuilt per test in init; loadList and the accessors below dereference it, so they are only
  // valid between init and cleanup.
  std::unique_ptr<CoreFixture> fixture_;

  CoreFixture& fx() { return *fixture_; }
  ProjectViewModel& vm() { return fixture_->viewModel(); }

  // Writes the per-user list file and has the catalog read it (no scan, no signal).
  void loadList(const std::string& contents) {
    // The file is written into the fixture's data folder, and LoadKnownPlugins reads it straight
    // away; no view model hears of it until pluginScanFinished is emitted.
    const std::string path = (CoreFixture::dataFolder() + "/known_plugins.xml").toStdString();
    corvane::testing::write_bytes(path, contents);
    fx().catalog().LoadKnownPlugins(path);
  }

 private slots:
  void init() { fixture_ = std::make_unique<CoreFixture>(); }
  void cleanup() { fixture_.reset(); }

  // Each table row builds its own fake device control, engine object and view model, runs the
  // row's action and then checks the logged signals, both indices, the chosen pairs and the count
  // of test sounds.
  void devicesListSelectAndPlay() {
    struct Row {
      const char* what;
      std::vector<std::string> inputs, outputs;
      std::string currentInput, currentOutput;
      std::function<void(PreferencesViewModel&)> action;
      QStringList signalNames;
      int inputIndex, outputIndex;
      std::vector<Choice> choices;
      int testSounds;
    };
    const std::vector<std::string> ins = {"Line In", "Headset Mic"};
    const std::vector<std::string> outs = {"Speakers", "Headphones"};
    // The indices come from matching the current names against the fetched lists: an empty or
    // unlisted name ("", "USB Headset") gives -1. A selection sends the chosen name with the other
    // side's current name, and an index outside the list sends "" for that side. So input 5 sends
    // ("", "Speakers") yet the index still reads 5. Before any fetch the lists are empty, so both
    // names are "" and the output index stays -1.
    const Row rows[] = {
        {"no current input",
         ins,
         outs,
         "",
         "Headphones",
         [](auto& p) { p.fetchAudioDevices(); },
         kFetchSignals,
         -1,
         1,
         {},
         0},
        {"fetched twice, nothing changed",
         ins,
         outs,
         "Line In",
         "Speakers",
         [](auto& p) {
           // The second fetch finds the same devices and still logs all four signals again.
           p.fetchAudioDevices();
           p.fetchAudioDevices();
         },
         kFetchSignals + kFetchSignals,
         0,
         0,
         {},
         0},
        {"the running output unplugged",
         ins,
         outs,
         "Headset Mic",
         "USB Headset",
         [](auto& p) { p.fetchAudioDevices(); },
         kFetchSignals,
         1,
         -1,
         {},
         0},
        {"an output chosen while no input runs",
         ins,
         outs,
         "",
         "Speakers",
         [](auto& p) {
           p.fetchAudioDevices();
           // Index 1 of the outputs is "Headphones"; the input index is -1, so its side of the
           // pair is "".
           p.selectOutputDeviceAtIndex(1);
         },
         kFetchSignals + QStringList{"activeOutputDeviceIndexChanged"},
         -1,
         1,
         {{"", "Headphones"}},
         0},
        {"an input past the end",
         ins,
         outs,
         "Line In",
         "Speakers",
         [](auto& p) {
           p.fetchAudioDevices();
           p.selectInputDeviceAtIndex(5);
         },
         kFetchSignals + QStringList{"activeInputDeviceIndexChanged"},
         5,
         0,
         {{"", "Speakers"}},
         0},
        {"a negative output",
         ins,
         outs,
         "Line In",
         "Speakers",
         [](auto& p) {
           p.fetchAudioDevices();
           p.selectOutputDeviceAtIndex(-1);
         },
         kFetchSignals + QStringList{"activeOutputDeviceIndexChanged"},
         0,
         -1,
         {{"Line In", ""}},
         0},
        {"a selection before any fetch",
         ins,
         outs,
         "Line In",
         "Speakers",
         [](auto& p) { p.selectInputDeviceAtIndex(0); },
         {"activeInputDeviceIndexChanged"},
         0,
         -1,
         {{"", ""}},
         0},
        {"the test sound", ins, outs, "Line In", "Speakers", [](auto& p) { p.playTestSound(); }, {}, -1, -1, {}, 1},
    };
    for (const Row& row : rows) {
      FakeAudioDeviceControl devices;
      devices.inputs = row.inputs;
      devices.outputs = row.outputs;
      devices.currentInput = row.currentInput;
      devices.currentOutput = row.currentOutput;
      // The fake is declared before the engine object, so it outlives the object that points at
      // it.
      QmlAudioEngine engine(fx().engine(), &devices);
      PreferencesViewModel preferences;
      // The engine is set before the log starts, so audioEngineChanged is not among the logged
      // names.
      preferences.setAudioEngine(&engine);
      SignalLog log(&preferences);
      row.action(preferences);
      QVERIFY2(log.names == row.signalNames, row.what);
      QVERIFY2(preferences.activeInputDeviceIndex() == row.inputIndex, row.what);
      QVERIFY2(preferences.activeOutputDeviceIndex() == row.outputIndex, row.what);
      QVERIFY2(Choices(devices) == row.choices, row.what);
      QVERIFY2(static_cast<int>(devices.callsNamed("PlayTestSound").size()) == row.testSounds, row.what);
      // Only rows that fetched asked the fake for names; the others never filled the lists, so
      // there is nothing to compare.
      if (!devices.callsNamed("GetInputDeviceNames").empty()) {
        QVERIFY2(preferences.inputDevices() == QStringList({"Line In", "Headset Mic"}), row.what);
        QVERIFY2(preferences.outputDevices() == QStringList({"Speakers", "Headphones"}), row.what);
      }
    }
  }

  void utf8NamesTravelBothWays() {
    FakeAudioDeviceControl devices;
    // These bytes are the UTF-8 form of U+00DC, the character the next comparison expects after
    // decoding.
    const std::string mikrofon = "Mikrofon \xC3\x9C";
    devices.inputs = {"Line In", mikrofon};
    devices.outputs = {"Speakers"};
    devices.currentOutput = "Speakers";
    QmlAudioEngine engine(fx().engine(), &devices);
    PreferencesViewModel preferences;
    preferences.setAudioEngine(&engine);
    preferences.fetchAudioDevices();
    QCOMPARE(preferences.inputDevices(), QStringList({"Line In", QStringLiteral(u"Mikrofon \u00DC")}));
    preferences.selectInputDeviceAtIndex(1);
    // The name goes back to the fake as the same UTF-8 bytes, paired with the current output found
    // by the fetch.
    QCOMPARE(Choices(devices), std::vector<Choice>({{mikrofon, "Speakers"}}));
    // The device now runs under that name: the next fetch finds it.
    preferences.fetchAudioDevices();
    QCOMPARE(preferences.activeInputDeviceIndex(), 1);
  }

  void engineObjectAndSupportedFormats() {
    FakeAudioDeviceControl devices;
    QmlAudioEngine engine(fx().engine(), &devices);
    PreferencesViewModel preferences;
    // The supported formats are answered even before any engine object is set.
    QCOMPARE(preferences.getSupportedPlugins(), QStringLiteral("VST3"));
    SignalLog log(&preferences);
    preferences.setAudioEngine(&engine);
    // Setting the same pointer a second time emits nothing, so only one audioEngineChanged is
    // logged.
    preferences.setAudioEngine(&engine);
    QCOMPARE(log.names, QStringList{"audioEngineChanged"});
    QCOMPARE(preferences.audioEngine(), &engine);
    // Clearing to nullptr counts as a change and emits again.
    preferences.setAudioEngine(nullptr);
    QCOMPARE(log.names, QStringList({"audioEngineChanged", "audioEngineChanged"}));
  }

  // QML may call before its binding gives the engine object, and the object may hold no
  // device control: nothing happens, nothing crashes.
  void withoutAnEngineObjectOrADeviceControlNothingHappens() {
    QmlAudioEngine withoutControl(fx().engine(), nullptr);
    // Two cases run here: no engine object at all, and an engine object whose device control is
    // null.
    for (QmlAudioEngine* engine : {static_cast<QmlAudioEngine*>(nullptr), &withoutControl}) {
      PreferencesViewModel preferences;
      preferences.setAudioEngine(engine);
      SignalLog log(&preferences);
      preferences.fetchAudioDevices();
      preferences.selectInputDeviceAtIndex(0);
      preferences.selectOutputDeviceAtIndex(1);
      preferences.playTestSound();
      // Unlike a fetch with a control behind it, nothing is emitted here, not even the four fetch
      // signals.
      QCOMPARE(log.names, QStringList{});
      QCOMPARE(preferences.inputDevices(), QStringList{});
      QCOMPARE(preferences.outputDevices(), QStringList{});
      QCOMPARE(preferences.activeInputDeviceIndex(), -1);
      QCOMPARE(preferences.activeOutputDeviceIndex(), -1);
      QCOMPARE(preferences.getSupportedPlugins(), QStringLiteral("VST3"));
    }
  }

  // With no list file loaded the catalog holds only the four built-ins, all by one maker, so name
  // order alone decides their rows.
  void builtInsUnderOneMakerWithTheirRoles() {
    AudioPluginListViewModel list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    SignalLog log(&list);
    list.setProject(&vm());
    const QStringList own = {"projectChanged", "isEmptyChanged"};
    // log.only keeps just these names, and they must come in this order: projectChanged first,
    // then isEmptyChanged.
    QCOMPARE(log.only(own), own);
    QVERIFY(!list.isEmpty());
    QCOMPARE(Column(list, AudioPluginListViewModel::NameRole),
             QStringList({"Compressor", "Gain", "Limiter", "Noise Gate"}));
    QCOMPARE(Column(list, AudioPluginListViewModel::ManufacturerRole),
             QStringList({"Quenlow", "Quenlow", "Quenlow", "Quenlow"}));
    const QModelIndex gate = list.index(3, 0);
    QStringList roles;
    // Qt::UserRole is 256, so these are the model's six roles, read from the Noise Gate row; only
    // the first and last names are checked below.
    for (int role = 257; role <= 262; ++role) roles << list.data(gate, role).toString();
    QCOMPARE(roles,
             QStringList({"CorvaneFX:NoiseGate", "Noise Gate", "0.4.0", "Quenlow", "Built-in Effect", "Built-in"}));
    const auto names = list.roleNames();
    QCOMPARE(names.value(257), QByteArray("id"));
    QCOMPARE(names.value(262), QByteArray("format"));
    // Role 263 is past the last role, DisplayRole is not served, and row 4 is past the four rows,
    // so its index and data are invalid.
    QVERIFY(!list.data(gate, 263).isValid());
    QVERIFY(!list.data(gate, Qt::DisplayRole).isValid());
    QVERIFY(!list.index(4, 0).isValid());
    QVERIFY(!list.data(list.index(4, 0), 258).isValid());
  }

  // "Acme" and "acme" count as one maker, and "alpha" sorts before "Zeta Verb", so names are
  // compared without case. The two "Compressor" rows are ordered by format, "Built-in" before
  // "VST3".
  void sortedByMakerThenNameThenFormat() {
    loadList(ThreeEffects());
    AudioPluginListViewModel list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.setProject(&vm());
    QCOMPARE(Column(list, AudioPluginListViewModel::NameRole),
             QStringList({"alpha", "Zeta Verb", "Compressor", "Compressor", "Gain", "Limiter", "Noise Gate"}));
    QCOMPARE(Column(list, AudioPluginListViewModel::ManufacturerRole),
             QStringList({"Acme", "acme", "Quenlow", "Quenlow", "Quenlow", "Quenlow", "Quenlow"}));
    QCOMPARE(Column(list, AudioPluginListViewModel::FormatRole),
             QStringList({"VST3", "VST3", "Built-in", "VST3", "Built-in", "Built-in", "Built-in"}));
  }

  // Each filter change resets the model exactly once, even for the empty string. "quenlow" matches
  // no row although every built-in has that maker, so only names are searched. isEmpty stays false
  // even when "xyz" leaves zero rows.
  void filterLooksAtNamesInAnyCase() {
    loadList(KnownPlugins(PluginElement("Zeta Verb", "acme", false) + PluginElement("alpha", "Acme", false) +
                          PluginElement("Compressor", "Quenlow", false) +
                          PluginElement("\xC3\x89"
                                        "cho",
                                        "Delays Inc", false)));
    AudioPluginListViewModel list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.setProject(&vm());
    const QStringList all = {"alpha",   "Zeta Verb", QStringLiteral(u"\u00C9cho"), "Compressor", "Compressor", "Gain",
                             "Limiter", "Noise Gate"};
    QCOMPARE(Column(list, AudioPluginListViewModel::NameRole), all);
    struct Row {
      QString terms;
      QStringList names;
    };
    const Row rows[] = {
        {"NOISE", {"Noise Gate"}},
        {"comp", {"Compressor", "Compressor"}},
        {"quenlow", {}},
        {QStringLiteral(u"\u00C9C"), {QStringLiteral(u"\u00C9cho")}},
        {"xyz", {}},
        {"", all},
    };
    for (const Row& row : rows) {
      QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
      list.updateFilterTerms(row.terms);
      QCOMPARE(resets.count(), 1);
      QVERIFY2(Column(list, AudioPluginListViewModel::NameRole) == row.names, qPrintable(row.terms));
      QVERIFY2(!list.isEmpty(), qPrintable(row.terms));
    }
  }

  // Terms written before any project are kept. Setting the same project twice emits both own
  // signals again each time.
  void aScanRebuildsOncePerProjectWritten() {
    AudioPluginListViewModel list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.updateFilterTerms("a");
    SignalLog log(&list);
    list.setProject(&vm());
    list.setProject(&vm());
    const QStringList own = {"projectChanged", "isEmptyChanged"};
    QCOMPARE(log.only(own), own + own);
    // Loading alone changes nothing; the list rebuilds only on the scan signal. With the filter
    // "a", Compressor and Limiter drop out.
    loadList(ThreeEffects());
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    emit vm().pluginScanFinished();
    QCOMPARE(resets.count(), 1);
    // The terms written before the project still apply after the scan.
    QCOMPARE(Column(list, AudioPluginListViewModel::NameRole),
             QStringList({"alpha", "Zeta Verb", "Gain", "Noise Gate"}));

    // Another project written: the list follows its scans, no longer the first one's.
    ProjectViewModel other(nullptr, fx().controller(), fx().engine(), &fx().catalog(), &fx().registry());
    // Switching projects stops the list from following the first project's scans.
    list.setProject(&other);
    resets.clear();
    emit vm().pluginScanFinished();
    QCOMPARE(resets.count(), 0);
    emit other.pluginScanFinished();
    QCOMPARE(resets.count(), 1);
    // With no project, no scan signal reaches the list.
    list.setProject(nullptr);
    emit other.pluginScanFinished();
    QCOMPARE(resets.count(), 1);
  }

  // The catalog's descriptions are replaced without any signal. The seven stale rows stay counted,
  // but none of their roles reads valid.
  void descriptionsReplacedUnderTheListReadAsEmptyRows() {
    loadList(ThreeEffects());
    AudioPluginListViewModel list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.setProject(&vm());
    QCOMPARE(list.rowCount(), 7);
    // A reload without the poll's signal: every old description is gone.
    loadList(KnownPlugins(PluginElement("Chorus", "Beta Audio", false)));
    QCOMPARE(list.rowCount(), 7);
    for (int row = 0; row < list.rowCount(); ++row)
      for (int role = 257; role <= 262; ++role) QVERIFY(!list.data(list.index(row, 0), role).isValid());
    // Rebuilding the filter alone leaves no rows. Only the scan signal brings back the catalog's
    // new contents: Chorus by "Beta Audio" sorts ahead of the Quenlow built-ins.
    list.updateFilterTerms("");
    QCOMPARE(list.rowCount(), 0);
    emit vm().pluginScanFinished();
    QCOMPARE(Column(list, AudioPluginListViewModel::NameRole),
             QStringList({"Chorus", "Compressor", "Gain", "Limiter", "Noise Gate"}));
  }

  // Without a project the list has no rows and reports itself empty, and no filter term adds rows.
  void withoutAProjectTheListIsEmpty() {
    AudioPluginListViewModel list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(list.project() == nullptr);
    QCOMPARE(list.rowCount(), 0);
    QVERIFY(list.isEmpty());
    list.updateFilterTerms("gain");
    list.updateFilterTerms("");
    QCOMPARE(list.rowCount(), 0);
    QVERIFY(list.isEmpty());
  }
};

CORVANE_UI_TEST_MAIN(PreferencesEffectsTest)

#include "preferences_effects_test.moc"
