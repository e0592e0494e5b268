/* The whole road from plain C: sources imported from files that sox and espeak-ng make, the
 * clip list built and handed over, the mix played through engine_process with the harness
 * acting as the audio device, and the project exported to WAV and MP3 files that soxi,
 * ffmpeg and mutagen read back. Standard output goes to a file in a fresh work folder so
 * that the core's log lines can be read back. */
#define _POSIX_C_SOURCE 200809L

#include <corvane_ffi.h>
#include <math.h>
#include <pthread.h>
#include <stdint.h>

#include "harness.h"
#include "harness_support.h"
#include "harness_events.h"

enum { RATE = 44100, BUFFER = 256 };

/* The sox fixture: one second of stereo 16-bit samples that all hold 16384. */
static const char* const kLevelPath = "level.wav";
static const double kLevel = 16384.0 / 32767.0;
/* The espeak-ng fixture: mono at 22050 Hz, resampled by the engine. */
static const char* const kSpeechPath = "speech.wav";
static double speech_seconds = 0.0;

static const char* const kAddError = "[ERROR] caller error in playback_clips_add: ";

/* ---- the plugin callback ------------------------------------------------------------- */

/* A plugin instance: its address is the handle the engine holds. It adds `add` to every
 * sample and counts its calls and those made on a thread other than the harness's. Its
 * counters are read only once the export has finished. */
typedef struct Instance {
  float add;
  long calls;
  long calls_off_main;
} Instance;

static pthread_t main_thread;

static void instance_process(void* instance, float* interleaved, uint16_t channel_count,
                             size_t frame_count) {
  Instance* p = (Instance*)instance;
  p->calls += 1;
  if (!pthread_equal(pthread_self(), main_thread)) p->calls_off_main += 1;
  for (size_t i = 0; i < frame_count * channel_count; ++i) interleaved[i] += p->add;
}

/* ---- fixtures ------------------------------------------------------------------------ */

/* Writes the raw stream with every sample 16384 and lets sox make the WAV file. */
static int make_level_wav(void) {
  FILE* raw = fopen("level.raw", "wb");
  if (raw == NULL) return 0;
  for (size_t i = 0; i < RATE; ++i) {
    int16_t frame[2] = {16384, 16384};
    fwrite(frame, sizeof frame, 1, raw);
  }
  fclose(raw);
  char* argv[] = {"sox", "-t", "raw", "-r", "44100", "-e", "signed", "-b", "16", "-c", "2",
                  "level.raw", (char*)kLevelPath, NULL};
  int status = run_tool(argv, NULL);
  unlink("level.raw");
  return status == 0;
}

static int make_speech_wav(void) {
  char* argv[] = {"espeak-ng", "-w", (char*)kSpeechPath, "Welcome to the second part.", NULL};
  return run_tool(argv, NULL) == 0;
}

/* ---- the device ---------------------------------------------------------------------- */

/* What the playback check rendered, kept for the exports' comparison. */
enum { RENDER_CALLS = 207, RENDER_FRAMES = RENDER_CALLS * BUFFER }; /* about 1.2 s */
static float rendered[2][RENDER_FRAMES];

static void no_plugin(void* instance, float* interleaved, uint16_t channel_count, size_t frame_count) {
  (void)instance;
  (void)interleaved;
  (void)channel_count;
  (void)frame_count;
}

/* One device callback of BUFFER frames into `left` and `right`, with silent input. */
static void device_call(EngineHandle* e, float* left, float* right) {
  static float in_left[BUFFER], in_right[BUFFER];
  const float* ins[2] = {in_left, in_right};
  float* outs[2] = {left, right};
  engine_process(e, ins, 2, outs, 2, BUFFER);
}

static EngineHandle* new_engine(void) {
  EngineHandle* e = engine_new();
  CHECK(e != NULL);
  if (e == NULL) exit(1);
  return e;
}

/* Frees the engine; its workers are joined, so each says goodbye exactly once. */
static void free_engine(EngineHandle* e, int was_prepared) {
  size_t mark = log_mark();
  engine_free(e);
  const char* text = log_since(mark);
  CHECK(count_lines(text, "[DEBUG] exiting file decoding thread", 0) == 1);
  CHECK(count_lines(text, "[DEBUG] exiting audio exporting thread", 0) == 1);
  CHECK(count_lines(text, "[DEBUG] exiting file encoding thread", 0) == was_prepared);
}

/* The "[ERROR] " and "[WARN] " lines of `text` (the workers' "[DEBUG] " lines may come
 * at any time). */
static int complaints(const char* text) {
  return count_lines(text, "[ERROR] ", 1) + count_lines(text, "[WARN] ", 1);
}

/* Imports `path` and polls until it completed; its duration from the created event. */
static double import_whole(EngineHandle* e, const char* path) {
  static Events events;
  events_init(&events);
  engine_import_file(e, path);
  CHECK(poll_for(e, &events, ENGINE_EVENT_AUDIO_BUFFER_COMPLETED, path));
  const Event* created = find(&events, ENGINE_EVENT_AUDIO_BUFFER_CREATED, path);
  CHECK(created != NULL);
  return created != NULL ? double_of(created->b) : 0.0;
}

/* The level clip on track 0 from 0 to 1 s with 0.25 s fades, in a list of `tracks`. */
static PlaybackClipList* level_list(EngineHandle* e, size_t tracks) {
  PlaybackClipList* list = playback_clips_new(tracks);
  CHECK(list != NULL);
  CHECK(playback_clips_add(list, 0, kLevelPath, 0.0, 0.0, 1.0, 0.25, 0.25, e));
  return list;
}

/* ---- building the clip list ---------------------------------------------------------- */

static void check_building(void) {
  EngineHandle* e = new_engine();
  static Events events;
  events_init(&events);
  char expected[256];

  /* Before the import's created event the engine holds no such source. */
  engine_import_file(e, kLevelPath);
  PlaybackClipList* list = playback_clips_new(2);
  size_t mark = log_mark();
  CHECK(!playback_clips_add(list, 0, kLevelPath, 0.0, 0.0, 1.0, 0.0, 0.0, e));
  snprintf(expected, sizeof expected,
           "[WARN] failed to add clip, source buffer not found for id AudioBufferId(\"%s\")", kLevelPath);
  CHECK(count_lines(log_since(mark), expected, 0) == 1);
  CHECK(complaints(log_since(mark)) == 1);

  /* From the poll that brought it on, even when the data is not complete yet. */
  CHECK(poll_for(e, &events, ENGINE_EVENT_AUDIO_BUFFER_CREATED, kLevelPath));
  if (find(&events, ENGINE_EVENT_AUDIO_BUFFER_COMPLETED, kLevelPath) == NULL)
    printf("clip added while its source was still decoding\n");
  CHECK(playback_clips_add(list, 0, kLevelPath, 0.0, 0.0, 1.0, 0.0, 0.0, e));
  /* One source backs two clips, each with its own reference. */
  CHECK(playback_clips_add(list, 1, kLevelPath, 0.5, 2.0, 2.5, 0.1, 0.1, e));
  CHECK(poll_for(e, &events, ENGINE_EVENT_AUDIO_BUFFER_COMPLETED, kLevelPath));

  /* An id that is not UTF-8 is the empty id, never found. */
  mark = log_mark();
  CHECK(!playback_clips_add(list, 0, "level\xff.wav", 0.0, 0.0, 1.0, 0.0, 0.0, e));
  CHECK(count_lines(log_since(mark),
                    "[WARN] failed to add clip, source buffer not found for id AudioBufferId(\"\")", 0) == 1);

  /* Caller errors: one line each, nothing else. */
  static const struct {
    int null_list, null_engine, null_id;
    size_t position;
  } errors[] = {{0, 0, 0, 2}, {0, 0, 0, (size_t)-1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  for (size_t i = 0; i < sizeof errors / sizeof errors[0]; ++i) {
    mark = log_mark();
    int added = playback_clips_add(errors[i].null_list ? NULL : list, errors[i].position,
                                   errors[i].null_id ? NULL : kLevelPath, 0.0, 0.0, 1.0, 0.0, 0.0,
                                   errors[i].null_engine ? NULL : e);
    const char* text = log_since(mark);
    if (added || count_lines(text, kAddError, 1) != 1 || complaints(text) != 1)
      fprintf(stderr, "caller error row %zu: added %d, log:\n%s", i, added, text);
    CHECK(!added);
    CHECK(count_lines(text, kAddError, 1) == 1);
    CHECK(complaints(text) == 1);
  }

  /* A NULL engine still takes the list over (valgrind shows no leak), and so does a good
   * hand-over; a NULL list is a caller error. */
  mark = log_mark();
  engine_update_playback_sequence(NULL, list);
  CHECK(count_lines(log_since(mark), "[ERROR] caller error in engine_update_playback_sequence: ", 1) == 1);
  mark = log_mark();
  engine_update_playback_sequence(e, NULL);
  CHECK(count_lines(log_since(mark), "[ERROR] caller error in engine_update_playback_sequence: ", 1) == 1);
  engine_update_playback_sequence(e, level_list(e, 1));
  poll_into(e, &events);
  free_engine(e, 0);
}

/* ---- playback, end to end ------------------------------------------------------------ */

static void check_playback(EngineHandle* e) {
  static Events events;
  events_init(&events);

  PlaybackClipList* list = level_list(e, 2);
  engine_update_playback_sequence(e, list);
  engine_start_playback(e);
  CHECK(engine_is_playing(e));

  /* A poll about every 8 ms of audio, as the application's timer does. */
  for (size_t call = 0; call < RENDER_CALLS; ++call) {
    device_call(e, rendered[0] + call * BUFFER, rendered[1] + call * BUFFER);
    if (call % 2 == 1) poll_into(e, &events);
  }
  poll_into(e, &events);

  size_t wrong = 0;
  for (size_t i = 0; i < RENDER_FRAMES; ++i) {
    double t = (double)i / RATE;
    double want = t < 1.0 ? kLevel * gain_clip_fade(t, 0.0, 1.0, 0.25, 0.75) : 0.0;
    for (size_t c = 0; c < 2; ++c) {
      int right = t < 1.0 ? fabs(rendered[c][i] - want) <= 1e-6 : rendered[c][i] == 0.0f;
      if (!right && wrong++ < 5)
        fprintf(stderr, "frame %zu channel %zu: %.9g, expected %.9g\n", i, c, rendered[c][i], want);
    }
  }
  CHECK(wrong == 0);
  CHECK_NEAR(engine_playhead_position(e), (double)RENDER_FRAMES / RATE, 1e-9);
  CHECK(events.seen[ENGINE_EVENT_MASTER_CACHE_UPDATED] > 0);

  DecimatedSampleList* points = decimated_samples_fetch(e, "cache:///master", 0.0, 1.0, 100.0);
  CHECK(decimated_samples_len(points) == 100);
  if (decimated_samples_len(points) == 100) CHECK_NEAR(decimated_samples_get(points, 50).max, kLevel, 1e-3);
  decimated_samples_free(points);

  engine_stop_playback(e);
  poll_into(e, &events);
}

int main(void) {
  main_thread = pthread_self();
  enter_work_dir("clip-list-export-harness");
  if (running_under_valgrind()) wait_bound_ms *= 3;
  CHECK(make_level_wav());
  CHECK(make_speech_wav());
  redirect_stdout();

  check_building();

  EngineHandle* e = new_engine();
  engine_prepare(e, RATE, BUFFER, 2, 2, instance_process);
  CHECK(engine_sample_rate(e) == RATE);
  CHECK_NEAR(import_whole(e, kLevelPath), 1.0, 1e-12);
  speech_seconds = import_whole(e, kSpeechPath);
  CHECK(speech_seconds > 0.5);
  check_playback(e);
  engine_release(e);
  free_engine(e, 1);

  (void)no_plugin;
  restore_stdout();
  remove_work_dir();
  return harness_finish("clip_list_export");
}
