// The project view model's state, its property writes, the 8 ms poll and the engine events.

#include <QByteArray>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "plugin_catalog.h"
#include "plugin_instance_registry.h"
#include "project_view_model.h"

namespace morvish::tarnu {

namespace {

// A stored value: a different one is stored and announced.
template <class T, class Emit>
void WriteMember(T& field, T value, Emit emitChange) {
  // The stored value changes, and the signal goes out, only when the two differ, so an unchanged
  // write is silent. A float or double NaN never compares equal, so writing NaN always stores it
  // and emits.
  if (field == value) return;
  field = value;
  emitChange();
}

// The event word holds a pointer to NUL-terminated UTF-8 text. The text is copied into a QString,
// so the event's own buffer can be freed afterwards.
QString EventText(std::uint64_t word) {
  return QString::fromUtf8(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(word)));
}

// The bits of the word are reinterpreted as a double, not converted numerically.
double EventDouble(std::uint64_t word) { return std::bit_cast<double>(word); }

}  // namespace

// Which of the two words is text, a double, a flag or a handle depends on the kind. Each case
// copies out only the words that kind uses. Unlisted kinds keep just their kind. Decoding happens
// before the event is freed because the text words point into it.
EngineEventRecord EngineEventRecord::Decode(const EngineEvent& event) {
  EngineEventRecord record;
  record.kind = event.kind;
  switch (event.kind) {
    case ENGINE_EVENT_PLAYBACK_STATE_CHANGED:
      record.flag = event.a != 0;
      break;
    case ENGINE_EVENT_RECORDING_STATE_CHANGED:
      record.flag = event.a != 0;
      record.b = EventText(event.b);
      break;
    case ENGINE_EVENT_AUDIO_BUFFER_CREATED:
      record.a = EventText(event.a);
      record.bValue = EventDouble(event.b);
      break;
    case ENGINE_EVENT_AUDIO_BUFFER_UPDATED:
    case ENGINE_EVENT_AUDIO_BUFFER_COMPLETED:
      record.a = EventText(event.a);
      break;
    case ENGINE_EVENT_AUDIO_BUFFER_FAILED:
    case ENGINE_EVENT_EXPORT_FINISHED:
    case ENGINE_EVENT_RECORDING_FAILED:
      record.a = EventText(event.a);
      record.b = EventText(event.b);
      break;
    case ENGINE_EVENT_EXPORT_PROGRESS:
      // a is the total and b is the done count; handleEngineEvent divides b by a.
      record.aValue = EventDouble(event.a);
      record.bValue = EventDouble(event.b);
      break;
    case ENGINE_EVENT_PLUGIN_INSTANCE_RELEASED:
      // The raw word is kept as the plugin instance handle.
      record.handle = event.a;
      break;
    default:
      break;
  }
  return record;
}

// The output gain for each track comes out in input order. Muted tracks get 0. Once any track is
// soloed, every unsoloed track also gets 0.
EngineTrackGains ComputeEngineTrackGains(const std::vector<TrackGainSettings>& tracks) {
  EngineTrackGains gains;
  const bool anySolo = std::any_of(tracks.begin(), tracks.end(), [](const auto& t) { return t.solo; });
  gains.outputGains.reserve(tracks.size());
  for (const auto& track : tracks) {
    // Example: with tracks (solo), (plain) and (solo, mute), the outputs are gain, 0 and 0.
    const bool silent = track.mute || (anySolo && !track.solo);
    gains.outputGains.push_back(silent ? 0.0f : static_cast<float>(track.outputGain));
    // An armed track sets inputGain only while inputGain still tests false, so a later armed track
    // does not override a value already set.
    if (track.armed && !gains.inputGain) gains.inputGain = static_cast<float>(track.inputGain);
  }
  return gains;
}

ProjectViewModel::ProjectViewModel(QObject* application, ProjectController* controller, EngineHandle* engine,
                                   PluginCatalog* catalog, PluginInstanceRegistry* registry)
    : controller_(controller),
      engine_(engine),
      catalog_(catalog),
      registry_(registry),
      pixels_per_second_(project_pixels_per_second(controller)),
      slot_ledger_(engine) {
  // A function-local static is initialised once per process, so the UI meta types are registered
  // by the first view model only.
  static const bool registered = (RegisterUiMetaTypes(), true);
  (void)registered;
  // By signature, so that this library does not depend on the application's class.
  if (application != nullptr)
    connect(application, SIGNAL(fileOpenEvent(QUrl)), this, SIGNAL(receivedFileOpenEvent(QUrl)));
  // A change in loaded plugins or a swap rebuilds every slot list. The per-poll
  // updatePluginSlotState signal only refreshes slot state.
  connect(this, &ProjectViewModel::loadedPluginsChanged, this, &PluginSlotDataAdaptor::notifyAllSlotListsChanged);
  connect(this, &ProjectViewModel::pluginSwapped, this, &PluginSlotDataAdaptor::notifyAllSlotListsChanged);
  connect(this, &ProjectViewModel::updatePluginSlotState, this, &PluginSlotDataAdaptor::notifySlotStateChanged);
}

// The export worker calls the offline copies until its export has ended, so a running export
// is waited for first. Then the members go in reverse order: the ledger's references
// (instances the engine may still hold go once no device runs, at shut-down), the waiting
// sources, the announced version, the offline copies and the load path. None of the borrowed
// objects is released.
ProjectViewModel::~ProjectViewModel() { WaitForExportEnd(); }

// Runs once per poll. Events come first so that state changes they announce are in place before
// the polled values are read. The undo/redo state comes last so it sees edits made by the steps
// above.
void ProjectViewModel::tick() {
  // 1. The engine's events.
  handleEngineEvents();

  // 2. The device's rate into the document, 3. the buffer size.
  const std::uint32_t engineRate = engine_sample_rate(engine_);
  // The device rate is written into the document only when it differs from the last rate the
  // document reported. Step 5 then reads the document rate back into samples_per_second_ and emits
  // the change.
  if (static_cast<std::int64_t>(engineRate) != samples_per_second_) project_set_sample_rate(controller_, engineRate);
  // The unsigned size is clamped to INT32_MAX before the cast, so a huge value cannot turn
  // negative.
  const int bufferSize = static_cast<int>(std::min<std::uint32_t>(engine_buffer_size(engine_), INT32_MAX));
  if (bufferSize != buffer_size_) {
    buffer_size_ = bufferSize;
    emit bufferSizeChanged();
  }

  // 4. The engine's playhead into the document while it moves.
  const bool playing = engine_is_playing(engine_);
  const bool recording = engine_is_recording(engine_);
  // While stopped, the document keeps its own playhead, so the user can move it without the engine
  // overwriting it.
  if (playing || recording) project_set_playhead_position(controller_, engine_playhead_position(engine_));

  // 5. The document's rate, 6. its playhead (a NaN counts as a change).
  const int documentRate = static_cast<int>(std::min<std::uint64_t>(project_sample_rate(controller_), INT32_MAX));
  if (documentRate != samples_per_second_) {
    samples_per_second_ = documentRate;
    emit samplesPerSecondChanged();
  }
  const double playhead = project_playhead_position(controller_);
  if (!(playhead == playhead_)) {
    playhead_ = playhead;
    emit playheadPositionInSecondsChanged();
  }

  // 7 and 8: the input; 9 and 10: the master output. The level signals go out every poll.
  const bool prepared = engineRate != 0;
  const int inputChannels = engine_input_channel_count(engine_);
  if (inputChannels != input_channel_count_) {
    input_channel_count_ = inputChannels;
    emit inputChannelCountChanged();
  }
  // The four slots are left peak, right peak, left average and right average; the signals below
  // follow that order.
  StoreLevels(input_levels_, engine_input_peak_levels(engine_), engine_input_average_levels(engine_), prepared);
  emit inputLevelLeftPeakChanged();
  emit inputLevelRightPeakChanged();
  emit inputLevelLeftAvgChanged();
  emit inputLevelRightAvgChanged();
  const int masterChannels = engine_master_output_channel_count(engine_);
  if (masterChannels != master_output_channel_count_) {
    master_output_channel_count_ = masterChannels;
    emit masterOutputChannelCountChanged();
  }
  StoreLevels(master_levels_, engine_master_peak_levels(engine_), engine_master_average_levels(engine_), prepared);
  emit masterOutputLevelLeftPeakChanged();
  emit masterOutputLevelRightPeakChanged();
  emit masterOutputLevelLeftAvgChanged();
  emit masterOutputLevelRightAvgChanged();

  // 11. The track meters re-read.
  emit trackOutputChannelsLevelChanged();

  // 12. The recording clip grows to the playhead.
  if (recording) {
    const std::int64_t clipId = project_update_recording_clip(controller_);
    // The clip's growth is announced by its id. stored_end_of_project_ uses playhead_ as refreshed
    // in step 6, so the project end never falls behind the recording.
    emit clipsUpdated({static_cast<int>(clipId)});
    stored_end_of_project_ = std::max(stored_end_of_project_, playhead_);
    emit endOfProjectInSecondsChanged();
  }

  // 13. The clip arrangement changed: the engine gets every clip again.
  if (project_take_modified_flag(controller_)) syncClipsToEngine();

  // 14. Bypass flags and editor states re-read.
  emit updatePluginSlotState();

  // 15. The update check, until one version has been announced.
  if (announced_version_.isEmpty()) {
    // Polling stops once a non-empty version is stored, so each run prompts at most once.
    update_check_poll(controller_);
    char* latest = update_check_latest_version(controller_);
    const QString version = QString::fromUtf8(latest);
    string_free(latest);
    if (!version.isEmpty() && version != announced_version_) {
      announced_version_ = version;
      emit latestAppVersionPrompt(version, getAppVersion());
    }
  }

  // 16. The plugin scanner.
  if (catalog_ != nullptr) {
    // A status that tests true means the scan has ended. The in-progress flag is cleared and
    // announced directly, without the change check of WriteMember.
    if (PluginCatalog::ScannerStatus status = catalog_->PollScanner()) {
      emit pluginScanFinished();
      plugin_scan_in_progress_ = false;
      emit isPluginScanInProgressChanged();
    }
  }

  // Every undoable edit, whichever way it came, enables Undo within one poll.
  updateUndoRedoState();
}

// levels must point to four floats.
void ProjectViewModel::StoreLevels(float* levels, StereoLevels peak, StereoLevels average, bool prepared) {
  if (!prepared) {
    std::fill(levels, levels + 4, 0.0f);
    return;
  }
  // Each dB reading is converted separately with gain_db_to_meter before the UI reads it.
  levels[0] = gain_db_to_meter(peak.left_db);
  levels[1] = gain_db_to_meter(peak.right_db);
  levels[2] = gain_db_to_meter(average.left_db);
  levels[3] = gain_db_to_meter(average.right_db);
}

// The list and each non-null event are freed by their own engine calls after use. A null entry is
// skipped without a free.
void ProjectViewModel::handleEngineEvents() {
  EngineEventList* list = engine_events_poll(engine_);
  const std::size_t count = engine_events_len(list);
  for (std::size_t i = 0; i < count; ++i) {
    EngineEvent* event = engine_events_get(list, i);
    if (event == nullptr) continue;
    handleEngineEvent(EngineEventRecord::Decode(*event));
    engine_event_free(event);
  }
  engine_events_free(list);
}

// Handles one decoded event. flag is the new on/off state, a and b are the decoded texts, and
// aValue and bValue are the decoded doubles.
void ProjectViewModel::handleEngineEvent(const EngineEventRecord& event) {
  switch (event.kind) {
    case ENGINE_EVENT_PLAYBACK_STATE_CHANGED:
      emit isPlayingChanged();
      break;
    case ENGINE_EVENT_RECORDING_STATE_CHANGED:
      emit isRecordingChanged();
      // The engine ended the recording by itself (a device prepared at another rate or
      // channel count, a reload): the clip would otherwise stay open with no audio growing it.
      if (!event.flag && recording_clip_path_ && (event.b.isEmpty() || event.b == *recording_clip_path_))
        EndRecordingClip();
      // The saved-file notice appears only when recording stopped and the engine named a file.
      if (!event.flag && !event.b.isEmpty())
        emit promptMessageOccurred(PromptMessageType::TransientInfo, QStringLiteral("Recording saved to '%1'.").arg(event.b));
      break;
    case ENGINE_EVENT_AUDIO_BUFFER_CREATED:
      SourceCreated(event.a, event.bValue);
      break;
    case ENGINE_EVENT_AUDIO_BUFFER_UPDATED:
      emit audioBufferUpdated(event.a);
      break;
    case ENGINE_EVENT_AUDIO_BUFFER_COMPLETED:
      emit promptMessageOccurred(PromptMessageType::Info, QString());
      break;
    case ENGINE_EVENT_AUDIO_BUFFER_FAILED:
      emit errorMessageOccurred(QStringLiteral("File Import Failed"),
                                QStringLiteral("Failed to import \"%1\": %2").arg(event.a, event.b));
      // A source of the loaded document that cannot be opened (a moved file) must not hold
      // back the hand-over of the clips whose sources exist.
      if (waiting_sources_.erase(event.a.toUtf8().toStdString()) != 0 && waiting_sources_.empty())
        syncClipsToEngine();
      break;
    case ENGINE_EVENT_MASTER_CACHE_UPDATED:
      emit masterCacheUpdated();
      break;
    case ENGINE_EVENT_EXPORT_STARTED:
      // 0 marks a started export; -1 is set on EXPORT_FINISHED, when no export is running.
      export_progress_ = 0.0;
      emit exportProgressChanged();
      break;
    case ENGINE_EVENT_EXPORT_PROGRESS: {
      // Done over total, at most 1 (a total of 0 counts as done).
      const double ratio = event.bValue / event.aValue;
      export_progress_ = ratio < 1.0 ? ratio : 1.0;
      emit exportProgressChanged();
      break;
    }
    case ENGINE_EVENT_EXPORT_FINISHED:
      // The offline copies are cleared and the in-flight flag is dropped here. From this point the
      // export worker is no longer counted as running.
      export_progress_ = -1.0;
      emit exportProgressChanged();
      offline_copies_.clear();
      export_in_flight_ = false;
      // A non-empty b is an error. Otherwise a non-empty a is the written file. Both empty means
      // the export was cancelled.
      if (!event.b.isEmpty())
        emit errorMessageOccurred(QStringLiteral("Project Export Failed"),
                                  QStringLiteral("Failed to Export to \"%1\": %2").arg(event.a, event.b));
      else if (!event.a.isEmpty())
        emit promptMessageOccurred(PromptMessageType::TransientInfo,
                                   QStringLiteral("Project exported to '%1'.").arg(event.a));
      else
        emit promptMessageOccurred(PromptMessageType::TransientInfo, QStringLiteral("Export was cancelled."));
      break;
    case ENGINE_EVENT_PLUGIN_INSTANCE_RELEASED:
      // A handle of 0 is ignored; any other handle is passed to the ledger's released.
      if (event.handle != 0) slot_ledger_.released(event.handle);
      break;
    case ENGINE_EVENT_RECORDING_FAILED:
      emit errorMessageOccurred(QStringLiteral("Recording Failed"),
                                QStringLiteral("Failed to record to \"%1\": %2").arg(event.a, event.b));
      break;
    default:
      break;
  }
}

// A created buffer is either a source the loaded document waits for or a user import. The two
// cases are told apart by whether the path is in waiting_sources_.
void ProjectViewModel::SourceCreated(const QString& path, double durationSeconds) {
  const QByteArray utf8 = path.toUtf8();
  if (const auto waiting = waiting_sources_.find(utf8.toStdString()); waiting != waiting_sources_.end()) {
    waiting_sources_.erase(waiting);
    emit audioBufferUpdated(path);
    // The clips are handed to the engine only after the last awaited source arrives, once for the
    // whole set.
    if (waiting_sources_.empty()) syncClipsToEngine();
    return;
  }
  // A user import. Its target may be gone: no track was selected, or the track was deleted
  // while the file decoded.
  const int position = pending_import_track_index_;
  // Example: with 3 tracks, an index of 3, or -1 for no selection, ends in the error below and no
  // clip is added.
  if (position < 0 || static_cast<std::size_t>(position) >= project_track_count(controller_)) {
    emit errorMessageOccurred(QStringLiteral("File Import Failed"),
                              QStringLiteral("Failed to import \"%1\": %2")
                                  .arg(path, QStringLiteral("there is no track to place it on")));
    return;
  }
  // The start/started pair brackets project_add_clip for the given track position. The clip starts
  // at pending_import_start_.
  emit importWillStart(position);
  project_add_clip(controller_, static_cast<std::size_t>(position), utf8.constData(), durationSeconds,
                   pending_import_start_);
  emit importHasStarted(position);
}

// Unlike writeInputLatencyInSamples, this setter emits even when the value is unchanged.
void ProjectViewModel::setInputLatencyInSamples(int samples) {
  input_latency_ = samples;
  emit inputLatencyInSamplesChanged();
}

void ProjectViewModel::setOutputLatencyInSamples(int samples) {
  output_latency_ = samples;
  emit outputLatencyInSamplesChanged();
}

// The write* setters store a value and emit its signal only on change, through WriteMember. Each
// level setter writes one of the four level slots in the order StoreLevels uses.
void ProjectViewModel::writeSamplesPerSecond(int value) {
  WriteMember(samples_per_second_, value, [this] { emit samplesPerSecondChanged(); });
}
void ProjectViewModel::writeBufferSize(int value) {
  WriteMember(buffer_size_, value, [this] { emit bufferSizeChanged(); });
}
void ProjectViewModel::writeInputLatencyInSamples(int value) {
  WriteMember(input_latency_, value, [this] { emit inputLatencyInSamplesChanged(); });
}
void ProjectViewModel::writeOutputLatencyInSamples(int value) {
  WriteMember(output_latency_, value, [this] { emit outputLatencyInSamplesChanged(); });
}
void ProjectViewModel::writeInputChannelCount(int value) {
  WriteMember(input_channel_count_, value, [this] { emit inputChannelCountChanged(); });
}
void ProjectViewModel::writeInputLevelLeftPeak(float value) {
  WriteMember(input_levels_[0], value, [this] { emit inputLevelLeftPeakChanged(); });
}
void ProjectViewModel::writeInputLevelRightPeak(float value) {
  WriteMember(input_levels_[1], value, [this] { emit inputLevelRightPeakChanged(); });
}
void ProjectViewModel::writeInputLevelLeftAvg(float value) {
  WriteMember(input_levels_[2], value, [this] { emit inputLevelLeftAvgChanged(); });
}
void ProjectViewModel::writeInputLevelRightAvg(float value) {
  WriteMember(input_levels_[3], value, [this] { emit inputLevelRightAvgChanged(); });
}
void ProjectViewModel::writeMasterOutputChannelCount(int value) {
  WriteMember(master_output_channel_count_, value, [this] { emit masterOutputChannelCountChanged(); });
}
void ProjectViewModel::writeMasterOutputLevelLeftPeak(float value) {
  WriteMember(master_levels_[0], value, [this] { emit masterOutputLevelLeftPeakChanged(); });
}
void ProjectViewModel::writeMasterOutputLevelRightPeak(float value) {
  WriteMember(master_levels_[1], value, [this] { emit masterOutputLevelRightPeakChanged(); });
}
void ProjectViewModel::writeMasterOutputLevelLeftAvg(float value) {
  WriteMember(master_levels_[2], value, [this] { emit masterOutputLevelLeftAvgChanged(); });
}
void ProjectViewModel::writeMasterOutputLevelRightAvg(float value) {
  WriteMember(master_levels_[3], value, [this] { emit masterOutputLevelRightAvgChanged(); });
}
void ProjectViewModel::writeTimelineVisableStart(double value) {
  WriteMember(timeline_visible_start_, value, [this] { emit timelineVisableStartChanged(); });
}
void ProjectViewModel::writeTimelineVisableEnd(double value) {
  WriteMember(timeline_visible_end_, value, [this] { emit timelineVisableEndChanged(); });
}
// Writing -1 or 0 here shows the same states that EXPORT_FINISHED and EXPORT_STARTED set.
void ProjectViewModel::writeExportProgress(double value) {
  WriteMember(export_progress_, value, [this] { emit exportProgressChanged(); });
}
void ProjectViewModel::writeCanRedo(bool value) {
  WriteMember(can_redo_, value, [this] { emit canRedoChanged(); });
}
void ProjectViewModel::writeCanUndo(bool value) {
  WriteMember(can_undo_, value, [this] { emit canUndoChanged(); });
}
void ProjectViewModel::writePlayheadFollowModeOn(bool value) {
  WriteMember(playhead_follow_mode_on_, value, [this] { emit playheadFollowModeOnChanged(); });
}
void ProjectViewModel::writeSelectionRegionOn(bool value) {
  WriteMember(selection_region_on_, value, [this] { emit selectionRegionOnChanged(); });
}
void ProjectViewModel::writeIsPluginScanInProgress(bool value) {
  WriteMember(plugin_scan_in_progress_, value, [this] { emit isPluginScanInProgressChanged(); });
}

}  // namespace morvish::tarnu
