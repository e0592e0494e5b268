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
  ENGINE_EVENT_PLUGIN_INSTANCE_RELEASED = 10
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

/* ---------------------------------------------------------------------------------------
 * Project controller
 * ------------------------------------------------------------------------------------- */

/* ---------------------------------------------------------------------------------------
 * Services: recent files and the update check
 * ------------------------------------------------------------------------------------- */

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
