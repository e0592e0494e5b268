// The view-model core over the real core, catalog, registry and built-in effects: the test
// harness itself, the view context, the plugin-slot adaptor, the waveform copy, the engine
// events, imports, the poll, the slot ledger and what runs when a device is prepared.

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core_fixture.h"
#include "corvane/testing/stdout_capture.h"
#include "corvane/testing/tools.h"
#include "corvane/testing/wav_writer.h"
#include "device_preparation.h"
#include "engine_slot_ledger.h"
#include "plugin_catalog.h"
#include "plugin_instance_registry.h"
#include "plugin_slot_data_adaptor.h"
#include "project_view_model.h"
#include "qml_audio_engine.h"
#include "qml_view_context.h"
#include "signal_log.h"
#include "state_blob.h"
#include "test_plugin.h"
#include "track_view_model.h"
#include "ui_test_main.h"

using morvish::tarnu::EngineEventRecord;
using morvish::tarnu::EngineSlotLedger;
using morvish::tarnu::ProjectViewModel;
using morvish::tarnu::PromptMessageType;
using morvish::tarnu::QmlAudioEngine;
using morvish::tarnu::QmlViewContext;
using morvish::tarnu::testing::CoreFixture;
using morvish::tarnu::testing::SignalLog;
using morvish::tarnu::testing::TestPluginInstance;

namespace {

// Stands in for the application object: only its file-open signal.
class StandInApplication : public QObject {
  Q_OBJECT

 signals:
  // Has the same name as the application's file-open signal, so the view model built on this
  // object connects to it; the test emits it by hand.
  void fileOpenEvent(QUrl path);
};

using TrackSlots = morvish::tarnu::testing::StripSlots;

// Builds a QList<bool>, the type the slot lists return, so that QCOMPARE compares like with like.
QList<bool> Bools(std::initializer_list<bool> values) { return QList<bool>(values); }

// The id of the track at `position`, in the controller's track order.
std::uint64_t Track(ProjectController* controller, std::size_t position) {
  return static_cast<std::uint64_t>(project_track_id_at(controller, position));
}

}  // namespace

// Each test gets a fresh CoreFixture from init() and loses it in cleanup(), so no document,
// registry entry or engine state carries over from one test to the next.
class ViewModelCoreTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<CoreFixture> fixture_;

  CoreFixture& fx() { return *fixture_; }
  ProjectViewModel& vm() { return fixture_->viewModel(); }

  // A generated mono 44.1 kHz 16-bit WAV in the fixture's folder.
  std::string wav(const std::string& name, double seconds, const corvane::testing::SampleFunction& samples) {
    // Files go in the fixture's folder. The sample count is truncated, so 0.5 s at the spec's rate
    // of 44100 Hz is 22050 samples; a failed write returns an empty path.
    const std::string path = fx().files() / name;
    const corvane::testing::WavSpec spec;
    if (!corvane::testing::write_wav(path, spec, static_cast<std::size_t>(seconds * spec.sample_rate), samples))
      return {};
    return path;
  }

  // Imports through the view model and pumps until the engine reported the file complete.
  bool importAndWait(const std::string& path, int position, double start) {
    // The spy exists before the call because the first prompt is emitted synchronously.
    QSignalSpy prompts(&vm(), &ProjectViewModel::promptMessageOccurred);
    vm().importAudioFile(QUrl::fromLocalFile(QString::fromStdString(path)), position, start);
    // Completion is the Info prompt with empty text, the form the "import complete" engine event
    // produces. The start prompt carries text ("Importing '…'…"), so it never matches. The result
    // is whatever pumpUntil returns.
    return fx().pumpUntil([&] {
      return std::any_of(prompts.begin(), prompts.end(), [](const QList<QVariant>& args) {
        return args.at(0).value<PromptMessageType>() == PromptMessageType::Info && args.at(1).toString().isEmpty();
      });
    });
  }

  // The only clip of the track at `position`.
  std::uint64_t onlyClip(std::size_t position) {
    const auto track = Track(fx().controller(), position);
    // Gives 0 both for an empty track and for one with several clips; callers read 0 as "not
    // exactly one clip".
    if (project_clip_count(fx().controller(), track) != 1) return 0;
    return static_cast<std::uint64_t>(project_clip_id_at(fx().controller(), track, 0));
  }

  // Renders `seconds` in blocks, polling every eight blocks as the 8 ms timer would.
  CoreFixture::Stereo play(double seconds, const CoreFixture::InputFunction& input = {}) {
    const auto frames = static_cast<std::size_t>(seconds * CoreFixture::kSampleRate);
    CoreFixture::Stereo out;
    for (std::size_t done = 0; done < frames;) {
      // The render goes in chunks of eight blocks, and the last chunk may be shorter. With
      // 256-frame blocks, 1 s (44100 frames) is 21 chunks of 2048 frames plus one of 1092.
      const std::size_t n = std::min<std::size_t>(8 * CoreFixture::kBlockFrames, frames - done);
      // The caller's function is offset by `done`, so it sees frame numbers from the start of the
      // whole render, not of each chunk. An empty function stays empty, leaving the fixture's
      // default input.
      auto part = fx().render(n, input ? CoreFixture::InputFunction([&, done](std::size_t frame, int channel) {
        return input(done + frame, channel);
      })
                                       : CoreFixture::InputFunction());
      for (int c = 0; c < 2; ++c) out[c].insert(out[c].end(), part[c].begin(), part[c].end());
      // One poll after each chunk, so view-model state such as meters and events keeps pace with
      // the audio, as it does under the program's timer.
      vm().tick();
      done += n;
    }
    return out;
  }

 private slots:
  void init() { fixture_ = std::make_unique<CoreFixture>(); }
  void cleanup() { fixture_.reset(); }

  // Checks the environment built by RunUiTestProgram: a private HOME under the temporary folder,
  // per-user data named after the application, the offscreen platform, JUCE's message thread on
  // the GUI thread, and a catalog holding exactly four built-in effects.
  void harnessGivesAPrivateHomeOffscreenQtAndJucesMessageThread() {
    const QString home = QDir::homePath();
    QCOMPARE(home, QString::fromLocal8Bit(std::getenv("HOME")));
    const QString temp = QString::fromStdString(std::filesystem::temp_directory_path().string());
    QVERIFY2(home.startsWith(temp + "/corvane-test-"), qPrintable(home));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // section('/', 0, -2) drops the last path element ("/a/b/c" gives "/a/b"), so the data folder
    // must lie in the folder that holds the home.
    QVERIFY2(data.startsWith(home.section('/', 0, -2)) && data.endsWith("/corvane"), qPrintable(data));
    QCOMPARE(QGuiApplication::platformName(), QString("offscreen"));
    // True only because the JUCE bridge made the GUI thread JUCE's message thread.
    QVERIFY(juce::MessageManager::getInstance()->isThisTheMessageThread());
    const auto& descriptions = fx().catalog().GetDescriptions();
    QCOMPARE(descriptions.size(), std::size_t{4});
    for (const auto& description : descriptions) QCOMPARE(description->GetFormat(), std::string("Built-in"));
  }

  // Only plain paths and local file URLs give names. The last extension is dropped
  // ("a.b.c.corvane" gives "a.b.c") and percent escapes are decoded. Empty input, a non-file
  // scheme and a URL naming a folder all give empty strings.
  void viewContextFileNames_data() {
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("nameWithExtension");
    QTest::newRow("path") << QVariant(QString("/home/u/Shows/Interview.corvane")) << "Interview"
                          << "Interview.corvane";
    QTest::newRow("url") << QVariant(QUrl("file:///home/u/Shows/Interview.corvane")) << "Interview"
                         << "Interview.corvane";
    QTest::newRow("several dots") << QVariant(QString("/s/a.b.c.corvane")) << "a.b.c" << "a.b.c.corvane";
    QTest::newRow("empty path") << QVariant(QString()) << "" << "";
    QTest::newRow("empty url") << QVariant(QUrl()) << "" << "";
    QTest::newRow("https url") << QVariant(QUrl("https://example.org/s/Interview.corvane")) << "" << "";
    QTest::newRow("file url without a file") << QVariant(QUrl("file:///home/u/")) << "" << "";
    QTest::newRow("escaped url") << QVariant(QUrl("file:///x/My%20Show.corvane")) << "My Show" << "My Show.corvane";
  }
  void viewContextFileNames() {
    QFETCH(QVariant, input);
    QFETCH(QString, name);
    QFETCH(QString, nameWithExtension);
    const QmlViewContext context;
    // The variant's type chooses between the QUrl and QString overloads, so each row exercises
    // exactly one of them.
    if (input.typeId() == QMetaType::QUrl) {
      QCOMPARE(context.getFileName(input.toUrl()), name);
      QCOMPARE(context.getFileNameWithExtension(input.toUrl()), nameWithExtension);
    } else {
      QCOMPARE(context.getFileName(input.toString()), name);
      QCOMPARE(context.getFileNameWithExtension(input.toString()), nameWithExtension);
    }
  }

  void viewContextFontsKeysAndUrls() {
    const QmlViewContext context;
    QCOMPARE(context.portableFontPointSize(12), 9.0);
    QCOMPARE(context.platformSpecificKeyName("Ctrl"), QString("Ctrl"));
    // The '#' would begin a fragment if the text were parsed as a URL; the round trip must keep it
    // as part of the file name.
    const QString path = "/home/u/Episode #3.corvane";
    QCOMPARE(context.urlFromLocalFile(path).toLocalFile(), path);
  }

  void fileOpenRequestsReachTheViewModel() {
    StandInApplication application;
    ProjectViewModel model(&application, fx().controller(), fx().engine(), &fx().catalog(), &fx().registry());
    QSignalSpy received(&model, &ProjectViewModel::receivedFileOpenEvent);
    const QUrl url = QUrl::fromLocalFile("/home/u/Episode #3.corvane");
    emit application.fileOpenEvent(url);
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toUrl(), url);
  }

  // From the row names, each TrackGainSettings reads as solo, mute, armed, fader gain and input
  // gain. With no solo, every unmuted track keeps its fader. With any solo, only soloed and
  // unmuted tracks sound. Only an armed track's input gain becomes inputGain; otherwise it stays
  // empty.
  void trackGainsFollowMuteSoloAndArming() {
    using morvish::tarnu::ComputeEngineTrackGains;
    using morvish::tarnu::TrackGainSettings;
    struct Row {
      const char* name;
      std::vector<TrackGainSettings> tracks;
      std::vector<float> outputs;
      std::optional<float> input;
    };
    const std::vector<Row> rows = {
        {"no tracks", {}, {}, std::nullopt},
        {"faders as they are", {{false, false, false, 0.5, 0.9}, {false, false, false, 0.25, 0.8}}, {0.5f, 0.25f},
         std::nullopt},
        {"muted", {{false, true, false, 0.5, 0.9}, {false, false, false, 0.25, 0.8}}, {0.0f, 0.25f}, std::nullopt},
        {"two solo tracks keep their faders",
         {{true, false, false, 0.5, 0.9}, {false, false, false, 0.25, 0.8}, {true, false, false, 0.75, 0.7}},
         {0.5f, 0.0f, 0.75f},
         std::nullopt},
        {"solo and muted is silent", {{true, true, false, 0.5, 0.9}, {false, false, false, 0.25, 0.8}}, {0.0f, 0.0f},
         std::nullopt},
        {"the armed track's input gain", {{false, false, false, 0.5, 0.9}, {false, true, true, 0.25, 0.8}},
         {0.5f, 0.0f}, 0.8f},
    };
    for (const auto& row : rows) {
      const auto gains = ComputeEngineTrackGains(row.tracks);
      QVERIFY2(gains.outputGains == row.outputs, row.name);
      QVERIFY2(gains.inputGain == row.input, row.name);
    }
  }

  void slotAdaptorListsFollowDocumentAndRegistry() {
    ProjectController* controller = fx().controller();
    // The slot adaptors take track ids as int.
    const auto first = static_cast<int>(Track(controller, 0));
    project_add_track(controller, 1);
    const auto second = static_cast<int>(Track(controller, 1));
    TrackSlots firstStrip(&vm(), first);
    TrackSlots secondStrip(&vm(), second);

    // An empty strip: the master, through the view model.
    QCOMPARE(vm().fxSlotReadyList(), Bools({false, false, false, false}));
    // An empty slot reads as bypassed, while a stored slot with its bypass turned off reads false
    // below.
    QCOMPARE(vm().fxSlotNameList(), QStringList({"", "", "", ""}));
    QCOMPARE(vm().fxSlotBypassList(), Bools({true, true, true, true}));
    QCOMPARE(vm().fxSlotEditorStateList(), Bools({false, false, false, false}));

    // A stored slot whose effect could not be made.
    std::int64_t slotId = -1, replaced = -1;
    // Slot 1 of the first track gets a plugin id the catalog does not know. The slot is stored
    // with its name but has no instance, so it is named and not ready. Its bypass is then turned
    // off, showing that the bypass list follows the document, not readiness.
    project_load_plugin(controller, first, 1, "Unknown:Effect", "Lost Reverb", nullptr, 0, &slotId, &replaced);
    QVERIFY(slotId >= 0);
    project_set_plugin_slot_bypassed(controller, static_cast<std::uint64_t>(slotId), false);
    QCOMPARE(firstStrip.fxSlotReadyList(), Bools({false, false, false, false}));
    QCOMPARE(firstStrip.fxSlotNameList(), QStringList({"", "Lost Reverb", "", ""}));
    QCOMPARE(firstStrip.fxSlotBypassList(), Bools({true, false, true, true}));
    QCOMPARE(firstStrip.fxSlotEditorStateList(), Bools({false, false, false, false}));

    // With a live instance; the editor state follows it, a close by the user at the next read.
    auto instance = std::make_shared<TestPluginInstance>();
    // The registry is keyed by slot id; an entry under that id is what makes the slot ready.
    fx().registry().Insert(static_cast<std::uint64_t>(slotId), instance);
    QCOMPARE(firstStrip.fxSlotReadyList(), Bools({false, true, false, false}));
    instance->ShowEditor();
    QCOMPARE(firstStrip.fxSlotEditorStateList(), Bools({false, true, false, false}));
    instance->CloseEditorByUser();
    QCOMPARE(firstStrip.fxSlotEditorStateList(), Bools({false, false, false, false}));

    // Another strip reads its own slots.
    std::int64_t otherId = -1;
    // Slot 3 of the second track: each strip and the master list only their own slots.
    project_load_plugin(controller, second, 3, "Unknown:Other", "Other", nullptr, 0, &otherId, &replaced);
    QCOMPARE(secondStrip.fxSlotNameList(), QStringList({"", "", "", "Other"}));
    QCOMPARE(firstStrip.fxSlotNameList(), QStringList({"", "Lost Reverb", "", ""}));
    QCOMPARE(vm().fxSlotNameList(), QStringList({"", "", "", ""}));

    // Which notification emits which list signals.
    const QStringList all = {"fxSlotReadyListChanged", "fxSlotNameListChanged", "fxSlotBypassListChanged",
                             "fxSlotEditorStateListChanged"};
    // A state change touches bypass and editor only; names and readiness stay as they were.
    const QStringList state = {"fxSlotBypassListChanged", "fxSlotEditorStateListChanged"};
    {
      SignalLog log(&firstStrip);
      firstStrip.notifySlotStateChanged();
      QCOMPARE(log.names, state);
    }
    {
      SignalLog log(&firstStrip);
      firstStrip.notifyAllSlotListsChanged();
      QCOMPARE(log.names, all);
    }
    {
      SignalLog log(&vm());
      emit vm().loadedPluginsChanged();
      // only(all) filters the log down to the four list signals, because these view-model signals
      // may set off others as well.
      QCOMPARE(log.only(all), all);
    }
    {
      SignalLog log(&vm());
      emit vm().pluginSwapped();
      QCOMPARE(log.only(all), all);
    }
    {
      // Nothing changed since the swap's announcement: the poll announces nothing.
      SignalLog log(&vm());
      vm().tick();
      QCOMPARE(log.only(all), QStringList());
    }
  }

  // Every track header binds its strip's bypass and editor lists: the poll announces each only
  // when it changed, and a change within one poll. (A real editor window closed by the user:
  // the plugin tests, which may make Qt Quick windows.)
  void pollAnnouncesSlotListsOnlyWhenTheyChange() {
    const QStringList bypass = {"fxSlotBypassListChanged"};
    const QStringList editor = {"fxSlotEditorStateListChanged"};
    const QStringList both = bypass + editor;
    const QStringList none;
    ProjectController* controller = fx().controller();
    const auto trackId = static_cast<int>(Track(controller, 0));
    morvish::tarnu::TrackViewModel strip(&vm(), trackId, 0);
    std::int64_t slotId = -1, replaced = -1;
    project_load_plugin(controller, trackId, 1, "Unknown:Effect", "Stand-in", nullptr, 0, &slotId, &replaced);
    QVERIFY(slotId >= 0);
    const auto id = static_cast<std::uint64_t>(slotId);
    project_set_plugin_slot_bypassed(controller, id, false);
    auto instance = std::make_shared<TestPluginInstance>();
    fx().registry().Insert(id, instance);
    // One poll: what the strip and the master announced.
    const auto poll = [&] {
      // The logs are made inside the lambda, so each call records only its own tick. It returns
      // the strip's and the master's bypass and editor signals, in that order.
      SignalLog stripLog(&strip);
      SignalLog masterLog(&vm());
      vm().tick();
      return std::make_pair(stripLog.only(both), masterLog.only(both));
    };

    QCOMPARE(poll().first, both);  // the first poll announces both
    QCOMPARE(poll(), std::make_pair(none, none));
    QCOMPARE(poll(), std::make_pair(none, none));

    project_set_plugin_slot_bypassed(controller, id, true);
    QCOMPARE(poll(), std::make_pair(bypass, none));
    QCOMPARE(strip.fxSlotBypassList(), Bools({true, true, true, true}));
    QCOMPARE(poll(), std::make_pair(none, none));
    project_set_plugin_slot_bypassed(controller, id, false);
    QCOMPARE(poll(), std::make_pair(bypass, none));
    QCOMPARE(strip.fxSlotBypassList(), Bools({true, false, true, true}));

    instance->ShowEditor();
    QCOMPARE(poll(), std::make_pair(editor, none));
    QCOMPARE(strip.fxSlotEditorStateList(), Bools({false, true, false, false}));
    QCOMPARE(poll(), std::make_pair(none, none));
    instance->CloseEditorByUser();
    QCOMPARE(poll(), std::make_pair(editor, none));
    QCOMPARE(strip.fxSlotEditorStateList(), Bools({false, false, false, false}));
    QCOMPARE(poll(), std::make_pair(none, none));

    // A header made while the flag was on read a list never announced: even though the flag is
    // back as announced, the next poll announces, so that header reads again.
    project_set_plugin_slot_bypassed(controller, id, true);
    // This read happens with no poll in between, so the strip has read a list the poll never
    // announced.
    QCOMPARE(strip.fxSlotBypassList(), Bools({true, true, true, true}));
    project_set_plugin_slot_bypassed(controller, id, false);
    QCOMPARE(poll(), std::make_pair(bypass, none));
    QCOMPARE(poll(), std::make_pair(none, none));

    // A load, unload or swap announces every list; the next poll then has nothing to announce.
    {
      SignalLog log(&strip);
      emit vm().loadedPluginsChanged();
      QCOMPARE(log.only(both), both);
    }
    QCOMPARE(poll(), std::make_pair(none, none));
    fx().registry().Remove(id);
  }

  void waveformCopiesMatchTheEngine() {
    fx().prepareForDevice();
    const std::string path = wav("loud.wav", 2.0, corvane::testing::sine_samples(220.0, 0.8, 44100));
    QVERIFY(importAndWait(path, 0, 0.0));
    EngineHandle* engine = fx().engine();
    // Made without device control (nullptr), which getAudioDeviceController then reports.
    const QmlAudioEngine audioEngine(engine, nullptr);
    QCOMPARE(audioEngine.getEngine(), engine);
    QVERIFY(audioEngine.getAudioDeviceController() == nullptr);

    const auto points = audioEngine.getDecimatedSamples(QString::fromStdString(path), 0.0, 2.0, 100.0);
    // The 2 s range at 100 per second gives 200 points, matching the count the engine's own call
    // returns.
    QCOMPARE(points.size(), std::size_t{200});
    // The engine's C API is called directly for the same range; each point must match exactly, and
    // the list is freed afterwards.
    DecimatedSampleList* direct = decimated_samples_fetch(engine, path.c_str(), 0.0, 2.0, 100.0);
    QCOMPARE(decimated_samples_len(direct), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      const DecimatedSample expected = decimated_samples_get(direct, i);
      QCOMPARE(points[i].min, expected.min);
      QCOMPARE(points[i].max, expected.max);
    }
    decimated_samples_free(direct);
    // An empty range (1.0 to 1.0) and an unknown source both give empty lists, not errors.
    QVERIFY(audioEngine.getDecimatedSamples(QString::fromStdString(path), 1.0, 1.0, 100.0).empty());
    QVERIFY(audioEngine.getDecimatedSamples("/no/such/source.wav", 0.0, 2.0, 100.0).empty());

    // The master output after a second of playback.
    engine_seek(engine, 0.0);
    vm().startPlayback();
    play(1.0);
    const auto master = audioEngine.getDecimatedSamples("cache:///master", 0.0, 1.0, 100.0);
    QVERIFY(!master.empty());
    float loudest = 0.0f;
    for (const auto& point : master) loudest = std::max(loudest, point.max);
    QVERIFY2(loudest > 0.1f, qPrintable(QString::number(loudest)));
    vm().stopPlayback();

    // A recording in progress gives its live summary.
    const std::string recording = fx().files() / "take.wav";
    // Records on track 0 while every input sample is 0.5, so the live summary of the first 0.4 s
    // must peak above 0.4.
    QVERIFY(engine_start_recording(engine, 0, recording.c_str()));
    play(0.5, [](std::size_t, int) { return 0.5f; });
    const auto live = audioEngine.getDecimatedSamples(QString::fromStdString(recording), 0.0, 0.4, 100.0);
    QVERIFY(!live.empty());
    float liveLoudest = 0.0f;
    for (const auto& point : live) liveLoudest = std::max(liveLoudest, point.max);
    QVERIFY2(liveLoudest > 0.4f, qPrintable(QString::number(liveLoudest)));
    QSignalSpy stopped(&vm(), &ProjectViewModel::isRecordingChanged);
    engine_stop_recording(engine);
    // The stop is reported through an engine event, so the test pumps until the view model has
    // emitted isRecordingChanged.
    QVERIFY(fx().pumpUntil([&] { return stopped.count() > 0; }));
  }

  void engineEventsThroughTheSeam() {
    struct Row {
      const char* name;
      EngineEventRecord event;
      QStringList signalNames;
      // The message's title (errors) or type as text (prompts), and its text.
      QString first;
      QString second;
      double progress;
    };
    // Builds an EngineEventRecord field by field; unused fields keep zero or empty defaults.
    const auto event = [](std::uint32_t kind, QString a = {}, QString b = {}, double aValue = 0, double bValue = 0,
                          bool flag = false, std::uint64_t handle = 0) {
      EngineEventRecord record;
      record.kind = kind;
      record.a = a;
      record.b = b;
      record.aValue = aValue;
      record.bValue = bValue;
      record.flag = flag;
      record.handle = handle;
      return record;
    };
    const std::vector<Row> rows = {
        {"progress past the total", event(8, {}, {}, 10.0, 12.0), {"exportProgressChanged"}, {}, {}, 1.0},
        {"export started", event(7), {"exportProgressChanged"}, {}, {}, 0.0},
        {"recording started", event(1, {}, "/r/take.wav", 0, 0, true), {"isRecordingChanged"}, {}, {}, -1.0},
        {"recording saved",
         event(1, {}, "/r/take.wav"),
         {"isRecordingChanged", "promptMessageOccurred"},
         "TransientInfo",
         "Recording saved to '/r/take.wav'.",
         -1.0},
        {"export failed",
         event(9, "/e/show.mp3", "disk full"),
         {"exportProgressChanged", "errorMessageOccurred"},
         "Project Export Failed",
         "Failed to Export to \"/e/show.mp3\": disk full",
         -1.0},
        {"export done",
         event(9, "/e/show.mp3"),
         {"exportProgressChanged", "promptMessageOccurred"},
         "TransientInfo",
         "Project exported to '/e/show.mp3'.",
         -1.0},
        {"export cancelled",
         event(9),
         {"exportProgressChanged", "promptMessageOccurred"},
         "TransientInfo",
         "Export was cancelled.",
         -1.0},
        {"import complete", event(4, "/i/a.wav"), {"promptMessageOccurred"}, "Info", "", -1.0},
        {"recording failed",
         event(11, "/r/take.wav", "No space left on device"),
         {"errorMessageOccurred"},
         "Recording Failed",
         "Failed to record to \"/r/take.wav\": No space left on device",
         -1.0},
        {"unknown kind", event(42, "x", "y", 1, 2, true, 7), {}, {}, {}, -1.0},
        {"release of an unknown instance", event(10, {}, {}, 0, 0, false, 0xdeadbeef), {}, {}, {}, -1.0},
    };
    for (const auto& row : rows) {
      // Progress is reset before each row, so an expected -1.0 means this event left progress
      // alone; only rows expecting 0.0 or 1.0 set it.
      vm().writeExportProgress(-1.0);
      // The log and spies are made per row and destroyed with it, so each sees only its own event.
      SignalLog log(&vm());
      QSignalSpy errors(&vm(), &ProjectViewModel::errorMessageOccurred);
      QSignalSpy prompts(&vm(), &ProjectViewModel::promptMessageOccurred);
      vm().handleEngineEvent(row.event);
      QVERIFY2(log.names == row.signalNames, row.name);
      QVERIFY2(vm().exportProgress() == row.progress, row.name);
      // Message texts are checked only when exactly one message came; rows with no message are
      // checked through signalNames alone.
      if (errors.count() == 1) {
        QVERIFY2(errors.at(0).at(0).toString() == row.first, row.name);
        QVERIFY2(errors.at(0).at(1).toString() == row.second, row.name);
      }
      if (prompts.count() == 1) {
        const auto type = prompts.at(0).at(0).value<PromptMessageType>();
        // A prompt's type is compared by its enum key's name, for example "TransientInfo".
        QVERIFY2(QString(QMetaEnum::fromType<PromptMessageType>().valueToKey(type)) == row.first, row.name);
        QVERIFY2(prompts.at(0).at(1).toString() == row.second, row.name);
      }
    }
  }

  void importPlacesTheFileAndItPlays() {
    fx().prepareForDevice();
    const auto tone = corvane::testing::sine_samples(441.0, 0.5, 44100);
    const std::string path = wav("tone one.wav", 1.0, tone);
    ProjectViewModel& model = vm();
    SignalLog log(&model);
    QSignalSpy prompts(&model, &ProjectViewModel::promptMessageOccurred);
    QSignalSpy willStart(&model, &ProjectViewModel::importWillStart);
    QSignalSpy updates(&model, &ProjectViewModel::audioBufferUpdated);
    model.importAudioFile(QUrl::fromLocalFile(QString::fromStdString(path)), 0, 2.5);
    // The first prompt comes synchronously, before any decoding, and names the file.
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.at(0).at(0).value<PromptMessageType>(), PromptMessageType::Info);
    QCOMPARE(prompts.at(0).at(1).toString(), QString("Importing 'tone one.wav'..."));

    // Undo turns on in the very poll that adds the clip.
    bool undoWithClip = false;
    // Undo is sampled inside the predicate the first time the clip is seen, so it reflects the
    // very poll that added it.
    QVERIFY(fx().pumpUntil([&] {
      if (onlyClip(0) != 0 && !undoWithClip) undoWithClip = model.canUndo();
      return prompts.count() >= 2 && onlyClip(0) != 0;
    }));
    QVERIFY(undoWithClip);
    QCOMPARE(willStart.count(), 1);
    QCOMPARE(willStart.at(0).at(0).toInt(), 0);
    // only() keeps the order of emission, so this also checks that importWillStart came before
    // importHasStarted.
    QCOMPARE(log.only({"importWillStart", "importHasStarted"}), QStringList({"importWillStart", "importHasStarted"}));
    QVERIFY(updates.count() >= 1);
    QCOMPARE(prompts.last().at(0).value<PromptMessageType>(), PromptMessageType::Info);
    QCOMPARE(prompts.last().at(1).toString(), QString());
    const std::uint64_t clip = onlyClip(0);
    const AudioRegion region = project_clip_track_region(fx().controller(), clip);
    // A 1 s file placed at 2.5 s spans 2.5 to 3.5.
    QCOMPARE(region.from_sec, 2.5);
    QCOMPARE(region.to_sec, 3.5);

    // The file's samples at the clip's place, within its fades.
    engine_seek(fx().engine(), 2.5);
    model.startPlayback();
    const auto out = play(1.0);
    const double fadeIn = project_clip_fade_in(fx().controller(), clip);
    const double fadeOut = project_clip_fade_out(fx().controller(), clip);
    // Only frames clear of both fades are compared: from one past ceil(fadeIn × 44100) up to one
    // before (1 − fadeOut) × 44100. Fades of 0.01 s give frames 442 to 43658. The stride of 97
    // samples the span without checking every frame.
    const auto first = static_cast<std::size_t>(std::ceil(fadeIn * 44100)) + 1;
    const auto last = static_cast<std::size_t>((1.0 - fadeOut) * 44100) - 1;
    QVERIFY(first < last);
    for (std::size_t i = first; i < last; i += 97) {
      // The expected value goes through the file's 16-bit quantization and is scaled back by
      // 32767.
      const float expected = corvane::testing::wav_pcm16_value(tone(i, 0)) / 32767.0f;
      QVERIFY2(std::abs(out[0][i] - expected) < 1e-4f, qPrintable(QString("frame %1: %2 against %3")
                                                                    .arg(i)
                                                                    .arg(out[0][i])
                                                                    .arg(expected)));
    }
    QVERIFY(model.masterOutputLevelLeftPeak() > 0.5f);
    QVERIFY(model.masterOutputLevelRightPeak() > 0.5f);
    model.stopPlayback();
  }

  void twoImportsBeforeAPollShareTheSecondTarget() {
    project_add_track(fx().controller(), 1);
    const std::string a = wav("a.wav", 2.0, corvane::testing::constant_samples(0.25));
    const std::string b = wav("b.wav", 1.0, corvane::testing::constant_samples(0.5));
    QSignalSpy willStart(&vm(), &ProjectViewModel::importWillStart);
    QSignalSpy hasStarted(&vm(), &ProjectViewModel::importHasStarted);
    vm().importAudioFile(QUrl::fromLocalFile(QString::fromStdString(a)), 0, 1.0);
    vm().importAudioFile(QUrl::fromLocalFile(QString::fromStdString(b)), 1, 4.0);
    // Both imports are issued before any poll; the test waits until both have started.
    QVERIFY(fx().pumpUntil([&] { return hasStarted.count() == 2; }));
    // Both announcements name track 1, the second import's target, and track 0 receives nothing.
    QCOMPARE(willStart.at(0).at(0).toInt(), 1);
    QCOMPARE(willStart.at(1).at(0).toInt(), 1);
    QCOMPARE(project_clip_count(fx().controller(), Track(fx().controller(), 0)), std::size_t{0});
    const auto track = Track(fx().controller(), 1);
    const std::size_t clips = project_clip_count(fx().controller(), track);
    QVERIFY(clips >= 1);
    // The test does not fix the number of clips on track 1; it checks that the earliest one starts
    // at 4.0, the second import's start.
    double earliest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < clips; ++i)
      earliest = std::min(earliest, project_clip_track_region(fx().controller(),
                                                              static_cast<std::uint64_t>(project_clip_id_at(
                                                                  fx().controller(), track, i)))
                                        .from_sec);
    QCOMPARE(earliest, 4.0);
  }

  void importOfAnUnsupportedFileFails() {
    // A real FLAC file, made by sox.
    const std::string path = fx().files() / "x.flac";
    // sox writes a genuine FLAC file, so the failure comes from the format, not from a broken
    // file.
    QVERIFY(corvane::testing::run_tool({"sox", "-n", "-r", "44100", "-c", "1", path, "synth", "0.5", "sine", "440"}));
    QSignalSpy errors(&vm(), &ProjectViewModel::errorMessageOccurred);
    vm().importAudioFile(QUrl::fromLocalFile(QString::fromStdString(path)), 0, 0.0);
    QVERIFY(fx().pumpUntil([&] { return errors.count() > 0; }));
    QCOMPARE(errors.at(0).at(0).toString(), QString("File Import Failed"));
    QCOMPARE(errors.at(0).at(1).toString(),
             QString("Failed to import \"%1\": unsupported format").arg(QString::fromStdString(path)));
  }

  void importWhileRecordingDoesNothing() {
    fx().prepareForDevice();
    const std::string path = wav("c.wav", 0.5, corvane::testing::constant_samples(0.5));
    const std::string take = fx().files() / "take.wav";
    QVERIFY(engine_start_recording(fx().engine(), 0, take.c_str()));
    SignalLog log(&vm());
    // During a recording the import call emits nothing at all. After 0.3 s and the stop, no buffer
    // update names the file and track 0 has no clip.
    vm().importAudioFile(QUrl::fromLocalFile(QString::fromStdString(path)), 0, 0.0);
    QVERIFY(log.names.isEmpty());
    QSignalSpy updates(&vm(), &ProjectViewModel::audioBufferUpdated);
    play(0.3);
    engine_stop_recording(fx().engine());
    QSignalSpy stopped(&vm(), &ProjectViewModel::isRecordingChanged);
    QVERIFY(fx().pumpUntil([&] { return stopped.count() > 0; }));
    for (const auto& args : updates) QVERIFY(args.at(0).toString() != QString::fromStdString(path));
    QCOMPARE(project_clip_count(fx().controller(), Track(fx().controller(), 0)), std::size_t{0});
  }

  // An import whose track does not exist says so, and adds nothing.
  void importWithoutATrackFails() {
    ProjectController* controller = fx().controller();
    const auto firstTrack = Track(controller, 0);
    while (project_track_count(controller) > 0) project_delete_track(controller, 0);
    const std::string path = wav("orphan.wav", 0.5, corvane::testing::constant_samples(0.5));
    QSignalSpy errors(&vm(), &ProjectViewModel::errorMessageOccurred);
    QSignalSpy willStart(&vm(), &ProjectViewModel::importWillStart);
    std::string printed;
    bool reported = false;
    {
      // Qt Test prints its verdicts to standard output too: nothing is checked while it is captured.
      corvane::testing::StdoutCapture output;
      // Position -1 and start -1 are passed while no track exists.
      vm().importAudioFile(QUrl::fromLocalFile(QString::fromStdString(path)), -1, -1);
      reported = fx().pumpUntil([&] { return errors.count() > 0; });
      printed = output.text();
    }
    QVERIFY(reported);
    QCOMPARE(errors.at(0).at(0).toString(), QString("File Import Failed"));
    QCOMPARE(errors.at(0).at(1).toString(), QString("Failed to import \"%1\": there is no track to place it on")
                                                .arg(QString::fromStdString(path)));
    QCOMPARE(willStart.count(), 0);
    QCOMPARE(project_clip_count(controller, firstTrack), std::size_t{0});
    // The failure reaches the user only through the error signal; nothing marked "[ERROR]" is
    // printed to standard output.
    QVERIFY2(printed.find("[ERROR]") == std::string::npos, printed.c_str());
  }

  void importIntoATrackDeletedWhileDecodingFails() {
    ProjectController* controller = fx().controller();
    project_add_track(controller, 1);
    const auto doomed = Track(controller, 1);
    const std::string path = wav("late.wav", 0.5, corvane::testing::constant_samples(0.5));
    QSignalSpy errors(&vm(), &ProjectViewModel::errorMessageOccurred);
    QSignalSpy willStart(&vm(), &ProjectViewModel::importWillStart);
    std::string printed;
    bool reported = false;
    {
      corvane::testing::StdoutCapture output;
      vm().importAudioFile(QUrl::fromLocalFile(QString::fromStdString(path)), 1, 0.0);
      // The target track is deleted right after the import call, while its file is still decoding.
      project_delete_track(controller, 1);
      reported = fx().pumpUntil([&] { return errors.count() > 0; });
      printed = output.text();
    }
    QVERIFY(reported);
    QCOMPARE(errors.at(0).at(1).toString(), QString("Failed to import \"%1\": there is no track to place it on")
                                                .arg(QString::fromStdString(path)));
    QCOMPARE(willStart.count(), 0);
    QCOMPARE(project_clip_count(controller, doomed), std::size_t{0});
    // Neither the deleted track nor track 0 gets the clip: there is no fallback target.
    QCOMPARE(project_clip_count(controller, Track(controller, 0)), std::size_t{0});
    QVERIFY2(printed.find("[ERROR]") == std::string::npos, printed.c_str());
  }

  void importWithANonFiniteStartIsRefused() {
    const std::string refused = wav("refused.wav", 0.5, corvane::testing::constant_samples(0.5));
    const std::string later = wav("later.wav", 0.5, corvane::testing::constant_samples(0.25));
    SignalLog log(&vm());
    // A NaN start is refused synchronously, with no signal.
    vm().importAudioFile(QUrl::fromLocalFile(QString::fromStdString(refused)), 0,
                         std::numeric_limits<double>::quiet_NaN());
    QVERIFY(log.names.isEmpty());
    // The decoder answers in order: once a later import is complete, a call for the refused
    // one would have been answered too.
    QSignalSpy updates(&vm(), &ProjectViewModel::audioBufferUpdated);
    QVERIFY(importAndWait(later, 0, 1.0));
    for (const auto& args : updates) QVERIFY(args.at(0).toString() != QString::fromStdString(refused));
    // Exactly one clip: the later import's, placed at 1.0 s.
    QCOMPARE(project_clip_count(fx().controller(), Track(fx().controller(), 0)), std::size_t{1});
  }

  void pollWithoutADeviceShowsEmptyMeters() {
    ProjectViewModel& model = vm();
    QSignalSpy rate(&model, &ProjectViewModel::samplesPerSecondChanged);
    QSignalSpy tracks(&model, &ProjectViewModel::trackOutputChannelsLevelChanged);
    QSignalSpy slotStates(&model, &ProjectViewModel::updatePluginSlotState);
    std::vector<std::unique_ptr<QSignalSpy>> levels;
    // One spy per meter signal; each must fire on every one of the 20 polls, even though the value
    // stays zero.
    for (auto signal : {&ProjectViewModel::inputLevelLeftPeakChanged, &ProjectViewModel::inputLevelRightPeakChanged,
                        &ProjectViewModel::inputLevelLeftAvgChanged, &ProjectViewModel::inputLevelRightAvgChanged,
                        &ProjectViewModel::masterOutputLevelLeftPeakChanged,
                        &ProjectViewModel::masterOutputLevelRightPeakChanged,
                        &ProjectViewModel::masterOutputLevelLeftAvgChanged,
                        &ProjectViewModel::masterOutputLevelRightAvgChanged})
      levels.push_back(std::make_unique<QSignalSpy>(&model, signal));
    for (int i = 0; i < 20; ++i) model.tick();
    // With no device prepared, the sample rate stays 0 and is never announced.
    QCOMPARE(model.samplesPerSecond(), 0);
    QCOMPARE(rate.count(), 0);
    for (const auto& spy : levels) QCOMPARE(spy->count(), 20);
    for (float level : {model.inputLevelLeftPeak(), model.inputLevelRightPeak(), model.inputLevelLeftAvg(),
                        model.inputLevelRightAvg(), model.masterOutputLevelLeftPeak(),
                        model.masterOutputLevelRightPeak(), model.masterOutputLevelLeftAvg(),
                        model.masterOutputLevelRightAvg()})
      QCOMPARE(level, 0.0f);
    QCOMPARE(tracks.count(), 20);
    QCOMPARE(slotStates.count(), 20);
  }

  void pollFollowsThePreparedDevice() {
    ProjectViewModel& model = vm();
    // A registered instance records each prepare call, so the test can see what the device
    // preparation passed to plugins.
    auto instance = std::make_shared<TestPluginInstance>(1.0f, fx().engine());
    fx().registry().Insert(4242, instance);
    QSignalSpy rate(&model, &ProjectViewModel::samplesPerSecondChanged);
    QSignalSpy buffer(&model, &ProjectViewModel::bufferSizeChanged);
    QSignalSpy inputs(&model, &ProjectViewModel::inputChannelCountChanged);
    QSignalSpy outputs(&model, &ProjectViewModel::masterOutputChannelCountChanged);
    {
      SignalLog log(&model);
      fx().prepareForDevice();
      // The latency signals come during preparation itself. Rate, buffer size and channel counts
      // come only from later polls, exactly once each over five polls.
      QCOMPARE(log.only({"inputLatencyInSamplesChanged", "outputLatencyInSamplesChanged"}),
               QStringList({"inputLatencyInSamplesChanged", "outputLatencyInSamplesChanged"}));
    }
    QVERIFY(!instance->prepare_calls().empty());
    QCOMPARE(instance->prepare_calls().back().sample_rate, 44100.0);
    QCOMPARE(instance->prepare_calls().back().channels, 2);
    QCOMPARE(instance->prepare_calls().back().block_size, 256);
    // The engine's rate as read during the plugin's prepare is still 0.
    QCOMPARE(instance->engine_rates_at_prepare().back(), std::uint32_t{0});
    for (int i = 0; i < 5; ++i) model.tick();
    QCOMPARE(rate.count(), 1);
    QCOMPARE(model.samplesPerSecond(), 44100);
    QCOMPARE(buffer.count(), 1);
    QCOMPARE(model.bufferSize(), 256);
    QCOMPARE(inputs.count(), 1);
    QCOMPARE(model.inputChannelCount(), 2);
    QCOMPARE(outputs.count(), 1);
    QCOMPARE(model.masterOutputChannelCount(), 2);

    model.startPlayback();
    // 22050 frames is 0.5 s at 44100 Hz, so the playhead must be past 0.4 s after one poll.
    fx().render(22050);
    model.tick();
    QCOMPARE(model.playheadPositionInSeconds(), engine_playhead_position(fx().engine()));
    QVERIFY(model.playheadPositionInSeconds() > 0.4);
    model.stopPlayback();
    model.tick();
    const double stopped = model.playheadPositionInSeconds();
    // Once stopped, further rendering leaves the playhead where it was.
    fx().render(22050);
    model.tick();
    QCOMPARE(model.playheadPositionInSeconds(), stopped);
    fx().registry().Remove(4242);
  }

  void ledgerKeepsAnUnmountedInstanceUntilItsRelease() {
    fx().prepareForDevice();
    EngineSlotLedger& ledger = vm().slotLedger();
    // The test watches lifetime through `weak`, and keeps `raw` to call the instance after
    // dropping its own shared pointer.
    auto instance = std::make_shared<TestPluginInstance>();
    const std::weak_ptr<TestPluginInstance> weak = instance;
    TestPluginInstance* raw = instance.get();
    QVERIFY(ledger.mount(0, 0, instance));
    instance.reset();
    // One 256-frame block, so the engine processes the mounted instance at least once.
    fx().render(256);
    QVERIFY(raw->process_count() > 0);
    raw->ShowEditor();
    QVERIFY(ledger.unmount(0, 0));
    vm().tick();
    // The unmount alone does not free the instance: it lives until the engine has rendered again
    // and the following poll has handled the release.
    QVERIFY(!weak.expired());
    fx().render(256);
    QVERIFY(!weak.expired());
    vm().tick();
    QVERIFY(weak.expired());
  }

  // A release that answers an earlier command arrives while the instance is mounted again:
  // the instance must live on until the release of its last unmount.
  void ledgerPairsEachReleaseWithOneMount() {
    fx().prepareForDevice();
    EngineSlotLedger& ledger = vm().slotLedger();
    auto instance = std::make_shared<TestPluginInstance>();
    const std::weak_ptr<TestPluginInstance> weak = instance;
    TestPluginInstance* raw = instance.get();
    fx().registry().Insert(77, instance);
    QVERIFY(ledger.mount(0, 0, instance));
    fx().render(256);
    raw->ShowEditor();
    {
      EngineSlotLedger::Table without{};
      EngineSlotLedger::Table with{};
      with[0] = {instance, false};
      // Two tables are pushed: the first without the instance, the second with it again. A release
      // answering the first therefore arrives while the instance is mounted once more.
      ledger.pushTable(without);
      ledger.pushTable(with);
    }
    fx().render(256);
    ledger.unmount(0, 0);
    fx().registry().Remove(77);
    instance.reset();
    // The registry entry and the test's pointer are gone, but the pending mount keeps the instance
    // alive with its editor untouched.
    vm().tick();
    QVERIFY(!weak.expired());
    QVERIFY(raw->IsEditorOpen());
    QCOMPARE(raw->hide_editor_calls(), 0);
    fx().render(256);
    vm().tick();

    QVERIFY(weak.expired());
  }

  // Before the first preparation the engine drops slot commands and reports nothing.
  void ledgerFreesAtOnceWhileNoDeviceWasPrepared() {
    EngineSlotLedger& ledger = vm().slotLedger();
    auto instance = std::make_shared<TestPluginInstance>();
    const std::weak_ptr<TestPluginInstance> weak = instance;
    const std::uint64_t handle = morvish::tarnu::ToHandle(instance.get());
    // Strip -1 is accepted, as are slots 0 to 3; with no device ever prepared, nothing goes to the
    // engine.
    QVERIFY(ledger.mount(-1, 2, instance));
    instance.reset();
    // References are counted per handle, which is derived from the instance's address.
    QCOMPARE(ledger.referenceCount(handle), std::size_t{1});
    QVERIFY(!weak.expired());
    QVERIFY(ledger.unmount(-1, 2));
    // With no preparation, no release can come back, so the unmount frees the instance at once.
    QVERIFY(weak.expired());
  }

  void ledgerRefusesSlotsOutsideTheStrips() {
    fx().prepareForDevice();
    EngineSlotLedger& ledger = vm().slotLedger();
    auto instance = std::make_shared<TestPluginInstance>();
    // Together with the accepted mount(-1, 2), these refusals bound the strips to -1 through 15
    // and the slots to 0 through 3.
    QVERIFY(!ledger.mount(16, 0, instance));
    QVERIFY(!ledger.mount(0, 4, instance));
    QVERIFY(!ledger.mount(-2, 0, instance));
    QVERIFY(!ledger.mount(0, -1, instance));
    QVERIFY(!ledger.unmount(16, 0));
    fx().render(1024);
    vm().tick();
    QCOMPARE(instance->process_count(), std::size_t{0});
    QCOMPARE(ledger.referenceCount(morvish::tarnu::ToHandle(instance.get())), std::size_t{0});
    // A use count of 1 shows the ledger kept no copy of a refused instance.
    QCOMPARE(instance.use_count(), 1L);
  }

  // An effect loaded before any device runs reaches the audio at the first preparation; one
  // unloaded just before a device restart is gone after it and comes back as one release.
  void slotTableFollowsEveryPreparation() {
    const std::string path = wav("steady.wav", 3.0, corvane::testing::constant_samples(0.5));
    QVERIFY(importAndWait(path, 0, 0.0));
    const auto gain = morvish::tarnu::testing::installEffect(fx(), 0, 0, "CorvaneFX:Gain",
                                                             morvish::tarnu::testing::StateBlob({-6.0, -1.0}));
    QVERIFY(gain.instance != nullptr);
    fx().prepareForDevice();
    vm().startPlayback();
    // -6 dB is a factor of 10^(-6/20) ≈ 0.501, so the constant 0.5 becomes about 0.2506 after the
    // gain.
    const float halved = 0.5f * std::pow(10.0f, -6.0f / 20.0f);
    auto out = play(1.0);
    QVERIFY2(std::abs(out[0].back() - halved) < 1e-3f, qPrintable(QString::number(out[0].back())));

    const std::uint64_t handle = morvish::tarnu::ToHandle(gain.instance.get());
    std::int64_t removed = -1;
    QVERIFY(project_unload_plugin(fx().controller(), static_cast<std::int64_t>(Track(fx().controller(), 0)), 0,
                                  &removed));
    fx().registry().Remove(static_cast<std::uint64_t>(gain.slotId));
    QVERIFY(vm().slotLedger().unmount(0, 0));
    // Releasing and preparing again stands in for a device restart right after the unload.
    engine_release(fx().engine());
    fx().prepareForDevice();
    fx().render(256);
    int releases = 0;
    // The events are drained by hand, so the release can be counted; each one is still handed to
    // the view model, which needs it to drop its reference.
    EngineEventList* list = engine_events_poll(fx().engine());
    for (std::size_t i = 0; i < engine_events_len(list); ++i) {
      EngineEvent* event = engine_events_get(list, i);
      const auto record = EngineEventRecord::Decode(*event);
      if (record.kind == ENGINE_EVENT_PLUGIN_INSTANCE_RELEASED && record.handle == handle) ++releases;
      vm().handleEngineEvent(record);
      engine_event_free(event);
    }
    engine_events_free(list);
    QCOMPARE(releases, 1);
    out = play(0.2);
    // After the restart the gain is gone, and the constant 0.5 passes unchanged.
    QVERIFY2(std::abs(out[0].back() - 0.5f) < 1e-3f, qPrintable(QString::number(out[0].back())));
    const auto remaining = gain.instance.use_count();
    // Only the test's own pointer is left: the ledger dropped its reference on the release.
    QCOMPARE(remaining, 1L);
  }

  // Gains, mute and the playhead set while no device ran reach the engine at its first start.
  void firstPreparationSendsGainsMuteAndPlayhead() {
    ProjectController* controller = fx().controller();
    project_add_track(controller, 1);
    QVERIFY(importAndWait(wav("loud.wav", 3.0, corvane::testing::constant_samples(0.5)), 0, 0.0));
    QVERIFY(importAndWait(wav("quiet.wav", 3.0, corvane::testing::constant_samples(0.25)), 1, 0.0));
    // Mute, master gain and playhead are all set before any device is prepared; the preparation
    // must pass them on.
    project_toggle_track_mute(controller, Track(controller, 0));
    project_set_master_gain(controller, 0.5);
    project_set_playhead_position(controller, 1.5);
    fx().prepareForDevice();
    // The playhead reaches the engine at preparation, before playback starts.
    QCOMPARE(engine_playhead_position(fx().engine()), 1.5);
    vm().startPlayback();
    const auto out = play(0.25);
    // Only the quiet track sounds, since track 0 is muted. Its 16-bit value is scaled by −30 dB,
    // the level this test expects from the master gain set earlier.
    const float expected = corvane::testing::wav_pcm16_value(0.25) / 32767.0f * std::pow(10.0f, -30.0f / 20.0f);
    QVERIFY2(std::abs(out[0].back() - expected) < 1e-4f,
             qPrintable(QString("%1 against %2").arg(out[0].back()).arg(expected)));
  }
};

// Expands to main(), which runs this class through RunUiTestProgram's environment.
CORVANE_UI_TEST_MAIN(ViewModelCoreTest)

#include "view_model_core_test.moc"
