// The project view model's file side: opening, starting anew, saving, the auto-save, the
// common reload and the hand-over of every clip to the engine.

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "formatted_line.h"
#include "plugin_catalog.h"
#include "plugin_instance_registry.h"
#include "project_view_model.h"

namespace morvish::tarnu {

namespace {

QByteArray LocalPath(const QUrl& url) { return url.toLocalFile().toUtf8(); }

}  // namespace

ProjectFileIOState ProjectViewModel::loadProjectFrom(const QUrl& file_url) {
  const QString path = file_url.toLocalFile();
  const QByteArray utf8 = path.toUtf8();
  const std::int64_t result = reloadProject([&] { return project_load(controller_, utf8.constData()); });
  if (result == PROJECT_FILE_IO_STATE_SUCCESS)
    setProjectLoadPath(file_url);
  else
    emit projectFilePathFailed(path);
  return static_cast<ProjectFileIOState>(result);
}

void ProjectViewModel::resetProject() {
  reloadProject([this] {
    project_reset(controller_);
    return std::int64_t{PROJECT_FILE_IO_STATE_SUCCESS};
  });
  setProjectLoadPath(QUrl());
}

bool ProjectViewModel::saveProjectTo(const QUrl& file_url, bool update_project_load_path) {
  const QString path = file_url.toLocalFile();
  // The auto-save belongs to the load path from before the save.
  const QString previousAutoSave = autoSavePath(project_load_path_).toLocalFile();
  if (!flushPluginStatesAndSave(path.toUtf8().toStdString())) {
    emit projectFilePathFailed(path);
    emit errorMessageOccurred(QStringLiteral("Save Project Error"),
                              QStringLiteral("An error occurred when saving project '%1'.").arg(path));
    return false;
  }
  QFile::remove(previousAutoSave);
  if (update_project_load_path) setProjectLoadPath(file_url);
  emit promptMessageOccurred(PromptMessageType::TransientInfo, QStringLiteral("Project saved to '%1'.").arg(path));
  return true;
}

void ProjectViewModel::cleanupAutoSave() const { QFile::remove(autoSavePath(project_load_path_).toLocalFile()); }

bool ProjectViewModel::hasUnsavedChanges() const {
  if (AnyInstanceDirty()) return true;
  return project_has_unsaved_changes(controller_, LocalPath(project_load_path_).constData());
}

void ProjectViewModel::autoSaveIfNeeded() {
  const QString path = autoSavePath(project_load_path_).toLocalFile();
  // After a crash the previous run's auto-save is the only copy of the lost work: the first
  // check of a path moves such a file aside before anything is written there.
  if (checked_auto_save_paths_.insert(path).second && QFileInfo::exists(path) && !KeepEarlierAutoSave(path)) return;
  const bool write = QFileInfo::exists(path) || AnyInstanceDirty() ||
                     project_has_unsaved_changes(controller_, LocalPath(project_load_path_).constData());
  // The core prints its own line when the write fails.
  if (write) flushPluginStatesAndSave(path.toUtf8().toStdString());
}

bool ProjectViewModel::KeepEarlierAutoSave(const QString& path) {
  const QString base = path + QStringLiteral(".recovered-") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
  QString kept = base;
  for (int counter = 1; QFileInfo::exists(kept); ++counter) kept = base + QStringLiteral("-%1").arg(counter);
  if (!QFile::rename(path, kept)) return false;
  LogFormatted("[WARN] ", "kept an earlier auto-save as '%s'", kept.toUtf8().constData());
  emit promptMessageOccurred(PromptMessageType::Warn, QStringLiteral("An earlier auto-save was kept as '%1'.").arg(kept));
  return true;
}

QUrl ProjectViewModel::autoSavePath(const QUrl& loadPath) {
  if (loadPath.isEmpty())
    return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                               QStringLiteral("/Auto Saves/Untitled Project.corvane.autosave"));
  const QFileInfo file(loadPath.toLocalFile());
  return QUrl::fromLocalFile(file.absoluteDir().filePath(QStringLiteral(".") + file.completeBaseName() +
                                                         QStringLiteral(".corvane.autosave")));
}

bool ProjectViewModel::flushPluginStatesAndSave(const std::string& utf8Path) {
  // The flags go before the write, whether it succeeds or not.
  StoreDirtyPluginStates(true);
  return project_save(controller_, utf8Path.c_str());
}

bool ProjectViewModel::AnyInstanceDirty() const {
  const auto& instances = registry_->GetInstanceMap();
  return std::any_of(instances.begin(), instances.end(),
                     [](const auto& entry) { return entry.second != nullptr && entry.second->IsDirty(); });
}

void ProjectViewModel::StoreDirtyPluginStates(bool clearFlags) {
  for (const auto& [slotId, instance] : registry_->GetInstanceMap()) {
    if (instance == nullptr || !instance->IsDirty()) continue;
    const std::vector<std::uint8_t> state = instance->GetState();
    project_set_plugin_slot_state(controller_, slotId, state.data(), state.size());
    if (clearFlags) instance->ClearDirty();
  }
}

void ProjectViewModel::setProjectLoadPath(const QUrl& path) {
  if (path != project_load_path_) emit projectFilePathUpdated(path.toLocalFile());
  project_load_path_ = path;
  emit projectLoadPathChanged();
}

std::int64_t ProjectViewModel::reloadProject(const std::function<std::int64_t()>& loader) {
  // Live plugin edits go into the document first, flags kept: a failed load rebuilds the
  // instances from it, and the changes still count as unsaved.
  StoreDirtyPluginStates(false);
  // Sources an earlier document waited for would hold back this one's hand-over.
  waiting_sources_.clear();

  stored_end_of_project_ = 0.0;
  registry_->Clear();
  slot_ledger_.unmountAll();
  emit loadedPluginsChanged();
  engine_clear_project(engine_);
  emit chaptersWillReload();
  emit tracksWillReload();
  emit clipsWillReload({});

  const std::int64_t result = loader();

  RestorePluginSlots();
  emit chaptersDidReload();
  emit tracksDidReload();
  emit clipsDidReload({});

  pixels_per_second_ = project_pixels_per_second(controller_);
  emit pixelsPerSecondChanged();
  emit endOfProjectInSecondsChanged();

  AudioBufferList* sources = project_audio_buffer_list(controller_);
  const std::size_t sourceCount = audio_buffer_list_len(sources);
  for (std::size_t i = 0; i < sourceCount; ++i) {
    char* path = audio_buffer_list_get(sources, i);
    engine_import_file(engine_, path);
    waiting_sources_.insert(path);
    string_free(path);
  }

  updateUndoRedoState();
  emit canPasteChanged();
  emit hasSelectedClipsChanged();

  if (!engine_is_recording(engine_)) {
    playhead_ = project_set_playhead_position(controller_, project_playhead_position(controller_));
    engine_seek(engine_, playhead_);
    emit playheadPositionInSecondsChanged();
  }

  // Before any device the engine drops the gain; the first preparation sends it again.
  engine_set_master_gain(engine_, static_cast<float>(project_master_gain(controller_)));
  emit masterGainChanged();
  audio_buffer_list_free(sources);
  return result;
}

// A slot whose effect the catalog lacks, cannot be made, has no usable state or sits on a
// strip the engine does not have stays empty in the engine; the document keeps it.
void ProjectViewModel::RestorePluginSlots() {
  PluginSlotList* slotList = project_plugin_slot_list(controller_);
  const std::size_t count = plugin_slot_list_len(slotList);
  const double sampleRate = engine_sample_rate(engine_);
  const int channels = engine_master_output_channel_count(engine_);
  const int blockSize = static_cast<int>(std::min<std::uint32_t>(engine_buffer_size(engine_), INT32_MAX));
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t slotId = plugin_slot_list_slot_id(slotList, i);
    char* descriptionId = project_plugin_slot_description_id(controller_, slotId);
    const std::string identifier = descriptionId != nullptr ? descriptionId : "";
    string_free(descriptionId);
    const auto description = catalog_->FindDescription(identifier);
    if (description == nullptr) continue;
    std::shared_ptr<AbstractPluginInstance> instance =
        description->CreateInstance(*registry_, sampleRate, channels, blockSize);
    if (instance == nullptr) continue;
    const std::int64_t stateSize = project_plugin_slot_state_size(controller_, slotId);
    if (stateSize < 0) continue;
    std::vector<std::uint8_t> state(static_cast<std::size_t>(stateSize));
    if (!project_plugin_slot_copy_state(controller_, slotId, state.size(), state.data())) continue;
    instance->SetState(state);
    const std::int64_t trackId = plugin_slot_list_track_id(slotList, i);
    const std::int64_t position =
        trackId < 0 ? EngineSlotLedger::kMasterPosition
                    : project_track_index_of(controller_, static_cast<std::uint64_t>(trackId));
    // Only a hand-edited file holds more tracks than the engine has strips.
    if (trackId >= 0 && (position < 0 || position >= EngineSlotLedger::kTrackRows)) continue;
    const auto slot = static_cast<int>(plugin_slot_list_slot_index(slotList, i));
    slot_ledger_.mount(static_cast<int>(position), slot, instance);
    engine_bypass_plugin(engine_, position, static_cast<std::size_t>(slot),
                         project_plugin_slot_is_bypassed(controller_, slotId));
    registry_->Insert(slotId, instance);
    emit loadedPluginsChanged();
  }
  notifyAllSlotListsChanged();
  plugin_slot_list_free(slotList);
}

void ProjectViewModel::syncClipsToEngine() {
  const std::size_t trackCount = project_track_count(controller_);
  PlaybackClipList* list = playback_clips_new(trackCount);
  double latestEnd = 0.0;
  for (std::size_t position = 0; position < trackCount; ++position) {
    const std::int64_t trackId = project_track_id_at(controller_, position);
    if (trackId < 0) continue;
    const auto track = static_cast<std::uint64_t>(trackId);
    const std::size_t clipCount = project_clip_count(controller_, track);
    for (std::size_t i = 0; i < clipCount; ++i) {
      const std::int64_t clipId = project_clip_id_at(controller_, track, i);
      if (clipId < 0) continue;
      const auto clip = static_cast<std::uint64_t>(clipId);
      const AudioRegion source = project_clip_source_region(controller_, clip);
      const AudioRegion region = project_clip_track_region(controller_, clip);
      char* sourceId = project_clip_source_id(controller_, clip);
      latestEnd = std::max(latestEnd, region.to_sec);
      // A clip whose source the engine does not hold is left out, with the engine's warning.
      if (sourceId != nullptr)
        playback_clips_add(list, position, sourceId, source.from_sec, region.from_sec, region.to_sec,
                           project_clip_fade_in(controller_, clip), project_clip_fade_out(controller_, clip), engine_);
      string_free(sourceId);
    }
  }
  // The engine takes the list over.
  engine_update_playback_sequence(engine_, list);
  setEndOfProjectInSeconds(latestEnd);
}

void ProjectViewModel::setEndOfProjectInSeconds(double seconds) {
  stored_end_of_project_ = std::max(stored_end_of_project_, seconds);
  emit endOfProjectInSecondsChanged();
}

}  // namespace morvish::tarnu
