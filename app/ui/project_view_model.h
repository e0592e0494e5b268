#pragma once
// The one object through which the QML user interface reaches the project and the engine (the
// QML singleton "Project"). It keeps a small mirror of engine and document state as Qt
// properties, turns the engine's events into signals, and offers the user's commands. The core
// never calls the user interface: every 8 ms start-up's timer runs tick(), which drains the
// engine's events, reads the transport, the meters and the document's change flag, and emits
// what the QML bindings follow. It is also the master strip's plugin-slot adaptor (track id -1).
//
// Sources, one per area: pvm_poll.cpp (state, properties, the poll and the engine events),
// pvm_files.cpp (the clip hand-over), pvm_media.cpp (recording, import, export),
// pvm_plugins.cpp (plugin slots, editors, the scan), pvm_commands.cpp (transport, undo state,
// view setters, version texts), device_preparation.cpp (what runs after the engine was
// prepared: gains, playhead and the slot table).
//
// Threads: GUI thread only; nothing here blocks on the audio thread.
// Ownership: the application, controller, engine, catalog and registry are borrowed and must
// outlive the view model; it owns the slot ledger (which keeps every instance the engine may
// still run), the export's offline plugin copies and its own state. No Qt parent.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvane_ffi.h"
#include "engine_slot_ledger.h"
#include "enums.h"
#include "plugin_slot_data_adaptor.h"

namespace morvish::tarnu {

class AbstractPluginInstance;
class PluginCatalog;
class PluginInstanceRegistry;

// One engine event as the view model handles it: the kind, and the payload decoded by the
// rules of its kind (texts as UTF-8, doubles from their bits, the flag, the instance address).
// Kinds the view model does not know carry nothing.
struct EngineEventRecord {
  std::uint32_t kind = 0;
  QString a;
  QString b;
  double aValue = 0.0;
  double bValue = 0.0;
  bool flag = false;
  std::uint64_t handle = 0;

  static EngineEventRecord Decode(const EngineEvent& event);
};

// Mute, solo and arming of the track at one position, with its two faders.
struct TrackGainSettings {
  bool solo = false;
  bool mute = false;
  bool armed = false;
  double outputGain = 0.0;
  double inputGain = 0.0;
};
// The engine gains those settings give: one output gain per position (0 while muted, 0 while
// another track is solo and this one is not, else its fader), and the armed track's input gain
// (none without an armed track).
struct EngineTrackGains {
  std::vector<float> outputGains;
  std::optional<float> inputGain;
};
EngineTrackGains ComputeEngineTrackGains(const std::vector<TrackGainSettings>& tracks);

// Recording files and the plugin scanner's files (pvm_media.cpp, pvm_plugins.cpp).
// The music folder + "/Corvane/Recordings/" (with the slash); "" when there is no music folder.
QString recordingFolderPath();
// "Recording-<yyyyMMdd-hhmmss>-<N>.wav" in local time; N comes from one counter for the whole
// process, from 1, advanced by every name made.
QString makeRecordingFileName();
QString makeRecordingFileName(const QDateTime& time);
// The folder followed by the first new name whose file does not exist yet: a name already
// taken (a repeated local time, in this run or an earlier one) is skipped, its number used up.
QString makeRecordingFilePath(const QString& folder, const QDateTime& time);
// The per-user list of known plugins, the list of plugins that crashed the scanner, and the
// scanner program beside the executable.
QUrl knownPluginListUrl();
QUrl crashedPluginListUrl();
QUrl pluginScannerUrl();

class ProjectViewModel : public PluginSlotDataAdaptor {
  Q_OBJECT
  Q_PROPERTY(QUrl projectLoadPath READ projectLoadPath NOTIFY projectLoadPathChanged)
  Q_PROPERTY(int samplesPerSecond READ samplesPerSecond WRITE writeSamplesPerSecond NOTIFY samplesPerSecondChanged)
  Q_PROPERTY(int bufferSize READ bufferSize WRITE writeBufferSize NOTIFY bufferSizeChanged)
  Q_PROPERTY(int inputLatencyInSamples READ inputLatencyInSamples WRITE writeInputLatencyInSamples NOTIFY
                 inputLatencyInSamplesChanged)
  Q_PROPERTY(int outputLatencyInSamples READ outputLatencyInSamples WRITE writeOutputLatencyInSamples NOTIFY
                 outputLatencyInSamplesChanged)
  Q_PROPERTY(double playheadPositionInSeconds READ playheadPositionInSeconds WRITE setPlayheadPositionInSeconds NOTIFY
                 playheadPositionInSecondsChanged)
  Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
  Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
  Q_PROPERTY(double masterGain READ masterGain NOTIFY masterGainChanged)
  Q_PROPERTY(int inputChannelCount READ inputChannelCount WRITE writeInputChannelCount NOTIFY inputChannelCountChanged)
  Q_PROPERTY(float inputLevelLeftPeak READ inputLevelLeftPeak WRITE writeInputLevelLeftPeak NOTIFY
                 inputLevelLeftPeakChanged)
  Q_PROPERTY(float inputLevelRightPeak READ inputLevelRightPeak WRITE writeInputLevelRightPeak NOTIFY
                 inputLevelRightPeakChanged)
  Q_PROPERTY(
      float inputLevelLeftAvg READ inputLevelLeftAvg WRITE writeInputLevelLeftAvg NOTIFY inputLevelLeftAvgChanged)
  Q_PROPERTY(float inputLevelRightAvg READ inputLevelRightAvg WRITE writeInputLevelRightAvg NOTIFY
                 inputLevelRightAvgChanged)
  Q_PROPERTY(int masterOutputChannelCount READ masterOutputChannelCount WRITE writeMasterOutputChannelCount NOTIFY
                 masterOutputChannelCountChanged)
  Q_PROPERTY(float masterOutputLevelLeftPeak READ masterOutputLevelLeftPeak WRITE writeMasterOutputLevelLeftPeak
                 NOTIFY masterOutputLevelLeftPeakChanged)
  Q_PROPERTY(float masterOutputLevelRightPeak READ masterOutputLevelRightPeak WRITE writeMasterOutputLevelRightPeak
                 NOTIFY masterOutputLevelRightPeakChanged)
  Q_PROPERTY(float masterOutputLevelLeftAvg READ masterOutputLevelLeftAvg WRITE writeMasterOutputLevelLeftAvg NOTIFY
                 masterOutputLevelLeftAvgChanged)
  Q_PROPERTY(float masterOutputLevelRightAvg READ masterOutputLevelRightAvg WRITE writeMasterOutputLevelRightAvg
                 NOTIFY masterOutputLevelRightAvgChanged)
  Q_PROPERTY(double pixelsPerSecond READ pixelsPerSecond WRITE setPixelsPerSecond NOTIFY pixelsPerSecondChanged)
  Q_PROPERTY(double timelineVisableStart READ timelineVisableStart WRITE writeTimelineVisableStart NOTIFY
                 timelineVisableStartChanged)
  Q_PROPERTY(double timelineVisableEnd READ timelineVisableEnd WRITE writeTimelineVisableEnd NOTIFY
                 timelineVisableEndChanged)
  Q_PROPERTY(double projectViewportWidthInSeconds READ projectViewportWidthInSeconds WRITE
                 setProjectViewportWidthInSeconds NOTIFY projectViewportWidthInSecondsChanged)
  Q_PROPERTY(double endOfProjectInSeconds READ endOfProjectInSeconds WRITE setEndOfProjectInSeconds NOTIFY
                 endOfProjectInSecondsChanged)
  Q_PROPERTY(double exportProgress READ exportProgress WRITE writeExportProgress NOTIFY exportProgressChanged)
  Q_PROPERTY(bool canRedo READ canRedo WRITE writeCanRedo NOTIFY canRedoChanged)
  Q_PROPERTY(bool canUndo READ canUndo WRITE writeCanUndo NOTIFY canUndoChanged)
  Q_PROPERTY(bool canPaste READ canPaste NOTIFY canPasteChanged)
  Q_PROPERTY(bool hasSelectedClips READ hasSelectedClips NOTIFY hasSelectedClipsChanged)
  Q_PROPERTY(bool hasSelectedChapters READ hasSelectedChapters NOTIFY hasSelectedChaptersChanged)
  Q_PROPERTY(bool playheadFollowModeOn READ playheadFollowModeOn WRITE writePlayheadFollowModeOn NOTIFY
                 playheadFollowModeOnChanged)
  Q_PROPERTY(
      bool selectionRegionOn READ selectionRegionOn WRITE writeSelectionRegionOn NOTIFY selectionRegionOnChanged)
  Q_PROPERTY(bool isPluginScanInProgress READ isPluginScanInProgress WRITE writeIsPluginScanInProgress NOTIFY
                 isPluginScanInProgressChanged)

 public:
  // `application` may be null; otherwise its fileOpenEvent(QUrl) signal is forwarded as
  // receivedFileOpenEvent.
  ProjectViewModel(QObject* application, ProjectController* controller, EngineHandle* engine, PluginCatalog* catalog,
                   PluginInstanceRegistry* registry);
  ~ProjectViewModel() override;
  ProjectViewModel(const ProjectViewModel&) = delete;
  ProjectViewModel& operator=(const ProjectViewModel&) = delete;

  // The plugin-slot adaptor of the master strip.
  ProjectViewModel* project() const override { return const_cast<ProjectViewModel*>(this); }
  int trackId() const override { return -1; }

  ProjectController* getController() const { return controller_; }
  EngineHandle* getEngine() const { return engine_; }
  PluginCatalog* getPluginCatalog() const { return catalog_; }
  PluginInstanceRegistry* getPluginInstanceRegistry() const { return registry_; }
  // Every slot command of the view model and of the lists goes through it.
  EngineSlotLedger& slotLedger() { return slot_ledger_; }

  // The poll, every 8 ms (start-up's timer).
  void tick();
  // The poll's first step: every pending engine event through handleEngineEvent, in order.
  void handleEngineEvents();
  // What one engine event does. The poll's only way in; tests feed it events that the engine
  // seldom produces.
  void handleEngineEvent(const EngineEventRecord& event);

  // The clip hand-over: every clip of the document to the engine, and the stored end of the
  // project raised to the latest clip end.
  void syncClipsToEngine();
  // The stored end of the project becomes the greater of the value and itself.
  void setEndOfProjectInSeconds(double seconds);
  // Reads the undo and redo flags, emitting each change signal only on a change.
  void updateUndoRedoState();

  // The hook run right after every engine_prepare (start-up's onPrepared, prepareForDevice):
  // the latencies, then the master gain, track gains and (unless playing or recording) the
  // playhead from the document, then the whole slot table.
  void onDevicePrepared(int inputLatency, int outputLatency);
  // The 68-entry table from the document and the registry: tracks 0 to 15 by position, then
  // the master; a slot without a live instance is empty.
  void pushSlotTableToEngine();
  // Output gains by mute and solo, then the armed track's input gain, by track position.
  void pushTrackGainsToEngine();
  // Mute, solo, arming and faders of the tracks the engine has strips for, by position.
  std::vector<TrackGainSettings> readTrackGainSettings() const;

  // Start-up's latency setters: store and emit every time.
  void setInputLatencyInSamples(int samples);
  void setOutputLatencyInSamples(int samples);

  // Transport (not refused while recording).
  Q_INVOKABLE void startPlayback();
  Q_INVOKABLE void stopPlayback();
  // Imports a WAV or MP3 file as a clip on the track at at_index (the selected track when
  // negative) from at_start_in_sec (the playhead when negative). Refused silently while
  // recording and for a start that is not a finite number.
  Q_INVOKABLE void importAudioFile(const QUrl& file_url, int at_index, double at_start_in_sec);
  Q_INVOKABLE QString getAppVersion() const;
  Q_INVOKABLE QString getAppBuild() const;

  // --- Files and commands (pvm_files.cpp, pvm_commands.cpp) ---
  // Opens a project file: the common reload around project_load; on success the load path
  // becomes the URL, on failure projectFilePathFailed names its local path. The load's code.
  Q_INVOKABLE ProjectFileIOState loadProjectFrom(const QUrl& file_url);
  // A new document through the common reload; the load path becomes empty.
  Q_INVOKABLE void resetProject();
  // Writes the project (changed plugin states first); true when the file was written.
  Q_INVOKABLE bool saveProjectTo(const QUrl& file_url, bool update_project_load_path);
  // Removes the auto-save of the current load path; a missing file is no error.
  Q_INVOKABLE void cleanupAutoSave() const;
  // A plugin instance with changes, or a document that differs from the load path's file.
  Q_INVOKABLE bool hasUnsavedChanges() const;
  // The 5000 ms check: writes the auto-save when one exists, a plugin instance changed or the
  // document differs from its file. An earlier run's auto-save found at a path's first check
  // is kept under another name first.
  void autoSaveIfNeeded();
  // Where the auto-save of a project at `loadPath` goes, as a local-file URL.
  static QUrl autoSavePath(const QUrl& loadPath);
  // Every changed plugin state into the document (flags cleared), then project_save.
  bool flushPluginStatesAndSave(const std::string& utf8Path);
  void setProjectLoadPath(const QUrl& path);
  // Rebuilds the engine's side of the project around `loader`, which replaces the document
  // (or fails and leaves it) and returns its result.
  std::int64_t reloadProject(const std::function<std::int64_t()>& loader);

  Q_INVOKABLE void undo();
  Q_INVOKABLE void redo();
  Q_INVOKABLE void setMasterGain(double gain);
  Q_INVOKABLE void deleteAllSelectedClips();
  Q_INVOKABLE void deselectAllClips();
  Q_INVOKABLE void copySelectedClips();
  Q_INVOKABLE void cutSelectedClips();
  Q_INVOKABLE void pasteSelectedClips();
  Q_INVOKABLE void requestMoveSelectedClips(double offset_in_sec, int offset_in_index, bool released);
  Q_INVOKABLE void togglePlayheadFollowModeOn();
  Q_INVOKABLE void turnOffPlayheadFollwModeIfNeeded();
  Q_INVOKABLE void startCheckingVersionProcess();
  Q_INVOKABLE void ignoreLatestAppVersion();
  Q_INVOKABLE bool openUrlInBrowser(const QString& url_string);
  Q_INVOKABLE void revealDir(const QString& path) const;
  Q_INVOKABLE void showOpenSourceLicenses() const;
  Q_INVOKABLE QString getCopyright() const;
  // "<data>/corvane.config": the version the user chose to ignore.
  static QString updateCheckSettingsPath();
  // --- end of files and commands ---

  // Recording and export (pvm_media.cpp).
  // Refused at once while the engine records; a start the engine refuses reports nothing.
  Q_INVOKABLE void startRecording();
  // Stops the engine and ends the recording clip as one undo step.
  Q_INVOKABLE void stopRecording();
  // The recording folder, made first; "" when there is none.
  Q_INVOKABLE QString getRecordingDirectory() const;
  // MP3 unless the format is exactly "WAV". Refused silently while recording or while an
  // export runs; refused with an error while no device was ever prepared.
  Q_INVOKABLE void exportAudioFile(const QUrl& file_url, const QString& format, int sample_rate, int channel_count);

  // Plugin slots, editors and the scan (pvm_plugins.cpp). A strip is a track position, -1 the
  // master; a position or slot outside the strips does nothing.
  Q_INVOKABLE void loadPlugin(const QString& plugin_id, int track_index, int fx_slot_index);
  Q_INVOKABLE void unloadPlugin(int track_index, int fx_slot_index);
  // Every instance out of the registry and the engine; the document keeps its slots.
  Q_INVOKABLE void unloadAllPlugins();
  Q_INVOKABLE void bypassPlugin(int track_index, int fx_slot_index, bool bypass);
  Q_INVOKABLE void swapPlugins(int lhs_track_index, int lhs_fx_slot_index, int rhs_track_index,
                               int rhs_fx_slot_index);
  Q_INVOKABLE void showPluginEditor(int track_index, int fx_slot_index);
  Q_INVOKABLE void hidePluginEditor(int track_index, int fx_slot_index);
  Q_INVOKABLE void scanPlugins();
  Q_INVOKABLE void cancelPluginScan();
  Q_INVOKABLE int getMasterTrackId() const { return trackId(); }
  Q_INVOKABLE int getMasterTrackIndex() const { return -1; }

  // Property reads.
  QUrl projectLoadPath() const { return project_load_path_; }
  int samplesPerSecond() const { return samples_per_second_; }
  int bufferSize() const { return buffer_size_; }
  int inputLatencyInSamples() const { return input_latency_; }
  int outputLatencyInSamples() const { return output_latency_; }
  double playheadPositionInSeconds() const { return playhead_; }
  bool isPlaying() const { return engine_is_playing(engine_); }
  bool isRecording() const { return engine_is_recording(engine_); }
  double masterGain() const { return project_master_gain(controller_); }
  int inputChannelCount() const { return input_channel_count_; }
  float inputLevelLeftPeak() const { return input_levels_[0]; }
  float inputLevelRightPeak() const { return input_levels_[1]; }
  float inputLevelLeftAvg() const { return input_levels_[2]; }
  float inputLevelRightAvg() const { return input_levels_[3]; }
  int masterOutputChannelCount() const { return master_output_channel_count_; }
  float masterOutputLevelLeftPeak() const { return master_levels_[0]; }
  float masterOutputLevelRightPeak() const { return master_levels_[1]; }
  float masterOutputLevelLeftAvg() const { return master_levels_[2]; }
  float masterOutputLevelRightAvg() const { return master_levels_[3]; }
  double pixelsPerSecond() const { return pixels_per_second_; }
  double timelineVisableStart() const { return timeline_visible_start_; }
  double timelineVisableEnd() const { return timeline_visible_end_; }
  double projectViewportWidthInSeconds() const { return viewport_width_; }
  // The stored end plus 5 s, at least one viewport wide; the viewport alone without clips.
  double endOfProjectInSeconds() const;
  double exportProgress() const { return export_progress_; }
  bool canRedo() const { return can_redo_; }
  bool canUndo() const { return can_undo_; }
  bool canPaste() const { return project_can_paste(controller_); }
  bool hasSelectedClips() const { return project_has_selected_clips(controller_); }
  bool hasSelectedChapters() const { return project_has_selected_chapters(controller_); }
  bool playheadFollowModeOn() const { return playhead_follow_mode_on_; }
  bool selectionRegionOn() const { return selection_region_on_; }
  bool isPluginScanInProgress() const { return plugin_scan_in_progress_; }

  // Property writes. The plain stored values take a different value and emit its change.
  void writeSamplesPerSecond(int value);
  void writeBufferSize(int value);
  void writeInputLatencyInSamples(int value);
  void writeOutputLatencyInSamples(int value);
  void writeInputChannelCount(int value);
  void writeInputLevelLeftPeak(float value);
  void writeInputLevelRightPeak(float value);
  void writeInputLevelLeftAvg(float value);
  void writeInputLevelRightAvg(float value);
  void writeMasterOutputChannelCount(int value);
  void writeMasterOutputLevelLeftPeak(float value);
  void writeMasterOutputLevelRightPeak(float value);
  void writeMasterOutputLevelLeftAvg(float value);
  void writeMasterOutputLevelRightAvg(float value);
  void writeTimelineVisableStart(double value);
  void writeTimelineVisableEnd(double value);
  void writeExportProgress(double value);
  void writeCanRedo(bool value);
  void writeCanUndo(bool value);
  void writePlayheadFollowModeOn(bool value);
  void writeSelectionRegionOn(bool value);
  void writeIsPluginScanInProgress(bool value);
  // Refused while recording; otherwise the controller's (clamped) value, the engine seeks
  // there, stored and announced.
  void setPlayheadPositionInSeconds(double seconds);
  // Taken in single precision; the controller clamps it to 0.25..24000.
  void setPixelsPerSecond(double pixelsPerSecond);
  void setProjectViewportWidthInSeconds(double seconds);

 signals:
  void projectLoadPathChanged();
  void samplesPerSecondChanged();
  void bufferSizeChanged();
  void inputLatencyInSamplesChanged();
  void outputLatencyInSamplesChanged();
  void playheadPositionInSecondsChanged();
  void isPlayingChanged();
  void isRecordingChanged();
  void masterGainChanged();
  void inputChannelCountChanged();
  void inputLevelLeftPeakChanged();
  void inputLevelRightPeakChanged();
  void inputLevelLeftAvgChanged();
  void inputLevelRightAvgChanged();
  void masterOutputChannelCountChanged();
  void masterOutputLevelLeftPeakChanged();
  void masterOutputLevelRightPeakChanged();
  void masterOutputLevelLeftAvgChanged();
  void masterOutputLevelRightAvgChanged();
  void pixelsPerSecondChanged();
  void timelineVisableStartChanged();
  void timelineVisableEndChanged();
  void projectViewportWidthInSecondsChanged();
  void endOfProjectInSecondsChanged();
  void exportProgressChanged();
  void canRedoChanged();
  void canUndoChanged();
  void canPasteChanged();
  void hasSelectedClipsChanged();
  void hasSelectedChaptersChanged();
  void playheadFollowModeOnChanged();
  void selectionRegionOnChanged();
  void isPluginScanInProgressChanged();

  void trackOutputChannelsLevelChanged();
  void recordingWillStart();
  void recordingDidStart();
  void recordingWillStop();
  void recordingDidStop();
  void seekToStart();
  void seekToEnd();
  void deleteSelectedChapter();
  void deselectChapter();
  void allClipsSelected();
  void marqueeChanged(int start_index, int end_index, double start_time, double end_time,
                      SelectionStyle selection_style);
  // The offset is in seconds, whatever its name says.
  void selectedClipsMoved(double offset_in_pixels, int offset_in_index, bool released);
  void selectedClipsCutAtPlayhead(bool should_selected);
  void selectionRegionCopied();
  void selectionRegionCut();
  void selectionRegionDeleted();
  void clipsUpdated(std::vector<int> clip_ids);
  // An empty list means every track.
  void clipsWillReload(std::vector<int> track_ids);
  void clipsDidReload(std::vector<int> track_ids);
  void tracksWillReload();
  void tracksDidReload();
  void chaptersWillReload();
  void chaptersDidReload();
  void importWillStart(int index);
  void importHasStarted(int index);
  void audioBufferUpdated(QString buffer_id);
  void indicatorLinePositionUpdated(double position_in_pixels, bool released);
  void latestAppVersionPrompt(QString new_version, QString current_version);
  void errorMessageOccurred(QString title, QString message);
  void promptMessageOccurred(PromptMessageType type, QString message);
  void projectFilePathUpdated(QString project_file_path);
  void projectFilePathFailed(QString project_file_path);
  void pluginScanFinished();
  void loadedPluginsChanged();
  void updatePluginSlotState();
  void masterCacheUpdated();
  void pluginSwapped();
  void receivedFileOpenEvent(QUrl project_file_path);

 private:
  // Steps 8 and 10 of the poll: one level reading pair through gain_db_to_meter, or 0.0 while
  // the engine has never been prepared (its readings then say full scale).
  void StoreLevels(float* levels, StereoLevels peak, StereoLevels average, bool prepared);
  // Event AUDIO_BUFFER_CREATED: a source a load waits for, or a user import.
  void SourceCreated(const QString& path, double durationSeconds);

  ProjectController* const controller_;
  EngineHandle* const engine_;
  PluginCatalog* const catalog_;
  PluginInstanceRegistry* const registry_;

  QUrl project_load_path_;
  int samples_per_second_ = 0;
  int buffer_size_ = 0;
  int input_latency_ = 0;
  int output_latency_ = 0;
  double playhead_ = 0.0;
  int input_channel_count_ = 0;
  // Left peak, right peak, left average, right average; meter positions 0..1.
  float input_levels_[4] = {};
  int master_output_channel_count_ = 0;
  float master_levels_[4] = {};
  double export_progress_ = -1.0;
  std::vector<std::unique_ptr<AbstractPluginInstance>> offline_copies_;
  bool can_redo_ = false;
  bool can_undo_ = false;
  double pixels_per_second_ = 0.0;
  double timeline_visible_start_ = 0.0;
  double timeline_visible_end_ = 0.0;
  double viewport_width_ = 0.0;
  double stored_end_of_project_ = 0.0;
  bool playhead_follow_mode_on_ = false;
  bool selection_region_on_ = false;
  QString announced_version_;
  int pending_import_track_index_ = 0;
  double pending_import_start_ = 0.0;
  bool plugin_scan_in_progress_ = false;
  // UTF-8 paths of sources a load re-imported whose creation has not been reported yet.
  std::set<std::string> waiting_sources_;
  // Files and commands: the auto-save paths this run has checked, and the recovery of an
  // earlier run's auto-save at a path's first check (false: leave the file and skip the write).
  std::set<QString> checked_auto_save_paths_;
  bool KeepEarlierAutoSave(const QString& path);
  bool AnyInstanceDirty() const;
  void StoreDirtyPluginStates(bool clearFlags);
  void RestorePluginSlots();
  // Undo or redo (project_undo, project_redo) inside the reload frame, refused while recording.
  void ReplayHistory(void (*step)(ProjectController*));
  EngineSlotLedger slot_ledger_;

  // Recording and export, plugin slots (pvm_media.cpp, pvm_plugins.cpp).
  // Steps 2 to 5 of stopRecording: the recording clip ended, the undo flags read again.
  void EndRecordingClip();
  // Position -1 or a track's position, and a slot 0 to 3.
  bool IsSlotAddress(int position, int slot) const;
  // The document's track id of a strip position (-1 the master).
  std::int64_t StripTrackId(int position) const;
  // The recording clip is open: the path of its file.
  std::optional<QString> recording_clip_path_;
  // An export was handed to the engine and its ExportFinished has not been polled yet.
  bool export_in_flight_ = false;
  // Reads the engine's events until the export in flight (if any) has ended, then drops the
  // offline copies: the destructor's first step.
  void WaitForExportEnd();
};

}  // namespace morvish::tarnu
