// What the track benchmarks share: the large project (16 tracks of 50 clips, each 10 s of one
// sox-made 10-minute source (mono, 44100 Hz, a 220 Hz sine), 12 s apart, made through the
// controller after the engine has decoded the source, awaited through the engine's own events,
// not the poll: this source is no user import), the QML engine over the fixture's singletons,
// a scene shown in a window of its own, and the plain-Rectangle rows they compare against.
#pragma once

#include <benchmark/benchmark.h>

#include <QColor>
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "core_fixture.h"
#include "corvane/testing/tools.h"
#include "project_view_model.h"
#include "qml_audio_engine.h"
#include "qml_registration.h"
#include "qml_view_context.h"

namespace corvane_bench {

inline constexpr int kRowTracks = 16;
inline constexpr int kRowClipsPerTrack = 50;
inline constexpr double kRowSourceSeconds = 600.0;
inline constexpr double kRowClipSeconds = 10.0;
inline constexpr double kRowClipSpacing = 12.0;

// The comparator of the track benchmarks: one row of 150 px per track of the view model with the
// id `tracks`, each clip a plain Rectangle bound to the same clip properties as the real rows.
inline constexpr const char* kPlainRowsRepeater = R"(
Repeater {
    model: tracks

    Item {
        id: row

        required property var track

        width: 50 * 12 * Project.pixelsPerSecond
        height: 150

        ClipListViewModel {
            id: clips

            project: Project
            trackId: row.track.trackId
        }
        Repeater {
            model: clips

            Rectangle {
                required property var clip

                x: clip.trackRegionStart * Project.pixelsPerSecond
                y: 4
                width: Math.max(2, (clip.trackRegionEnd - clip.trackRegionStart) * Project.pixelsPerSecond)
                height: 142
                color: clip.isRecording ? "#e85858" : clip.isSelected ? "#43ae64" : "#5063e7"
            }
        }
    }
}
)";

// The source in the fixture's folder, then the rows; false (with a line on standard error)
// when sox failed or the engine could not decode the source.
inline bool make_bench_rows(morvish::tarnu::testing::CoreFixture& fixture) {
  const std::string source = fixture.files() / "ten-minutes.wav";
  if (!corvane::testing::run_tool({"/usr/bin/sox", "-n", "-r", "44100", "-c", "1", "-b", "16", source, "synth", "600",
                                   "sine", "220", "vol", "0.5"})) {
    std::fprintf(stderr, "sox could not make the source\n");
    return false;
  }
  ProjectController* controller = fixture.controller();
  EngineHandle* engine = fixture.engine();
  engine_import_file(engine, source.c_str());
  bool completed = false;
  bool failed = false;
  morvish::tarnu::testing::PumpUntil(
      [&] {
        EngineEventList* list = engine_events_poll(engine);
        for (std::size_t i = 0; i < engine_events_len(list); ++i) {
          EngineEvent* event = engine_events_get(list, i);
          if (event->kind == ENGINE_EVENT_AUDIO_BUFFER_COMPLETED) completed = true;
          if (event->kind == ENGINE_EVENT_AUDIO_BUFFER_FAILED) failed = true;
          engine_event_free(event);
        }
        engine_events_free(list);
        return completed || failed;
      },
      std::chrono::seconds(120));
  if (!completed) {
    std::fprintf(stderr, "the source could not be imported\n");
    return false;
  }
  while (project_track_count(controller) < kRowTracks) project_add_track(controller, project_track_count(controller));
  for (std::size_t track = 0; track < kRowTracks; ++track) {
    for (int clip = 0; clip < kRowClipsPerTrack; ++clip) {
      const double start = clip * kRowClipSpacing;
      const std::uint64_t id = project_add_clip(controller, track, source.c_str(), kRowSourceSeconds, start);
      const AudioRegion region{start, start + kRowClipSeconds};
      project_adjust_clip_region(controller, id, &region);
    }
  }
  return true;
}

// The fixture's singletons registered for QML, and the one QML engine of the benchmark's scenes
// (made after the registration, destroyed before the singletons).
class BenchQml {
 public:
  explicit BenchQml(morvish::tarnu::testing::CoreFixture& fixture) : audio_engine_(fixture.engine(), nullptr) {
    morvish::tarnu::registerQmlTypes(&view_context_, &audio_engine_, &fixture.viewModel());
    engine_ = std::make_unique<QQmlEngine>();
  }

  QQmlEngine& engine() { return *engine_; }

 private:
  morvish::tarnu::QmlAudioEngine audio_engine_;
  morvish::tarnu::QmlViewContext view_context_;
  std::unique_ptr<QQmlEngine> engine_;
};

// A scene made from `document` and shown in a window of its own, `width` x `height` with the main
// window's background. Taken down as it goes: out of the window and destroyed, and the deferred deletes of the items
// it replaced or released run before the window goes.
class BenchScene {
 public:
  BenchScene(QQmlEngine& engine, const char* document, const QUrl& url, int width, int height) {
    QQmlComponent component(&engine);
    component.setData(document, url);
    made_.reset(component.create());
    root_ = qobject_cast<QQuickItem*>(made_.get());
    if (root_ == nullptr) {
      error_ = component.errorString();
      return;
    }
    window_ = std::make_unique<QQuickWindow>();
    window_->resize(width, height);
    window_->setColor(QColor(0x23, 0x21, 0x2b));
    root_->setParentItem(window_->contentItem());
    window_->show();
  }
  ~BenchScene() {
    if (root_ != nullptr) root_->setParentItem(nullptr);
    made_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  BenchScene(const BenchScene&) = delete;
  BenchScene& operator=(const BenchScene&) = delete;

  // Empty when the scene was made.
  const QString& error() const { return error_; }
  QQuickWindow& window() { return *window_; }
  // Draws the first frame, with the scene's first layout, which the rounds do not time.
  void DrawFirstFrame() { benchmark::DoNotOptimize(window_->grabWindow()); }

 private:
  std::unique_ptr<QQuickWindow> window_;
  std::unique_ptr<QObject> made_;
  QQuickItem* root_ = nullptr;
  QString error_;
};

}  // namespace corvane_bench
