// The list view models over the real core, catalog, registry and built-in effects: tracks with
// the engine settings they push, clips, chapters and recent files. A model tester in Qt Test's
// reporting mode watches every list a test makes, so an unpaired reset or an inconsistent row
// fails the test.

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QFile>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "chapter_list_view_model.h"
#include "clip_list_view_model.h"
#include "core_fixture.h"
#include "corvane/testing/wav_writer.h"
#include "engine_slot_ledger.h"
#include "plugin_instance_registry.h"
#include "project_view_model.h"
#include "pump_until.h"
#include "recent_file_list_view_model.h"
#include "signal_log.h"
#include "state_blob.h"
#include "track_list_view_model.h"
#include "ui_test_main.h"

using morvish::tarnu::ChapterListViewModel;
using morvish::tarnu::ChapterViewModel;
using morvish::tarnu::ClipListViewModel;
using morvish::tarnu::ClipViewModel;
using morvish::tarnu::ComputeEngineTrackGains;
using morvish::tarnu::EngineTrackGains;
using morvish::tarnu::ProjectViewModel;
using morvish::tarnu::RecentFileListViewModel;
using morvish::tarnu::SelectionStyle;
using morvish::tarnu::TrackListViewModel;
using morvish::tarnu::TrackViewModel;
using morvish::tarnu::testing::CoreFixture;
using morvish::tarnu::testing::installEffect;
using morvish::tarnu::testing::SignalLog;

namespace {

// The role under which these list models hand out each row's content: the row's item object for
// the clip, chapter and track lists, and the path string for the recent-file list.
constexpr int kItemRole = Qt::UserRole + 1;

// Reads row `row`, column 0, under kItemRole and casts it to Item; the result is null when the row
// holds no object or an object of another class, so callers check it before use.
template <class Item>
Item* Row(const QAbstractItemModel& model, int row) {
  return qobject_cast<Item*>(model.data(model.index(row, 0), kItemRole).value<QObject*>());
}

// Every row's item in row order, nulls included. Two calls compare equal only when the list kept
// the very same item objects, which is how the tests tell a rebuild from an in-place update.
template <class Item>
std::vector<Item*> Rows(const QAbstractItemModel& model) {
  std::vector<Item*> rows;
  for (int row = 0; row < model.rowCount(); ++row) rows.push_back(Row<Item>(model, row));
  return rows;
}

// The signals a clip item's update() emits, in this order and once each. Tests compare whole logs
// with this list, so a changed order or an extra emission fails them.
const QStringList kClipUpdateSignals = {"sourceAudioIdChanged",   "sourceRegionStartChanged", "sourceRegionEndChanged",
                                        "trackRegionStartChanged", "trackRegionEndChanged",    "fadeInDurationChanged",
                                        "fadeOutDurationChanged",  "isSelectedChanged",        "isRecordingChanged"};

// The meter signals one tick must emit for a playing track, compared in this order after the log
// is filtered to these names.
const QStringList kMeterSignals = {"outputChannelCountChanged", "outputLevelLeftPeakChanged",
                                   "outputLevelRightPeakChanged", "outputLevelLeftAvgChanged",
                                   "outputLevelRightAvgChanged"};

}  // namespace

// Each test function builds its project on a fresh CoreFixture. Lists made through watched() stay
// alive, each under a model tester, until cleanup() drops them before the fixture.
class ListViewModelsTest : public QObject {
  Q_OBJECT

 private:
  // Made by init() for every test function and data row. It is also replaced in the middle of the
  // recent-files test.
  std::unique_ptr<CoreFixture> fixture_;
  // One tester per watched list. In QtTest mode a broken model contract becomes a failure of the
  // running test.
  std::vector<std::unique_ptr<QAbstractItemModelTester>> testers_;
  std::vector<std::unique_ptr<QAbstractItemModel>> models_;

  CoreFixture& fx() { return *fixture_; }
  ProjectViewModel& vm() { return fixture_->viewModel(); }
  // The controller handle that the project_* functions take.
  ProjectController* ctl() { return fixture_->controller(); }

  // A list owned by the test and watched by a model tester until the test ends.
  template <class Model>
  Model& watched(Model* model) {
    // models_ takes ownership of the raw pointer from `new`, so callers never delete it.
    models_.emplace_back(model);
    // The tester checks the model from now on, so any later reset or row change it finds
    // inconsistent fails the test.
    testers_.push_back(std::make_unique<QAbstractItemModelTester>(
        model, QAbstractItemModelTester::FailureReportingMode::QtTest));
    // The reference stays valid until cleanup() or the recent-files test clears models_.
    return *model;
  }
  TrackListViewModel& trackList() {
    auto& list = watched(new TrackListViewModel);
    list.setProject(&vm());
    return list;
  }
  // The list takes the track id as an int, so the 64-bit id is narrowed here.
  ClipListViewModel& clipList(std::uint64_t trackId) {
    auto& list = watched(new ClipListViewModel);
    list.setProject(&vm());
    // Binding the track after the project means the list has a project when it is told which
    // track's clips to show.
    list.setTrackId(static_cast<int>(trackId));
    return list;
  }

  // Asks the controller for the id of the track now at `position`. Swaps and undos change the
  // answer, so tests call this again after each of them.
  std::uint64_t track(std::size_t position) {
    return static_cast<std::uint64_t>(project_track_id_at(ctl(), position));
  }
  // The id of the index-th clip on the track at `position`.
  std::uint64_t clipAt(std::size_t position, std::size_t index) {
    return static_cast<std::uint64_t>(project_clip_id_at(ctl(), track(position), index));
  }

  // A mono 44.1 kHz WAV of a constant (32-bit float), decoded by the engine and awaited.
  std::string source(const std::string& name, double seconds, double level) {
    // files() is a filesystem path; `/` joins the name to it and the result converts to a string.
    const std::string path = fx().files() / name;
    corvane::testing::WavSpec spec;
    spec.format = corvane::testing::WavSampleFormat::Float32;
    // The frame count is seconds times the spec's rate, e.g. 3.0 s at 44.1 kHz gives 132300
    // frames. If the write fails the result is empty, and callers test for that.
    if (!corvane::testing::write_wav(path, spec, static_cast<std::size_t>(seconds * spec.sample_rate),
                                     corvane::testing::constant_samples(level)))
      return {};
    // The import is only queued here. Decoding finishes later and is reported through the engine's
    // event list.
    engine_import_file(fx().engine(), path.c_str());
    bool done = false;
    // Each poll drains the whole event list and frees every event and the list. The wait ends on
    // the first completed or failed buffer event.
    morvish::tarnu::testing::PumpUntil([&] {
      EngineEventList* list = engine_events_poll(fx().engine());
      for (std::size_t i = 0; i < engine_events_len(list); ++i) {
        EngineEvent* event = engine_events_get(list, i);
        if (event->kind == ENGINE_EVENT_AUDIO_BUFFER_COMPLETED || event->kind == ENGINE_EVENT_AUDIO_BUFFER_FAILED)
          done = true;
        engine_event_free(event);
      }
      engine_events_free(list);
      return done;
    });
    // Empty when the pump returned before any completion or failure event arrived.
    return done ? path : std::string();
  }

  // Renders `seconds` in blocks, polling every eight blocks as the 8 ms timer would.
  CoreFixture::Stereo play(double seconds, const CoreFixture::InputFunction& input = {}) {
    // Frames are rendered in steps of 8 × kBlockFrames. When the total is not a multiple of the
    // step, the last call renders only the remainder.
    const auto frames = static_cast<std::size_t>(seconds * CoreFixture::kSampleRate);
    CoreFixture::Stereo out;
    for (std::size_t done = 0; done < frames;) {
      const std::size_t n = std::min<std::size_t>(8 * CoreFixture::kBlockFrames, frames - done);
      // The wrapper captures `done` by value, so the caller's input sees frame numbers counted
      // from the start of the whole play. For example, frame 0 of the second step arrives as
      // `done`.
      auto part = fx().render(n, input ? CoreFixture::InputFunction([&, done](std::size_t frame, int channel) {
        return input(done + frame, channel);
      })
                                       : CoreFixture::InputFunction());
      // Both channels are appended, so out[0].back() is the last left sample of the whole span.
      for (int c = 0; c < 2; ++c) out[c].insert(out[c].end(), part[c].begin(), part[c].end());
      // Ticking after each step lets the view model read meters and engine events as it would
      // between timer firings.
      vm().tick();
      done += n;
    }
    return out;
  }

  // The engine records on the armed track at position 0, with its clip open, as a start does.
  bool startRecording() {
    // The engine is prepared first so that the recording start below has a device to record on.
    fx().prepareForDevice();
    project_arm_track(ctl(), track(0));
    const std::string take = fx().files() / "take.wav";
    // The engine is started before the project opens the recording clip. If the engine refuses,
    // nothing is opened and the result is false.
    if (!engine_start_recording(fx().engine(), 0, take.c_str())) return false;
    project_begin_recording_clip(ctl(), take.c_str());
    // True only when the view model itself reports recording.
    return vm().isRecording();
  }
  void stopRecording() {
    engine_stop_recording(fx().engine());
    // Pumps until the view model no longer reports recording, so the next check or the teardown
    // starts from a stopped state.
    fx().pumpUntil([&] { return !vm().isRecording(); });
  }

  // Reads the selection straight from the controller across every track and clip. Tests compare it
  // with an exact expected set.
  std::set<std::uint64_t> selectedClips() {
    std::set<std::uint64_t> selected;
    for (std::size_t p = 0; p < project_track_count(ctl()); ++p)
      for (std::size_t i = 0; i < project_clip_count(ctl(), track(p)); ++i)
        if (project_clip_is_selected(ctl(), clipAt(p, i))) selected.insert(clipAt(p, i));
    return selected;
  }

 private slots:
  // A new fixture for every test function and data row, so no project state carries over from one
  // to the next.
  void init() { fixture_ = std::make_unique<CoreFixture>(); }
  void cleanup() {
    // Testers go first, then the lists. No list then outlives the project view model it was given,
    // which the fixture still owns.
    testers_.clear();
    models_.clear();
    // The items a rebuild retired.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Only after the deferred deletions have run is the core torn down.
    fixture_.reset();
  }

  // ---- Chapters ----

  void chapterListRowsSelectionAndUndoState() {
    // The chapter exists before the list gets the project, to show that setProject loads existing
    // chapters.
    project_add_chapter(ctl(), 5.0);
    auto& chapters = watched(new ChapterListViewModel);
    QSignalSpy projectChanged(&chapters, &ChapterListViewModel::projectChanged);
    chapters.setProject(&vm());
    // Setting the project emits projectChanged exactly once.
    QCOMPARE(projectChanged.count(), 1);
    // The project's chapters are rows at once, each with its item.
    const auto loaded = Rows<ChapterViewModel>(chapters);
    QCOMPARE(loaded.size(), std::size_t{1});
    QVERIFY(loaded[0] != nullptr);
    QCOMPARE(loaded[0]->property("startAt").toDouble(), 5.0);

    // A new project has nothing to undo; adding a chapter must push an undo step.
    QVERIFY(!vm().canUndo());
    chapters.addChapterAt(8.0);
    QVERIFY(vm().canUndo());
    const auto first = Rows<ChapterViewModel>(chapters);
    QCOMPARE(first.size(), std::size_t{2});
    // Each add announces the new count once.
    QSignalSpy counted(&chapters, &ChapterListViewModel::numberOfChaptersChanged);
    chapters.addChapterAt(2.0);
    QCOMPARE(counted.count(), 1);
    const auto rows = Rows<ChapterViewModel>(chapters);
    QCOMPARE(rows.size(), std::size_t{3});
    QCOMPARE(chapters.numberOfChapters(), 3);
    // An add rebuilds the rows. Every item is a new object that none of the earlier rows share,
    // and it is held in C++ ownership so QML never deletes it.
    for (ChapterViewModel* row : rows) {
      QVERIFY(row != nullptr);
      QVERIFY(std::find(first.begin(), first.end(), row) == first.end());
      QCOMPARE(QQmlEngine::objectOwnership(row), QQmlEngine::CppOwnership);
    }
    // The rows come sorted by start time: 2, 5, 8, although the chapters were added at 5, 8 and 2.
    QCOMPARE(rows[0]->startAt(), 2.0);
    QCOMPARE(rows[1]->startAt(), 5.0);
    QCOMPARE(rows[2]->startAt(), 8.0);
    QCOMPARE(rows[0]->title(), QString("Untitled Chapter"));

    // Selecting a chapter clears the clip selection.
    const std::uint64_t clip = project_add_clip(ctl(), 0, "/no/such/source.wav", 1.0, 0.0);
    project_select_clip(ctl(), clip);
    QVERIFY(project_has_selected_clips(ctl()));
    std::vector<std::unique_ptr<QSignalSpy>> selectionSpies;
    // Every row is watched, not just the chosen one: each must report its selection state exactly
    // once.
    for (ChapterViewModel* row : rows)
      selectionSpies.push_back(std::make_unique<QSignalSpy>(row, &ChapterViewModel::isSelectedChanged));
    QSignalSpy hasSelected(&vm(), &ProjectViewModel::hasSelectedChaptersChanged);
    chapters.selectChapter(rows[1]->chapterId());
    QVERIFY(!project_has_selected_clips(ctl()));
    QVERIFY(rows[1]->isSelected());
    for (const auto& spy : selectionSpies) QCOMPARE(spy->count(), 1);
    QCOMPARE(hasSelected.count(), 1);
    QVERIFY(vm().hasSelectedChapters());

    chapters.deselectChapter();
    QCOMPARE(hasSelected.count(), 2);
    QVERIFY(!vm().hasSelectedChapters());

    // A move notifies that item only and keeps the rows.
    std::vector<std::unique_ptr<SignalLog>> logs;
    for (ChapterViewModel* row : rows) logs.push_back(std::make_unique<SignalLog>(row));
    // Clearing the flag first means a true canUndo afterwards proves that this step pushed an undo
    // entry.
    vm().writeCanUndo(false);
    chapters.shiftChapter(rows[0]->chapterId(), 9.0);
    QVERIFY(vm().canUndo());
    // The moved chapter now starts at 9.0, after the one at 8.0, yet the rows keep their objects
    // and order. Only the moved item logs a signal.
    QCOMPARE(logs[0]->names, QStringList{"startAtChanged"});
    QVERIFY(logs[1]->names.isEmpty());
    QVERIFY(logs[2]->names.isEmpty());
    QVERIFY(Rows<ChapterViewModel>(chapters) == rows);
    QCOMPARE(rows[0]->startAt(), 9.0);

    vm().writeCanUndo(false);
    // An empty title is stored as given; it does not fall back to the default.
    rows[2]->changeTitle("");
    QCOMPARE(rows[2]->title(), QString(""));
    QCOMPARE(logs[2]->names, QStringList{"titleChanged"});
    QVERIFY(vm().canUndo());

    // Deleting the selected chapter, and its undo, announce the selection.
    chapters.selectChapter(rows[1]->chapterId());
    const int selectedId = rows[1]->chapterId();
    hasSelected.clear();
    vm().writeCanUndo(false);
    // Deleting the selected chapter clears the selection and announces it once. The undo announces
    // it once more and brings the count back from 2 to 3.
    chapters.deleteChapter(selectedId);
    QCOMPARE(hasSelected.count(), 1);
    QVERIFY(!vm().hasSelectedChapters());
    QVERIFY(vm().canUndo());
    QCOMPARE(chapters.rowCount(), 2);
    hasSelected.clear();
    vm().undo();
    QCOMPARE(hasSelected.count(), 1);
    QCOMPARE(chapters.rowCount(), 3);
    // The row brought back by the undo has an item object.
    QVERIFY(Row<ChapterViewModel>(chapters, 2) != nullptr);

    // Selecting a track or a clip clears the chapter selection through the project's
    // deselectChapter, which the marker strip hands to the list.
    connect(&vm(), &ProjectViewModel::deselectChapter, &chapters, &ChapterListViewModel::deselectChapter);
    auto& tracks = trackList();
    auto& clips = clipList(track(0));
    chapters.selectChapter(Row<ChapterViewModel>(chapters, 0)->chapterId());
    QVERIFY(project_has_selected_chapters(ctl()));
    // Selecting a track clears the chapter selection, and so does selecting a clip, which also
    // leaves that clip selected.
    tracks.selectTrack(static_cast<int>(track(0)));
    QVERIFY(!project_has_selected_chapters(ctl()));
    chapters.selectChapter(Row<ChapterViewModel>(chapters, 0)->chapterId());
    clips.selectClip(static_cast<int>(clip));
    QVERIFY(!project_has_selected_chapters(ctl()));
    QVERIFY(project_clip_is_selected(ctl(), clip));
  }

  // ---- Recent files ----

  void recentFilesFollowSavesLoadsAndFailures() {
    auto& recent = watched(new RecentFileListViewModel);
    recent.setProject(&vm());
    // The list file lives in the fixture's data folder under a fixed name.
    const QString listFile = CoreFixture::dataFolder() + "/corvane_recent_files.txt";
    QCOMPARE(RecentFileListViewModel::listFilePath(), listFile);
    QCOMPARE(recent.rowCount(), 0);
    // An empty list gives an empty string as its first entry.
    QCOMPARE(recent.getFirstEntry(), QString(""));

    const auto path = [&](const char* name) { return QString::fromStdString(fx().files() / name); };
    const auto entries = [&] {
      QStringList list;
      // This list's rows return plain path strings under kItemRole.
      for (int row = 0; row < recent.rowCount(); ++row) list << recent.data(recent.index(row, 0), kItemRole).toString();
      return list;
    };
    // Each save with true records its path, newest first. Saving a again moves it to the front
    // instead of adding it twice.
    QVERIFY(vm().saveProjectTo(QUrl::fromLocalFile(path("a.corvane")), true));
    QVERIFY(QFile::exists(listFile));
    QCOMPARE(entries(), QStringList{path("a.corvane")});
    QVERIFY(vm().saveProjectTo(QUrl::fromLocalFile(path("b.corvane")), true));
    QCOMPARE(entries(), (QStringList{path("b.corvane"), path("a.corvane")}));
    QVERIFY(vm().saveProjectTo(QUrl::fromLocalFile(path("a.corvane")), true));
    QCOMPARE(entries(), (QStringList{path("a.corvane"), path("b.corvane")}));
    QCOMPARE(recent.getFirstEntry(), path("a.corvane"));

    // A file that no longer loads leaves the list.
    QVERIFY(vm().saveProjectTo(QUrl::fromLocalFile(path("c.corvane")), true));
    QCOMPARE(entries().size(), 3);
    {
      // The file is overwritten with text that is not a project. The failed load drops its path
      // and keeps the order of the rest.
      QFile broken(path("c.corvane"));
      QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
      broken.write("not a project");
    }
    QVERIFY(vm().loadProjectFrom(QUrl::fromLocalFile(path("c.corvane"))) != morvish::tarnu::ProjectFileIOState::Success);
    QCOMPARE(entries(), (QStringList{path("a.corvane"), path("b.corvane")}));
    // Resetting the project leaves the recent list as it was.
    vm().resetProject();
    QCOMPARE(entries(), (QStringList{path("a.corvane"), path("b.corvane")}));

    // Another run over the same data folder reads the same list.
    const QStringList kept = entries();
    // Teardown here follows cleanup()'s order before a new fixture is built over the same data
    // folder.
    testers_.clear();
    models_.clear();
    fixture_.reset();
    fixture_ = std::make_unique<CoreFixture>(true);
    auto& again = watched(new RecentFileListViewModel);
    again.setProject(&vm());
    QStringList reread;
    for (int row = 0; row < again.rowCount(); ++row) reread << again.data(again.index(row, 0), kItemRole).toString();
    QCOMPARE(reread, kept);

    // Twelve inserts keep the newest ten: rows run from p11 down to p2, and p0 and p1 are dropped.
    for (int i = 0; i < 12; ++i) again.insertOrUpdate(QString("/projects/p%1.corvane").arg(i));
    QCOMPARE(again.rowCount(), 10);
    QCOMPARE(again.getFirstEntry(), QString("/projects/p11.corvane"));
    QCOMPARE(again.data(again.index(9, 0), kItemRole).toString(), QString("/projects/p2.corvane"));
    // Only kItemRole carries data; the display role is empty.
    QVERIFY(!again.data(again.index(0, 0), Qt::DisplayRole).isValid());
    // An empty path is ignored, so p11 stays first.
    again.insertOrUpdate("");
    QCOMPARE(again.getFirstEntry(), QString("/projects/p11.corvane"));

    // Clearing the entries also rewrites the file, and it then holds an empty JSON array.
    again.clearAllEntries();
    QCOMPARE(again.rowCount(), 0);
    QFile file(listFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().trimmed(), QByteArray("[]"));
  }

  // ---- Clips ----

  void clipListAddressing() {
    project_add_track(ctl(), 1);
    project_add_clip(ctl(), 0, "/no/such/a.wav", 1.0, 0.0);
    project_add_clip(ctl(), 0, "/no/such/a.wav", 1.0, 2.0);
    // Track 0 holds two clips and track 1 one; the list shows track 0 only.
    const std::uint64_t other = project_add_clip(ctl(), 1, "/no/such/b.wav", 1.0, 0.0);
    auto& list = clipList(track(0));
    QCOMPARE(list.rowCount(), 2);
    const int own = static_cast<int>(track(0));
    const int foreign = static_cast<int>(track(1));
    const int firstClip = static_cast<int>(clipAt(0, 0));

    // resets is the expected number of about-to-reset and reset signals each. updates is counted
    // by isRecordingChanged, the last signal that update() emits, so each update() adds exactly
    // one.
    struct Case {
      const char* name;
      std::function<void()> call;
      int resets;
      // How many update() each row's item received.
      std::vector<int> updates;
    };
    const std::vector<Case> cases = {
        {"reload, every track", [&] { list.willReloadClips({}); list.didReloadClips({}); }, 1, {0, 0}},
        {"reload, this track", [&] { list.willReloadClips({foreign, own}); list.didReloadClips({foreign, own}); },
         1, {0, 0}},
        {"reload, another track", [&] { list.willReloadClips({foreign}); list.didReloadClips({foreign}); }, 0,
         {0, 0}},
        {"update, every clip", [&] { list.updateAllClips({}); }, 0, {1, 1}},
        {"update, one clip", [&] { list.updateAllClips({firstClip}); }, 0, {1, 0}},
        {"update, another track's clip", [&] { list.updateAllClips({static_cast<int>(other)}); }, 0, {0, 0}},
    };
    for (const auto& c : cases) {
      const auto before = Rows<ClipViewModel>(list);
      std::vector<std::unique_ptr<SignalLog>> logs;
      // Logs are attached to the items present before the call, so after a reset they watch the
      // retired items.
      for (ClipViewModel* item : before) logs.push_back(std::make_unique<SignalLog>(item));
      QSignalSpy aboutToReset(&list, &QAbstractItemModel::modelAboutToBeReset);
      QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
      c.call();
      QVERIFY2(aboutToReset.count() == c.resets && reset.count() == c.resets, c.name);
      const auto after = Rows<ClipViewModel>(list);
      QCOMPARE(after.size(), std::size_t{2});
      for (std::size_t row = 0; row < after.size(); ++row) {
        // Rows are new objects exactly when the list was reset.
        QVERIFY2((after[row] != before[row]) == (c.resets > 0), c.name);
        const int updates = static_cast<int>(logs[row]->names.count("isRecordingChanged"));
        QVERIFY2(updates == c.updates[row], qPrintable(QString("%1, row %2: %3").arg(c.name).arg(row).arg(updates)));
      }
    }
  }

  void clipEditsSplitTrimGapFadesAndMoves() {
    project_add_track(ctl(), 1);
    // Track 0 has a clip from 0 to 0.5 and track 1 one from 1.0 to 1.5.
    project_add_clip(ctl(), 0, "/no/such/a.wav", 0.5, 0.0);
    project_add_clip(ctl(), 1, "/no/such/b.wav", 0.5, 1.0);
    auto& first = clipList(track(0));
    auto& second = clipList(track(1));

    // A split at t.
    const int atZero = static_cast<int>(clipAt(0, 0));
    // A region of zero width splits the clip at 0.25, giving rows from 0 to 0.25 and from 0.25 to
    // 0.5.
    first.cutClipByRegion(atZero, 0.25, 0.25);
    QCOMPARE(first.rowCount(), 2);
    QCOMPARE(Row<ClipViewModel>(first, 0)->trackRegionEnd(), 0.25);
    QCOMPARE(Row<ClipViewModel>(first, 1)->trackRegionStart(), 0.25);
    QCOMPARE(Row<ClipViewModel>(first, 1)->trackRegionEnd(), 0.5);

    // Trims to the shortest length, from 0 and from 1.0.
    struct Trim {
      ClipListViewModel* list;
      double start;
    };
    // For each clip, a trim to 0.0004 s is refused: no reset and the end is unchanged. A trim to
    // 0.0005 s is taken with one reset, so the shortest allowed length lies between these two.
    for (const Trim& trim : {Trim{&first, 0.0}, Trim{&second, 1.0}}) {
      ClipViewModel* item = Row<ClipViewModel>(*trim.list, 0);
      const int id = item->clipId();
      const double end = item->trackRegionEnd();
      QSignalSpy reset(trim.list, &QAbstractItemModel::modelReset);
      trim.list->adjustClipRegion(id, trim.start, trim.start + 0.0004);
      QCOMPARE(reset.count(), 0);
      QCOMPARE(Row<ClipViewModel>(*trim.list, 0)->trackRegionEnd(), end);
      trim.list->adjustClipRegion(id, trim.start, trim.start + 0.0005);
      QCOMPARE(reset.count(), 1);
      const double trimmed = Row<ClipViewModel>(*trim.list, 0)->trackRegionEnd();
      QVERIFY2(std::abs(trimmed - (trim.start + 0.0005)) < 1e-9, qPrintable(QString::number(trimmed, 'g', 17)));
    }

    // Closing a gap keeps the row objects and fires their change signals only.
    const auto rows = Rows<ClipViewModel>(first);
    std::vector<std::unique_ptr<SignalLog>> logs;
    for (ClipViewModel* item : rows) logs.push_back(std::make_unique<SignalLog>(item));
    QSignalSpy reset(&first, &QAbstractItemModel::modelReset);
    vm().writeCanUndo(false);
    // After the trim, track 0 holds clips from 0 to 0.0005 and from 0.25 to 0.5. Removing the gap
    // at 0.1 moves the second clip to start at 0.0005, with no reset and the same item objects.
    first.removeGap(0.1);
    QVERIFY(vm().canUndo());
    QCOMPARE(reset.count(), 0);
    QVERIFY(Rows<ClipViewModel>(first) == rows);
    // Every row, moved or not, logs the full update sequence once.
    for (const auto& log : logs) QCOMPARE(log->names, kClipUpdateSignals);
    QVERIFY2(std::abs(rows[1]->trackRegionStart() - 0.0005) < 1e-9,
             qPrintable(QString::number(rows[1]->trackRegionStart(), 'g', 17)));

    // Fades: the default is exactly 3 ms, and each is an undo step.
    ClipViewModel* item = rows[1];
    vm().writeCanUndo(false);
    item->adjustFadeIn(0.1);
    QVERIFY(vm().canUndo());
    QCOMPARE(item->fadeInDuration(), 0.1);
    vm().writeCanUndo(false);
    item->resetFadeIn();
    QVERIFY(vm().canUndo());
    QCOMPARE(item->fadeInDuration(), 0.003);
    vm().writeCanUndo(false);
    item->adjustFadeOut(0.2);
    QVERIFY(vm().canUndo());
    item->resetFadeOut();
    QCOMPARE(item->fadeOutDuration(), 0.003);

    // update() and its order.
    SignalLog order(item);
    item->update();
    QCOMPARE(order.names, kClipUpdateSignals);

    // Selecting a clip.
    SignalLog project(&vm());
    // Filtered to these three names, the project emits them once each in this order.
    first.selectClip(item->clipId());
    QCOMPARE(project.only({"deselectChapter", "clipsUpdated", "hasSelectedClipsChanged"}),
             (QStringList{"deselectChapter", "clipsUpdated", "hasSelectedClipsChanged"}));
    QVERIFY(item->isSelected());

    // A move across tracks reloads every list.
    QSignalSpy firstReset(&first, &QAbstractItemModel::modelReset);
    QSignalSpy secondReset(&second, &QAbstractItemModel::modelReset);
    // The selected clip moves from track 0 to track 1. Both lists reset once, and track 0 is left
    // with one row while track 1 has two.
    first.shiftSelectedClips(1, 0.0);
    QCOMPARE(firstReset.count(), 1);
    QCOMPARE(secondReset.count(), 1);
    QCOMPARE(first.rowCount(), 1);
    QCOMPARE(second.rowCount(), 2);
    QCOMPARE(second.numberOfClips(), 2);

    // Deleting.
    const int moved = Row<ClipViewModel>(second, 0)->clipId();
    second.deleteClip(moved);
    QCOMPARE(second.rowCount(), 1);
    // No remaining row carries the deleted clip's id.
    for (ClipViewModel* row : Rows<ClipViewModel>(second)) QVERIFY(row->clipId() != moved);
  }

  // A list made inside a reload frame (the rows a track reload builds) gets a whole reset at
  // the frame's end.
  void clipListMadeInsideAReloadFrame() {
    project_add_clip(ctl(), 0, "/no/such/a.wav", 1.0, 0.0);
    auto& before = clipList(track(0));
    // Emitting the will-reload signal opens a reload frame. The clip added and the list made
    // before the did-reload signal both fall inside it.
    emit vm().clipsWillReload({});
    project_add_clip(ctl(), 0, "/no/such/a.wav", 1.0, 2.0);
    auto& made = clipList(track(0));
    QSignalSpy reset(&made, &QAbstractItemModel::modelReset);
    emit vm().clipsDidReload({});
    // The list made inside the frame gets one whole reset at the frame's end and then shows both
    // clips. The earlier list also ends with two rows.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(made.rowCount(), 2);
    QCOMPARE(Rows<ClipViewModel>(made).size(), std::size_t{2});
    QVERIFY(Row<ClipViewModel>(made, 1) != nullptr);
    QCOMPARE(Rows<ClipViewModel>(before).size(), std::size_t{2});
    // A second begin while one is open does not nest.
    made.willReloadClips({});
    made.beginClipsReset();
    made.endClipsReset();
  }

  void clipEditsRefusedWhileRecordingButFades() {
    project_add_track(ctl(), 1);
    // Track 1 holds clips from 0 to 1 and from 2 to 3. Recording then starts on track 0, whose
    // list shows the single recording clip.
    project_add_clip(ctl(), 1, "/no/such/b.wav", 1.0, 0.0);
    project_add_clip(ctl(), 1, "/no/such/b.wav", 1.0, 2.0);
    auto& other = clipList(track(1));
    QVERIFY(startRecording());
    auto& recording = clipList(track(0));
    QCOMPARE(recording.rowCount(), 1);
    ClipViewModel* item = Row<ClipViewModel>(other, 0);
    const int id = item->clipId();
    struct Refused {
      const char* name;
      std::function<void()> call;
    };
    const std::vector<Refused> refused = {
        {"selectClip", [&] { other.selectClip(id); }},
        {"adjustClipRegion", [&] { other.adjustClipRegion(id, 0.0, 0.5); }},
        {"cutClipByRegion", [&] { other.cutClipByRegion(id, 0.5, 0.5); }},
        {"shiftSelectedClips", [&] { project_select_clip(ctl(), static_cast<std::uint64_t>(id)); other.shiftSelectedClips(0, 0.5); }},
        {"deleteClip", [&] { other.deleteClip(id); }},
        {"removeGap", [&] { other.removeGap(1.5); }},
    };
    // Each refused call must leave no signal on the project or the list and start no reset. Both
    // clips on track 1 must keep their count and regions.
    for (const auto& row : refused) {
      SignalLog project(&vm());
      SignalLog list(&other);
      QSignalSpy reset(&other, &QAbstractItemModel::modelAboutToBeReset);
      row.call();
      QVERIFY2(project.names.isEmpty() && list.names.isEmpty() && reset.isEmpty(), row.name);
      QVERIFY2(project_clip_count(ctl(), track(1)) == 2, row.name);
      QCOMPARE(project_clip_track_region(ctl(), static_cast<std::uint64_t>(id)).to_sec, 1.0);
      QCOMPARE(project_clip_track_region(ctl(), clipAt(1, 1)).from_sec, 2.0);
    }
    // Fades are still taken while recording, including the reset back to 0.003 s.
    item->adjustFadeIn(0.2);
    QCOMPARE(item->fadeInDuration(), 0.2);
    item->resetFadeIn();
    QCOMPARE(item->fadeInDuration(), 0.003);
    item->adjustFadeOut(0.2);
    QCOMPARE(item->fadeOutDuration(), 0.2);
    item->resetFadeOut();
    QCOMPARE(item->fadeOutDuration(), 0.003);

    // The growing recording clip updates its own item only.
    SignalLog growing(Row<ClipViewModel>(recording, 0));
    SignalLog untouched(item);
    // A constant input of 0.25 makes the recording clip grow while rendering.
    play(0.1, [](std::size_t, int) { return 0.25f; });
    QVERIFY(growing.names.count("trackRegionEndChanged") > 0);
    // Each growth of the recording clip is a full update(): it emits as many isRecordingChanged
    // signals as trackRegionEndChanged. The other track's item hears nothing.
    QCOMPARE(growing.only({"isRecordingChanged"}).size(), growing.names.count("trackRegionEndChanged"));
    QVERIFY(untouched.names.isEmpty());
    QVERIFY(Row<ClipViewModel>(recording, 0)->isRecording());
    stopRecording();
  }

  // ---- Tracks ----

  // The gains the list leaves for the engine, on the pure rule.
  void trackEngineGainsFollowMuteSoloAndArming() {
    // Adds tracks at positions 1 to 3, giving four tracks with output gains 0.2, 0.4, 0.6 and 0.8.
    for (int i = 1; i < 4; ++i) project_add_track(ctl(), static_cast<std::size_t>(i));
    auto& list = trackList();
    const auto items = list.items();
    for (std::size_t i = 0; i < items.size(); ++i) items[i]->setOutputGain(0.2 * static_cast<double>(i + 1));
    // The gains are computed by the pure rule from the settings the view model reports, not read
    // back from the engine.
    const auto gains = [&] { return ComputeEngineTrackGains(vm().readTrackGainSettings()); };
    const auto id = [&](int position) { return items[static_cast<std::size_t>(position)]->trackId(); };

    struct Step {
      const char* name;
      std::function<void()> act;
      std::vector<float> output;
      std::optional<float> input;
    };
    // The first track is armed at creation.
    const std::vector<Step> steps = {
        {"plain", [] {}, {0.2f, 0.4f, 0.6f, 0.8f}, 1.0f},
        {"two solo", [&] { list.toggleSoloForTrack(id(1)); list.toggleSoloForTrack(id(3)); },
         {0.0f, 0.4f, 0.0f, 0.8f}, 1.0f},
        {"solo and muted", [&] { list.toggleMuteForTrack(id(3)); }, {0.0f, 0.4f, 0.0f, 0.0f}, 1.0f},
        {"muted fader moved", [&] { items[3]->setOutputGain(0.5); }, {0.0f, 0.4f, 0.0f, 0.0f}, 1.0f},
        {"unmuted", [&] { list.toggleMuteForTrack(id(3)); }, {0.0f, 0.4f, 0.0f, 0.5f}, 1.0f},
        {"armed elsewhere", [&] { items[2]->setInputGain(0.3); list.armTrackForRecording(id(2)); },
         {0.0f, 0.4f, 0.0f, 0.5f}, 0.3f},
        {"none armed", [&] { list.armTrackForRecording(-5); }, {0.0f, 0.4f, 0.0f, 0.5f}, std::nullopt},
    };
    for (const auto& step : steps) {
      step.act();
      const EngineTrackGains now = gains();
      QVERIFY2(now.outputGains == step.output, step.name);
      QVERIFY2(now.inputGain == step.input, step.name);
    }
    QCOMPARE(items[3]->outputGain(), 0.5);
    // Values that are not numbers are ignored.
    items[3]->setOutputGain(std::nan(""));
    items[3]->setInputGain(INFINITY);
    QCOMPARE(items[3]->outputGain(), 0.5);
  }

  void slotTableRowsFromDocumentAndRegistry() {
    auto& list = trackList();
    fx().prepareForDevice();
    std::vector<std::shared_ptr<morvish::tarnu::AbstractPluginInstance>> master;
    // Slots at position -1 belong to the master, which deleting the track does not touch.
    for (int slot = 0; slot < 4; ++slot) master.push_back(installEffect(fx(), -1, slot, "CorvaneFX:Gain").instance);
    list.deleteTrack(0);
    QCOMPARE(list.rowCount(), 0);
    auto& ledger = vm().slotLedger();
    // 16 positions by 4 slots match the list's track and slot limits. With the only track deleted,
    // no track slot holds an instance.
    for (int position = 0; position < 16; ++position)
      for (int slot = 0; slot < 4; ++slot) QVERIFY(ledger.mounted(position, slot) == nullptr);
    for (int slot = 0; slot < 4; ++slot) QVERIFY(ledger.mounted(-1, slot) == master[static_cast<std::size_t>(slot)].get());

    list.addTrack(0);
    list.addTrack(1);
    const auto a = installEffect(fx(), 0, 0, "CorvaneFX:Gain");
    const auto b = installEffect(fx(), 1, 1, "CorvaneFX:Gain");
    // A slot whose plugin has no live instance: the catalog does not know it.
    const auto missing = installEffect(fx(), 1, 2, "Nowhere:Missing");
    // The catalog does not know this plugin, so the slot exists in the document with no instance.
    // Syncing then mounts nothing in it, bypassed or not.
    QVERIFY(missing.slotId >= 0 && missing.instance == nullptr);
    project_set_plugin_slot_bypassed(ctl(), static_cast<std::uint64_t>(missing.slotId), true);
    list.syncTracksToEngine();
    QVERIFY(ledger.mounted(0, 0) == a.instance.get());
    QVERIFY(ledger.mounted(1, 1) == b.instance.get());
    QVERIFY(ledger.mounted(1, 2) == nullptr);

    // Mounts follow their tracks through the swap: a goes from (0,0) to (1,0) and b from (1,1) to
    // (0,1).
    list.swapTracks(0, 1);
    QVERIFY(ledger.mounted(0, 1) == b.instance.get());
    QVERIFY(ledger.mounted(1, 0) == a.instance.get());
    QVERIFY(ledger.mounted(0, 0) == nullptr);
    QVERIFY(ledger.mounted(1, 1) == nullptr);
  }

  void trackRulesHeardAndMetered() {
    // Meters read 0.0 before the engine was ever prepared.
    {
      auto& unprepared = trackList();
      TrackViewModel* item = unprepared.items().at(0);
      QCOMPARE(item->outputLevelLeftPeak(), 0.0f);
      QCOMPARE(item->outputLevelRightPeak(), 0.0f);
      QCOMPARE(item->outputLevelLeftAvg(), 0.0f);
      QCOMPARE(item->outputLevelRightAvg(), 0.0f);
    }
    project_add_track(ctl(), 1);
    // The loud source is a constant 0.5 and the quiet one 0.25. At unity faders and master gain
    // the mix is 0.75.
    const std::string loud = source("loud.wav", 3.0, 0.5);
    const std::string quiet = source("quiet.wav", 3.0, 0.25);
    QVERIFY(!loud.empty() && !quiet.empty());
    project_add_clip(ctl(), 0, loud.c_str(), 3.0, 0.0);
    project_add_clip(ctl(), 1, quiet.c_str(), 3.0, 0.0);
    vm().syncClipsToEngine();
    auto& list = trackList();
    fx().prepareForDevice();
    const auto items = list.items();
    for (TrackViewModel* item : items) item->setOutputGain(1.0);
    vm().setMasterGain(1.0);
    engine_seek(fx().engine(), 0.0);
    vm().startPlayback();
    // Renders 0.1 s and returns the last left sample.
    const auto last = [&] { return play(0.1)[0].back(); };
    const auto near = [](float value, float expected) { return std::abs(value - expected) < 1e-4f; };
    // A second: the meters' smoothing settles.
    float out = play(1.0)[0].back();
    QVERIFY2(near(out, 0.75f), qPrintable(QString::number(out)));
    // The settled meter reading is checked to within 1e-3.
    QVERIFY2(std::abs(items[0]->outputLevelLeftPeak() - 0.8997f) < 1e-3f,
             qPrintable(QString::number(items[0]->outputLevelLeftPeak())));
    SignalLog meters(items[0]);
    // One more tick emits all five meter signals for a playing track.
    vm().tick();
    QCOMPARE(meters.only(kMeterSignals), kMeterSignals);

    const int first = items[0]->trackId();
    // Soloing the loud track leaves 0.5; muting it silences everything, as only it is soloed.
    list.toggleSoloForTrack(first);
    out = last();
    QVERIFY2(near(out, 0.5f), qPrintable(QString::number(out)));
    list.toggleMuteForTrack(first);
    out = last();
    QVERIFY2(near(out, 0.0f), qPrintable(QString::number(out)));
    // A fader moved while the track is muted stays silent until the track is unmuted.
    items[0]->setOutputGain(0.5);
    out = last();
    QVERIFY2(near(out, 0.0f), qPrintable(QString::number(out)));
    list.toggleMuteForTrack(first);
    out = last();
    // Fader 0.5 scales the 0.5 source by 10^-1.5 ≈ 0.0316, giving about 0.0158; fader 1.0 earlier
    // gave a factor of 1.
    const float expected = 0.5f * std::pow(10.0f, -1.5f);
    QVERIFY2(near(out, expected), qPrintable(QString("%1 against %2").arg(out).arg(expected)));
    vm().stopPlayback();

    // The armed track's input fader, heard on the input meter.
    list.armTrackForRecording(first);
    items[0]->setInputGain(1.0);
    const auto input = [](std::size_t, int) { return 0.25f; };
    play(1.0, input);
    QVERIFY2(std::abs(vm().inputLevelLeftPeak() - 0.799f) < 2e-3f, qPrintable(QString::number(vm().inputLevelLeftPeak())));
    items[0]->setInputGain(0.5);
    play(1.0, input);
    QVERIFY2(std::abs(vm().inputLevelLeftPeak() - 0.299f) < 2e-3f, qPrintable(QString::number(vm().inputLevelLeftPeak())));
    // A track not armed stores its fader and leaves the engine alone.
    items[1]->setInputGain(1.0);
    QCOMPARE(items[1]->inputGain(), 1.0);
    play(1.0, input);
    QVERIFY2(std::abs(vm().inputLevelLeftPeak() - 0.299f) < 2e-3f, qPrintable(QString::number(vm().inputLevelLeftPeak())));
  }

  void selectClipsOverPositions() {
    project_add_track(ctl(), 1);
    project_add_track(ctl(), 2);
    std::vector<std::uint64_t> clips;
    // Each of the three tracks holds one clip from 1.0 to 2.0, so the time span 0.5 to 1.5
    // overlaps every clip.
    for (std::size_t p = 0; p < 3; ++p) clips.push_back(project_add_clip(ctl(), p, "/no/such/a.wav", 1.0, 1.0));
    auto& list = trackList();
    using S = SelectionStyle;
    struct Case {
      const char* name;
      int from;
      int to;
      S style;
      std::set<int> before;
      std::set<int> after;
    };
    // Position ranges include both ends: 1 to 1 selects track 1. A negative start reaches from
    // track 0, and an end past the last track stops at track 2. A start of 3, equal to the track
    // count, or a start above the end leaves the selection as it was. Toggle over 0 to 2 flips
    // every clip, so {0,1} becomes {2}.
    const std::vector<Case> cases = {
        {"from equal to the count", 3, 5, S::Mono, {0}, {0}},
        {"negative from", -2, 0, S::Mono, {1}, {0}},
        {"to past the end", 1, 9, S::Mono, {0}, {1, 2}},
        {"from above to", 2, 1, S::Mono, {0}, {0}},
        {"mono", 1, 1, S::Mono, {0}, {1}},
        {"union", 1, 1, S::Union, {0}, {0, 1}},
        {"toggle", 0, 2, S::Toggle, {0, 1}, {2}},
        {"empty", 1, 2, S::Empty, {0}, {0}},
    };
    for (const auto& c : cases) {
      project_deselect_all_clips(ctl());
      for (int i : c.before) {
        // Preselects each listed track's clip through the controller with a union, over the region
        // 0.0 to -1.0.
        U64Vec* one = u64_vec_new();
        u64_vec_push(one, track(static_cast<std::size_t>(i)));
        const AudioRegion all{0.0, -1.0};
        project_select_clips(ctl(), one, &all, SELECTION_STYLE_UNION);
        u64_vec_free(one);
      }
      SignalLog log(&vm());
      list.selectClips(c.from, c.to, 0.5, 1.5, c.style);
      std::set<std::uint64_t> expected;
      for (int i : c.after) expected.insert(clips[static_cast<std::size_t>(i)]);
      QVERIFY2(selectedClips() == expected, c.name);
      // A start of 3 or more emits nothing. Every other case emits both signals, even when the
      // selection did not change.
      const QStringList signalNames =
          c.from >= 3 ? QStringList{} : QStringList{"clipsUpdated", "hasSelectedClipsChanged"};
      QVERIFY2(log.names == signalNames, qPrintable(QString(c.name) + ": " + log.names.join(',')));
    }
  }

  void trackCommandsWhileRecording() {
    project_add_track(ctl(), 1);
    project_add_clip(ctl(), 1, "/no/such/b.wav", 1.0, 0.0);
    auto& list = trackList();
    QVERIFY(startRecording());
    const int second = list.items().at(1)->trackId();
    struct Refused {
      const char* name;
      std::function<void()> call;
    };
    // Commands that change tracks, arming, selection or clips are refused while recording. Copy,
    // swap and add still work below.
    const std::vector<Refused> refused = {
        {"deleteTrack", [&] { list.deleteTrack(1); }},
        {"armTrackForRecording", [&] { list.armTrackForRecording(second); }},
        {"selectClips", [&] { list.selectClips(0, 1, 0.0, 2.0, SelectionStyle::Mono); }},
        {"cutClipsInRegion", [&] { list.cutClipsInRegion(0, 2, 0.0, 2.0); }},
        {"deleteClipsInRegion", [&] { list.deleteClipsInRegion(0, 2, 0.0, 2.0); }},
    };
    for (const auto& row : refused) {
      SignalLog project(&vm());
      SignalLog tracks(&list);
      QSignalSpy reset(&list, &QAbstractItemModel::modelAboutToBeReset);
      row.call();
      QVERIFY2(project.names.isEmpty() && tracks.names.isEmpty() && reset.isEmpty(),
               qPrintable(QString(row.name) + ": " + project.names.join(',') + tracks.names.join(',')));
      QVERIFY2(project_track_count(ctl()) == 2 && project_clip_count(ctl(), track(1)) == 1, row.name);
      // After each refused call track 0 is still armed and no clip is selected.
      QVERIFY2(project_track_is_armed(ctl(), track(0)) && selectedClips().empty(), row.name);
    }
    QSignalSpy paste(&vm(), &ProjectViewModel::canPasteChanged);
    list.copyClipsInRegion(0, 2, 0.0, 2.0);
    QVERIFY(vm().canPaste());
    QCOMPARE(paste.count(), 1);
    list.swapTracks(0, 1);
    QCOMPARE(list.items().at(0)->trackId(), second);
    list.addTrack(2);
    QCOMPARE(list.rowCount(), 3);
    stopRecording();
  }

  void trackListLife() {
    auto& list = trackList();
    // The limits are 16 tracks and 4 plugin slots per track.
    QCOMPARE(list.getTrackCountMax(), 16);
    QCOMPARE(list.getPluginSlotMaxPerTrack(), 4);
    QSignalSpy added(&list, &TrackListViewModel::trackAdded);
    QSignalSpy counted(&list, &TrackListViewModel::numberOfTracksChanged);
    // The new track goes to position 0 beside the one a new project has. trackAdded carries its id
    // and position.
    list.addTrack(0);
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.at(0).at(0).toInt(), static_cast<int>(track(0)));
    QCOMPARE(added.at(0).at(1).toInt(), 0);
    QCOMPARE(counted.count(), 1);
    QCOMPARE(list.numberOfTracks(), 2);
    while (list.rowCount() < 16) list.addTrack(list.rowCount());
    QCOMPARE(project_track_count(ctl()), std::size_t{16});
    added.clear();
    counted.clear();
    QSignalSpy reset(&list, &QAbstractItemModel::modelAboutToBeReset);
    // At the 16-track limit, adds at either end are ignored, with no signal and no reset.
    list.addTrack(16);
    list.addTrack(0);
    QCOMPARE(added.count(), 0);
    QCOMPARE(counted.count(), 0);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(list.rowCount(), 16);

    // Rows and positions after swaps; an undo rebuilds inside the reload and pushes again.
    fx().prepareForDevice();
    // The effect sits at position 3, slot 0. The swap with 7 carries it to 7, and the undo brings
    // it back.
    const auto gain = installEffect(fx(), 3, 0, "CorvaneFX:Gain");
    QVERIFY(gain.instance != nullptr);
    list.swapTracks(3, 7);
    const auto check = [&] {
      for (int row = 0; row < list.rowCount(); ++row) {
        TrackViewModel* item = Row<TrackViewModel>(list, row);
        QVERIFY(item != nullptr);
        QCOMPARE(item->position(), row);
        QCOMPARE(item->trackId(), static_cast<int>(track(static_cast<std::size_t>(row))));
        QCOMPARE(QQmlEngine::objectOwnership(item), QQmlEngine::CppOwnership);
      }
    };
    check();
    QVERIFY(vm().slotLedger().mounted(7, 0) == gain.instance.get());
    SignalLog project(&vm());
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    // The undo rebuilds the list with one reset, between the project's tracksWillReload and
    // tracksDidReload, and mounts the effects again at the restored positions.
    vm().undo();
    QCOMPARE(resets.count(), 1);
    QVERIFY(project.names.indexOf("tracksWillReload") < project.names.indexOf("tracksDidReload"));
    check();
    QVERIFY(vm().slotLedger().mounted(3, 0) == gain.instance.get());
    QVERIFY(vm().slotLedger().mounted(7, 0) == nullptr);

    // Renaming names the matching item.
    TrackViewModel* item = list.items().at(2);
    SignalLog names(item);
    // Renaming touches the item with that id, which emits only nameChanged.
    list.changeTrackName(item->trackId(), "Voice");
    QCOMPARE(item->name(), QString("Voice"));
    QCOMPARE(names.names, QStringList{"nameChanged"});
  }

  // An effect on a deleted track whose delete is undone before the engine reported the
  // release: unloading it later keeps it alive until the engine lets go.
  void effectOfAnUndoneTrackDeletionLivesUntilReleased_data() {
    QTest::addColumn<bool>("renderBetween");
    QTest::newRow("undo before any render") << false;
    QTest::newRow("render and tick between delete and undo") << true;
  }
  void effectOfAnUndoneTrackDeletionLivesUntilReleased() {
    QFETCH(bool, renderBetween);
    project_add_track(ctl(), 1);
    auto& list = trackList();
    fx().prepareForDevice();
    std::weak_ptr<morvish::tarnu::AbstractPluginInstance> weak;
    {
      // The block ends the local shared_ptr, so the test keeps only a weak_ptr. Whatever else
      // holds the instance decides when it dies.
      const auto gain = installEffect(fx(), 0, 0, "CorvaneFX:Gain", morvish::tarnu::testing::StateBlob({-6.0, -1.0}));
      QVERIFY(gain.instance != nullptr);
      weak = gain.instance;
    }
    // A render and tick before the delete let the engine take up the effect first.
    fx().render(256);
    vm().tick();
    list.deleteTrack(0);
    if (renderBetween) {
      fx().render(256);
      vm().tick();
    }
    vm().undo();
    // The undo puts the same instance back in the ledger rather than a new one.
    QVERIFY(vm().slotLedger().mounted(0, 0) == weak.lock().get());
    fx().render(256);
    vm().tick();
    vm().unloadPlugin(0, 0);
    vm().tick();
    // After unload and a tick the instance still lives, because the engine has not yet released
    // it.
    QVERIFY(!weak.expired());
    fx().render(256);
    vm().tick();
    // One more render and tick pass the engine's release, and the instance is gone.
    QVERIFY(weak.expired());
  }

  void regionCommandsRefreshUndoAndClipboard() {
    project_add_track(ctl(), 1);
    project_add_clip(ctl(), 0, "/no/such/a.wav", 1.0, 0.0);
    project_add_clip(ctl(), 1, "/no/such/b.wav", 1.0, 0.0);
    auto& list = trackList();
    auto& clips = clipList(track(0));
    QVERIFY(!vm().canPaste());
    QSignalSpy paste(&vm(), &ProjectViewModel::canPasteChanged);
    // Copying sets the clipboard, and canPaste changes once.
    list.copyClipsInRegion(0, 2, 0.25, 0.5);
    QVERIFY(vm().canPaste());
    QCOMPARE(paste.count(), 1);

    vm().writeCanUndo(false);
    QSignalSpy reset(&clips, &QAbstractItemModel::modelReset);
    // Positions 0 to 1 touch only track 0 here. Cutting 0.25 to 0.5 from its clip from 0 to 1
    // leaves two clips and one reset, while track 1 keeps its clip.
    list.cutClipsInRegion(0, 1, 0.25, 0.5);
    QVERIFY(vm().canUndo());
    QCOMPARE(reset.count(), 1);
    QCOMPARE(clips.rowCount(), 2);
    QCOMPARE(project_clip_count(ctl(), track(1)), std::size_t{1});

    vm().writeCanUndo(false);
    // End -1.0 here removes track 1's whole clip, and track 0's clip list resets once more.
    list.deleteClipsInRegion(1, 2, 0.0, -1.0);
    QVERIFY(vm().canUndo());
    QCOMPARE(project_clip_count(ctl(), track(1)), std::size_t{0});
    QCOMPARE(reset.count(), 2);
  }
};

CORVANE_UI_TEST_MAIN(ListViewModelsTest)

#include "list_view_models_test.moc"
