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
  return raw_to_wav("level.raw", "2", kLevelPath);
}

static int make_speech_wav(void) {
  char* argv[] = {"espeak-ng", "-w", (char*)kSpeechPath, "Welcome to the second part.", NULL};
  return run_tool(argv, NULL) == 0;
}

/* ---- the device ---------------------------------------------------------------------- */

/* What the playback check rendered, kept for the exports' comparison. */
enum { RENDER_CALLS = 207, RENDER_FRAMES = RENDER_CALLS * BUFFER }; /* about 1.2 s */
static float rendered[2][RENDER_FRAMES];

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

  /* The engine has 16 track strips: a clip on a 17th track would never be heard, yet count
   * in an export's length, so no list has more tracks, and a clip past them is refused. */
  const size_t too_many[] = {17, (size_t)-1};
  for (size_t i = 0; i < sizeof too_many / sizeof too_many[0]; ++i) {
    mark = log_mark();
    CHECK(playback_clips_new(too_many[i]) == NULL);
    CHECK(count_lines(log_since(mark), "[ERROR] caller error in playback_clips_new: ", 1) == 1);
    CHECK(complaints(log_since(mark)) == 1);
  }
  PlaybackClipList* wide = playback_clips_new(16);
  CHECK(playback_clips_add(wide, 15, kLevelPath, 0.0, 0.0, 1.0, 0.0, 0.0, e));
  mark = log_mark();
  CHECK(!playback_clips_add(wide, 16, kLevelPath, 0.0, 2.0, 3.0, 0.0, 0.0, e));
  CHECK(count_lines(log_since(mark), kAddError, 1) == 1);
  CHECK(complaints(log_since(mark)) == 1);
  engine_update_playback_sequence(e, wide);
  poll_into(e, &events);

  /* A cleared project takes its sources along, also for a list being built. */
  engine_clear_project(e);
  mark = log_mark();
  CHECK(!playback_clips_add(list, 0, kLevelPath, 0.0, 0.0, 1.0, 0.0, 0.0, e));
  CHECK(count_lines(log_since(mark), expected, 0) == 1);
  poll_into(e, &events);
  CHECK(import_whole(e, kLevelPath) == 1.0);
  CHECK(playback_clips_add(list, 0, kLevelPath, 0.0, 0.0, 1.0, 0.0, 0.0, e));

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

/* ---- exports ------------------------------------------------------------------------- */

/* What the events of one export showed. */
typedef struct ExportRun {
  double expected_total; /* what every progress event's a must read */
  size_t progress;       /* progress events */
  size_t progress_wrong; /* with another total, a done not growing, or not below the total */
  size_t out_of_order;   /* started twice, progress outside started..finished, ... */
  size_t started;
  size_t finished;
  double last_done;
  char path[EVENT_TEXT]; /* the finished event's a and b */
  char error[EVENT_TEXT];
} ExportRun;

static int observe_export(const EngineEvent* record, void* context) {
  ExportRun* run = (ExportRun*)context;
  switch (record->kind) {
    case ENGINE_EVENT_EXPORT_STARTED:
      run->out_of_order += run->started > 0 || run->finished > 0;
      run->started += 1;
      return 1;
    case ENGINE_EVENT_EXPORT_PROGRESS: {
      double total = double_of(record->a), done = double_of(record->b);
      run->out_of_order += run->started != 1 || run->finished > 0;
      run->progress_wrong += total != run->expected_total || done <= run->last_done || done >= total;
      run->last_done = done;
      run->progress += 1;
      return 0; /* a long export would fill the list */
    }
    case ENGINE_EVENT_EXPORT_FINISHED:
      run->finished += 1;
      snprintf(run->path, sizeof run->path, "%s", (const char*)(uintptr_t)record->a);
      snprintf(run->error, sizeof run->error, "%s", (const char*)(uintptr_t)record->b);
      return 1;
    default:
      return 1;
  }
}

/* Starts an export and polls until it finished (bounded); what its events showed. */
static ExportRun run_export(EngineHandle* e, const char* path, int32_t is_mp3, uint16_t channels,
                            uint32_t sample_rate, uint32_t block_size, const ExportChapterList* chapters,
                            const ExportPluginMap* map, double expected_total) {
  static Events events;
  events_init(&events);
  ExportRun run;
  memset(&run, 0, sizeof run);
  run.expected_total = expected_total;
  run.last_done = 0.0;
  events.observer = observe_export;
  events.observer_context = &run;
  engine_start_export(e, path, is_mp3, channels, sample_rate, block_size, chapters, map);
  double start = now_ms();
  while (run.finished == 0 && now_ms() - start <= (double)wait_bound_ms) {
    poll_into(e, &events);
    if (run.finished == 0) sleep_ms(8);
  }
  CHECK(run.finished == 1);
  /* Nothing more arrives for this export. */
  poll_into(e, &events);
  CHECK(run.finished == 1);
  CHECK(run.out_of_order == 0);
  CHECK(run.progress_wrong == 0);
  return run;
}

/* The blocks of 32 frames an export of a project ending at `end` renders: the first after
 * which the playhead, advanced in double precision, is not below the end. */
static size_t export_frames(double end, double rate) {
  double t = 0.0;
  size_t blocks = 0;
  do {
    t += 32.0 / rate;
    blocks += 1;
  } while (t < end);
  return blocks * 32;
}

static uint32_t le32(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
static uint16_t le16(const unsigned char* p) { return (uint16_t)(p[0] | p[1] << 8); }

/* A 16-bit PCM WAV file as the export writes it: RIFF, a format chunk, a data chunk. */
typedef struct Wav {
  unsigned char* bytes;
  size_t size;
  int well_formed; /* RIFF size 36 + data, PCM format chunk of 16 bytes, data to the end */
  uint16_t channels;
  uint32_t rate;
  uint32_t byte_rate;
  uint16_t block_align;
  uint16_t bits;
  size_t frames;
  const unsigned char* data;
} Wav;

static Wav read_wav(const char* path) {
  Wav w;
  memset(&w, 0, sizeof w);
  w.bytes = (unsigned char*)read_file(path, &w.size);
  if (w.bytes == NULL || w.size < 44) return w;
  const unsigned char* b = w.bytes;
  uint32_t data_size = le32(b + 40);
  w.well_formed = memcmp(b, "RIFF", 4) == 0 && memcmp(b + 8, "WAVEfmt ", 8) == 0 && le32(b + 16) == 16 &&
                  le16(b + 20) == 1 && memcmp(b + 36, "data", 4) == 0 && le32(b + 4) == 36 + data_size &&
                  w.size == 44 + (size_t)data_size;
  w.channels = le16(b + 22);
  w.rate = le32(b + 24);
  w.byte_rate = le32(b + 28);
  w.block_align = le16(b + 32);
  w.bits = le16(b + 34);
  w.data = b + 44;
  w.frames = w.block_align > 0 ? data_size / w.block_align : 0;
  return w;
}

static int16_t wav_sample(const Wav* w, size_t frame, size_t channel) {
  return (int16_t)le16(w->data + (frame * w->channels + channel) * 2);
}

/* How many of the first `frames` frames of `channel` are not within one step of
 * trunc(value x 32767) of `expected` (NULL: 0), printing the first few. */
static size_t samples_off(const Wav* w, size_t channel, size_t frames, const float* expected, float add) {
  size_t wrong = 0;
  for (size_t i = 0; i < frames && i < w->frames; ++i) {
    double value = expected != NULL ? (double)expected[i] + add : 0.0;
    double want = trunc(value * 32767.0);
    int16_t got = wav_sample(w, i, channel);
    if (fabs((double)got - want) > 1.0 && wrong++ < 5)
      fprintf(stderr, "frame %zu channel %zu: %d, expected %.0f\n", i, channel, got, want);
  }
  return wrong;
}

static void check_wav_export(EngineHandle* e) {
  ExportChapterList* chapters = export_chapters_new();
  export_chapters_push(chapters, "Intro", 0.0);
  export_chapters_push(chapters, "Middle", 0.5);
  ExportPluginMap* map = export_plugin_map_new();
  const char* path = "out/stereo/mix.wav";
  size_t mark = log_mark();
  ExportRun run = run_export(e, path, 0, 2, RATE, 256, chapters, map, 1.0);
  export_chapters_free(chapters);
  CHECK(run.started == 1);
  CHECK(run.progress > 0);
  CHECK_STR(run.path, path);
  CHECK_STR(run.error, "");
  CHECK(count_lines(log_since(mark), "[DEBUG] id3 tag not exported: chapters are not written into WAV files", 0) == 1);

  const size_t frames = export_frames(1.0, RATE);
  CHECK(frames == 44128);
  Wav w = read_wav(path);
  CHECK(w.bytes != NULL && memcmp(w.bytes, "RIFF", 4) == 0);
  CHECK(w.well_formed);
  CHECK(w.channels == 2 && w.rate == RATE && w.byte_rate == 176400 && w.block_align == 4 && w.bits == 16);
  CHECK(w.frames == frames);
  CHECK(soxi("-s", path) == (long)frames);
  CHECK(samples_off(&w, 0, RATE, rendered[0], 0.0f) == 0);
  CHECK(samples_off(&w, 1, RATE, rendered[1], 0.0f) == 0);
  size_t tail_nonzero = 0;
  for (size_t i = RATE; i < w.frames; ++i) tail_nonzero += wav_sample(&w, i, 0) != 0 || wav_sample(&w, i, 1) != 0;
  CHECK(tail_nonzero == 0);
  free(w.bytes);

  /* Mono: the left side. */
  const char* mono = "out/mono.wav";
  run = run_export(e, mono, 0, 1, RATE, 256, NULL, map, 1.0);
  CHECK_STR(run.error, "");
  w = read_wav(mono);
  CHECK(w.well_formed && w.channels == 1 && w.bits == 16 && w.frames == frames);
  CHECK(samples_off(&w, 0, RATE, rendered[0], 0.0f) == 0);
  free(w.bytes);
  export_plugin_map_free(map);
}

/* Reads `path` as a stream of MPEG frames through ffmpeg; the decoded frame count (-1 when
 * ffmpeg failed) and whether any sample is not silent. */
static long mp3_frames(const char* path, uint16_t channels, int* audible) {
  char* argv[] = {"ffmpeg", "-v", "error", "-i", (char*)path, "-f", "s16le", "-acodec", "pcm_s16le", "-", NULL};
  if (run_tool(argv, "decoded.raw") != 0) return -1;
  size_t size = 0;
  char* raw = read_file("decoded.raw", &size);
  unlink("decoded.raw");
  if (raw == NULL) return -1;
  *audible = 0;
  for (size_t i = 0; i + 1 < size; i += 2) *audible |= raw[i] != 0 || raw[i + 1] != 0;
  free(raw);
  return (long)(size / (2u * channels));
}

/* The chapter tag as mutagen reads it. */
static char* mutagen_chapters(const char* path) {
  char* argv[] = {"/usr/bin/python3", CORVANE_ID3_CHAPTERS_SCRIPT, (char*)path, NULL};
  if (run_tool(argv, "chapters.txt") != 0) return NULL;
  size_t size = 0;
  char* text = read_file("chapters.txt", &size);
  unlink("chapters.txt");
  return text;
}

/* Whether the file starts with an MPEG frame sync (no tag in front). */
static int starts_with_frame_sync(const char* path) {
  size_t size = 0;
  unsigned char* bytes = (unsigned char*)read_file(path, &size);
  int sync = bytes != NULL && size >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0;
  free(bytes);
  return sync;
}

static void check_mp3_export(EngineHandle* e) {
  /* The speech clip on track 1 from 0.5 s, so the project ends at its end. */
  PlaybackClipList* list = level_list(e, 2);
  const double end = 0.5 + speech_seconds;
  CHECK(playback_clips_add(list, 1, kSpeechPath, 0.0, 0.5, end, 0.0, 0.0, e));
  engine_update_playback_sequence(e, list);

  ExportChapterList* chapters = export_chapters_new();
  export_chapters_push(chapters, "Part 2 \xF0\x9F\x8E\x99", 0.5);
  export_chapters_push(chapters, "Intro", 0.0);
  size_t mark = log_mark();
  export_chapters_push(chapters, "Bad \xC3 byte", 0.25);
  CHECK(count_lines(log_since(mark), "[ERROR] caller error in export_chapters_push: ", 1) == 1);
  CHECK(complaints(log_since(mark)) == 1);
  export_chapters_push(chapters, "Late", end + 1.0);
  ExportPluginMap* map = export_plugin_map_new();
  const char* path = "out/chapters.mp3";
  ExportRun run = run_export(e, path, 1, 2, RATE, 256, chapters, map, end);
  CHECK_STR(run.error, "");

  size_t size = 0;
  unsigned char* bytes = (unsigned char*)read_file(path, &size);
  CHECK(bytes != NULL && size > 10 && memcmp(bytes, "ID3\x03\x00", 5) == 0);
  free(bytes);
  char expected[1024];
  long end_ms = lround(end * 1000.0); /* half away from zero */
  snprintf(expected, sizeof expected,
           "version 2.3\nCTOC TOC 3 CH1,CH2,CH3\nCHAP CH1 0 250 Intro\nCHAP CH2 250 500 Bad \xEF\xBF\xBD byte\n"
           "CHAP CH3 500 %ld Part 2 \xF0\x9F\x8E\x99\n",
           end_ms);
  char* tag = mutagen_chapters(path);
  CHECK_STR(tag, expected);
  free(tag);
  int audible = 0;
  CHECK(mp3_frames(path, 2, &audible) == (long)export_frames(end, RATE));
  CHECK(audible);

  /* No chapter list: no tag and no line; an empty one: no tag and the line. */
  mark = log_mark();
  run = run_export(e, "out/untagged.mp3", 1, 2, RATE, 256, NULL, map, end);
  CHECK_STR(run.error, "");
  CHECK(count_lines(log_since(mark), "[DEBUG] id3 tag not exported: ", 1) == 0);
  CHECK(starts_with_frame_sync("out/untagged.mp3"));
  ExportChapterList* none = export_chapters_new();
  mark = log_mark();
  run = run_export(e, "out/empty.mp3", 1, 2, RATE, 256, none, map, end);
  CHECK_STR(run.error, "");
  CHECK(count_lines(log_since(mark), "[DEBUG] id3 tag not exported: ", 1) == 1);
  CHECK(count_lines(log_since(mark),
                    "[DEBUG] id3 tag not exported: can't create Tag from an empty ChapterSequence", 0) == 1);
  CHECK(starts_with_frame_sync("out/empty.mp3"));
  export_chapters_free(none);
  export_chapters_free(chapters);
  export_plugin_map_free(map);

  /* Back to the level clip alone for the checks after this one. */
  engine_update_playback_sequence(e, level_list(e, 2));
}

static void check_plugin_map(EngineHandle* e) {
  static Instance live = {0.25f, 0, 0}, first = {0.5f, 0, 0}, second = {0.125f, 0, 0};
  static float left[BUFFER], right[BUFFER];
  engine_mount_plugin(e, 0, 0, &live);
  device_call(e, left, right);
  CHECK(live.calls > 0);
  const long live_calls = live.calls;

  ExportPluginMap* map = export_plugin_map_new();
  export_plugin_map_insert(map, &live, &first);
  export_plugin_map_insert(map, &live, &second);
  ExportRun run = run_export(e, "out/plugin.wav", 0, 2, RATE, 256, NULL, map, 1.0);
  export_plugin_map_free(map);
  CHECK_STR(run.error, "");
  /* Read only now that the export finished. */
  CHECK(second.calls > 0 && second.calls_off_main == second.calls);
  CHECK(first.calls == 0);
  CHECK(live.calls == live_calls);
  Wav w = read_wav("out/plugin.wav");
  CHECK(w.frames == 44128);
  /* In the middle of the clip the fades are 1: the level plus the copy's 0.125. */
  if (w.frames == 44128) CHECK(abs(wav_sample(&w, 22050, 0) - (int)trunc((kLevel + 0.125) * 32767.0)) <= 1);
  free(w.bytes);

  /* No map: one caller error, and every slot of the offline mixer is empty. */
  const long second_calls = second.calls;
  size_t mark = log_mark();
  run = run_export(e, "out/no-map.wav", 0, 2, RATE, 256, NULL, NULL, 1.0);
  CHECK(count_lines(log_since(mark), "[ERROR] caller error in engine_start_export: ", 1) == 1);
  CHECK_STR(run.error, "");
  CHECK(second.calls == second_calls && first.calls == 0 && live.calls == live_calls);
  w = read_wav("out/no-map.wav");
  CHECK(w.frames == 44128);
  CHECK(samples_off(&w, 0, RATE, rendered[0], 0.0f) == 0);
  free(w.bytes);

  engine_unmount_plugin(e, 0, 0);
  device_call(e, left, right);
}

static void check_empty_list(EngineHandle* e) {
  engine_update_playback_sequence(e, playback_clips_new(0));
  ExportPluginMap* map = export_plugin_map_new();
  ExportRun run = run_export(e, "out/empty.wav", 0, 2, RATE, 256, NULL, map, 0.0);
  export_plugin_map_free(map);
  CHECK(run.started == 1 && run.progress == 0);
  CHECK_STR(run.path, "out/empty.wav");
  CHECK_STR(run.error, "");
  Wav w = read_wav("out/empty.wav");
  CHECK(w.well_formed && w.frames == 32);
  free(w.bytes);
}

static void check_parameters(EngineHandle* e) {
  static const struct {
    uint16_t channels;
    uint32_t rate, block;
    int valid;
  } rows[] = {{0, RATE, 256, 0}, {3, RATE, 256, 0}, {2, 0, 256, 0},  {2, 23, 256, 0}, {2, RATE, 0, 0},
              {2, RATE, 16, 0},  {2, RATE, 65537, 0}, {1, RATE, 256, 1}, {2, 24, 256, 1},  {2, RATE, 32, 1}};
  ExportPluginMap* map = export_plugin_map_new();
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    char path[64];
    snprintf(path, sizeof path, "params/row-%zu.wav", i);
    size_t mark = log_mark();
    ExportRun run = run_export(e, path, 0, rows[i].channels, rows[i].rate, rows[i].block, NULL, map, 1.0);
    int refused = count_lines(log_since(mark), "[ERROR] failed to start export: invalid parameters", 0);
    int ok = rows[i].valid ? refused == 0 && strcmp(run.error, "") == 0 && exists(path)
                           : refused == 1 && run.started == 0 && strcmp(run.error, "invalid parameters") == 0 &&
                                 !exists(path) && !exists("params");
    if (!ok) fprintf(stderr, "parameter row %zu: refused %d, error \"%s\"\n", i, refused, run.error);
    CHECK(ok);
    CHECK_STR(run.path, path);
  }
  export_plugin_map_free(map);
}

static void check_failed_starts(EngineHandle* e) {
  ExportPluginMap* map = export_plugin_map_new();
  write_file("plain-file", "not a folder\n", 0644);
  ExportRun run = run_export(e, "plain-file/mix.wav", 0, 2, RATE, 256, NULL, map, 1.0);
  CHECK_STR(run.path, "plain-file/mix.wav");
  /* "<message> (os error N)" */
  const char* os = strstr(run.error, " (os error ");
  CHECK(os != NULL && os != run.error && os[strlen(os) - 1] == ')');

  run = run_export(e, "bad\xff.wav", 0, 2, RATE, 256, NULL, map, 1.0);
  CHECK_STR(run.path, "");
  CHECK_STR(run.error, "unable to get parent dir of ''");
  size_t mark = log_mark();
  run = run_export(e, NULL, 0, 2, RATE, 256, NULL, map, 1.0);
  CHECK(count_lines(log_since(mark), "[ERROR] caller error in engine_start_export: ", 1) == 1);
  CHECK_STR(run.error, "unable to get parent dir of ''");
  export_plugin_map_free(map);
}

/* The lists' caller errors: one line each and no crash; releases take NULL. */
static void check_list_errors(void) {
  static const char* const lines[] = {"[ERROR] caller error in export_chapters_push: ",
                                      "[ERROR] caller error in export_chapters_push: ",
                                      "[ERROR] caller error in export_plugin_map_insert: ",
                                      "[ERROR] caller error in engine_start_export: "};
  ExportChapterList* chapters = export_chapters_new();
  for (size_t i = 0; i < 4; ++i) {
    size_t mark = log_mark();
    switch (i) {
      case 0: export_chapters_push(NULL, "Intro", 0.0); break;
      case 1: export_chapters_push(chapters, NULL, 0.0); break;
      case 2: export_plugin_map_insert(NULL, chapters, chapters); break;
      default: engine_start_export(NULL, "x.wav", 0, 2, RATE, 256, NULL, NULL); break;
    }
    CHECK(count_lines(log_since(mark), lines[i], 1) == 1);
    CHECK(complaints(log_since(mark)) == 1);
  }
  CHECK(!exists("x.wav"));
  export_chapters_free(chapters);
  export_chapters_free(NULL);
  export_plugin_map_free(NULL);
}

/* An engine that never saw a device exports the clips it was given. */
static void check_before_any_device(void) {
  EngineHandle* e = new_engine();
  CHECK_NEAR(import_whole(e, kLevelPath), 1.0, 1e-12);
  engine_update_playback_sequence(e, level_list(e, 1));
  ExportPluginMap* map = export_plugin_map_new();
  ExportRun run = run_export(e, "out/unprepared.wav", 0, 2, RATE, 256, NULL, map, 1.0);
  export_plugin_map_free(map);
  CHECK_STR(run.error, "");
  Wav w = read_wav("out/unprepared.wav");
  CHECK(w.well_formed && w.frames == 44128);
  static float expected[RATE];
  for (size_t i = 0; i < RATE; ++i)
    expected[i] = (float)(kLevel * gain_clip_fade((double)i / RATE, 0.0, 1.0, 0.25, 0.75));
  CHECK(samples_off(&w, 0, RATE, expected, 0.0f) == 0);
  CHECK(samples_off(&w, 1, RATE, expected, 0.0f) == 0);
  free(w.bytes);
  free_engine(e, 0);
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
  check_wav_export(e);
  check_mp3_export(e);
  check_plugin_map(e);
  check_parameters(e);
  check_failed_starts(e);
  check_empty_list(e);
  engine_release(e);
  free_engine(e, 1);
  check_before_any_device();
  check_list_errors();

  restore_stdout();
  remove_work_dir();
  return harness_finish("clip_list_export");
}
