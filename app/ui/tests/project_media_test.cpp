// The project view model's media and slot commands over the real core: recording (names,
// the file, the clip, a stop the engine makes by itself), imports and exports (WAV and MP3
// with chapters, offline copies of the effects, the refusals), the addressing of plugin slots
// and the plugin scan through a stand-in scanner.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "corvane/testing/stdout_capture.h"
#include "corvane/testing/tools.h"
#include "corvane/testing/wav_writer.h"
#include "device_preparation.h"
#include "plugin_catalog.h"
#include "plugin_instance_registry.h"
#include "project_view_model.h"
#include "signal_log.h"
#include "state_blob.h"
#include "test_plugin.h"
#include "ui_test_main.h"

using morvish::tarnu::ProjectViewModel;
using morvish::tarnu::PromptMessageType;
using morvish::tarnu::testing::CoreFixture;
using morvish::tarnu::testing::SignalLog;
using morvish::tarnu::testing::StripSlots;
using morvish::tarnu::testing::TestPluginDescription;
using morvish::tarnu::testing::TestPluginInstance;

namespace {

// A 16-bit PCM WAV file as read here: its format fields, the data chunk's size and samples.
struct WavData {
  // Becomes true only once a data chunk is found; a fmt chunk that comes after the data chunk is
  // never read, so the format fields then stay 0.
  bool ok = false;
  int channels = 0;
  int rate = 0;
  int bits = 0;
  // The size the data chunk declares, which can exceed the bytes present in the file; samples
  // holds only the bytes actually there.
  std::uint32_t dataSize = 0;
  std::vector<std::int16_t> samples;
};

// Walks the RIFF chunks after the 12-byte header, reading every field as little-endian. It returns
// ok false when the file cannot be opened, is under 12 bytes, does not begin with RIFF, or has no
// data chunk. For a fmt chunk at offset 12, the channels are read at 22, the rate at 24 and the
// bits at 34.
WavData ReadWav(const QString& path) {
  WavData wav;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return wav;
  const QByteArray bytes = file.readAll();
  // Builds a 16-bit value from two bytes, low byte first: bytes 0x34 then 0x12 give 0x1234.
  const auto u16 = [&](qsizetype at) {
    return static_cast<int>(static_cast<std::uint8_t>(bytes[at]) | (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
  };
  // Joins two 16-bit halves, lower half first, into the 32-bit field at the given offset.
  const auto u32 = [&](qsizetype at) { return static_cast<std::uint32_t>(u16(at)) | (static_cast<std::uint32_t>(u16(at + 2)) << 16); };
  if (bytes.size() < 12 || !bytes.startsWith("RIFF")) return wav;
  // Continues only while a full 8-byte chunk header (id and size) fits in what is left.
  for (qsizetype at = 12; at + 8 <= bytes.size();) {
    const QByteArray id = bytes.mid(at, 4);
    const std::uint32_t size = u32(at + 4);
    if (id == "fmt ") {
      wav.channels = u16(at + 10);
      wav.rate = static_cast<int>(u32(at + 12));
      wav.bits = u16(at + 22);
    } else if (id == "data") {
      wav.dataSize = size;
      // The end is clamped to the bytes read, so a file cut short yields fewer samples rather than
      // a read past its end.
      const qsizetype end = std::min<qsizetype>(bytes.size(), at + 8 + size);
      // `i + 1 < end` keeps both bytes of each sample inside the chunk, so an odd last byte is
      // dropped.
      for (qsizetype i = at + 8; i + 1 < end; i += 2) wav.samples.push_back(static_cast<std::int16_t>(u16(i)));
      wav.ok = true;
      break;
    }
    // RIFF pads each chunk body to an even length, so an odd size moves one byte further: a
    // 17-byte chunk puts the next header 26 bytes later.
    at += 8 + size + (size & 1);
  }
  return wav;
}

// Where the last clip of the export that a shut-down waits for ends.
constexpr double kLongProjectSeconds = 1800.0;

// What soxi says about one field of a file.
QString Soxi(const QString& option, const QString& path) {
  std::string out;
  // A tool that cannot be run gives an empty string, so the caller's QCOMPARE fails instead of
  // reading stale output.
  if (!corvane::testing::run_tool({"soxi", option.toStdString(), path.toStdString()}, &out)) return {};
  return QString::fromStdString(out).trimmed();
}

// The first `count` bytes of a file; shorter if the file is shorter, and empty if it cannot be
// opened.
QByteArray Head(const QString& path, int count) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(count);
}

// The number of a recording file name, -1 for another text.
int RecordingNumber(const QString& name) {
  // Static, so the pattern is compiled once; the 8 and 6 digits are the date and time (as in
  // 20221101-093015), and group 1 is the trailing counter.
  static const QRegularExpression pattern(QStringLiteral("^Recording-\\d{8}-\\d{6}-(\\d+)\\.wav$"));
  const auto match = pattern.match(name);
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// True when any emission in the spy matches both the message type (argument 0) and the exact text
// (argument 1).
bool HasPrompt(const QSignalSpy& prompts, PromptMessageType type, const QString& text) {
  return std::any_of(prompts.begin(), prompts.end(), [&](const QList<QVariant>& args) {
    return args.at(0).value<PromptMessageType>() == type && args.at(1).toString() == text;
  });
}

// Every occupied slot of the document: (track id, slot) to slot id, the master as -1.
std::map<std::pair<std::int64_t, int>, std::int64_t> SlotIds(ProjectController* controller) {
  std::map<std::pair<std::int64_t, int>, std::int64_t> ids;
  // The master comes first under key -1, then every track id in order.
  std::vector<std::int64_t> strips{-1};
  for (std::size_t i = 0; i < project_track_count(controller); ++i) strips.push_back(project_track_id_at(controller, i));
  for (const std::int64_t strip : strips)
    for (int slot = 0; slot < PLUGIN_SLOTS_PER_STRIP; ++slot) {
      const std::int64_t id = project_plugin_slot_id_at(controller, strip, slot);
      // A negative id marks an empty slot, which is left out; comparing two of these maps
      // therefore catches any slot that was filled, emptied or moved.
      if (id >= 0) ids[{strip, slot}] = id;
    }
  return ids;
}

}  // namespace

class ProjectMediaTest : public QObject {
  Q_OBJECT

 private:
  // Built in init and reset in cleanup, so each test function starts on a new core and a new view
  // model.
  std::unique_ptr<CoreFixture> fixture_;

  CoreFixture& fx() { return *fixture_; }
  ProjectViewModel& vm() { return fixture_->viewModel(); }
  ProjectController* controller() { return fixture_->controller(); }
  // Turns a track position into the controller's id for it, in the unsigned form the project_*
  // calls take.
  std::uint64_t track(std::size_t position) {
    return static_cast<std::uint64_t>(project_track_id_at(controller(), position));
  }
  // A path inside the fixture's files directory, where the generated and exported files go.
  QString file(const QString& name) { return QString::fromStdString(fx().files() / name.toStdString()); }

  // A generated mono 44.1 kHz 16-bit WAV imported through the view model, decoded and placed.
  bool importWav(const QString& name, double seconds, double level, int position, double start) {
    // A failed write returns false before anything is imported, and the caller's QVERIFY reports
    // it.
    const QString path = file(name);
    const corvane::testing::WavSpec spec;
    if (!corvane::testing::write_wav(path.toStdString(), spec, static_cast<std::size_t>(seconds * spec.sample_rate),
                                     corvane::testing::constant_samples(level)))
      return false;
    // The clip count is taken before the import so the wait can look for exactly one more clip.
    const std::size_t before = project_clip_count(controller(), track(static_cast<std::size_t>(position)));
    QSignalSpy prompts(&vm(), &ProjectViewModel::promptMessageOccurred);
    // Passes the position and start second unchanged: importTargets uses -1 for both to pick the
    // selected track and the playhead.
    vm().importAudioFile(QUrl::fromLocalFile(path), position, start);
    // The import counts as done when one more clip is on the track and an Info prompt with empty
    // text has come; a 2.0 s file at 44.1 kHz is written as 88200 frames.
    return fx().pumpUntil([&] {
      return project_clip_count(controller(), track(static_cast<std::size_t>(position))) == before + 1 &&
             HasPrompt(prompts, PromptMessageType::Info, QString());
    });
  }

  // Exports and pumps until the export's end was handled; the error or prompt texts.
  struct ExportOutcome {
    // Whether a progress value of -1 was seen before pumpUntil gave up.
    bool ended = false;
    QString error;
    QString prompt;
    std::vector<double> progress;
  };
  // The error text is argument 1 of the last errorMessageOccurred, and the prompt is the text of
  // the last TransientInfo prompt; both stay empty when no such signal arrived.
  ExportOutcome exportAndWait(const QString& path, const QString& format, int rate, int channels) {
    ExportOutcome outcome;
    QSignalSpy errors(&vm(), &ProjectViewModel::errorMessageOccurred);
    QSignalSpy prompts(&vm(), &ProjectViewModel::promptMessageOccurred);
    // The lambda writes into `outcome` by reference, so it is disconnected before the function
    // returns.
    const auto connection = connect(&vm(), &ProjectViewModel::exportProgressChanged,
                                    [&] { outcome.progress.push_back(vm().exportProgress()); });
    vm().exportAudioFile(QUrl::fromLocalFile(path), format, rate, channels);
    // A progress of -1 marks the handled end of an export; values are recorded only on change, so
    // the first one seen is the 0 at the start.
    outcome.ended = fx().pumpUntil([&] { return !outcome.progress.empty() && outcome.progress.back() == -1.0; });
    disconnect(connection);
    if (!errors.isEmpty()) outcome.error = errors.last().at(1).toString();
    for (const auto& args : prompts)
      if (args.at(0).value<PromptMessageType>() == PromptMessageType::TransientInfo)
        outcome.prompt = args.at(1).toString();
    return outcome;
  }

  // Renders `seconds` in pieces of `piece` seconds with a poll after each; the input is a
  // 441 Hz sine of 0.5 on both channels (its peak falls on a sample).
  void record(double seconds, double piece = 0.25) {
    // The 1e-9 keeps a sum that rounds to just under `seconds` from adding an extra piece;
    // record(1.0) renders four pieces of 0.25 s each.
    for (double done = 0.0; done + 1e-9 < seconds; done += piece) {
      // The offset carries the sine's phase from piece to piece, so the wave stays continuous
      // across render calls.
      const auto offset = static_cast<std::size_t>(done * CoreFixture::kSampleRate);
      fx().render(static_cast<std::size_t>(piece * CoreFixture::kSampleRate), [offset](std::size_t frame, int) {
        // At 44100 Hz a 441 Hz period is 100 samples; sample 25 gives sin = 1, so the peak is
        // exactly 0.5.
        return static_cast<float>(0.5 * std::sin(2.0 * M_PI * 441.0 * static_cast<double>(offset + frame) / 44100.0));
      });
      // A tick after each piece lets the view model poll the engine's events as it does during
      // real playback.
      vm().tick();
    }
  }

  // Two chapters at 0 s and 1 s, renamed by their ids at positions 0 and 1; exportFormats expects
  // CHAP frames ending in " Intro" and " Middle".
  void addChapters() {
    project_add_chapter(controller(), 0.0);
    project_add_chapter(controller(), 1.0);
    project_rename_chapter(controller(), static_cast<std::uint64_t>(project_chapter_id_at(controller(), 0)), "Intro");
    project_rename_chapter(controller(), static_cast<std::uint64_t>(project_chapter_id_at(controller(), 1)), "Middle");
  }

 private slots:
  void init() {
    fixture_ = std::make_unique<CoreFixture>();
    // The static counters carry over from earlier tests, so each test starts them at zero.
    TestPluginInstance::constructions = TestPluginInstance::destructions = 0;
  }
  void cleanup() { fixture_.reset(); }

  void recordingEndToEnd() {
    // The track is armed before the device is prepared, and recording starts before playback.
    project_arm_track(controller(), track(0));
    fx().prepareForDevice();
    SignalLog log(&vm());
    QSignalSpy prompts(&vm(), &ProjectViewModel::promptMessageOccurred);
    vm().startRecording();
    QVERIFY(engine_is_recording(fx().engine()));
    vm().startPlayback();
    record(1.0);
    vm().stopRecording();
    QString path;
    QVERIFY(fx().pumpUntil([&] {
      for (const auto& args : prompts)
        if (args.at(0).value<PromptMessageType>() == PromptMessageType::TransientInfo &&
            args.at(1).toString().startsWith("Recording saved to '")) {
          // Cuts the 20 characters of "Recording saved to '" and the closing "'." to leave the
          // path.
          path = args.at(1).toString().mid(20).chopped(2);
          return true;
        }
      return false;
    }));
    // only() keeps just these four names, so their order is checked while other signals are
    // ignored.
    QCOMPARE(log.only({"recordingWillStart", "recordingDidStart", "recordingWillStop", "recordingDidStop"}),
             QStringList({"recordingWillStart", "recordingDidStart", "recordingWillStop", "recordingDidStop"}));
    QVERIFY(HasPrompt(prompts, PromptMessageType::TransientInfo, QString("Recording saved to '%1'.").arg(path)));
    QCOMPARE(QFileInfo(path).absolutePath(), QDir::homePath() + "/Music/Corvane/Recordings");
    QVERIFY2(RecordingNumber(QFileInfo(path).fileName()) > 0, qPrintable(path));
    QCOMPARE(morvish::tarnu::recordingFolderPath(), QDir::homePath() + "/Music/Corvane/Recordings/");

    QCOMPARE(Soxi("-e", path), QString("Signed Integer PCM"));
    QCOMPARE(Soxi("-b", path), QString("16"));
    QCOMPARE(Soxi("-r", path), QString("44100"));
    QCOMPARE(Soxi("-c", path), QString("2"));
    const WavData wav = ReadWav(path);
    QVERIFY(wav.ok);
    // Two channels of 2 bytes make 4 bytes per frame, so the data holds whole frames.
    QCOMPARE(wav.dataSize % 4, 0u);
    // 1 s at 44100 Hz, stereo, 16-bit is 176400 bytes; a quarter of that is allowed for where
    // start and stop fall between render pieces.
    QVERIFY2(std::abs(static_cast<double>(wav.dataSize) - 176400.0) <= 0.25 * 176400.0,
             qPrintable(QString::number(wav.dataSize)));
    int peak = 0;
    for (const std::int16_t sample : wav.samples) peak = std::max(peak, std::abs(static_cast<int>(sample)));
    // 0.5 × 32767 = 16383.5, so the written peak is 16383 or 16384.
    QVERIFY2(std::abs(peak - 16383) <= 1, qPrintable(QString::number(peak)));

    QCOMPARE(project_clip_count(controller(), track(0)), std::size_t{1});
    const auto clip = static_cast<std::uint64_t>(project_clip_id_at(controller(), track(0), 0));
    const AudioRegion region = project_clip_track_region(controller(), clip);
    // The clip's span on the track should match the roughly one second rendered.
    QVERIFY2(std::abs((region.to_sec - region.from_sec) - 1.0) <= 0.25,
             qPrintable(QString::number(region.to_sec - region.from_sec)));

    // The recording plays back once it has stopped.
    vm().stopPlayback();
    // The tick after stopPlayback lets the stop be handled before the seek back to 0.
    vm().tick();
    engine_seek(fx().engine(), 0.0);
    vm().startPlayback();
    float playedPeak = 0.0f;
    // Four blocks of 2205 frames are 0.2 s; a peak above 0.4 shows the recorded 0.5 sine plays
    // back from the clip.
    for (int i = 0; i < 4; ++i) {
      const CoreFixture::Stereo played = fx().render(2205);
      for (const float sample : played[0]) playedPeak = std::max(playedPeak, std::abs(sample));
      vm().tick();
    }
    vm().stopPlayback();
    QVERIFY2(playedPeak > 0.4f, qPrintable(QString::number(playedPeak)));

    QVERIFY(vm().canUndo());
    // One undo removes the recording's clip, so the whole take is a single undoable step.
    project_undo(controller());
    QCOMPARE(project_clip_count(controller(), track(0)), std::size_t{0});
  }

  // The counter is the process's: numbers are compared with the first one made here.
  void recordingNames() {
    // A fixed time makes the name's date and time part predictable; only the counter varies.
    const QDateTime fixed(QDate(2022, 11, 1), QTime(9, 30, 15));
    const QString first = morvish::tarnu::makeRecordingFileName(fixed);
    QVERIFY2(first.startsWith("Recording-20221101-093015-"), qPrintable(first));
    const int n = RecordingNumber(first);
    QVERIFY(n > 0);
    // Two names in the same second.
    QCOMPARE(morvish::tarnu::makeRecordingFileName(fixed), QString("Recording-20221101-093015-%1.wav").arg(n + 1));

    // A start the engine refuses (never prepared) still uses a number, and reports nothing.
    {
      SignalLog log(&vm());
      vm().startRecording();
      QVERIFY(!engine_is_recording(fx().engine()));
      QVERIFY(log.names.isEmpty());
      // The refused start took n + 2, so the next name is n + 3.
      QCOMPARE(RecordingNumber(morvish::tarnu::makeRecordingFileName(fixed)), n + 3);
    }

    // A file that already holds the next name is skipped.
    {
      const QString folder = vm().getRecordingDirectory();
      QCOMPARE(folder, QDir::homePath() + "/Music/Corvane/Recordings/");
      QVERIFY(QFileInfo(folder).isDir());
      // A file made under the next name (n + 4) must be passed over.
      const QString taken = folder + QString("Recording-20221101-093015-%1.wav").arg(n + 4);
      QFile earlier(taken);
      QVERIFY(earlier.open(QIODevice::WriteOnly));
      earlier.write("an earlier take");
      earlier.close();
      // makeRecordingFilePath moves on to n + 5, and the 15 bytes of "an earlier take" show the
      // existing file was not overwritten.
      QCOMPARE(morvish::tarnu::makeRecordingFilePath(folder, fixed),
               folder + QString("Recording-20221101-093015-%1.wav").arg(n + 5));
      QCOMPARE(QFileInfo(taken).size(), qint64{15});
    }

    // A second start while recording makes no name, calls nothing, keeps one recording clip.
    {
      project_arm_track(controller(), track(0));
      fx().prepareForDevice();
      vm().startRecording();
      QVERIFY(engine_is_recording(fx().engine()));
      record(0.25);
      // This call takes `before` itself, so if the second startRecording took no number the next
      // call gets `before + 1`.
      const int before = RecordingNumber(morvish::tarnu::makeRecordingFileName(fixed));
      SignalLog log(&vm());
      vm().startRecording();
      QVERIFY(log.names.isEmpty());
      QCOMPARE(RecordingNumber(morvish::tarnu::makeRecordingFileName(fixed)), before + 1);
      QVERIFY(engine_is_recording(fx().engine()));
      QCOMPARE(project_clip_count(controller(), track(0)), std::size_t{1});
      vm().stopRecording();
      QCOMPARE(project_clip_count(controller(), track(0)), std::size_t{1});
    }
  }

  // A device prepared at another rate ends the recording in the engine: the clip is ended too.
  void recordingStoppedByTheEngine() {
    project_arm_track(controller(), track(0));
    fx().prepareForDevice();
    vm().startRecording();
    QVERIFY(engine_is_recording(fx().engine()));
    record(0.5);
    QSignalSpy willStop(&vm(), &ProjectViewModel::recordingWillStop);
    QSignalSpy didStop(&vm(), &ProjectViewModel::recordingDidStop);
    QSignalSpy prompts(&vm(), &ProjectViewModel::promptMessageOccurred);
    // Preparing for 48000 Hz instead of the fixture's rate makes the engine end the recording by
    // itself, with no call to stopRecording.
    morvish::tarnu::prepareForDevice(fx().engine(), vm(), fx().registry(), 48000.0, CoreFixture::kBlockFrames, 2, 2,
                                     0, 0);
    QVERIFY(fx().pumpUntil([&] {
      return std::any_of(prompts.begin(), prompts.end(), [](const QList<QVariant>& args) {
        return args.at(1).toString().startsWith("Recording saved to '");
      });
    }));
    QVERIFY(!engine_is_recording(fx().engine()));
    QCOMPARE(willStop.count(), 1);
    QCOMPARE(didStop.count(), 1);
    // -1 means no recording clip is still open in the document after the engine's stop was
    // handled.
    QCOMPARE(project_update_recording_clip(controller()), std::int64_t{-1});
    QCOMPARE(project_clip_count(controller(), track(0)), std::size_t{1});
    QVERIFY(vm().canUndo());
    // A stopRecording after the engine already stopped must add nothing: after one undo, nothing
    // is left to undo.
    vm().stopRecording();
    project_undo(controller());
    QCOMPARE(project_clip_count(controller(), track(0)), std::size_t{0});
    QVERIFY(!project_can_undo(controller()));
  }

  void exportFormats_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("chapters");
    // A mono file at 48000 Hz checks that the rate and channel count are applied; the lower-case
    // "mp3" row checks the format name is matched without regard to case.
    QTest::newRow("WAV mono") << "WAV" << 48000 << 1 << true;
    QTest::newRow("mp3 in lower case") << "mp3" << 44100 << 2 << true;
    QTest::newRow("MP3 without chapters") << "MP3" << 44100 << 2 << false;
  }
  void exportFormats() {
    QFETCH(QString, format);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(bool, chapters);
    QVERIFY(importWav("two.wav", 2.0, 0.5, 0, 0.0));
    if (chapters) addChapters();
    fx().prepareForDevice();
    // The extension follows the format only for the upper-case "WAV"; both MP3 rows write out.mp3.
    const QString path = file(format == "WAV" ? "out.wav" : "out.mp3");
    ExportOutcome outcome;
    std::string printed;
    {
      // The capture is scoped so that stdout is restored before any check; the WAV check looks for
      // the debug line saying chapters are not written.
      corvane::testing::StdoutCapture output;
      outcome = exportAndWait(path, format, rate, channels);
      printed = output.text();
    }
    QVERIFY(outcome.ended);
    QCOMPARE(outcome.error, QString());
    QCOMPARE(outcome.prompt, QString("Project exported to '%1'.").arg(path));
    // -1 before; 0, rising to at most 1; -1 once at the end.
    QVERIFY(outcome.progress.size() >= 2);
    QCOMPARE(outcome.progress.front(), 0.0);
    QCOMPARE(outcome.progress.back(), -1.0);
    // Between the first 0 and the final -1 every value must rise or stay the same and never pass
    // 1.
    for (std::size_t i = 1; i + 1 < outcome.progress.size(); ++i) {
      QVERIFY(outcome.progress[i] >= outcome.progress[i - 1]);
      QVERIFY(outcome.progress[i] <= 1.0);
    }

    const QByteArray head = Head(path, 5);
    QCOMPARE(head.size(), 5);
    if (format == "WAV") {
      QCOMPARE(head.left(4), QByteArray("RIFF"));
      QCOMPARE(Soxi("-b", path), QString("16"));
      QCOMPARE(Soxi("-c", path), QString::number(channels));
      QCOMPARE(Soxi("-r", path), QString::number(rate));
      QVERIFY2(printed.find("[DEBUG] id3 tag not exported: chapters are not written into WAV files") !=
                   std::string::npos,
               printed.c_str());
    } else if (chapters) {
      // "ID3" followed by version bytes 3 and 0 is an ID3v2.3 tag at the start of the file,
      // present only when chapters were added.
      QCOMPARE(head, QByteArray("ID3\x03\x00", 5));
      std::string tag;
      // The helper script prints one line per tag frame; one CTOC table and two CHAP frames, in
      // chapter order, are expected.
      QVERIFY(corvane::testing::run_tool(
          {"/usr/bin/python3", CORVANE_ID3_CHAPTERS_SCRIPT, path.toStdString()},
          &tag));
      const QStringList lines = QString::fromStdString(tag).split('\n', Qt::SkipEmptyParts);
      QCOMPARE(lines.filter(QRegularExpression("^CTOC ")).size(), 1);
      const QStringList chaps = lines.filter(QRegularExpression("^CHAP "));
      QCOMPARE(chaps.size(), 2);
      QVERIFY2(chaps[0].endsWith(" Intro") && chaps[1].endsWith(" Middle"), qPrintable(chaps.join('|')));
    } else {
      // 0xFF followed by the top three bits set is the MPEG frame sync, so a file without chapters
      // begins directly with audio.
      QCOMPARE(static_cast<std::uint8_t>(head[0]), std::uint8_t{0xFF});
      QCOMPARE(static_cast<std::uint8_t>(head[1]) & 0xE0, 0xE0);
    }
  }

  void exportCarriesTheTrackEffects() {
    QVERIFY(importWav("steady.wav", 2.0, 0.5, 0, 0.0));
    // The effect is installed in track 0's slot 0; the blob's contents are the plugin's own state.
    QVERIFY(morvish::tarnu::testing::installEffect(fx(), 0, 0, "CorvaneFX:Gain",
                                                   morvish::tarnu::testing::StateBlob({-6.0, -1.0}))
                .instance);
    fx().prepareForDevice();
    fx().render(CoreFixture::kBlockFrames);  // the audio thread takes the slot table
    const QString path = file("gain.wav");
    const ExportOutcome outcome = exportAndWait(path, "WAV", 44100, 2);
    QVERIFY(outcome.ended);
    QCOMPARE(outcome.error, QString());
    const WavData wav = ReadWav(path);
    QVERIFY(wav.ok);
    // The middle second, away from the clip's fades.
    double sum = 0.0;
    std::size_t count = 0;
    // The samples are interleaved stereo, so indices 2 × 22050 to 2 × 66150 are frames 0.5 s to
    // 1.5 s, away from the clip's fades.
    for (std::size_t i = 2 * 22050; i < 2 * 66150 && i < wav.samples.size(); ++i, ++count)
      sum += std::abs(static_cast<double>(wav.samples[i]));
    QVERIFY(count > 0);
    // The mean level over the 0.5 input level; -6 dB is a factor of about 0.501, which the 2%
    // tolerance around 0.5 covers.
    const double ratio = sum / static_cast<double>(count) / corvane::testing::wav_pcm16_value(0.5);
    QVERIFY2(std::abs(ratio - 0.5) <= 0.5 * 0.02, qPrintable(QString::number(ratio)));
  }

  // One offline copy per live instance, prepared for the export and kept until its end; a
  // second export before the first one's start was polled changes nothing.
  void exportOfflineCopies() {
    QVERIFY(importWav("steady.wav", 1.0, 0.5, 0, 0.0));
    fx().prepareForDevice();
    std::int64_t slotId = -1, replaced = -1;
    project_load_plugin(controller(), static_cast<std::int64_t>(track(0)), 1, TestPluginDescription::kIdentifier,
                        "Test Multiplier", nullptr, 0, &slotId, &replaced);
    QVERIFY(slotId >= 0);
    // The live instance is registered under the slot id and mounted at track position 0, slot 1,
    // so the export sees it as the slot's instance.
    auto live = std::make_shared<TestPluginInstance>(1.0f, fx().engine());
    fx().registry().Insert(static_cast<std::uint64_t>(slotId), live);
    QVERIFY(vm().slotLedger().mount(0, 1, live));
    // One render lets the audio thread take the slot table with the mounted instance.
    fx().render(CoreFixture::kBlockFrames);
    const int constructed = TestPluginInstance::constructions;
    const int destroyed = TestPluginInstance::destructions;

    const QString first = file("first.wav");
    const QString second = file("second.wav");
    vm().exportAudioFile(QUrl::fromLocalFile(first), "WAV", 48000, 1);
    // The copy is constructed during exportAudioFile itself, before any event is polled.
    QCOMPARE(TestPluginInstance::constructions, constructed + 1);
    TestPluginInstance* copy = TestPluginInstance::last_constructed;
    QVERIFY(copy != live.get());
    QCOMPARE(copy->prepare_calls().size(), std::size_t{1});
    QCOMPARE(copy->prepare_calls()[0].sample_rate, 48000.0);
    QCOMPARE(copy->prepare_calls()[0].channels, 1);
    // The copy is prepared with the export's rate and channel count and a block of 256 frames, not
    // the device's settings.
    QCOMPARE(copy->prepare_calls()[0].block_size, 256);
    // This second export is requested before the first one's start was polled: it must build no
    // copy and, as checked below, write no file.
    vm().exportAudioFile(QUrl::fromLocalFile(second), "WAV", 44100, 2);
    QCOMPARE(TestPluginInstance::constructions, constructed + 1);
    QCOMPARE(TestPluginInstance::destructions, destroyed);

    // The events by hand: the copy goes exactly when the export's end is handled.
    bool finished = false;
    bool goneEarly = false;
    int destroyedAfterFinish = -1;
    // Polls and decodes the events here instead of through tick, so the destruction count can be
    // read before and after each event is handled.
    QVERIFY(morvish::tarnu::testing::PumpUntil(
        [&] {
          EngineEventList* list = engine_events_poll(fx().engine());
          for (std::size_t i = 0; i < engine_events_len(list); ++i) {
            EngineEvent* event = engine_events_get(list, i);
            const auto record = morvish::tarnu::EngineEventRecord::Decode(*event);
            // Each event is freed right after decoding, including those skipped after the end.
            engine_event_free(event);
            // Events after the end are freed but not handled, so a later destruction cannot be
            // counted as part of the export's end.
            if (finished) continue;
            if (TestPluginInstance::destructions != destroyed) goneEarly = true;
            vm().handleEngineEvent(record);
            if (record.kind == ENGINE_EVENT_EXPORT_FINISHED) {
              finished = true;
              destroyedAfterFinish = TestPluginInstance::destructions;
            } else if (TestPluginInstance::destructions != destroyed) {
              goneEarly = true;
            }
          }
          engine_events_free(list);
          return finished;
        },
        std::chrono::seconds(20)));
    QVERIFY(!goneEarly);
    // Exactly one destruction, the copy's, and only while the EXPORT_FINISHED event was handled.
    QCOMPARE(destroyedAfterFinish, destroyed + 1);
    QCOMPARE(TestPluginInstance::destructions, destroyed + 1);
    QVERIFY(QFileInfo::exists(first));
    QVERIFY(!QFileInfo::exists(second));
    QVERIFY(live->process_count() > 0);
  }

  // Shutting down during an export: the export worker calls the offline copies until the
  // export ends, so the view model goes only after that, and the file is whole.
  void destroyedDuringAnExport() {
    QVERIFY(importWav("steady.wav", 1.0, 0.5, 0, 0.0));
    // A second clip far out makes an export that takes a while.
    project_add_clip(controller(), 0, file("steady.wav").toUtf8().constData(), 1.0, kLongProjectSeconds);
    fx().prepareForDevice();
    vm().tick();
    std::int64_t slotId = -1, replaced = -1;
    project_load_plugin(controller(), static_cast<std::int64_t>(track(0)), 1, TestPluginDescription::kIdentifier,
                        "Test Multiplier", nullptr, 0, &slotId, &replaced);
    QVERIFY(slotId >= 0);
    auto live = std::make_shared<TestPluginInstance>(1.0f, fx().engine());
    fx().registry().Insert(static_cast<std::uint64_t>(slotId), live);
    QVERIFY(vm().slotLedger().mount(0, 1, live));
    fx().render(CoreFixture::kBlockFrames);
    const int destroyed = TestPluginInstance::destructions;

    const QString target = file("long.wav");
    vm().exportAudioFile(QUrl::fromLocalFile(target), "WAV", 8000, 1);
    // A progress above 0 shows the export worker is running; the file does not exist yet at this
    // point.
    QVERIFY(fx().pumpUntil([&] { return vm().exportProgress() > 0.0; }, std::chrono::seconds(30)));
    QVERIFY2(!QFileInfo::exists(target), "the export ended before the view model went: make it longer");
    // Destroying the view model waits for the export worker, so once it returns the copy is gone
    // and the file is complete.
    fx().destroyViewModel();
    QCOMPARE(TestPluginInstance::destructions, destroyed + 1);
    QVERIFY(QFileInfo::exists(target));
    const double seconds = Soxi("-D", target).toDouble();
    // The exported duration should reach the end of the far clip, 1801 s, within 0.1 s.
    QVERIFY2(std::abs(seconds - (kLongProjectSeconds + 1.0)) < 0.1, qPrintable(QString::number(seconds)));
  }

  void exportWithoutADeviceFails() {
    // No prepareForDevice here, so no device is running when the export is requested.
    QVERIFY(importWav("steady.wav", 1.0, 0.5, 0, 0.0));
    const QString path = file("never.wav");
    QSignalSpy errors(&vm(), &ProjectViewModel::errorMessageOccurred);
    QSignalSpy progress(&vm(), &ProjectViewModel::exportProgressChanged);
    QSignalSpy prompts(&vm(), &ProjectViewModel::promptMessageOccurred);
    vm().exportAudioFile(QUrl::fromLocalFile(path), "WAV", 44100, 2);
    // The refusal comes synchronously from exportAudioFile, with no event round trip.
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QString("Project Export Failed"));
    QCOMPARE(errors.at(0).at(1).toString(),
             QString("Failed to Export to \"%1\": no audio device is running").arg(path));
    // Twenty rounds of Qt events and ticks give any late signal a chance to come; none may.
    for (int i = 0; i < 20; ++i) {
      QCoreApplication::processEvents();
      vm().tick();
    }
    QCOMPARE(errors.count(), 1);
    QCOMPARE(progress.count(), 0);
    QCOMPARE(prompts.count(), 0);
    QVERIFY(!QFileInfo::exists(path));
  }

  void exportFailuresComeBackAsEvents() {
    QVERIFY(importWav("steady.wav", 1.0, 0.5, 0, 0.0));
    fx().prepareForDevice();
    // An empty regular file; a path below it cannot be created and gives ENOTDIR.
    const QString plain = file("plain");
    {
      QFile regular(plain);
      QVERIFY(regular.open(QIODevice::WriteOnly));
    }
    const QString below = plain + "/out.wav";
    ExportOutcome outcome = exportAndWait(below, "WAV", 44100, 2);
    QVERIFY(outcome.ended);
    QVERIFY2(outcome.error.startsWith(QString("Failed to Export to \"%1\": ").arg(below)), qPrintable(outcome.error));
    // The system's text for ENOTDIR is compared without case, since the message may start with a
    // different capital.
    QVERIFY2(outcome.error.contains(QString::fromLocal8Bit(std::strerror(ENOTDIR)), Qt::CaseInsensitive),
             qPrintable(outcome.error));
    // The next export runs.
    outcome = exportAndWait(file("next.wav"), "WAV", 44100, 2);
    QVERIFY(outcome.ended);
    QCOMPARE(outcome.prompt, QString("Project exported to '%1'.").arg(file("next.wav")));

    // Three channels are refused; this too ends through a progress of -1, and the text is "invalid
    // parameters".
    outcome = exportAndWait(file("three.wav"), "WAV", 44100, 3);
    QVERIFY(outcome.ended);
    QCOMPARE(outcome.error, QString("Failed to Export to \"%1\": invalid parameters").arg(file("three.wav")));
  }

  void refusedWhileRecording_data() {
    QTest::addColumn<bool>("exporting");
    QTest::newRow("import") << false;
    QTest::newRow("export") << true;
  }
  void refusedWhileRecording() {
    QFETCH(bool, exporting);
    const QString source = file("source.wav");
    // Half a second (22050 frames) at the default spec, to import while recording.
    QVERIFY(corvane::testing::write_wav(source.toStdString(), corvane::testing::WavSpec{}, 22050,
                                        corvane::testing::constant_samples(0.5)));
    project_arm_track(controller(), track(0));
    fx().prepareForDevice();
    vm().startRecording();
    QVERIFY(engine_is_recording(fx().engine()));
    const QString target = file("refused.wav");
    {
      SignalLog log(&vm());
      if (exporting)
        vm().exportAudioFile(QUrl::fromLocalFile(target), "WAV", 44100, 2);
      else
        vm().importAudioFile(QUrl::fromLocalFile(source), 0, 0.0);
      // A refused import or export emits no signal at all, not even an error.
      QVERIFY2(log.names.isEmpty(), qPrintable(log.names.join(',')));
    }
    QSignalSpy progress(&vm(), &ProjectViewModel::exportProgressChanged);
    QSignalSpy updates(&vm(), &ProjectViewModel::audioBufferUpdated);
    record(0.25);
    vm().stopRecording();
    // The spy is made after stopRecording, so the wait relies on isRecordingChanged arriving from
    // a later poll.
    QSignalSpy stopped(&vm(), &ProjectViewModel::isRecordingChanged);
    QVERIFY(fx().pumpUntil([&] { return stopped.count() > 0; }));
    QCOMPARE(progress.count(), 0);
    // No buffer update may name the source file, so the refused import decoded nothing.
    for (const auto& args : updates) QVERIFY(args.at(0).toString() != source);
    QVERIFY(!QFileInfo::exists(target));
    // The only clip is the recording's, so the refused import placed none.
    QCOMPARE(project_clip_count(controller(), track(0)), std::size_t{1});  // the recording's
  }

  void importTargets() {
    // A second track is added, selected and given a playhead of 1.5 s, which the -1 arguments
    // below pick up.
    project_add_track(controller(), 1);
    project_select_track(controller(), track(1));
    vm().setPlayheadPositionInSeconds(1.5);
    QVERIFY(importWav("selected.wav", 0.5, 0.5, 1, -1.0));  // placed; below with -1, -1
    project_undo(controller());
    QCOMPARE(project_clip_count(controller(), track(1)), std::size_t{0});

    const QString path = file("selected.wav");
    QSignalSpy hasStarted(&vm(), &ProjectViewModel::importHasStarted);
    vm().importAudioFile(QUrl::fromLocalFile(path), -1, -1.0);
    QVERIFY(fx().pumpUntil([&] { return hasStarted.count() == 1; }));
    // Argument 0 is the track position chosen for the import: 1, the selected track.
    QCOMPARE(hasStarted.at(0).at(0).toInt(), 1);
    QCOMPARE(project_clip_count(controller(), track(1)), std::size_t{1});
    const auto clip = static_cast<std::uint64_t>(project_clip_id_at(controller(), track(1), 0));
    // A start of -1 places the clip at the playhead, 1.5 s.
    QCOMPARE(project_clip_track_region(controller(), clip).from_sec, 1.5);

    // No track selected: it lands nowhere.
    project_select_track(controller(), 987654);
    QSignalSpy errors(&vm(), &ProjectViewModel::errorMessageOccurred);
    vm().importAudioFile(QUrl::fromLocalFile(path), -1, -1.0);
    QVERIFY(fx().pumpUntil([&] { return errors.count() == 1; }));
    QCOMPARE(errors.at(0).at(1).toString(),
             QString("Failed to import \"%1\": there is no track to place it on").arg(path));
    // No import start is signalled for the refused import, and neither track gets a clip.
    QCOMPARE(hasStarted.count(), 1);
    QCOMPARE(project_clip_count(controller(), track(0)), std::size_t{0});
    QCOMPARE(project_clip_count(controller(), track(1)), std::size_t{1});
  }

  void slotAddressing() {
    fx().prepareForDevice();
    ProjectController* c = controller();
    // A test instance in the master's third slot: the editor commands reach it.
    std::int64_t masterId = -1, replaced = -1;
    // Position -1 addresses the master; the plugin goes into its third slot, index 2.
    project_load_plugin(c, -1, 2, TestPluginDescription::kIdentifier, "Test Multiplier", nullptr, 0, &masterId,
                        &replaced);
    QVERIFY(masterId >= 0);
    auto master = std::make_shared<TestPluginInstance>();
    fx().registry().Insert(static_cast<std::uint64_t>(masterId), master);
    QVERIFY(vm().slotLedger().mount(-1, 2, master));
    vm().showPluginEditor(-1, 2);
    QVERIFY(master->IsEditorOpen());
    vm().hidePluginEditor(-1, 2);
    QVERIFY(!master->IsEditorOpen());
    QCOMPARE(master->hide_editor_calls(), 1);
    // Nothing for an empty slot.
    vm().showPluginEditor(-1, 1);
    vm().hidePluginEditor(-1, 1);
    QCOMPARE(master->hide_editor_calls(), 1);

    // A bypass of an empty slot leaves the document as it was.
    vm().bypassPlugin(0, 0, true);
    QCOMPARE(project_plugin_slot_id_at(c, static_cast<std::int64_t>(track(0)), 0), std::int64_t{-1});

    // A swap moves the document's entries; the registry keeps its keys; the effect follows.
    QVERIFY(importWav("steady.wav", 3.0, 0.5, 0, 0.0));
    const auto gain = morvish::tarnu::testing::installEffect(fx(), 0, 0, "CorvaneFX:Gain",
                                                             morvish::tarnu::testing::StateBlob({-6.0, -1.0}));
    QVERIFY(gain.instance);
    QSignalSpy swapped(&vm(), &ProjectViewModel::pluginSwapped);
    // Moves track 0's slot 0 to the master's slot 3; the slot id stays the same, so the registry's
    // key for the instance does not change.
    vm().swapPlugins(0, 0, -1, 3);
    QCOMPARE(swapped.count(), 1);
    QCOMPARE(project_plugin_slot_id_at(c, -1, 3), gain.slotId);
    QCOMPARE(project_plugin_slot_id_at(c, static_cast<std::int64_t>(track(0)), 0), std::int64_t{-1});
    QCOMPARE(fx().registry().Find(static_cast<std::uint64_t>(gain.slotId)), gain.instance.get());
    // The ledger changes only when the slot table is pushed; after that the gain instance sits at
    // the master's slot 3.
    vm().pushSlotTableToEngine();
    QCOMPARE(vm().slotLedger().mounted(-1, 3), gain.instance.get());
    QCOMPARE(vm().slotLedger().mounted(0, 0), nullptr);
    vm().startPlayback();
    float last = 0.0f;
    // Ten blocks of 2205 frames are 0.5 s into the 3 s clip; the last sample should be the input
    // level times 10^(-6/20), about 0.25.
    for (int i = 0; i < 10; ++i) {
      last = fx().render(2205)[0].back();
      vm().tick();
    }
    vm().stopPlayback();
    const float halved = corvane::testing::wav_pcm16_value(0.5) / 32767.0f * std::pow(10.0f, -6.0f / 20.0f);
    QVERIFY2(std::abs(last - halved) < 1e-3f, qPrintable(QString::number(last)));

    // Positions and slots outside the strips: the master's slot 0 and track 0's slot 0 are
    // occupied, so that a miss read as "the master" would show.
    auto other = std::make_shared<TestPluginInstance>();
    std::int64_t masterFirst = -1;
    project_load_plugin(c, -1, 0, TestPluginDescription::kIdentifier, "Test Multiplier", nullptr, 0, &masterFirst,
                        &replaced);
    fx().registry().Insert(static_cast<std::uint64_t>(masterFirst), other);
    QVERIFY(vm().slotLedger().mount(-1, 0, other));
    // Swaps the gain back to track 0's slot 0, so both slot 0s are occupied for the checks below.
    vm().swapPlugins(-1, 3, 0, 0);
    const auto documentBefore = SlotIds(c);
    const std::size_t registryBefore = fx().registry().GetAllInstances().size();
    const int count = static_cast<int>(project_track_count(c));
    StripSlots strip(&vm(), static_cast<int>(track(0)));
    const QList<bool> readyBefore = strip.fxSlotReadyList();
    const QList<bool> masterReadyBefore = vm().fxSlotReadyList();
    // One past the last track, 16, and -2 for positions; 4 and -1 for slots, on both a track and
    // the master.
    const std::vector<std::pair<int, int>> bad = {{count, 0}, {16, 0}, {-2, 0}, {0, 4}, {0, -1}, {-1, 4}, {-1, -1}};
    // Each address goes through every slot command, including swaps with the occupied master slot
    // 2.
    for (const auto& [position, slot] : bad) {
      const QString where = QString("(%1, %2)").arg(position).arg(slot);
      SignalLog log(&vm());
      SignalLog stripLog(&strip);
      vm().loadPlugin("CorvaneFX:Limiter", position, slot);
      vm().bypassPlugin(position, slot, true);
      vm().swapPlugins(position, slot, -1, 2);
      vm().swapPlugins(-1, 2, position, slot);
      vm().showPluginEditor(position, slot);
      vm().hidePluginEditor(position, slot);
      vm().unloadPlugin(position, slot);
      QVERIFY2(log.names.isEmpty(), qPrintable(where + log.names.join(',')));
      QVERIFY2(stripLog.names.isEmpty(), qPrintable(where));
      QVERIFY2(SlotIds(c) == documentBefore, qPrintable(where));
      QVERIFY2(fx().registry().GetAllInstances().size() == registryBefore, qPrintable(where));
      // masterFirst is the master's slot 0, which a bad position read as -1 would reach.
      QVERIFY2(!project_plugin_slot_is_bypassed(c, static_cast<std::uint64_t>(masterFirst)), qPrintable(where));
      QVERIFY2(!other->IsEditorOpen() && other->hide_editor_calls() == 0, qPrintable(where));
      // The ready lists of track 0's strip and of the master must be the same as before.
      QVERIFY2(strip.fxSlotReadyList() == readyBefore && vm().fxSlotReadyList() == masterReadyBefore,
               qPrintable(where));
    }
  }

  void scanWithAStandInScanner() {
    const QString logPath = file("scanner.log");
    // The scanner writes its process id and its arguments, one per line, to this log; with no
    // sleep variable it ends at once.
    qputenv("CORVANE_TEST_SCANNER_LOG", logPath.toLocal8Bit());
    qunsetenv("CORVANE_TEST_SCANNER_SLEEP");
    QSignalSpy flag(&vm(), &ProjectViewModel::isPluginScanInProgressChanged);
    QSignalSpy finished(&vm(), &ProjectViewModel::pluginScanFinished);
    vm().scanPlugins();
    QVERIFY(vm().isPluginScanInProgress());
    // The flag changes once at the start and once at the end, so it is counted twice in all.
    QCOMPARE(flag.count(), 1);
    QVERIFY(fx().pumpUntil([&] { return finished.count() == 1; }));
    QVERIFY(!vm().isPluginScanInProgress());
    QCOMPARE(flag.count(), 2);
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    QVERIFY(lines.size() >= 1);
    // The first line is the scanner's process id (scanCancelled reads it); the rest are its
    // arguments.
    lines.removeFirst();
    // The known-plugin list, the list of plugins that crashed during a scan, and the three VST3
    // folders, in that order.
    QCOMPARE(lines, QStringList({CoreFixture::dataFolder() + "/known_plugins.xml",
                                 CoreFixture::dataFolder() + "/plugins_crashed_during_scan.txt",
                                 QDir::homePath() + "/.vst3", "/usr/lib/vst3", "/usr/local/lib/vst3"}));
    QCOMPARE(morvish::tarnu::pluginScannerUrl().toLocalFile(),
             QCoreApplication::applicationDirPath() + "/CorvanePluginScanner");
    // The master's id and index are -1, the same value the slot commands use to address the
    // master.
    QCOMPARE(vm().getMasterTrackId(), -1);
    QCOMPARE(vm().getMasterTrackIndex(), -1);
  }

  void scanCancelled() {
    const QString logPath = file("scanner.log");
    qputenv("CORVANE_TEST_SCANNER_LOG", logPath.toLocal8Bit());
    // With a 5 s sleep the scanner is still running when the scan is cancelled.
    qputenv("CORVANE_TEST_SCANNER_SLEEP", "5");
    QSignalSpy finished(&vm(), &ProjectViewModel::pluginScanFinished);
    vm().scanPlugins();
    // The log exists once the scanner has started and written its process id.
    QVERIFY(fx().pumpUntil([&] { return QFileInfo::exists(logPath); }));
    // Unset right away so that no later scan in the process sleeps.
    qunsetenv("CORVANE_TEST_SCANNER_SLEEP");
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const pid_t pid = QString::fromUtf8(log.readLine()).trimmed().toInt();
    QVERIFY(pid > 0);
    vm().cancelPluginScan();
    // Well within the 5 s the stand-in would sleep.
    QVERIFY(fx().pumpUntil([&] { return finished.count() == 1; }, std::chrono::milliseconds(3000)));
    QVERIFY(!vm().isPluginScanInProgress());
    errno = 0;
    // kill with signal 0 only checks the process; ESRCH means no process with that id remains, so
    // the scanner was ended and reaped.
    QCOMPARE(::kill(pid, 0), -1);
    QCOMPARE(errno, ESRCH);
  }
};

CORVANE_UI_TEST_MAIN(ProjectMediaTest)

#include "project_media_test.moc"
