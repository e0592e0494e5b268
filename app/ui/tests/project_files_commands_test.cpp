// The project view model's files and commands over the real core, catalog, registry and
// built-in effects: opening, starting anew and saving with the sound that results, the order
// of a reload, failed loads, the auto-save and its recovery of an earlier run's file, the
// master gain through loads and undo, the clip commands, the setters, commands refused while
// recording, and the shell calls. Project files are written through the flat functions.

#include <QDateTime>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "corvane/testing/https_test_server.h"
#include "corvane/testing/scoped_env.h"
#include "corvane/testing/stdout_capture.h"
#include "corvane/testing/tools.h"
#include "corvane/testing/wav_writer.h"
#include "plugin_instance_registry.h"
#include "project_view_model.h"
#include "signal_log.h"
#include "test_plugin.h"
#include "ui_test_main.h"

using morvish::tarnu::ProjectViewModel;
using morvish::tarnu::PromptMessageType;
using morvish::tarnu::testing::CoreFixture;
using morvish::tarnu::testing::SignalLog;
using morvish::tarnu::testing::TestPluginInstance;

namespace {

// A quiet NaN for the setters in settersClampAndIgnoreNonFiniteValues, where each non-finite write
// must leave its value and its signal untouched.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The RMS of a 0.5-amplitude sine.
const double kOwnLevel = 0.5 / std::sqrt(2.0);

// Takes the URLs the desktop would have opened.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  // Filled in call order, so the shell test can check the three opened URLs by index.
  QList<QUrl> urls;

 public slots:
  // Reached by name through QDesktopServices::setUrlHandler(..., "open") instead of launching
  // anything, so the slot must keep the name "open" for the handler to find it.
  void open(const QUrl& url) { urls << url; }
};

// Packs two doubles into a 16-byte state: bytes 0 to 7 hold gainDb and bytes 8 to 15 hold second,
// each least significant byte first. The tests read gainDb as decibels: -6.0 makes the tone play
// at 10^(-6/20) ≈ 0.501 of its own level, and -12.0 at ≈ 0.251.
std::vector<std::uint8_t> GainState(double gainDb, double second) {
  // Zero-filled at first; the loop overwrites every byte.
  std::vector<std::uint8_t> bytes(16);
  // bit_cast keeps the exact IEEE-754 bits, so the value comes back unchanged when the state is
  // read, sign included.
  const auto a = std::bit_cast<std::uint64_t>(gainDb);
  const auto b = std::bit_cast<std::uint64_t>(second);
  for (int i = 0; i < 8; ++i) {
    // Shifting by 8*i moves byte i to the bottom. Because i stays within 0 to 7, no shift reaches
    // 64.
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(a >> (8 * i));
    bytes[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(b >> (8 * i));
  }
  return bytes;
}

// One clip to write: its source path, its start on the timeline and its length in seconds, and the
// zero-based index of its track.
struct ClipSpec {
  std::string path;
  double start = 0.0;
  double seconds = 3.0;
  // WriteProject adds tracks until this index exists, so 1 makes a project with two tracks.
  std::size_t track = 0;
};

// What WriteProject puts in a file. Tests build it with brace lists in field order; for example,
// {{{tone, 0.0}}, true, -6.0, true, 1.0} gives one clip at 0 s, a -6 dB gain on track 0, the
// unknown effect, and master gain 1.0.
struct ProjectSpec {
  std::vector<ClipSpec> clips;
  // Loads the built-in gain into slot 0 of the first track, with a GainState made from gainDb.
  bool gainOnTrack0 = false;
  double gainDb = -6.0;
  // Puts an effect whose identifier the registry lacks into slot 3 of track id -1, with no state.
  // Loads must keep its name but mark it not ready.
  bool unknownOnMaster = false;
  // Stored as given. masterGainReachesTheEngineOnLoadResetUndoAndRedo shows that 0.5 plays about
  // 30 dB below 1.0.
  double masterGain = 1.0;
};

// Writes a project file through a controller of its own.
bool WriteProject(const std::string& file, const ProjectSpec& spec) {
  // Uses a controller of its own, so the file is built without touching the fixture's document or
  // its signals. It is freed before returning, whatever the save gave.
  ProjectController* p = project_new();
  for (const auto& clip : spec.clips) {
    while (project_track_count(p) <= clip.track) project_add_track(p, project_track_count(p));
    // After the path come the clip's length and then its start, the reverse of the order of
    // ClipSpec's fields.
    project_add_clip(p, clip.track, clip.path.c_str(), clip.seconds, clip.start);
  }
  // Destinations that project_load_plugin needs; their values are not read here.
  std::int64_t slotId = -1, replaced = -1;
  if (spec.gainOnTrack0) {
    const auto state = GainState(spec.gainDb, -1.0);
    // Targets the id of the first track, not its index, so track 0 must exist already; the clip
    // loop creates it, or it is the one a new project starts with.
    project_load_plugin(p, project_track_id_at(p, 0), 0, "CorvaneFX:Gain", "Gain", state.data(), state.size(),
                        &slotId, &replaced);
  }
  if (spec.unknownOnMaster)
    project_load_plugin(p, -1, 3, "Unknown:Reverb", "Lost Reverb", nullptr, 0, &slotId, &replaced);
  // Set last, so the file records this value whatever the earlier steps changed.
  project_set_master_gain(p, spec.masterGain);
  // False when the write fails; every caller wraps this in QVERIFY.
  const bool saved = project_save(p, file.c_str());
  project_free(p);
  return saved;
}

// Root mean square over the range [from, from+count): sum the squares, divide by count, take the
// square root. The caller must keep from+count within samples. A count of 0 divides by zero and
// yields NaN. For the 0.5-amplitude sine over many cycles this gives 0.5/√2 ≈ 0.354, which is
// kOwnLevel.
double Rms(const std::vector<float>& samples, std::size_t from, std::size_t count) {
  double sum = 0.0;
  // Each sample is widened to double before squaring, so summing 8192 squares loses no float
  // precision.
  for (std::size_t i = from; i < from + count; ++i) sum += double(samples[i]) * samples[i];
  return std::sqrt(sum / double(count));
}

// Returns an empty string when the file cannot be opened, which a caller cannot tell apart from an
// empty file. The bytes are read as UTF-8.
QString ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// Truncates any existing file and returns true only when every byte was written. Used for
// plain-text inputs, for hand-edited JSON and to spoil the auto-save.
bool WriteText(const QString& path, const QByteArray& text) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(text) == text.size();
}

// Where autoSaveIfNeeded writes while no load path is set; autoSavePath(QUrl()) must return this
// path.
QString UntitledAutoSave() { return CoreFixture::dataFolder() + "/Auto Saves/Untitled Project.corvane.autosave"; }

}  // namespace

// QTest runs each private slot as a test function, and init and cleanup wrap every one with a new
// CoreFixture. Documents, registry entries and files therefore do not carry from one test to the
// next, except where updateCheckEndToEnd rebuilds the fixture itself with true.
class ProjectFilesCommandsTest : public QObject {
  Q_OBJECT

 private:
  // Owned for the length of one test function and null outside init to cleanup; the accessors
  // below dereference it unchecked.
  std::unique_ptr<CoreFixture> fixture_;

  CoreFixture& fx() { return *fixture_; }
  ProjectViewModel& vm() { return fixture_->viewModel(); }
  // The raw controller behind the view model. project_* calls on it change the document directly,
  // and several tests then call vm().tick() so the view model picks up those changes.
  ProjectController* ctl() { return fixture_->controller(); }

  // An absolute path, as a QString, to a file in the fixture's own folder.
  QString file(const std::string& name) { return QString::fromStdString(fx().files() / name); }

  // A generated mono 0.5-amplitude 1 kHz sine WAV in the fixture's folder.
  std::string sine(const std::string& name, double seconds = 3.0) {
    const std::string path = fx().files() / name;
    // The default WavSpec, so the sample rate and format are the writer's defaults. The frame
    // count is seconds × sample_rate, truncated toward zero.
    const corvane::testing::WavSpec spec;
    if (!corvane::testing::write_wav(path, spec, static_cast<std::size_t>(seconds * spec.sample_rate),
                                     corvane::testing::sine_samples(1000.0, 0.5, spec.sample_rate)))
      return {};
    return path;
  }

  // Runs `load` and pumps until `good` sources completed and `bad` failed; by then the clips
  // have been handed to the engine (the last waiting source hands them over).
  template <class Load>
  bool loadAndWait(Load&& load, int good, int bad = 0, QSignalSpy* errorsOut = nullptr) {
    // The spies are connected before load() runs, so prompts and errors emitted synchronously
    // inside the call are counted too.
    QSignalSpy prompts(&vm(), &ProjectViewModel::promptMessageOccurred);
    QSignalSpy errors(&vm(), &ProjectViewModel::errorMessageOccurred);
    load();
    // Counts Info prompts whose text is empty. Loads report each finished source that way, so this
    // is the number of sources completed so far.
    const auto completed = [&] {
      return std::count_if(prompts.begin(), prompts.end(), [](const QList<QVariant>& args) {
        return args.at(0).value<PromptMessageType>() == PromptMessageType::Info && args.at(1).toString().isEmpty();
      });
    };
    // Both counts are compared with >=, so extra completions or errors still end the wait. The
    // result is false only if pumpUntil gives up first.
    const bool done = fx().pumpUntil([&] { return completed() >= good && errors.count() >= bad; });
    // Errors are copied out whether or not the wait succeeded.
    if (errorsOut != nullptr)
      for (const auto& e : errors) errorsOut->append(e);
    return done;
  }

  // The RMS of the left output over 8192 frames from `atSec` on (after 2048 frames settle).
  double levelAt(double atSec) {
    // Seeks before starting, so the first rendered frame comes from atSec.
    engine_seek(fx().engine(), atSec);
    vm().startPlayback();
    // Rms skips the first 2048 frames while playback settles. out[0] is the left channel.
    auto out = fx().render(2048 + 8192);
    vm().stopPlayback();
    // After stopping, a short render and a tick let the engine and the view model take in the stop
    // before the next levelAt or assertion.
    fx().render(256);
    vm().tick();
    // Callers divide by kOwnLevel, so a ratio of 1.0 means the tone plays unchanged.
    return Rms(out[0], 2048, 8192);
  }

  // A relative tolerance. For example, expected 0.501 with relative 0.02 accepts 0.491 to 0.511.
  // It only makes sense for positive expected values; a negative one makes the bound negative.
  static bool Near(double value, double expected, double relative) {
    return std::abs(value - expected) <= relative * expected;
  }

 private slots:
  // A new fixture, with its own document, registry and files, for each test function.
  void init() { fixture_ = std::make_unique<CoreFixture>(); }
  // Destroys the fixture before the next test's init builds another.
  void cleanup() { fixture_.reset(); }

  void roundTripPlaysTheStoredEffectAndMissingSourcesDoNotSilenceTheRest() {
    // Needed before any rendering. Tests that only inspect the document or the signals leave it
    // out.
    fx().prepareForDevice();
    const std::string tone = sine("tone.wav");
    QVERIFY(!tone.empty());
    const QString show = file("show.corvane");
    // One clip at 0 s, a -6 dB gain on track 0, the unknown effect in slot 3, and master gain 1.0.
    QVERIFY(WriteProject(show.toStdString(), {{{tone, 0.0}}, true, -6.0, true, 1.0}));

    QSignalSpy updated(&vm(), &ProjectViewModel::projectFilePathUpdated);
    int result = -1;
    // Waits for one good source: the single tone clip.
    QVERIFY(loadAndWait([&] { result = vm().loadProjectFrom(QUrl::fromLocalFile(show)); }, 1));
    // 0 is a successful load; the failed loads in this file return 1001 or 1002.
    QCOMPARE(result, 0);
    QCOMPARE(updated.count(), 1);
    QCOMPARE(updated.at(0).at(0).toString(), show);
    QCOMPARE(vm().projectLoadPath(), QUrl::fromLocalFile(show));
    // Slot 3 holds the unknown effect. It is not ready, yet its stored display name survives.
    QCOMPARE(vm().fxSlotReadyList().at(3), false);
    QCOMPARE(vm().fxSlotNameList().at(3), QString("Lost Reverb"));
    // 0.501 is 10^(-6/20). The -6 dB from the file acts on the sound, so the stored state was
    // restored and not replaced by a default.
    const double ratio = levelAt(1.0) / kOwnLevel;
    QVERIFY2(Near(ratio, 0.501, 0.02), qPrintable(QString::number(ratio)));

    // A second clip whose file went after the save: one error, and the first clip plays.
    const std::string gone = sine("gone.wav");
    const QString broken = file("broken.corvane");
    QVERIFY(WriteProject(broken.toStdString(), {{{tone, 0.0}, {gone, 4.0}}, true, -6.0, false, 1.0}));
    // The source goes after the save, as a moved or deleted file would.
    QVERIFY(QFile::remove(QString::fromStdString(gone)));
    QSignalSpy errors(&vm(), &ProjectViewModel::errorMessageOccurred);
    // One good source and one failed source must both be seen before the clips are handed over.
    QVERIFY(loadAndWait([&] { result = vm().loadProjectFrom(QUrl::fromLocalFile(broken)); }, 1, 1));
    QCOMPARE(result, 0);
    // Extra ticks give a late or repeated error time to appear before the errors are counted.
    for (int i = 0; i < 10; ++i) vm().tick();
    QCOMPARE(errors.count(), 1);
    // The first argument of the error is its title.
    QCOMPARE(errors.at(0).at(0).toString(), QString("File Import Failed"));
    const double brokenRatio = levelAt(1.0) / kOwnLevel;
    // The same -6 dB ratio: the missing clip at 4 s does not affect the tone at 1 s.
    QVERIFY2(Near(brokenRatio, 0.501, 0.02), qPrintable(QString::number(brokenRatio)));

    // A following project whose sources all exist plays too.
    const std::string other = sine("other.wav");
    const QString third = file("third.corvane");
    // This file has no gain, so the expected ratio is 1.0: nothing of the previous file's effect
    // remains.
    QVERIFY(WriteProject(third.toStdString(), {{{other, 0.0}}, false, 0.0, false, 1.0}));
    QVERIFY(loadAndWait([&] { result = vm().loadProjectFrom(QUrl::fromLocalFile(third)); }, 1));
    QCOMPARE(result, 0);
    const double thirdRatio = levelAt(1.0) / kOwnLevel;
    QVERIFY2(Near(thirdRatio, 1.0, 0.02), qPrintable(QString::number(thirdRatio)));
  }

  void reloadEmitsInTheFixedOrder() {
    fx().prepareForDevice();
    const std::string tone = sine("tone.wav");
    const QString show = file("show.corvane");
    // Two clips of the same tone, on tracks 0 and 1. Together with the gain and the unknown
    // effect, the reload has one mount and one skipped slot.
    ProjectSpec spec{{{tone, 0.0}, {tone, 0.0, 3.0, 1}}, true, -6.0, true, 1.0};
    QVERIFY(WriteProject(show.toStdString(), spec));
    // Tracks before and after the loader: the will signals see the old document.
    std::vector<std::size_t> trackCounts;
    // Reading the controller inside the handlers shows which document each signal sees.
    connect(&vm(), &ProjectViewModel::tracksWillReload, this,
            [&] { trackCounts.push_back(project_track_count(ctl())); });
    connect(&vm(), &ProjectViewModel::tracksDidReload, this,
            [&] { trackCounts.push_back(project_track_count(ctl())); });
    QSignalSpy willClips(&vm(), &ProjectViewModel::clipsWillReload);
    QSignalSpy didClips(&vm(), &ProjectViewModel::clipsDidReload);
    // Records the name of every signal in order. only() keeps the listed names and their order.
    SignalLog log(&vm());
    // Called without loadAndWait: the order is checked on what the call emits synchronously.
    QCOMPARE(int(vm().loadProjectFrom(QUrl::fromLocalFile(show))), 0);
    const QStringList expected = {"loadedPluginsChanged",  // the unmount
                                  "chaptersWillReload",
                                  "tracksWillReload",
                                  "clipsWillReload",
                                  "loadedPluginsChanged",  // the gain's mount; the unknown one is skipped
                                  "chaptersDidReload",
                                  "tracksDidReload",
                                  "clipsDidReload",
                                  "pixelsPerSecondChanged",
                                  "endOfProjectInSecondsChanged",
                                  "canPasteChanged",
                                  "hasSelectedClipsChanged",
                                  "playheadPositionInSecondsChanged",
                                  "masterGainChanged"};
    // projectFilePathUpdated is kept too, and it must come after all the expected signals.
    QStringList seen = log.only(QStringList(expected) << "projectFilePathUpdated");
    QCOMPARE(seen.takeLast(), QString("projectFilePathUpdated"));
    QCOMPARE(seen, expected);
    // One track, the new project's, at the will signal; two, from the file, at the did signal.
    QCOMPARE(trackCounts, (std::vector<std::size_t>{1, 2}));
    QCOMPARE(willClips.count(), 1);
    // Both reload signals carry an empty id list.
    QVERIFY(willClips.at(0).at(0).value<std::vector<int>>().empty());
    QVERIFY(didClips.at(0).at(0).value<std::vector<int>>().empty());
  }

  // One row per failure, with the code loadProjectFrom must return. Unreadable text and a missing
  // file give 1001; a newer version gives 1002.
  void failedLoadsKeepTheDocumentPlaying_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::newRow("plain text") << "text" << 1001;
    QTest::newRow("a newer version") << "version" << 1002;
    QTest::newRow("missing") << "missing" << 1001;
  }
  void failedLoadsKeepTheDocumentPlaying() {
    QFETCH(QString, kind);
    QFETCH(int, code);
    fx().prepareForDevice();
    const std::string tone = sine("tone.wav");
    const QString show = file("show.corvane");
    QVERIFY(WriteProject(show.toStdString(), {{{tone, 0.0}}, false, 0.0, false, 1.0}));
    // The good project is loaded and playing before the failure is tried.
    QVERIFY(loadAndWait([&] { QCOMPARE(int(vm().loadProjectFrom(QUrl::fromLocalFile(show))), 0); }, 1));

    // For the "missing" row neither branch writes anything, so this path names no file.
    const QString bad = file("bad.corvane");
    if (kind == "text") {
      QVERIFY(WriteText(bad, "these are notes, not a project\n"));
    } else if (kind == "version") {
      // Starts from the valid file and changes only its version field.
      QString text = ReadAll(show);
      const QRegularExpression version("\"version\"\\s*:\\s*\\d+");
      QVERIFY(text.contains(version));
      // Replaces the first "version": <n> match with 2, which the load must refuse as too new.
      text.replace(text.indexOf(version), version.match(text).capturedLength(), "\"version\": 2");
      QVERIFY(WriteText(bad, text.toUtf8()));
    }
    QSignalSpy failed(&vm(), &ProjectViewModel::projectFilePathFailed);
    QSignalSpy updated(&vm(), &ProjectViewModel::projectFilePathUpdated);
    int result = -1;
    // Even the failed load waits for one completed source before its result is checked.
    QVERIFY(loadAndWait([&] { result = vm().loadProjectFrom(QUrl::fromLocalFile(bad)); }, 1));
    QCOMPARE(result, code);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), bad);
    QCOMPARE(updated.count(), 0);
    // The load path still names the good file.
    QCOMPARE(vm().projectLoadPath(), QUrl::fromLocalFile(show));
    const double ratio = levelAt(1.0) / kOwnLevel;
    // The earlier document still plays at full level.
    QVERIFY2(Near(ratio, 1.0, 0.02), qPrintable(QString::number(ratio)));
  }

  void failedLoadKeepsLivePluginEdits() {
    fx().prepareForDevice();
    const std::string tone = sine("tone.wav");
    const QString show = file("show.corvane");
    QVERIFY(WriteProject(show.toStdString(), {{{tone, 0.0}}, true, -6.0, false, 1.0}));
    QVERIFY(loadAndWait([&] { QCOMPARE(int(vm().loadProjectFrom(QUrl::fromLocalFile(show))), 0); }, 1));
    // Slot 0 of the first track holds the gain from the file.
    const std::int64_t slotId = project_plugin_slot_id_at(ctl(), project_track_id_at(ctl(), 0), 0);
    QVERIFY(slotId >= 0);
    // A live edit not yet saved: the instance holds a -12 dB state and says it changed.
    auto edited = std::make_shared<TestPluginInstance>();
    edited->SetState(GainState(-12.0, -1.0));
    edited->SetDirty(true);
    // Replaces the registry's instance for that slot with one holding the unsaved edit.
    fx().registry().Insert(static_cast<std::uint64_t>(slotId), edited);

    QVERIFY(loadAndWait(
        [&] { QCOMPARE(int(vm().loadProjectFrom(QUrl::fromLocalFile(file("missing.corvane")))), 1001); }, 1));
    QVERIFY(fx().registry().Find(static_cast<std::uint64_t>(slotId)) != nullptr);
    // After the failed load the slot holds a different instance, not the inserted one.
    QVERIFY(fx().registry().Find(static_cast<std::uint64_t>(slotId)) != edited.get());
    const double ratio = levelAt(1.0) / kOwnLevel;
    // 0.251 is 10^(-12/20). The new instance plays the unsaved -12 dB edit, not the -6 dB stored
    // in the file.
    QVERIFY2(Near(ratio, 0.251, 0.02), qPrintable(QString::number(ratio)));
    // The edit still counts as unsaved after the failed load.
    QVERIFY(vm().hasUnsavedChanges());
  }

  // The engine drops the answers of imports a reload overtook: a long MP3 still decoding when
  // another project opens never becomes a clip of that project.
  void anImportInFlightAtALoadAddsNothing() {
    fx().prepareForDevice();
    const std::string wav = fx().files() / "long.wav";
    // 8 kHz mono at 16 bits for 20 minutes, which is 20 × 60 × 8000 = 9,600,000 frames. It is long
    // enough that decoding the MP3 is still running when the load begins.
    const corvane::testing::WavSpec spec{8000, 1, corvane::testing::WavSampleFormat::Pcm16};
    QVERIFY(corvane::testing::write_wav(wav, spec, std::size_t{20 * 60 * 8000},
                                        corvane::testing::sine_samples(440.0, 0.5, spec.sample_rate)));
    const std::string mp3 = fx().files() / "long.mp3";
    // Needs the lame encoder; the test stops here if it cannot run.
    QVERIFY(corvane::testing::run_tool({"lame", "--quiet", "-f", wav, mp3}));
    const std::string tone = sine("tone.wav");
    const QString show = file("show.corvane");
    QVERIFY(WriteProject(show.toStdString(), {{{tone, 0.0}}, false, 0.0, false, 1.0}));

    QSignalSpy importing(&vm(), &ProjectViewModel::importWillStart);
    QSignalSpy imported(&vm(), &ProjectViewModel::importHasStarted);
    QSignalSpy errors(&vm(), &ProjectViewModel::errorMessageOccurred);
    QVERIFY(loadAndWait(
        [&] {
          // The import and the load run inside the same call, so no event is processed between
          // them.
          vm().importAudioFile(QUrl::fromLocalFile(QString::fromStdString(mp3)), 0, 0.0);
          QCOMPARE(int(vm().loadProjectFrom(QUrl::fromLocalFile(show))), 0);
        },
        1));
    // The project's own clip was handed over: it plays.
    const double ratio = levelAt(1.0) / kOwnLevel;
    QVERIFY2(Near(ratio, 1.0, 0.02), qPrintable(QString::number(ratio)));
    // Pumps for a fixed 2 s, with a predicate that never holds, so a late answer to the overtaken
    // import would have time to arrive.
    fx().pumpUntil([] { return false; }, std::chrono::seconds(2));
    // No import signal and no error: the overtaken import was dropped silently.
    QCOMPARE(importing.count(), 0);
    QCOMPARE(imported.count(), 0);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(project_track_count(ctl()), std::size_t{1});
    // Only the project's own clip, on its single track.
    QCOMPARE(project_clip_count(ctl(), static_cast<std::uint64_t>(project_track_id_at(ctl(), 0))), std::size_t{1});
  }

  // A project opened before the previous one's sources were reported: the sources the earlier
  // document waited for are never reported (the reload dropped them), and must not hold back
  // the hand-over of the new document's clips.
  void aLoadRightAfterALoadPlays() {
    fx().prepareForDevice();
    const QString first = file("first.corvane");
    const QString second = file("second.corvane");
    // The first project has no gain and the second has -6 dB, so the measured level shows which
    // document is playing.
    QVERIFY(WriteProject(first.toStdString(), {{{sine("first.wav"), 0.0}}, false, 0.0, false, 1.0}));
    QVERIFY(WriteProject(second.toStdString(), {{{sine("second.wav"), 0.0}}, true, -6.0, false, 1.0}));
    // Only one completed source is awaited; the first document's source is never reported.
    QVERIFY(loadAndWait(
        [&] {
          QCOMPARE(int(vm().loadProjectFrom(QUrl::fromLocalFile(first))), 0);
          QCOMPARE(int(vm().loadProjectFrom(QUrl::fromLocalFile(second))), 0);
        },
        1));
    const double ratio = levelAt(1.0) / kOwnLevel;
    // 0.501 is -6 dB, so the second project is the one that plays.
    QVERIFY2(Near(ratio, 0.501, 0.02), qPrintable(QString::number(ratio)));
  }

  // The engine has 16 track strips. An effect on the last one is restored and acts; a file
  // with a 17th track (only a hand edit makes one) is refused, and nothing of it reaches the
  // registry or the engine.
  void effectsOnTheLastStripAndBeyond() {
    fx().prepareForDevice();
    const std::string tone = sine("tone.wav");
    const QString full = file("sixteen.corvane");
    // The slot id of the gain on the 16th track. It is used to find that gain in the registry and
    // in the JSON edited below.
    std::uint64_t lastSlot = 0;
    {
      ProjectController* p = project_new();
      while (project_track_count(p) < 16) project_add_track(p, project_track_count(p));
      // A 17th add is refused: it returns 0 and the count stays at 16.
      QCOMPARE(project_add_track(p, 16), std::uint64_t{0});
      QCOMPARE(project_track_count(p), std::size_t{16});
      // Track index 15 is the 16th and last strip.
      project_add_clip(p, 15, tone.c_str(), 3.0, 0.0);
      const auto state = GainState(-6.0, -1.0);
      std::int64_t slotId = -1, replaced = -1;
      project_load_plugin(p, project_track_id_at(p, 15), 0, "CorvaneFX:Gain", "Gain", state.data(), state.size(),
                          &slotId, &replaced);
      QVERIFY(slotId >= 0);
      lastSlot = static_cast<std::uint64_t>(slotId);
      QVERIFY(project_save(p, full.toUtf8().constData()));
      project_free(p);
    }
    QVERIFY(loadAndWait([&] { QCOMPARE(int(vm().loadProjectFrom(QUrl::fromLocalFile(full))), 0); }, 1));
    QVERIFY(fx().registry().Find(lastSlot) != nullptr);
    // The ledger's strip 15, slot 0, holds the very instance the registry has for that slot.
    QCOMPARE(vm().slotLedger().mounted(15, 0), fx().registry().Find(lastSlot));
    const double ratio = levelAt(1.0) / kOwnLevel;
    QVERIFY2(Near(ratio, 0.501, 0.02), qPrintable(QString::number(ratio)));

    // A 17th track, a copy of the 16th with a slot of its own holding the same effect.
    QJsonObject root = QJsonDocument::fromJson(ReadAll(full).toUtf8()).object();
    QJsonObject tracks = root["tracks"].toObject();
    QJsonObject slotRecords = root["plugin_slots"].toObject();
    QJsonArray order = root["track_order"].toArray();
    // The file's id counter. The new track and slot take the two values above it, so they cannot
    // clash with ids already in the file.
    const qint64 next = root["increasing_number"].toInteger();
    const qint64 extraTrack = next + 1, extraSlot = next + 2;
    // The last entry of track_order is the 16th track; its record is the one copied.
    QJsonObject track = tracks[QString::number(order.last().toInteger())].toObject();
    QJsonObject slot = slotRecords[QString::number(lastSlot)].toObject();
    QVERIFY(!track.isEmpty() && !slot.isEmpty());
    track["id"] = extraTrack;
    // Four slot entries, of which only the first is filled, pointing at the copied slot record.
    track["plugin_slots"] = QJsonArray{extraSlot, QJsonValue(), QJsonValue(), QJsonValue()};
    slot["id"] = extraSlot;
    tracks[QString::number(extraTrack)] = track;
    slotRecords[QString::number(extraSlot)] = slot;
    order.append(extraTrack);
    root["tracks"] = tracks;
    root["plugin_slots"] = slotRecords;
    root["track_order"] = order;
    // Moves the counter up to the highest id now in use.
    root["increasing_number"] = extraSlot;
    const QString seventeen = file("seventeen.corvane");
    QVERIFY(WriteText(seventeen, QJsonDocument(root).toJson()));

    // The 17-track file is refused with 1001, yet one completed source is still awaited.
    QVERIFY(loadAndWait(
        [&] { QCOMPARE(int(vm().loadProjectFrom(QUrl::fromLocalFile(seventeen))), 1001); }, 1));
    // The document keeps its 16 tracks.
    QCOMPARE(project_track_count(ctl()), std::size_t{16});
    QVERIFY(fx().registry().Find(static_cast<std::uint64_t>(extraSlot)) == nullptr);
    // Only the original gain instance is in the registry.
    QCOMPARE(fx().registry().GetInstanceMap().size(), std::size_t{1});
    QCOMPARE(vm().slotLedger().mounted(15, 0), fx().registry().Find(lastSlot));
    // Nothing is mounted in slot 0 of row -1.
    QVERIFY(vm().slotLedger().mounted(-1, 0) == nullptr);
  }

  void autoSaveWritesWhatChangedAndFollowsTheLoadPath() {
    ProjectController* p = ctl();
    const QString untitled = UntitledAutoSave();
    // With no load path, the auto-save goes to the data folder.
    QCOMPARE(ProjectViewModel::autoSavePath(QUrl()), QUrl::fromLocalFile(untitled));
    // With a load path, it is a hidden file beside the project: a dot before the name and
    // .autosave after it.
    QCOMPARE(ProjectViewModel::autoSavePath(QUrl::fromLocalFile("/home/u/Shows/Episode 3.corvane")),
             QUrl::fromLocalFile("/home/u/Shows/.Episode 3.corvane.autosave"));

    // A new project with nothing changed writes nothing.
    vm().autoSaveIfNeeded();
    QVERIFY(!QFileInfo::exists(untitled));
    // A changed document is written, and reads as equal to what was written.
    project_add_track(p, 1);
    vm().autoSaveIfNeeded();
    QVERIFY(QFileInfo::exists(untitled));
    // No unsaved changes measured against the auto-save means the file holds the current document.
    QVERIFY(!project_has_unsaved_changes(p, untitled.toUtf8().constData()));
    // With the file present and nothing changed, the next check rewrites it.
    QVERIFY(WriteText(untitled, "stale\n"));
    vm().autoSaveIfNeeded();
    QVERIFY(!project_has_unsaved_changes(p, untitled.toUtf8().constData()));

    // An effect in a slot, saved to a new file: the untitled auto-save goes, the load path is
    // set, and with nothing changed since, the check writes nothing.
    std::int64_t slotId = -1, replaced = -1;
    // Loads the test plugin into slot 0 of track -1 without state, then inserts an instance for
    // that slot id by hand.
    project_load_plugin(p, -1, 0, TestPluginDescriptionId(), "Test Multiplier", nullptr, 0, &slotId, &replaced);
    QVERIFY(slotId >= 0);
    auto instance = std::make_shared<TestPluginInstance>();
    fx().registry().Insert(static_cast<std::uint64_t>(slotId), instance);
    const QString show = file("Episode 3.corvane");
    QSignalSpy prompts(&vm(), &ProjectViewModel::promptMessageOccurred);
    QVERIFY(vm().saveProjectTo(QUrl::fromLocalFile(show), true));
    // A successful save reports exactly one transient prompt, which names the file.
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.at(0).at(0).value<PromptMessageType>(), PromptMessageType::TransientInfo);
    QCOMPARE(prompts.at(0).at(1).toString(), QString("Project saved to '%1'.").arg(show));
    // Saving under a name removes the untitled auto-save.
    QVERIFY(!QFileInfo::exists(untitled));
    QCOMPARE(vm().projectLoadPath(), QUrl::fromLocalFile(show));
    const QString titled = file(".Episode 3.corvane.autosave");
    // autoSavePath of the new load path is the hidden file beside it.
    QCOMPARE(ProjectViewModel::autoSavePath(vm().projectLoadPath()).toLocalFile(), titled);
    vm().autoSaveIfNeeded();
    // Just saved and unchanged, so the titled auto-save is not created.
    QVERIFY(!QFileInfo::exists(titled));

    // A changed plugin instance alone makes it write; its state goes into the document and its
    // flag is cleared.
    const std::vector<std::uint8_t> state = {1, 2, 3, 4, 5};
    instance->SetState(state);
    instance->SetDirty(true);
    // The instance's dirty flag alone counts as unsaved, although the document itself has not
    // changed.
    QVERIFY(vm().hasUnsavedChanges());
    vm().autoSaveIfNeeded();
    QVERIFY(QFileInfo::exists(titled));
    // Writing the auto-save takes the instance's state into the document and clears its flag.
    QVERIFY(!instance->IsDirty());
    // The document now holds the 5 bytes set on the instance.
    QCOMPARE(project_plugin_slot_state_size(p, static_cast<std::uint64_t>(slotId)), std::int64_t{5});
    std::vector<std::uint8_t> stored(5);
    QVERIFY(project_plugin_slot_copy_state(p, static_cast<std::uint64_t>(slotId), stored.size(), stored.data()));
    QCOMPARE(stored, state);
    // The titled auto-save matches the document, that state included.
    QVERIFY(!project_has_unsaved_changes(p, titled.toUtf8().constData()));

    // A save below a regular file fails: reported, the auto-save and the load path kept.
    QVERIFY(WriteText(file("plain"), "a file\n"));
    const QString impossible = file("plain/x.corvane");
    QSignalSpy failed(&vm(), &ProjectViewModel::projectFilePathFailed);
    QSignalSpy errors(&vm(), &ProjectViewModel::errorMessageOccurred);
    QVERIFY(!vm().saveProjectTo(QUrl::fromLocalFile(impossible), true));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), impossible);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QString("Save Project Error"));
    QCOMPARE(errors.at(0).at(1).toString(), QString("An error occurred when saving project '%1'.").arg(impossible));
    // The failed save keeps the auto-save and leaves the load path unchanged.
    QVERIFY(QFileInfo::exists(titled));
    QCOMPARE(vm().projectLoadPath(), QUrl::fromLocalFile(show));
  }

  void anEarlierRunsAutoSaveIsKept() {
    const QString untitled = UntitledAutoSave();
    // The Auto Saves folder may not exist yet in a new data folder, so mkpath creates it.
    QVERIFY(QDir().mkpath(QFileInfo(untitled).absolutePath()));
    // A leftover that is present before this run has written anything.
    QVERIFY(WriteText(untitled, "the work of the run that crashed\n"));
    project_add_track(ctl(), 1);
    QSignalSpy prompts(&vm(), &ProjectViewModel::promptMessageOccurred);
    // The stamps taken before and after bracket the rename. The stamp must equal one of them,
    // which allows the clock to cross one second boundary during the call.
    const QString before = QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss");
    vm().autoSaveIfNeeded();
    const QString after = QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss");
    const QStringList kept =
        QDir(QFileInfo(untitled).absolutePath()).entryList({"Untitled Project.corvane.autosave.recovered-*"});
    QCOMPARE(kept.size(), 1);
    // The text after "recovered-" is the stamp.
    const QString stamp = kept.at(0).section("recovered-", 1);
    QVERIFY2(stamp == before || stamp == after, qPrintable(stamp));
    const QString keptPath = untitled + ".recovered-" + stamp;
    QCOMPARE(ReadAll(keptPath), QString("the work of the run that crashed\n"));
    // Exactly one Warn prompt, naming the kept copy.
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.at(0).at(0).value<PromptMessageType>(), PromptMessageType::Warn);
    QCOMPARE(prompts.at(0).at(1).toString(), QString("An earlier auto-save was kept as '%1'.").arg(keptPath));
    // Then the check writes the current document as ever, and never moves its own file.
    QVERIFY(!project_has_unsaved_changes(ctl(), untitled.toUtf8().constData()));
    vm().autoSaveIfNeeded();
    // A second check writes in place: there is still one recovered copy, and no new prompt
    // appears.
    QCOMPARE(QDir(QFileInfo(untitled).absolutePath()).entryList({"*.recovered-*"}).size(), 1);
    QCOMPARE(prompts.count(), 1);
  }

  void loadPathSignalsAndUnsavedChanges() {
    const std::string tone = sine("tone.wav");
    const QString show = file("show.corvane");
    QVERIFY(WriteProject(show.toStdString(), {{{tone, 0.0}}, false, 0.0, false, 1.0}));
    QSignalSpy updated(&vm(), &ProjectViewModel::projectFilePathUpdated);
    QSignalSpy changed(&vm(), &ProjectViewModel::projectLoadPathChanged);

    // A reset without a load path announces no path.
    vm().resetProject();
    QCOMPARE(updated.count(), 0);
    QCOMPARE(changed.count(), 1);

    QCOMPARE(int(vm().loadProjectFrom(QUrl::fromLocalFile(show))), 0);
    // The first load of a path announces it once.
    QCOMPARE(updated.count(), 1);
    // Saving to its own file and opening the file it came from announce nothing new.
    QVERIFY(vm().saveProjectTo(QUrl::fromLocalFile(show), true));
    QCOMPARE(int(vm().loadProjectFrom(QUrl::fromLocalFile(show))), 0);
    // The count stays at 1: neither a save to the same path nor reopening it announces the path
    // again.
    QCOMPARE(updated.count(), 1);
    QVERIFY(!vm().hasUnsavedChanges());

    // A changed plugin instance counts although the document equals the file.
    auto instance = std::make_shared<TestPluginInstance>();
    instance->SetDirty(true);
    // A dirty instance under id 999, which no slot of this document uses, still makes
    // hasUnsavedChanges true.
    fx().registry().Insert(999, instance);
    // The document itself still equals the file.
    QVERIFY(!project_has_unsaved_changes(ctl(), show.toUtf8().constData()));
    QVERIFY(vm().hasUnsavedChanges());
    fx().registry().Remove(999);
    // Removing that instance clears the unsaved state.
    QVERIFY(!vm().hasUnsavedChanges());

    // The auto-save of the current path goes; a missing one is no error.
    const QString autoSave = file(".show.corvane.autosave");
    project_add_track(ctl(), 1);
    vm().autoSaveIfNeeded();
    // A change since the load creates the hidden auto-save beside show.corvane.
    QVERIFY(QFileInfo::exists(autoSave));
    vm().cleanupAutoSave();
    QVERIFY(!QFileInfo::exists(autoSave));
    // A second cleanup with the file already gone is allowed.
    vm().cleanupAutoSave();

    // A reset from a titled project announces the empty path.
    vm().resetProject();
    // A second update, this time carrying an empty path.
    QCOMPARE(updated.count(), 2);
    QCOMPARE(updated.at(1).at(0).toString(), QString());
    QCOMPARE(vm().projectLoadPath(), QUrl());
  }

  void masterGainReachesTheEngineOnLoadResetUndoAndRedo() {
    fx().prepareForDevice();
    const std::string tone = sine("tone.wav");
    const QString full = file("full.corvane");
    const QString half = file("half.corvane");
    QVERIFY(WriteProject(full.toStdString(), {{{tone, 0.0}}, false, 0.0, false, 1.0}));
    QVERIFY(WriteProject(half.toStdString(), {{{tone, 0.0}}, false, 0.0, false, 0.5}));
    // fullLevel is the reference for the dB figures below.
    QVERIFY(loadAndWait([&] { vm().loadProjectFrom(QUrl::fromLocalFile(full)); }, 1));
    const double fullLevel = levelAt(1.0);
    QVERIFY(loadAndWait([&] { vm().loadProjectFrom(QUrl::fromLocalFile(half)); }, 1));
    QCOMPARE(vm().masterGain(), 0.5);
    // The level relative to full gain in dB, that is 20·log10(ratio).
    const double halfDb = 20.0 * std::log10(levelAt(1.0) / fullLevel);
    // Expects -30 dB ±0.1 for 0.5. As a plain factor, 0.5 would be only about -6.02 dB, so the
    // stored gain is not applied as a linear multiplier.
    QVERIFY2(std::abs(halfDb + 30.0) <= 0.1, qPrintable(QString::number(halfDb)));

    // A new project plays at 0 dB.
    vm().resetProject();
    const std::string fresh = sine("fresh.wav");
    // After the reset the document has no clip, so a tone is imported to measure; it counts as one
    // completed source.
    QVERIFY(loadAndWait(
        [&] { vm().importAudioFile(QUrl::fromLocalFile(QString::fromStdString(fresh)), 0, 0.0); }, 1));
    // Waits until the clip is in the document as well, then ticks so the view model takes it in.
    QVERIFY(fx().pumpUntil([&] { return project_clip_count(ctl(), project_track_id_at(ctl(), 0)) == 1; }));
    vm().tick();
    const double resetDb = 20.0 * std::log10(levelAt(1.0) / fullLevel);
    QVERIFY2(std::abs(resetDb) <= 0.1, qPrintable(QString::number(resetDb)));

    // The fader, then undo and redo.
    vm().setMasterGain(0.5);
    QVERIFY(std::abs(20.0 * std::log10(levelAt(1.0) / fullLevel) + 30.0) <= 0.1);
    // The tick refreshes canUndo from the controller.
    vm().tick();
    QVERIFY(vm().canUndo());
    QSignalSpy gain(&vm(), &ProjectViewModel::masterGainChanged);
    vm().undo();
    // Undo emits masterGainChanged once and brings back 1.0, and the level returns to 0 dB.
    QCOMPARE(gain.count(), 1);
    QCOMPARE(vm().masterGain(), 1.0);
    QVERIFY(std::abs(20.0 * std::log10(levelAt(1.0) / fullLevel)) <= 0.1);
    vm().redo();
    // Redo emits masterGainChanged again and restores 0.5, which is -30 dB.
    QCOMPARE(gain.count(), 2);
    QCOMPARE(vm().masterGain(), 0.5);
    QVERIFY(std::abs(20.0 * std::log10(levelAt(1.0) / fullLevel) + 30.0) <= 0.1);
  }

  void endOfProjectFollowsViewportAndClips() {
    struct Row {
      const char* name;
      double viewport;
      double lastClipEnd;  // 0: no clip
      double expected;
    };
    // With no clip, the end is the viewport width. A clip ending at 40 s, past a 30 s viewport,
    // gives 45 s, beyond the clip's end. A clip ending at 10 s, inside the viewport, leaves 30 s.
    const std::vector<Row> rows = {
        {"no clips", 30.0, 0.0, 30.0}, {"past the viewport", 30.0, 40.0, 45.0}, {"inside it", 30.0, 10.0, 30.0}};
    for (const auto& row : rows) {
      vm().resetProject();
      vm().setProjectViewportWidthInSeconds(row.viewport);
      // A clip whose source does not exist still has a length, which is enough to set the end.
      if (row.lastClipEnd > 0.0) project_add_clip(ctl(), 0, "/no/such/source.wav", row.lastClipEnd, 0.0);
      // The tick lets the view model recompute the end from the controller.
      vm().tick();
      QVERIFY2(vm().endOfProjectInSeconds() == row.expected, row.name);
    }
    // Deleting the last clip does not shrink the project until a reset.
    vm().resetProject();
    vm().setProjectViewportWidthInSeconds(30.0);
    const std::uint64_t clip = project_add_clip(ctl(), 0, "/no/such/source.wav", 40.0, 0.0);
    vm().tick();
    QCOMPARE(vm().endOfProjectInSeconds(), 45.0);
    project_select_clip(ctl(), clip);
    // Deletes through the view model, which takes the selection made on the controller.
    vm().deleteAllSelectedClips();
    vm().tick();
    QCOMPARE(project_clip_count(ctl(), project_track_id_at(ctl(), 0)), std::size_t{0});
    // The end stays at 45 s even with no clip left.
    QCOMPARE(vm().endOfProjectInSeconds(), 45.0);
    vm().resetProject();
    // The viewport width set before survives the reset and gives 30 s again.
    QCOMPARE(vm().endOfProjectInSeconds(), 30.0);
  }

  void editsAreRefusedWhileRecording() {
    fx().prepareForDevice();
    ProjectController* p = ctl();
    // The id of the first track, used to arm it.
    const std::uint64_t track = static_cast<std::uint64_t>(project_track_id_at(p, 0));
    project_add_track(p, 1);
    // A 3-second clip at 1 s on the second track.
    const std::uint64_t clip = project_add_clip(p, 1, "/no/such/source.wav", 3.0, 1.0);
    project_select_clip(p, clip);
    // Copying fills the clipboard, so every row can check that paste stays possible.
    project_copy_selected_clips(p, false);
    vm().setPlayheadPositionInSeconds(2.0);
    vm().tick();
    // There is undo history, so a refused undo would show as a change.
    QVERIFY(vm().canUndo());
    project_arm_track(p, track);
    const std::string take = fx().files() / "take.wav";
    // Starts the engine recording into take.wav. The project is then told about the recording
    // clip, after which isRecording is true.
    QVERIFY(engine_start_recording(fx().engine(), 0, take.c_str()));
    project_begin_recording_clip(p, take.c_str());
    QVERIFY(vm().isRecording());

    struct Row {
      const char* name;
      std::function<void()> command;
    };
    // Each row is one command that must do nothing while recording. Copy and the playhead setter
    // are included even though they do not edit clips.
    const std::vector<Row> rows = {
        {"undo", [&] { vm().undo(); }},
        {"redo", [&] { vm().redo(); }},
        {"delete", [&] { vm().deleteAllSelectedClips(); }},
        {"copy", [&] { vm().copySelectedClips(); }},
        {"cut", [&] { vm().cutSelectedClips(); }},
        {"paste", [&] { vm().pasteSelectedClips(); }},
        {"move", [&] { vm().requestMoveSelectedClips(1.0, 0, false); }},
        {"move release", [&] { vm().requestMoveSelectedClips(0.0, 0, true); }},
        {"playhead", [&] { vm().setPlayheadPositionInSeconds(7.0); }},
    };
    const QString before = file("before.corvane");
    QVERIFY(project_can_paste(p));
    for (const auto& row : rows) {
      // Saved before each row, so the document can be compared with the file afterwards.
      QVERIFY2(project_save(p, before.toUtf8().constData()), row.name);
      const double playhead = project_playhead_position(p);
      const double viewPlayhead = vm().playheadPositionInSeconds();
      SignalLog log(&vm());
      row.command();
      // The command must emit no signal at all.
      QVERIFY2(log.names.isEmpty(), qPrintable(QString(row.name) + ": " + log.names.join(',')));
      // The document, the clipboard and both playheads must all be unchanged.
      QVERIFY2(!project_has_unsaved_changes(p, before.toUtf8().constData()), row.name);
      QVERIFY2(project_can_paste(p), row.name);
      QVERIFY2(project_playhead_position(p) == playhead, row.name);
      QVERIFY2(vm().playheadPositionInSeconds() == viewPlayhead, row.name);
    }

    // Transport and the master gain still act.
    QSignalSpy gain(&vm(), &ProjectViewModel::masterGainChanged);
    // The master gain still acts while recording.
    vm().setMasterGain(0.25);
    QCOMPARE(gain.count(), 1);
    QCOMPARE(vm().masterGain(), 0.25);
    vm().startPlayback();
    QVERIFY(engine_is_playing(fx().engine()));
    QSignalSpy stopped(&vm(), &ProjectViewModel::isRecordingChanged);
    // The stop takes effect through rendering, so the render callback passed to pumpUntil keeps
    // the audio running until isRecordingChanged arrives.
    engine_stop_recording(fx().engine());
    QVERIFY(fx().pumpUntil([&] { return stopped.count() > 0; }, std::chrono::seconds(10), [&] { fx().render(256); }));
    vm().stopPlayback();
  }

  void undoRedoAndClipCommandsEmitTheirSignals() {
    ProjectController* p = ctl();
    const std::uint64_t clip = project_add_clip(p, 0, "/no/such/source.wav", 3.0, 1.0);
    // The tick lets canUndo reflect the added clip.
    vm().tick();
    QVERIFY(vm().canUndo());
    QVERIFY(!vm().canRedo());
    // The reload frame that both undo and redo emit, in this order, followed by canRedoChanged and
    // then canUndoChanged.
    const QStringList frame = {"chaptersWillReload", "tracksWillReload", "clipsWillReload", "chaptersDidReload",
                               "tracksDidReload",    "clipsDidReload",   "masterGainChanged"};
    const QStringList watched = QStringList(frame) << "canRedoChanged" << "canUndoChanged";
    {
      SignalLog log(&vm());
      vm().undo();
      QCOMPARE(log.only(watched), QStringList(frame) << "canRedoChanged" << "canUndoChanged");
      QCOMPARE(project_clip_count(p, project_track_id_at(p, 0)), std::size_t{0});
    }
    {
      SignalLog log(&vm());
      vm().redo();
      QCOMPARE(log.only(watched), QStringList(frame) << "canRedoChanged" << "canUndoChanged");
      QCOMPARE(project_clip_count(p, project_track_id_at(p, 0)), std::size_t{1});
    }
    // The signals compared in the clip command blocks below.
    const QStringList clipSignals = {"clipsWillReload",         "clipsDidReload", "clipsUpdated",
                                     "hasSelectedClipsChanged", "canPasteChanged"};
    {
      project_select_clip(p, clip);
      SignalLog log(&vm());
      QSignalSpy updated(&vm(), &ProjectViewModel::clipsUpdated);
      vm().deselectAllClips();
      // Deselecting updates the clips with an empty list and changes hasSelectedClips, without a
      // reload.
      QCOMPARE(log.only(clipSignals), QStringList({"clipsUpdated", "hasSelectedClipsChanged"}));
      QVERIFY(updated.at(0).at(0).value<std::vector<int>>().empty());
      QVERIFY(!vm().hasSelectedClips());
    }
    {
      project_select_clip(p, clip);
      SignalLog log(&vm());
      vm().copySelectedClips();
      // Copying changes only canPaste.
      QCOMPARE(log.only(clipSignals), QStringList({"canPasteChanged"}));
      QVERIFY(vm().canPaste());
    }
    {
      // Paste while stopped: the playhead moves past the pasted clip.
      vm().setPlayheadPositionInSeconds(10.0);
      SignalLog log(&vm());
      vm().pasteSelectedClips();
      QCOMPARE(log.only(clipSignals), QStringList({"clipsWillReload", "clipsDidReload"}));
      QVERIFY(log.names.contains("playheadPositionInSecondsChanged"));
      // The 3-second clip pasted at the 10 s playhead ends at 13 s, and the playhead moves there
      // in both the view model and the controller.
      QCOMPARE(vm().playheadPositionInSeconds(), 13.0);
      QCOMPARE(project_playhead_position(p), 13.0);
      QCOMPARE(project_clip_count(p, project_track_id_at(p, 0)), std::size_t{2});
    }
    {
      // The pasted clip is selected: cut it.
      SignalLog log(&vm());
      vm().cutSelectedClips();
      // Cutting removes the pasted clip and changes canPaste.
      QCOMPARE(log.only(clipSignals), QStringList({"clipsWillReload", "clipsDidReload", "canPasteChanged"}));
      QCOMPARE(project_clip_count(p, project_track_id_at(p, 0)), std::size_t{1});
    }
    {
      project_select_clip(p, clip);
      SignalLog log(&vm());
      vm().deleteAllSelectedClips();
      // Deleting reloads the clips and clears the selection.
      QCOMPARE(log.only(clipSignals), QStringList({"clipsWillReload", "clipsDidReload", "hasSelectedClipsChanged"}));
      QCOMPARE(project_clip_count(p, project_track_id_at(p, 0)), std::size_t{0});
      // The view model's undo and redo flags match the controller's.
      QCOMPARE(vm().canUndo(), project_can_undo(p));
      QCOMPARE(vm().canRedo(), project_can_redo(p));
    }
    {
      // Paste while playing leaves the playhead.
      fx().prepareForDevice();
      vm().setPlayheadPositionInSeconds(20.0);
      fx().render(256);
      vm().startPlayback();
      fx().render(256);
      QVERIFY(vm().isPlaying());
      SignalLog log(&vm());
      vm().pasteSelectedClips();
      QCOMPARE(log.only(clipSignals), QStringList({"clipsWillReload", "clipsDidReload"}));
      QVERIFY(!log.names.contains("playheadPositionInSecondsChanged"));
      // The paste still adds the clip, raising the count from 0 to 1.
      QCOMPARE(project_clip_count(p, project_track_id_at(p, 0)), std::size_t{1});
      vm().stopPlayback();
      fx().render(256);
    }
  }

  void moveRequestsAreLimited() {
    ProjectController* p = ctl();
    const std::uint64_t clip = project_add_clip(p, 0, "/no/such/source.wav", 2.0, 1.0);
    project_select_clip(p, clip);
    QSignalSpy moved(&vm(), &ProjectViewModel::selectedClipsMoved);
    // The clip starts at 1 s, so a move of -5 s is limited to -1 s and the start goes no lower
    // than 0.
    vm().requestMoveSelectedClips(-5.0, 0, false);
    vm().requestMoveSelectedClips(-5.0, 0, true);
    QCOMPARE(moved.count(), 2);
    // The offset is limited, while the middle argument and the release flag are passed on as
    // given.
    QCOMPARE(moved.at(0), (QList<QVariant>{-1.0, 0, false}));
    // The released request is reported with an offset of 0.0.
    QCOMPARE(moved.at(1), (QList<QVariant>{0.0, 0, true}));
  }

  void settersClampAndIgnoreNonFiniteValues() {
    fx().prepareForDevice();
    struct Row {
      const char* name;
      std::function<void()> write;
      const char* signal;  // nullptr: nothing may be emitted
      std::function<bool()> check;
    };
    EngineHandle* engine = fx().engine();
    // Renders before reading, so the engine has taken the seek.
    const auto enginePlayhead = [&] {
      fx().render(256);
      return engine_playhead_position(engine);
    };
    // The rows run in order and depend on one another: "zoom NaN" expects the 100.0 set by "zoom
    // inside", and "playhead NaN" expects the 12.5 set before it.
    const std::vector<Row> rows = {
        {"zoom above the limit", [&] { vm().setPixelsPerSecond(100000.0); }, "pixelsPerSecondChanged",
         [&] { return vm().pixelsPerSecond() == 24000.0 && project_pixels_per_second(ctl()) == 24000.0; }},
        {"zoom below the limit", [&] { vm().setPixelsPerSecond(0.1); }, "pixelsPerSecondChanged",
         [&] { return vm().pixelsPerSecond() == 0.25; }},
        {"zoom inside", [&] { vm().setPixelsPerSecond(100.0); }, "pixelsPerSecondChanged",
         [&] { return vm().pixelsPerSecond() == 100.0; }},
        {"zoom NaN", [&] { vm().setPixelsPerSecond(kNaN); }, nullptr, [&] { return vm().pixelsPerSecond() == 100.0; }},
        {"zoom infinite", [&] { vm().setPixelsPerSecond(std::numeric_limits<double>::infinity()); }, nullptr,
         [&] { return vm().pixelsPerSecond() == 100.0; }},
        {"playhead 12.5", [&] { vm().setPlayheadPositionInSeconds(12.5); }, "playheadPositionInSecondsChanged",
         [&] { return project_playhead_position(ctl()) == 12.5 && enginePlayhead() == 12.5; }},
        {"playhead NaN", [&] { vm().setPlayheadPositionInSeconds(kNaN); }, nullptr,
         [&] { return project_playhead_position(ctl()) == 12.5; }},
        {"playhead negative", [&] { vm().setPlayheadPositionInSeconds(-1.0); }, "playheadPositionInSecondsChanged",
         [&] { return project_playhead_position(ctl()) == 0.0 && enginePlayhead() == 0.0; }},
        {"viewport NaN", [&] { vm().setProjectViewportWidthInSeconds(kNaN); }, nullptr,
         [&] { return vm().projectViewportWidthInSeconds() == 0.0; }},
        {"viewport infinite",
         [&] { vm().setProjectViewportWidthInSeconds(-std::numeric_limits<double>::infinity()); }, nullptr,
         [&] { return vm().projectViewportWidthInSeconds() == 0.0; }},
        {"master gain NaN", [&] { vm().setMasterGain(kNaN); }, nullptr,
         [&] { return vm().masterGain() == 1.0 && !project_can_undo(ctl()); }},
        {"master gain infinite", [&] { vm().setMasterGain(std::numeric_limits<double>::infinity()); }, nullptr,
         [&] { return vm().masterGain() == 1.0 && !project_can_undo(ctl()); }},
    };
    // The undo history is empty before the rows, so the gain rows can check that it stays so.
    QVERIFY(!project_can_undo(ctl()));
    for (const auto& row : rows) {
      SignalLog log(&vm());
      row.write();
      const QStringList expected = row.signal ? QStringList{row.signal} : QStringList{};
      // Exactly the row's one signal, or none, may appear among these five; other signals are not
      // checked.
      QVERIFY2(log.only({"pixelsPerSecondChanged", "playheadPositionInSecondsChanged",
                         "projectViewportWidthInSecondsChanged", "endOfProjectInSecondsChanged", "masterGainChanged"}) ==
                   expected,
               qPrintable(QString(row.name) + ": " + log.names.join(',')));
      QVERIFY2(row.check(), row.name);
    }
  }

  void followMode() {
    fx().prepareForDevice();
    QSignalSpy changed(&vm(), &ProjectViewModel::playheadFollowModeOnChanged);
    QVERIFY(!vm().playheadFollowModeOn());
    // Toggling turns follow mode on with one signal.
    vm().togglePlayheadFollowModeOn();
    QVERIFY(vm().playheadFollowModeOn());
    QCOMPARE(changed.count(), 1);
    // While stopped, the turn-off leaves follow mode on.
    vm().turnOffPlayheadFollwModeIfNeeded();
    QVERIFY(vm().playheadFollowModeOn());
    QCOMPARE(changed.count(), 1);
    vm().startPlayback();
    fx().render(256);
    // While playing, it turns follow mode off with one signal. A second call does nothing.
    vm().turnOffPlayheadFollwModeIfNeeded();
    QVERIFY(!vm().playheadFollowModeOn());
    QCOMPARE(changed.count(), 2);
    vm().turnOffPlayheadFollwModeIfNeeded();
    QCOMPARE(changed.count(), 2);
    vm().stopPlayback();
    fx().render(256);
  }

  void shellCallsAndTexts() {
    UrlCatcher catcher;
    // The file and https handlers send the opens to catcher. They are removed before the
    // assertions, so a failing check leaves no handler installed.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    vm().revealDir("/x");
    // Opens the licenses HTML beside the executable.
    vm().showOpenSourceLicenses();
    const QString address = "https://example.org/help?topic=a%20b&x=1";
    const bool opened = vm().openUrlInBrowser(address);
    QDesktopServices::unsetUrlHandler("file");
    QDesktopServices::unsetUrlHandler("https");
    QVERIFY(opened);
    QCOMPARE(catcher.urls.size(), 3);
    QCOMPARE(catcher.urls.at(0), QUrl("file:///x"));
    QVERIFY(catcher.urls.at(1).isLocalFile());
    QCOMPARE(catcher.urls.at(1).toLocalFile(), QCoreApplication::applicationDirPath() + "/Open Source Licenses.html");
    // The address is passed on as given, with its %20 escape intact.
    QCOMPARE(QString::fromUtf8(catcher.urls.at(2).toEncoded()), address);
    QCOMPARE(vm().getCopyright(), QString("© 2025 Quenlow"));
    QCOMPARE(vm().getAppVersion(), QString("0.4.0"));
    QCOMPARE(vm().getAppBuild(), QString("8ea68d1"));
  }

  void updateCheckEndToEnd() {
    using corvane::testing::ScopedEnv;
    HttpsTestServer server;
    // The releases are out of order. 0.3.9 is older than 0.4.0, and 0.5.0 is the greatest of the
    // two newer ones.
    server.set_releases(R"([{"version": "0.3.9"}, {"version": "0.5.0"}, {"version": "0.4.1"}])");
    // Scoped variables. trust is held in a unique_ptr so it can be dropped before the last run.
    ScopedEnv base("CORVANE_UPDATE_BASE_URL", server.base_url());
    auto trust = std::make_unique<ScopedEnv>("CORVANE_UPDATE_CA_FILE", server.ca_file());
    fixture_.reset();
    // The fixture is rebuilt so that the new core starts with both variables set.
    fixture_ = std::make_unique<CoreFixture>();

    // The greatest newer version, once.
    QSignalSpy prompts(&vm(), &ProjectViewModel::latestAppVersionPrompt);
    vm().startCheckingVersionProcess();
    QVERIFY(fx().pumpUntil([&] { return prompts.count() > 0; }, std::chrono::seconds(30)));
    // The arguments are the latest version, then the current one.
    QCOMPARE(prompts.at(0), (QList<QVariant>{QString("0.5.0"), QString("0.4.0")}));
    const auto requests = server.requests();
    QCOMPARE(requests.size(), std::size_t{1});
    // A request holds only a path and a query; a made-up scheme and host let QUrl parse it.
    const QUrl asked("https://x" + QString::fromStdString(requests.at(0)));
    QCOMPARE(asked.path(), QString("/releases/Corvane"));
    QCOMPARE(QUrlQuery(asked).queryItemValue("version"), QString("0.4.0"));
    QCOMPARE(QUrlQuery(asked).queryItemValue("build"), QString("8ea68d1"));

    // A later, newer reply in the same run brings no second prompt.
    server.set_releases(R"([{"version": "0.6.0"}])");
    vm().startCheckingVersionProcess();
    // Waits for the second request, then gives its reply 500 ms to arrive.
    QVERIFY(fx().pumpUntil([&] { return server.requests().size() == 2; }, std::chrono::seconds(30)));
    fx().pumpUntil([] { return false; }, std::chrono::milliseconds(500));
    // Still one prompt: the newer reply in the same run brings no second one.
    QCOMPARE(prompts.count(), 1);

    // Ignoring it writes the settings file.
    vm().ignoreLatestAppVersion();
    const QString settings = CoreFixture::dataFolder() + "/corvane.config";
    QCOMPARE(ProjectViewModel::updateCheckSettingsPath(), settings);
    // The exact JSON text, indented by two spaces.
    QCOMPARE(ReadAll(settings), QString("{\n  \"ignore_version\": \"0.5.0\"\n}"));

    // The next run keeps the data folder: the ignored version is not offered, a newer one is.
    server.set_releases(R"([{"version": "0.5.0"}])");
    fixture_.reset();
    // true keeps the data folder, so the new run reads the settings file.
    fixture_ = std::make_unique<CoreFixture>(true);
    QSignalSpy ignored(&vm(), &ProjectViewModel::latestAppVersionPrompt);
    vm().startCheckingVersionProcess();
    QVERIFY(fx().pumpUntil([&] { return server.requests().size() == 3; }, std::chrono::seconds(30)));
    // The reply cannot be seen to have been taken; give it time to come and be polled.
    fx().pumpUntil([] { return false; }, std::chrono::milliseconds(1500));
    // 0.5.0 is the ignored version, so no prompt appears.
    QCOMPARE(ignored.count(), 0);

    server.set_releases(R"([{"version": "0.5.1"}])");
    fixture_.reset();
    fixture_ = std::make_unique<CoreFixture>(true);
    QSignalSpy newer(&vm(), &ProjectViewModel::latestAppVersionPrompt);
    vm().startCheckingVersionProcess();
    QVERIFY(fx().pumpUntil([&] { return newer.count() > 0; }, std::chrono::seconds(30)));
    // 0.5.1 is newer than the ignored 0.5.0, so it is offered.
    QCOMPARE(newer.at(0).at(0).toString(), QString("0.5.1"));

    // Without the test authority the server is not trusted: one error line and no prompt.
    trust.reset();
    fixture_.reset();
    // No true here, so the run starts with a new data folder and no ignored version.
    fixture_ = std::make_unique<CoreFixture>();
    QSignalSpy untrusted(&vm(), &ProjectViewModel::latestAppVersionPrompt);
    std::string printed;
    bool reported = false;
    {
      // Captures stdout while the request runs.
      corvane::testing::StdoutCapture output;
      vm().startCheckingVersionProcess();
      reported = fx().pumpUntil(
          [&] { return output.text().find("[ERROR] failed to get latest app version ") != std::string::npos; },
          std::chrono::seconds(30));
      // Extra ticks give a repeated error line time to print before the capture ends.
      for (int i = 0; i < 20; ++i) vm().tick();
      printed = output.text();
    }
    QVERIFY2(reported, printed.c_str());
    std::size_t lines = 0;
    // Counts the occurrences, searching again from one past each hit.
    for (std::size_t at = printed.find("[ERROR] failed to get latest app version "); at != std::string::npos;
         at = printed.find("[ERROR] failed to get latest app version ", at + 1))
      ++lines;
    QCOMPARE(lines, std::size_t{1});
    QCOMPARE(untrusted.count(), 0);
  }

 private:
  // The identifier that autoSaveWritesWhatChangedAndFollowsTheLoadPath loads into slot 0.
  static const char* TestPluginDescriptionId() { return morvish::tarnu::testing::TestPluginDescription::kIdentifier; }
};

// Expands to the main function for this class. The moc include follows because the Q_OBJECT
// classes are defined in this .cpp file.
CORVANE_UI_TEST_MAIN(ProjectFilesCommandsTest)
#include "project_files_commands_test.moc"
