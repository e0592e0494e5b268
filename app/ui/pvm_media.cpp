// The project view model's media side: recording, importing audio files and exporting the mix
// with offline copies of the loaded effects.

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <thread>

#include "plugin_instance_registry.h"
#include "project_view_model.h"

namespace morvish::tarnu {

namespace {

// The export's block: the offline copies are prepared for it and the engine renders in it.
constexpr int kExportBlockSize = 256;

// The number of the next recording name, for the whole process.
int next_recording_number = 1;

template <class To>
To Saturate(int value) {
  if (value < 0) return 0;
  return static_cast<To>(std::min<std::uint64_t>(static_cast<std::uint64_t>(value), std::numeric_limits<To>::max()));
}

}  // namespace

QString recordingFolderPath() {
  const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  if (music.isEmpty()) return {};
  return music + QStringLiteral("/Corvane/Recordings/");
}

QString makeRecordingFileName() { return makeRecordingFileName(QDateTime::currentDateTime()); }

QString makeRecordingFileName(const QDateTime& time) {
  const int number = next_recording_number++;
  return QStringLiteral("Recording-%1-%2.wav").arg(time.toString(QStringLiteral("yyyyMMdd-hhmmss"))).arg(number);
}

// The counter starts at 1 in every run, so a local time seen again (the clock set back, the
// autumn change) would repeat a name, and the engine's writer would truncate the earlier take.
QString makeRecordingFilePath(const QString& folder, const QDateTime& time) {
  QString path = folder + makeRecordingFileName(time);
  while (QFileInfo::exists(path)) path = folder + makeRecordingFileName(time);
  return path;
}

QString ProjectViewModel::getRecordingDirectory() const {
  const QString folder = recordingFolderPath();
  if (folder.isEmpty() || !QDir().mkpath(folder)) return {};
  return folder;
}

void ProjectViewModel::startRecording() {
  // A second start would switch the engine to a new file while the clip keeps the first path:
  // the audio after the switch would go into a file no clip refers to.
  if (engine_is_recording(engine_)) return;
  const QString folder = recordingFolderPath();
  const QString path = folder.isEmpty() ? QString() : makeRecordingFilePath(folder, QDateTime::currentDateTime());
  const QByteArray utf8 = path.toUtf8();
  if (!engine_start_recording(engine_, project_armed_track_index(controller_), utf8.constData())) return;
  emit recordingWillStart();
  project_begin_recording_clip(controller_, utf8.constData());
  recording_clip_path_ = path;
  emit recordingDidStart();
}

void ProjectViewModel::stopRecording() {
  engine_stop_recording(engine_);
  EndRecordingClip();
}

void ProjectViewModel::EndRecordingClip() {
  emit recordingWillStop();
  project_end_recording_clip(controller_);
  recording_clip_path_.reset();
  emit recordingDidStop();
  updateUndoRedoState();
}

void ProjectViewModel::importAudioFile(const QUrl& file_url, int at_index, double at_start_in_sec) {
  if (engine_is_recording(engine_)) return;
  // A NaN would pass as "not negative" and be stored as the start; the decoded file would then
  // be refused as a clip and the import vanish.
  if (!std::isfinite(at_start_in_sec)) return;
  pending_import_track_index_ = at_index >= 0 ? at_index : static_cast<int>(project_selected_track_index(controller_));
  pending_import_start_ = at_start_in_sec >= 0 ? at_start_in_sec : playhead_;
  const QByteArray path = file_url.toLocalFile().toUtf8();
  engine_import_file(engine_, path.constData());
  emit promptMessageOccurred(PromptMessageType::Info,
                             QStringLiteral("Importing '%1'...").arg(file_url.fileName(QUrl::FullyDecoded)));
}

void ProjectViewModel::exportAudioFile(const QUrl& file_url, const QString& format, int sample_rate,
                                       int channel_count) {
  // The progress leaves -1 only when the poll sees the export start; the flag covers the time
  // before, in which a second export would free the copies the first one is about to call.
  if (engine_is_recording(engine_) || export_progress_ != -1.0 || export_in_flight_) return;
  // Before any device was prepared the engine holds no strip settings: the file would lack
  // every gain, mute, solo and effect.
  if (engine_sample_rate(engine_) == 0) {
    emit errorMessageOccurred(QStringLiteral("Project Export Failed"),
                              QStringLiteral("Failed to Export to \"%1\": %2")
                                  .arg(file_url.toLocalFile(), QStringLiteral("no audio device is running")));
    return;
  }
  const QByteArray path = file_url.toLocalFile().toUtf8();
  const bool isMp3 = format != QStringLiteral("WAV");

  ExportChapterList* chapters = export_chapters_new();
  const std::size_t chapterCount = project_chapter_count(controller_);
  for (std::size_t i = 0; i < chapterCount; ++i) {
    const std::int64_t id = project_chapter_id_at(controller_, i);
    if (id < 0) continue;
    char* title = project_chapter_title(controller_, static_cast<std::uint64_t>(id));
    export_chapters_push(chapters, title, project_chapter_start(controller_, static_cast<std::uint64_t>(id)));
    string_free(title);
  }

  ExportPluginMap* map = export_plugin_map_new();
  offline_copies_.clear();
  const auto live = registry_->GetAllInstances();
  offline_copies_.reserve(live.size());
  for (const auto& instance : live) {
    if (!instance) continue;
    const auto description = instance->GetDescription();
    if (!description) continue;
    std::unique_ptr<AbstractPluginInstance> copy =
        description->CreateInstance(*registry_, static_cast<double>(sample_rate), channel_count, kExportBlockSize);
    if (!copy) continue;
    instance->CopyStateTo(*copy);
    // The addresses the engine knows: the interface parts.
    export_plugin_map_insert(map, static_cast<void*>(instance.get()), static_cast<void*>(copy.get()));
    offline_copies_.push_back(std::move(copy));
  }

  engine_start_export(engine_, path.constData(), isMp3 ? 1 : 0, Saturate<std::uint16_t>(channel_count),
                      Saturate<std::uint32_t>(sample_rate), kExportBlockSize, chapters, map);
  export_plugin_map_free(map);
  export_chapters_free(chapters);
  export_in_flight_ = true;
}

// Nothing is announced any more: the events are read only for the export's end (and the
// releases the ledger still waits for). The engine reports the end of every export it was
// given, a failed or refused one included.
void ProjectViewModel::WaitForExportEnd() {
  while (export_in_flight_) {
    EngineEventList* list = engine_events_poll(engine_);
    const std::size_t count = engine_events_len(list);
    for (std::size_t i = 0; i < count; ++i) {
      EngineEvent* event = engine_events_get(list, i);
      if (event == nullptr) continue;
      if (event->kind == ENGINE_EVENT_EXPORT_FINISHED) export_in_flight_ = false;
      if (event->kind == ENGINE_EVENT_PLUGIN_INSTANCE_RELEASED && event->a != 0) slot_ledger_.released(event->a);
      engine_event_free(event);
    }
    engine_events_free(list);
    if (export_in_flight_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  offline_copies_.clear();
}

}  // namespace morvish::tarnu
