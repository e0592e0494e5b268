/*
 * Corvane core: the flat interface.
 *
 * The one public header of libcorvane_core. Valid C99 and C++. Everything crosses as
 * handles (opaque pointers), integers, doubles, floats, one-byte booleans, NUL-terminated
 * UTF-8 strings and the few small records below.
 *
 * Rules shared by every function:
 *  - Strings passed in are read during the call only. Each function says what it does with
 *    text that is not valid UTF-8 (its failure value, or the empty string).
 *  - Every char* returned is newly allocated and released with string_free exactly once.
 *    Text that holds a NUL character comes back as "". Only project_clip_source_id returns
 *    NULL.
 *  - Lists returned by the core are snapshots with len / get / free functions.
 *  - Signed 64-bit answers use -1 for "none". Sizes and counts are size_t.
 *  - In plugin-slot functions a negative track value means the master strip.
 *  - Nothing unwinds across the interface. A caller error (NULL handle, index past a list's
 *    count, unknown id where no failure value is given) returns the neutral value of the
 *    result type and prints one "[ERROR] " line naming the function; the one exception is
 *    u64_vec_push with a NULL vector, which prints "assertion failed: !u64_vec.is_null()"
 *    on standard error. Release functions accept NULL.
 *  - Every function but engine_process is called from the GUI thread; engine_process is
 *    called from the audio device thread.
 */
#ifndef CORVANE_FFI_H
#define CORVANE_FFI_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(CORVANE_CORE_BUILD)
#define CORVANE_API __attribute__((visibility("default")))
#else
#define CORVANE_API
#endif

/* engine_process never throws; C++ callers see it as noexcept. */
#ifdef __cplusplus
#define CORVANE_NOEXCEPT noexcept
#else
#define CORVANE_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------------------
 * Handles and lists
 * ------------------------------------------------------------------------------------- */

typedef struct EngineHandle EngineHandle;
typedef struct ProjectController ProjectController;
typedef struct IpcDispatcher IpcDispatcher;

typedef struct EngineEventList EngineEventList;
typedef struct DecimatedSampleList DecimatedSampleList;
typedef struct AudioBufferList AudioBufferList;
typedef struct PluginSlotList PluginSlotList;

typedef struct U64Vec U64Vec;
typedef struct PlaybackClipList PlaybackClipList;
typedef struct ExportChapterList ExportChapterList;
typedef struct ExportPluginMap ExportPluginMap;

/* ---------------------------------------------------------------------------------------
 * Records with a fixed layout
 * ------------------------------------------------------------------------------------- */

/* One engine event: kind, then two 64-bit payload words (a string pointer, the bits of a
 * double, or an integer, depending on the kind). 24 bytes. */
typedef struct EngineEvent {
  uint32_t kind;
  uint64_t a;
  uint64_t b;
} EngineEvent;

/* A level reading in decibels. */
typedef struct StereoLevels {
  float left_db;
  float right_db;
} StereoLevels;

/* One waveform summary point: minimum and maximum sample of a block. */
typedef struct DecimatedSample {
  float min;
  float max;
} DecimatedSample;

/* A time region in seconds. */
typedef struct AudioRegion {
  double from_sec;
  double to_sec;
} AudioRegion;

/* One entry of the engine's plugin slot table: the instance handle (0 for empty) and the
 * bypass flag. Entries 0..63 are track position * 4 + slot, 64..67 the master's slots. */
typedef struct PluginSlotEntry {
  uint64_t instance;
  bool bypassed;
} PluginSlotEntry;

/* The plugin-process callback: processes an interleaved buffer in place. Called on the
 * audio thread, and on the export worker during an export. */
typedef void (*PluginProcessFn)(void* instance, float* interleaved, uint16_t channel_count,
                                size_t frame_count);

#ifdef __cplusplus
#define CORVANE_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define CORVANE_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
CORVANE_STATIC_ASSERT(sizeof(EngineEvent) == 24, "EngineEvent is 24 bytes");
CORVANE_STATIC_ASSERT(offsetof(EngineEvent, a) == 8, "EngineEvent.a at 8");
CORVANE_STATIC_ASSERT(offsetof(EngineEvent, b) == 16, "EngineEvent.b at 16");
CORVANE_STATIC_ASSERT(sizeof(StereoLevels) == 8, "StereoLevels is 8 bytes");
CORVANE_STATIC_ASSERT(sizeof(DecimatedSample) == 8, "DecimatedSample is 8 bytes");
CORVANE_STATIC_ASSERT(offsetof(DecimatedSample, max) == 4, "DecimatedSample.max at 4");
CORVANE_STATIC_ASSERT(sizeof(AudioRegion) == 16, "AudioRegion is 16 bytes");
CORVANE_STATIC_ASSERT(offsetof(AudioRegion, to_sec) == 8, "AudioRegion.to_sec at 8");
CORVANE_STATIC_ASSERT(sizeof(PluginSlotEntry) == 16, "PluginSlotEntry is 16 bytes");
CORVANE_STATIC_ASSERT(offsetof(PluginSlotEntry, bypassed) == 8, "PluginSlotEntry.bypassed at 8");
CORVANE_STATIC_ASSERT(sizeof(bool) == 1, "booleans cross as one byte");
CORVANE_STATIC_ASSERT(sizeof(size_t) == 8, "sizes cross as 64-bit values");

/* ---------------------------------------------------------------------------------------
 * Named constants
 * ------------------------------------------------------------------------------------- */

/* Engine event kinds. */
enum {
  ENGINE_EVENT_PLAYBACK_STATE_CHANGED = 0,
  ENGINE_EVENT_RECORDING_STATE_CHANGED = 1,
  ENGINE_EVENT_AUDIO_BUFFER_CREATED = 2,
  ENGINE_EVENT_AUDIO_BUFFER_UPDATED = 3,
  ENGINE_EVENT_AUDIO_BUFFER_COMPLETED = 4,
  ENGINE_EVENT_AUDIO_BUFFER_FAILED = 5,
  ENGINE_EVENT_MASTER_CACHE_UPDATED = 6,
  ENGINE_EVENT_EXPORT_STARTED = 7,
  ENGINE_EVENT_EXPORT_PROGRESS = 8,
  ENGINE_EVENT_EXPORT_FINISHED = 9,
  ENGINE_EVENT_PLUGIN_INSTANCE_RELEASED = 10,
  ENGINE_EVENT_RECORDING_FAILED = 11
};

/* ProjectFileIOState: what project_load returns. */
enum {
  PROJECT_FILE_IO_STATE_SUCCESS = 0,
  PROJECT_FILE_IO_STATE_FILE_CORRUPTED = 1001,
  PROJECT_FILE_IO_STATE_APP_OUTDATED = 1002
};

/* What ipc_dispatcher_poll reports. */
enum {
  IPC_STATUS_COMPLETED = 0,
  IPC_STATUS_FAILED = 1,
  IPC_STATUS_CANCELLED = 2
};

/* SelectionStyle: how a clip or region selection combines with the current one. Any raw
 * value other than 1, 2 or 3 counts as SELECTION_STYLE_EMPTY. */
enum {
  SELECTION_STYLE_EMPTY = 0,
  SELECTION_STYLE_MONO = 1,
  SELECTION_STYLE_UNION = 2,
  SELECTION_STYLE_TOGGLE = 3
};

/* Plugin slots: four per strip, 16 tracks and the master. */
enum {
  PLUGIN_SLOTS_PER_STRIP = 4,
  PLUGIN_SLOT_TABLE_SIZE = 68
};

/* ---------------------------------------------------------------------------------------
 * Strings and id vectors
 * ------------------------------------------------------------------------------------- */

/* Releases a string returned by the core. NULL is a no-op. */
CORVANE_API void string_free(char* s);

/* A new empty id vector (NULL only when memory runs out). */
CORVANE_API U64Vec* u64_vec_new(void);
/* Appends an id. */
CORVANE_API void u64_vec_push(U64Vec* vec, uint64_t id);
/* Releases the vector. NULL is a no-op. */
CORVANE_API void u64_vec_free(U64Vec* vec);

/* ---------------------------------------------------------------------------------------
 * Gain and level conversions (pure, any thread)
 * ------------------------------------------------------------------------------------- */

/* 0 when db <= -60, else 10^(db/20). */
CORVANE_API float gain_db_to_linear(float db);
/* -60 for a gain of exactly 0 (also -0), else 20*log10(gain); no lower floor; NaN below 0. */
CORVANE_API float gain_linear_to_db(float gain);
/* (db + 60) / 60 limited to 0..1; NaN stays NaN. */
CORVANE_API float gain_db_to_meter(float db);
/* A clip's linear fade gain at `position` (seconds). */
CORVANE_API double gain_clip_fade(double position, double clip_start, double clip_end,
                                  double fade_in_end, double fade_out_start);

/* ---------------------------------------------------------------------------------------
 * Engine
 * ------------------------------------------------------------------------------------- */

/* The engine behind the handle, and the audio device's callbacks. "Prepared" means that
 * engine_prepare succeeded once: after engine_release the engine keeps its playhead, flags,
 * meters and settings, and only engine_process stops rendering. Track positions are 0..15;
 * in the plugin functions a negative position is the master strip. */

/* Starts the engine's decoding and export workers; not prepared. NULL after
 * "[ERROR] failed to initialize audio engine: " + the error. */
CORVANE_API EngineHandle* engine_new(void);
/* The device must have stopped calling engine_process. The workers end before it returns.
 * NULL is a no-op. */
CORVANE_API void engine_free(EngineHandle* e);
/* For a device about to start. The rate is cut to an integer (44100.9 gives 44100). A rate
 * outside 24..768000 Hz or a buffer size outside 1..65536 frames is refused with the line
 * "failed to create audio I/O context: invalid sample rate or buffer size" and the device
 * prepared before stays as it was. At most two input and two output channels are used.
 * A second call without a release keeps the playhead, gains and mounted plugins. */
CORVANE_API void engine_prepare(EngineHandle* e, double sample_rate, uint32_t buffer_size,
                                uint16_t input_channels, uint16_t output_channels,
                                PluginProcessFn plugin_process);
/* The device callback (audio thread): never allocates, locks, waits or logs. Input
 * channels 0 and 1 go in as left and right (a mono input's right side is silent); output
 * channels 0 and 1 get the mix and every further channel silence. Any frame count is
 * served. A NULL array counts as no channels, a NULL channel reads as silence or is not
 * written. Not prepared (or released): returns at once and leaves the outputs alone. */
CORVANE_API void engine_process(EngineHandle* e, const float* const* inputs, size_t input_count,
                                float* const* outputs, size_t output_count,
                                size_t frames) CORVANE_NOEXCEPT;
/* The device stopped: engine_process does nothing from now on. */
CORVANE_API void engine_release(EngineHandle* e);
/* 16 and 4; no engine needed. */
CORVANE_API size_t engine_max_track_count(void);
CORVANE_API size_t engine_plugin_slots_per_track(void);

/* Before another project is loaded: drops queued events and cached sources, stops playback
 * and recording (with their events) and empties the master waveform. */
CORVANE_API void engine_clear_project(EngineHandle* e);
/* Imports a WAV or MP3 file; the events report how it goes (an already cached path at the
 * next poll). A path that is not UTF-8 is ignored. */
CORVANE_API void engine_import_file(EngineHandle* e, const char* path);
/* Records the input into a new 16-bit WAV file for the track at `track_position` (-1 for
 * none). False, with no event, when the path is not UTF-8 or the file cannot be made (a
 * path at which stands something other than a regular file, such as a pipe or a device:
 * "not a regular file"), when not prepared, or without input channels. A write that fails
 * later ends the recording with event 11. */
CORVANE_API bool engine_start_recording(EngineHandle* e, int64_t track_position,
                                        const char* wav_path);
/* Always queues ENGINE_EVENT_RECORDING_STATE_CHANGED ("" as the path when nothing was
 * recorded). */
CORVANE_API void engine_stop_recording(EngineHandle* e);
CORVANE_API bool engine_is_recording(EngineHandle* e);
/* Only when prepared with output channels; queues ENGINE_EVENT_PLAYBACK_STATE_CHANGED. */
CORVANE_API void engine_start_playback(EngineHandle* e);
/* Always queues ENGINE_EVENT_PLAYBACK_STATE_CHANGED. */
CORVANE_API void engine_stop_playback(EngineHandle* e);
CORVANE_API bool engine_is_playing(EngineHandle* e);
/* Seconds; 0.0 before the first prepare. */
CORVANE_API double engine_playhead_position(EngineHandle* e);
/* When prepared: NaN and infinities are ignored, a negative time seeks to 0. */
CORVANE_API void engine_seek(EngineHandle* e, double seconds);

/* Device facts: 0 before the first prepare. Channel counts are those in use (at most 2);
 * a track position past the 16 strips gives 0. */
CORVANE_API uint32_t engine_sample_rate(EngineHandle* e);
CORVANE_API uint32_t engine_buffer_size(EngineHandle* e);
CORVANE_API uint16_t engine_input_channel_count(EngineHandle* e);
CORVANE_API uint16_t engine_track_output_channel_count(EngineHandle* e, size_t track_position);
CORVANE_API uint16_t engine_master_output_channel_count(EngineHandle* e);

/* Meters in dB (the input's after its gain). Without a reading (before the first prepare,
 * or a track position past the 16 strips) they give (0.0, 0.0), which is full scale: a
 * client must not show it as a level, and shows empty meters while engine_sample_rate is
 * 0. */
CORVANE_API StereoLevels engine_input_peak_levels(EngineHandle* e);
CORVANE_API StereoLevels engine_input_average_levels(EngineHandle* e);
CORVANE_API StereoLevels engine_track_peak_levels(EngineHandle* e, size_t track_position);
CORVANE_API StereoLevels engine_track_average_levels(EngineHandle* e, size_t track_position);
CORVANE_API StereoLevels engine_master_peak_levels(EngineHandle* e);
CORVANE_API StereoLevels engine_master_average_levels(EngineHandle* e);

/* Gains by fader position: 60 x - 60 dB, 0 silent. The position is clamped to 0..1 and
 * NaN counts as 0. When prepared; a track position past the strips is ignored. */
CORVANE_API void engine_set_input_gain(EngineHandle* e, float fader);
CORVANE_API void engine_set_track_output_gain(EngineHandle* e, size_t track_position,
                                              float fader);
CORVANE_API void engine_set_master_gain(EngineHandle* e, float fader);

/* Plugin slots (when prepared; dropped otherwise). The audio thread takes the instance
 * into the slot at its next callback; an instance it lets go of comes back as
 * ENGINE_EVENT_PLUGIN_INSTANCE_RELEASED, and only then may it be destroyed. */
CORVANE_API void engine_mount_plugin(EngineHandle* e, int64_t track_position, size_t slot,
                                     void* instance);
/* A bypassed instance is still called, on silence, and its output is discarded. Out of
 * range: ignored. */
CORVANE_API void engine_bypass_plugin(EngineHandle* e, int64_t track_position, size_t slot,
                                      bool bypassed);
CORVANE_API void engine_unmount_plugin(EngineHandle* e, int64_t track_position, size_t slot);
/* Empties every slot, tracks first, then the master. */
CORVANE_API void engine_unmount_all_plugins(EngineHandle* e);
/* Installs the whole table in one step: entries 0..63 are track * 4 + slot, 64..67 the
 * master's slots; entries after the 68th are not read. NULL or fewer than 68 entries:
 * nothing is sent, with an "[ERROR] " line. */
CORVANE_API void engine_set_slot_table(EngineHandle* e, const PluginSlotEntry* table,
                                       size_t count);

/* Events. Each poll takes every pending event out of the engine (and runs the engine's
 * housekeeping): call it every few milliseconds. Never NULL. Each engine_events_get makes a
 * new record with its own string copies, freed with engine_event_free (also after its
 * list). What a and b hold per kind:
 *   0 PLAYBACK_STATE_CHANGED   a: playing 0/1
 *   1 RECORDING_STATE_CHANGED  a: recording 0/1, b: string, the file path or ""
 *   2 AUDIO_BUFFER_CREATED     a: string, the source id; b: bits of a double, seconds
 *   3 AUDIO_BUFFER_UPDATED     a: string
 *   4 AUDIO_BUFFER_COMPLETED   a: string
 *   5 AUDIO_BUFFER_FAILED      a: string; b: string, the error
 *   6 MASTER_CACHE_UPDATED, 7 EXPORT_STARTED: nothing
 *   8 EXPORT_PROGRESS          a: bits of a double, total seconds; b: seconds done
 *                              (at most one per poll: the newest)
 *   9 EXPORT_FINISHED          a: string, the path or ""; b: string, the error or ""
 *                              (both "": cancelled)
 *  10 PLUGIN_INSTANCE_RELEASED a: the instance pointer as an integer
 *  11 RECORDING_FAILED         a: string, the file path; b: string, the error. A write of the
 *                              recording failed (a full disk, the file size limit, the WAV
 *                              file's 4 GiB: "the WAV file reached its 4 GiB limit") and the
 *                              recording ended there as a stop ends it; it comes right after
 *                              kind 1 with recording 0. The file keeps every whole frame
 *                              written before the failure; its source ends where it ends.
 * A client ignores kinds it does not know (later versions may add some). Strings are
 * (uint64_t)(uintptr_t) pointers to NUL-terminated UTF-8, never NULL. A past-the-end index
 * gives NULL with an "[ERROR] " line. */
CORVANE_API EngineEventList* engine_events_poll(EngineHandle* e);
CORVANE_API size_t engine_events_len(const EngineEventList* list);
CORVANE_API EngineEvent* engine_events_get(const EngineEventList* list, size_t index);
/* Frees the strings the record owns, then the record. NULL is a no-op. */
CORVANE_API void engine_event_free(EngineEvent* event);
CORVANE_API void engine_events_free(EngineEventList* list);

/* Waveform points of "cache:///master" (the master output, when prepared), of an imported
 * source or of the recording in progress (its path): ceil((to - from) * points_per_second)
 * points, at most 2^22. An unknown id, an id that is not UTF-8 or a request that makes no
 * sense gives an empty list; never NULL. Also callable from a render thread while the GUI
 * thread waits. A past-the-end index gives {0, 0} with an "[ERROR] " line. */
CORVANE_API DecimatedSampleList* decimated_samples_fetch(EngineHandle* e, const char* source_id,
                                                         double from_sec, double to_sec,
                                                         double points_per_second);
CORVANE_API size_t decimated_samples_len(const DecimatedSampleList* list);
CORVANE_API DecimatedSample decimated_samples_get(const DecimatedSampleList* list,
                                                  size_t index);
CORVANE_API void decimated_samples_free(DecimatedSampleList* list);

/* Clip list and export. The application rebuilds the clip list on every document change
 * and hands it over whole; times are seconds. */

/* A new list of `track_count` empty tracks (at most 16, the engine's track strips; more
 * gives NULL with an "[ERROR] " line). There is no free function: the engine takes it
 * over in engine_update_playback_sequence. */
CORVANE_API PlaybackClipList* playback_clips_new(size_t track_count);
/* Appends a clip of the cached source `source_id` to the track at `track_position` (below
 * the list's track count and below 16, the engine's track strips), holding its own reference to the source. Note that the engine
 * handle comes last. A source can be added as soon as ENGINE_EVENT_AUDIO_BUFFER_CREATED came
 * for it. False, with "[WARN] failed to add clip, source buffer not found for id " +
 * AudioBufferId("<id>"), when the engine holds no such source (an id that is not UTF-8
 * counts as ""); false with an "[ERROR] " line for a track position past the list or at 16
 * or more, a NULL list, id or engine. */
CORVANE_API bool playback_clips_add(PlaybackClipList* list, size_t track_position,
                                    const char* source_id, double source_start,
                                    double track_start, double track_end, double fade_in,
                                    double fade_out, EngineHandle* engine);
/* Takes over and releases the list (also with a NULL engine, which prints an "[ERROR] "
 * line): the playback sequence made from it (per track sorted by start, near gaps closed,
 * empty clips and clips with times that are not finite dropped) goes to the audio thread.
 * Before the first engine_prepare the engine keeps it for exports and for that
 * preparation. The list must not be used afterwards. */
CORVANE_API void engine_update_playback_sequence(EngineHandle* engine, PlaybackClipList* list);

/* The chapters of an export: titles (UTF-8) and starts in seconds, in any order. The
 * engine fits them to the project when the export starts. */
CORVANE_API ExportChapterList* export_chapters_new(void);
/* A title that is not UTF-8 prints an "[ERROR] " line and is kept as given (the tag shows
 * each such byte as U+FFFD). A NULL list or title: an "[ERROR] " line, nothing added. */
CORVANE_API void export_chapters_push(ExportChapterList* list, const char* title,
                                      double start_sec);
/* NULL is a no-op. */
CORVANE_API void export_chapters_free(ExportChapterList* list);
/* The offline copy of each live plugin instance for an export. */
CORVANE_API ExportPluginMap* export_plugin_map_new(void);
/* A second insert of the same live instance replaces its copy. */
CORVANE_API void export_plugin_map_insert(ExportPluginMap* map, void* live_instance,
                                          void* offline_instance);
/* NULL is a no-op. */
CORVANE_API void export_plugin_map_free(ExportPluginMap* map);
/* Exports the current clip list (also before any engine_prepare) to a 16-bit WAV file
 * (`is_mp3` 0) or an MP3 file, creating folders; only an MP3 gets the chapter tag (NULL:
 * no chapter list at all). Copies the path, the chapters and the map: the caller frees them
 * whenever it likes. When prepared, the live strip settings are used and each live plugin
 * instance is replaced by its copy from the map (none: an empty slot); the plugin callback
 * then runs on the export worker. The outcome comes only as events: 7, then 8 now and then
 * (at most every 10 ms), then 9. The file is written beside the path under a temporary name
 * and takes the path's place only when it is whole: a failed export leaves a file already
 * there as it was. A path at which stands something other than a regular file (a pipe, a
 * device) fails with "not a regular file". Channels outside 1..2, rates outside
 * 24..768000 Hz, block sizes outside 32..65536, or an MP3 export at a rate other than
 * 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or 48000 Hz give "[ERROR] failed
 * to start export: invalid parameters" and event 9 with "invalid parameters"; a project
 * whose end lies past 2^32 frames at the rate, the same with "the project is too long to
 * export"; no file is touched. A path that is not UTF-8 (or NULL, with an
 * "[ERROR] " line) is taken as "", which fails; a NULL map prints an "[ERROR] " line and
 * counts as empty. The offline copies may be destroyed once event 9 came. */
CORVANE_API void engine_start_export(EngineHandle* e, const char* path, int32_t is_mp3,
                                     uint16_t channels, uint32_t sample_rate,
                                     uint32_t block_size,
                                     const ExportChapterList* chapters_or_null,
                                     const ExportPluginMap* plugin_map);

/* ---------------------------------------------------------------------------------------
 * Project controller
 * ------------------------------------------------------------------------------------- */

/* A new project controller: a new document with one track "Untitled Track" (id 1), empty
 * undo and redo stacks, and the update check started on its network worker. NULL only when
 * memory runs out. */
CORVANE_API ProjectController* project_new(void);
/* Releases the controller; its network worker ends by itself. NULL: no-op. */
CORVANE_API void project_free(ProjectController* p);

/* The document, its files, tracks, undo and redo: each function wraps one operation of the
 * controller. */

/* Whether the document differs from the file at `path` ("" compares with a new document).
 * True for text that is not UTF-8, and after "[ERROR] failed to check project for change: ". */
CORVANE_API bool project_has_unsaved_changes(ProjectController* p, const char* path);
/* Writes the project file. False (nothing written) for text that is not UTF-8; false after
 * "[ERROR] failed to save project: " when writing fails (a path at which stands something
 * other than a regular file, such as a pipe or a device: "not a regular file"), or (nothing
 * written) when the file would be larger than the 1 GiB a load takes: "the project file
 * would be larger than 1 GiB". */
CORVANE_API bool project_save(ProjectController* p, const char* path);
/* A PROJECT_FILE_IO_STATE_* code; 1001 without reading for text that is not UTF-8. A document
 * with more than 16 tracks (the engine's strips) is refused as corrupted, 1001, with the
 * reason in the "[ERROR] failed to load project: " line. A failed load leaves the document
 * as it was. */
CORVANE_API int64_t project_load(ProjectController* p, const char* path);
/* A new document: both stacks and the clipboard emptied, the modified flag set. */
CORVANE_API void project_reset(ProjectController* p);
/* Tracks by position (the place in the track order). 0 for a NULL handle. */
CORVANE_API size_t project_track_count(ProjectController* p);
/* -1 at or past the count. */
CORVANE_API int64_t project_track_id_at(ProjectController* p, size_t position);
/* A new "Untitled Track" at `position` (the count appends; undoable); its id. 0, nothing
 * added, with an "[ERROR] " line, for a position past the count and when the project already
 * has 16 tracks (the engine's strips). */
CORVANE_API uint64_t project_add_track(ProjectController* p, size_t position);
/* Undoable; nothing when the positions are equal or either is at or past the count. */
CORVANE_API void project_swap_tracks(ProjectController* p, size_t position_a, size_t position_b);
/* Undoable; the track's clips stay in the document. Nothing for a position at or past the
 * count. */
CORVANE_API void project_delete_track(ProjectController* p, size_t position);
/* The track's position; -1 for an unknown id. */
CORVANE_API int64_t project_track_index_of(ProjectController* p, uint64_t track_id);
/* The position of the first armed track in id order; -1 when none is armed. */
CORVANE_API int64_t project_armed_track_index(ProjectController* p);
/* The position of the first selected track in id order; -1 when none is selected. */
CORVANE_API int64_t project_selected_track_index(ProjectController* p);
/* Makes that track the only armed one (not undoable); an unknown id leaves none armed. */
CORVANE_API void project_arm_track(ProjectController* p, uint64_t track_id);
/* Undoable; nothing for a name that is not UTF-8. */
CORVANE_API void project_rename_track(ProjectController* p, uint64_t track_id, const char* name);
/* The track's name (string_free); "" for an unknown id, and for a name holding a NUL. */
CORVANE_API char* project_track_name(ProjectController* p, uint64_t track_id);
/* Track flags and gains (fader positions) by id: false or 0.0 for an unknown id. The
 * setters and toggles change the track directly: no undo step, modified flag untouched. */
CORVANE_API bool project_track_is_selected(ProjectController* p, uint64_t track_id);
CORVANE_API bool project_track_is_armed(ProjectController* p, uint64_t track_id);
CORVANE_API double project_track_input_gain(ProjectController* p, uint64_t track_id);
/* Stores the gain unclamped and returns it; 0.0 for an unknown id; NaN and infinities are
 * refused (the stored gain is returned). */
CORVANE_API double project_set_track_input_gain(ProjectController* p, uint64_t track_id, double gain);
CORVANE_API double project_track_output_gain(ProjectController* p, uint64_t track_id);
/* As project_set_track_input_gain. */
CORVANE_API double project_set_track_output_gain(ProjectController* p, uint64_t track_id, double gain);
CORVANE_API bool project_track_is_mute(ProjectController* p, uint64_t track_id);
/* The new value; false, nothing changed, for an unknown id. */
CORVANE_API bool project_toggle_track_mute(ProjectController* p, uint64_t track_id);
CORVANE_API bool project_track_is_solo(ProjectController* p, uint64_t track_id);
/* The new value; false, nothing changed, for an unknown id. */
CORVANE_API bool project_toggle_track_solo(ProjectController* p, uint64_t track_id);
/* The clips listed under the track id (a deleted track's too); 0 when there is no list. */
CORVANE_API size_t project_clip_count(ProjectController* p, uint64_t track_id);
/* -1 at or past the count, or when there is no list. */
CORVANE_API int64_t project_clip_id_at(ProjectController* p, uint64_t track_id, size_t index);
/* Undo and redo; each does nothing on an empty stack. */
CORVANE_API bool project_can_undo(ProjectController* p);
CORVANE_API bool project_can_redo(ProjectController* p);
CORVANE_API void project_undo(ProjectController* p);
CORVANE_API void project_redo(ProjectController* p);
/* Whether the clip arrangement or track order may have changed since the last call (the
 * engine's clip list must then be rebuilt); clears the flag. */
CORVANE_API bool project_take_modified_flag(ProjectController* p);

/* Clips, selection, the clipboard and the recording clip. */

/* A clip playing 0..source_duration of the source, lying from start_sec on the track at
 * `track_position`, trimming what it covers (one undo step); its id. A path that is not
 * UTF-8 is taken as "". 0, nothing added, for a position at or past the count, a negative
 * duration or start, NaN or an infinity, or a start so far from 0 that the clip would not
 * keep its length (track length equal to source length within one sample at 768 kHz). */
CORVANE_API uint64_t project_add_clip(ProjectController* p, size_t track_position, const char* source_path,
                                      double source_duration, double start_sec);
/* The clip's source path (string_free); NULL for an unknown clip (not to be freed). */
CORVANE_API char* project_clip_source_id(ProjectController* p, uint64_t clip_id);
/* Clip getters: {0, 0}, 0.0 or false for an unknown clip. Times in seconds. */
CORVANE_API AudioRegion project_clip_source_region(ProjectController* p, uint64_t clip_id);
CORVANE_API AudioRegion project_clip_track_region(ProjectController* p, uint64_t clip_id);
CORVANE_API double project_clip_fade_in(ProjectController* p, uint64_t clip_id);
CORVANE_API double project_clip_fade_out(ProjectController* p, uint64_t clip_id);
CORVANE_API double project_clip_source_duration(ProjectController* p, uint64_t clip_id);
CORVANE_API bool project_clip_is_selected(ProjectController* p, uint64_t clip_id);
CORVANE_API bool project_clip_is_recording(ProjectController* p, uint64_t clip_id);
/* Selection: direct, never undoable. An unknown track id leaves no track selected. */
CORVANE_API void project_select_track(ProjectController* p, uint64_t track_id);
/* Only that clip selected (none for an unknown id). */
CORVANE_API void project_select_clip(ProjectController* p, uint64_t clip_id);
/* Hits the clips on the listed tracks that overlap the region (a negative to_sec: no upper
 * bound); `raw_style` 1, 2, 3 is SELECTION_STYLE_MONO, UNION, TOGGLE, any other value EMPTY.
 * An empty vector changes nothing; NULL vector or region: nothing. */
CORVANE_API void project_select_clips(ProjectController* p, const U64Vec* track_ids, const AudioRegion* region,
                                      int64_t raw_style);
CORVANE_API void project_deselect_all_clips(ProjectController* p);
/* False for a NULL handle. */
CORVANE_API bool project_has_selected_clips(ProjectController* p);
/* False for a NULL handle. */
CORVANE_API bool project_has_selected_chapters(ProjectController* p);
/* Undoable clip edits; nothing for an unknown clip. The fade setters refuse NaN and
 * infinities (nothing changes). */
CORVANE_API void project_set_clip_fade_in(ProjectController* p, uint64_t clip_id, double seconds);
CORVANE_API void project_set_clip_fade_out(ProjectController* p, uint64_t clip_id, double seconds);
/* Nothing for a NULL region. */
CORVANE_API void project_adjust_clip_region(ProjectController* p, uint64_t clip_id,
                                            const AudioRegion* new_track_region);
/* Nothing for a NULL region, a negative to_sec, or a to_sec before from_sec. */
CORVANE_API void project_cut_clip_by_region(ProjectController* p, uint64_t clip_id, const AudioRegion* region);
CORVANE_API void project_delete_clip(ProjectController* p, uint64_t clip_id);
CORVANE_API void project_delete_selected_clips(ProjectController* p);
/* Closes the empty stretch of the track at time_sec. */
CORVANE_API void project_remove_gap(ProjectController* p, uint64_t track_id, double time_sec);
/* The offsets a move of the selected clips may take; 0 without a selection. */
CORVANE_API double project_limit_move_offset_sec(ProjectController* p, double proposed);
CORVANE_API int64_t project_limit_move_offset_index(ProjectController* p, int64_t proposed);
/* Moves the selected clips as one undo step; false, nothing moved, when refused (a track
 * offset leaving the order, NaN or an infinity, or a clip taken so far that it would not
 * keep its length, as in project_add_clip; past the largest time none does). */
CORVANE_API bool project_shift_selected_clips(ProjectController* p, int64_t track_offset, double seconds);
/* The clipboard. */
CORVANE_API bool project_can_paste(ProjectController* p);
/* Copies the selected clips; with `cut` they are then deleted (undoable). */
CORVANE_API void project_copy_selected_clips(ProjectController* p, bool cut);
/* Pastes the clipboard at time_sec, selected (undoable); the pasted span's length, 0.0 when
 * nothing was pasted (empty clipboard, a negative time, NaN or an infinity, or a clip put so
 * far that it would not keep its length, as in project_add_clip). */
CORVANE_API double project_paste(ProjectController* p, double time_sec);
/* Regions over the tracks at positions first_position <= p < end_position (a negative
 * to_sec: no upper bound). Copying fills the clipboard (not undoable); cutting copies, then
 * deletes; deleting is undoable. Nothing for a NULL region, or for a to_sec (not negative)
 * before from_sec. */
CORVANE_API void project_copy_clips_in_region(ProjectController* p, size_t first_position, size_t end_position,
                                              const AudioRegion* region);
CORVANE_API void project_cut_clips_in_region(ProjectController* p, size_t first_position, size_t end_position,
                                             const AudioRegion* region);
CORVANE_API void project_delete_clips_in_region(ProjectController* p, size_t first_position, size_t end_position,
                                                const AudioRegion* region);
/* The recording clip: a zero-length clip at the stored playhead on the armed track (a path
 * that is not UTF-8 is taken as ""); nothing while one exists, with no track armed, or with
 * the playhead before 0. */
CORVANE_API void project_begin_recording_clip(ProjectController* p, const char* wav_path);
/* Grows the clip to the stored playhead; its id, -1 without a recording clip. */
CORVANE_API int64_t project_update_recording_clip(ProjectController* p);
/* The clip and the trims of what it covers become one undo step; false without one. */
CORVANE_API bool project_end_recording_clip(ProjectController* p);

/* Chapters, settings, plugin slots and the sources the clips use. Chapter and clip times are
 * in seconds. */

/* Chapters. Each edit but the selection is one undo step; none sets the modified flag. */
CORVANE_API size_t project_chapter_count(ProjectController* p);
/* The chapter at `index` in start order (re-sorted at each insertion or removal); -1 at or
 * past the count. */
CORVANE_API int64_t project_chapter_id_at(ProjectController* p, size_t index);
/* A new "Untitled Chapter" at `start_sec`; a start that is not finite is refused with an
 * "[ERROR] " line. */
CORVANE_API void project_add_chapter(ProjectController* p, double start_sec);
/* An unknown id records nothing. */
CORVANE_API void project_delete_chapter(ProjectController* p, uint64_t chapter_id);
/* Moves the chapter; the order stays until the next insertion or removal. A start that is
 * not finite is refused with an "[ERROR] " line. */
CORVANE_API void project_shift_chapter(ProjectController* p, uint64_t chapter_id,
                                       double new_start_sec);
/* A title that is not UTF-8 changes nothing. */
CORVANE_API void project_rename_chapter(ProjectController* p, uint64_t chapter_id,
                                        const char* title);
/* That chapter becomes the only selected one (an unknown id: none); not undoable. */
CORVANE_API void project_select_chapter(ProjectController* p, uint64_t chapter_id);
/* No chapter stays selected. */
CORVANE_API void project_deselect_chapter(ProjectController* p);
/* The title (a new string); "" for a title holding a NUL, and "" with an "[ERROR] " line for
 * an unknown id. */
CORVANE_API char* project_chapter_title(ProjectController* p, uint64_t chapter_id);
/* The start in seconds; 0.0 for an unknown id. */
CORVANE_API double project_chapter_start(ProjectController* p, uint64_t chapter_id);
/* false for an unknown id. */
CORVANE_API bool project_chapter_is_selected(ProjectController* p, uint64_t chapter_id);

/* Settings. The sample rate, zoom and playhead change directly (the sample rate is never
 * written to the file); the master gain is one undo step per call. Each setter returns the
 * value stored; a value refused with an "[ERROR] " line leaves the stored one. */
/* Stores the engine's rate and returns it. */
CORVANE_API uint64_t project_set_sample_rate(ProjectController* p, uint64_t rate_hz);
/* 0 in a new document. */
CORVANE_API uint64_t project_sample_rate(ProjectController* p);
/* The zoom, kept within 0.25..24000 pixels per second; NaN is refused. */
CORVANE_API double project_set_pixels_per_second(ProjectController* p, double pps);
CORVANE_API double project_pixels_per_second(ProjectController* p);
/* Stored as given; a position that is not finite is refused. */
CORVANE_API double project_set_playhead_position(ProjectController* p, double seconds);
CORVANE_API double project_playhead_position(ProjectController* p);
/* The fader position, kept within 0..1 by the edit; NaN is refused (no undo step). */
CORVANE_API double project_set_master_gain(ProjectController* p, double fader);
CORVANE_API double project_master_gain(ProjectController* p);

/* The distinct source paths of every stored clip (deleted tracks' and the recording clip's
 * included), in no promised order. A snapshot; NULL only for a NULL handle. */
CORVANE_API AudioBufferList* project_audio_buffer_list(ProjectController* p);
CORVANE_API size_t audio_buffer_list_len(const AudioBufferList* l);
/* The path at `index` (a new string); "" for a path holding a NUL, and "" with an "[ERROR] "
 * line at or past the length. */
CORVANE_API char* audio_buffer_list_get(const AudioBufferList* l, size_t index);
/* Frees the paths and the list. NULL is a no-op. */
CORVANE_API void audio_buffer_list_free(AudioBufferList* l);

/* Plugin slots: a negative track id means the master strip, slot indexes are 0..3. None of
 * these is undoable or sets the modified flag. */
/* A new slot record with copies of both texts and `state_len` bytes takes the slot; the
 * record it replaces is removed. Writes the new id and the replaced one (-1: the slot was
 * empty); an unknown track writes -1 to both (an id is used up all the same). A text that
 * is not UTF-8 does nothing and writes neither output, so preset them to -1. A slot index
 * outside 0..3 writes -1 to both with an "[ERROR] " line. */
CORVANE_API void project_load_plugin(ProjectController* p, int64_t track_id, int64_t slot_index,
                                     const char* description_id, const char* plugin_name,
                                     const uint8_t* state, size_t state_len,
                                     int64_t* out_new_slot_id, int64_t* out_replaced_slot_id);
/* Empties the slot and removes its record: true and its id; false and -1 when the slot was
 * empty or the track unknown. */
CORVANE_API bool project_unload_plugin(ProjectController* p, int64_t track_id, int64_t slot_index,
                                       int64_t* out_removed_slot_id);
/* Exchanges two slots' records, across strips too; nothing when a track is unknown. */
CORVANE_API void project_swap_plugins(ProjectController* p, int64_t track_a, int64_t slot_a,
                                      int64_t track_b, int64_t slot_b);
/* The record id the slot holds; -1 for an empty slot, an unknown track or an index outside
 * 0..3. */
CORVANE_API int64_t project_plugin_slot_id_at(ProjectController* p, int64_t track_id,
                                              int64_t slot_index);
/* The record's plugin description id (a new string); "" for an unknown id. */
CORVANE_API char* project_plugin_slot_description_id(ProjectController* p, uint64_t slot_id);
/* The record's plugin name (a new string); "" for an unknown id. */
CORVANE_API char* project_plugin_slot_name(ProjectController* p, uint64_t slot_id);
/* The byte length of the record's state; -1 for an unknown id. */
CORVANE_API int64_t project_plugin_slot_state_size(ProjectController* p, uint64_t slot_id);
/* Copies the whole state into `dest`; `length` must equal the stored length (otherwise false
 * with an "[ERROR] " line). false and nothing copied for an unknown id. */
CORVANE_API bool project_plugin_slot_copy_state(ProjectController* p, uint64_t slot_id,
                                                size_t length, uint8_t* dest);
/* Replaces the record's state with a copy of `length` bytes; an unknown id: nothing. */
CORVANE_API void project_set_plugin_slot_state(ProjectController* p, uint64_t slot_id,
                                               const uint8_t* data, size_t length);
/* false for an unknown id. */
CORVANE_API bool project_plugin_slot_is_bypassed(ProjectController* p, uint64_t slot_id);
/* An unknown id: nothing. */
CORVANE_API void project_set_plugin_slot_bypassed(ProjectController* p, uint64_t slot_id,
                                                  bool bypassed);
/* Every occupied slot: the tracks in ascending id order, each slot 0 to 3, then the master's.
 * A snapshot; NULL only for a NULL handle. */
CORVANE_API PluginSlotList* project_plugin_slot_list(ProjectController* p);
CORVANE_API size_t plugin_slot_list_len(const PluginSlotList* l);
/* The entry's slot record id; past the length 0 with an "[ERROR] " line. */
CORVANE_API uint64_t plugin_slot_list_slot_id(const PluginSlotList* l, size_t index);
/* The entry's track id, -1 for the master; past the length -1 with an "[ERROR] " line. */
CORVANE_API int64_t plugin_slot_list_track_id(const PluginSlotList* l, size_t index);
/* The entry's slot index 0..3; past the length 0 with an "[ERROR] " line. */
CORVANE_API size_t plugin_slot_list_slot_index(const PluginSlotList* l, size_t index);
/* NULL is a no-op. */
CORVANE_API void plugin_slot_list_free(PluginSlotList* l);

/* ---------------------------------------------------------------------------------------
 * Services: recent files and the update check
 * ------------------------------------------------------------------------------------- */

/* The recent-files list, newest first. Paths that are not UTF-8 change nothing. The services
 * print their own "[Error] " and "[ERROR] " lines. */
/* Where the list file is. */
CORVANE_API void recent_files_set_path(ProjectController* p, const char* list_path);
/* Reads the list file at the first call; the number of entries, at most 10 (0 when the file
 * could not be read). */
CORVANE_API size_t recent_files_count(ProjectController* p);
/* The entry at `index` (a new string); "" at or past the entries held, or for a path holding
 * a NUL. */
CORVANE_API char* recent_files_entry_at(ProjectController* p, size_t index);
/* Moves the path, or inserts it, to the front and rewrites the list file. */
CORVANE_API void recent_files_insert_or_update(ProjectController* p, const char* path);
/* Removes the path; the file is rewritten only when the path was there. */
CORVANE_API void recent_files_delete(ProjectController* p, const char* path);
/* Empties the list and writes "[]". */
CORVANE_API void recent_files_clear(ProjectController* p);

/* The update check. Strings that are not UTF-8 make a call do nothing. */
/* Asks the update service on the network worker; `settings_path` holds the version ignored. */
CORVANE_API void update_check_start(ProjectController* p, const char* settings_path,
                                    const char* version, const char* build);
/* Takes the reply of the pending query, if it has come. Cheap: call it every few ms. */
CORVANE_API void update_check_poll(ProjectController* p);
/* The newer version offered (a new string); "" when there is none. */
CORVANE_API char* update_check_latest_version(ProjectController* p);
/* Stops offering the newer version and writes it to the settings file. */
CORVANE_API void update_check_ignore_latest_version(ProjectController* p,
                                                    const char* settings_path);

/* ---------------------------------------------------------------------------------------
 * Process dispatcher
 * ------------------------------------------------------------------------------------- */

/* The process dispatcher runs one child program at a time on its worker thread ("Calderwyn
 * IPC Dispatcher Worker Thread", 100 ms cycle) and reports how each run ended. The program
 * is a path taken exactly as given (no PATH search) and the arguments reach the child
 * unchanged: no shell is involved. The child inherits the standard streams, the
 * environment and the working folder. No function here waits for the worker. */

/* Starts the worker. NULL after "[ERROR] failed to create IPC dispatcher: " + cause. */
CORVANE_API IpcDispatcher* ipc_dispatcher_new(void);
/* Closes the command channel and returns at once; the worker ends within a cycle. A child
 * that still runs goes on running (it is reaped in the background when it ends). NULL is a
 * no-op. */
CORVANE_API void ipc_dispatcher_free(IpcDispatcher* dispatcher);
/* Asks for a run of `program` with the first `arg_count` strings of `args`. Text that is
 * not UTF-8, and a NULL element, is passed as "". Ignored by the worker while a child runs.
 * A negative count, or NULL `args` with a positive count, is refused with an "[ERROR] "
 * line and nothing is sent. */
CORVANE_API void ipc_dispatcher_execute(IpcDispatcher* dispatcher, const char* program,
                                        const char* const* args, int32_t arg_count);
/* Asks to kill the running child (reported as IPC_STATUS_CANCELLED); nothing while idle. */
CORVANE_API void ipc_dispatcher_cancel(IpcDispatcher* dispatcher);
/* Takes at most one report: NULL when none is waiting, else a new int32 holding
 * IPC_STATUS_COMPLETED (exit code 0), IPC_STATUS_FAILED (other exit code, or the child
 * could not be started or watched) or IPC_STATUS_CANCELLED. Prints
 * "[DEBUG] IPC update received: " + the report. */
CORVANE_API int32_t* ipc_dispatcher_poll(IpcDispatcher* dispatcher);
/* Releases a status returned by ipc_dispatcher_poll. NULL is a no-op. */
CORVANE_API void ipc_dispatcher_status_free(int32_t* status);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* CORVANE_FFI_H */
