/* The engine's events and waveform lists driven from plain C: imports of WAV files that sox
 * makes from sample values the harness wrote, a recording fed by the harness acting as the
 * audio device and read back with sox, clearing the project, and the list functions
 * themselves. Standard output goes to a file in a fresh work folder. */
#define _POSIX_C_SOURCE 200809L

#include <corvane_ffi.h>
#include <math.h>
#include <stdint.h>

#include "harness.h"
#include "harness_support.h"
#include "harness_events.h"

enum { RATE = 44100, BUFFER = 256 };

/* ---- fixtures made with sox ---------------------------------------------------------- */

/* `seconds` of stereo 16-bit samples at RATE with known values (both sides a ramp from
 * -1000 to 999 over and over), written raw and turned into a WAV file by sox. */
static int make_wav(const char* path, double seconds) {
  size_t frames = (size_t)(seconds * RATE);
  FILE* raw = fopen("fixture.raw", "wb");
  if (raw == NULL) return 0;
  for (size_t i = 0; i < frames; ++i) {
    int16_t value = (int16_t)((int)(i % 2000) - 1000);
    int16_t frame[2] = {value, value};
    fwrite(frame, sizeof frame, 1, raw);
  }
  fclose(raw);
  return raw_to_wav("fixture.raw", "2", path);
}

static void no_plugin(void* instance, float* interleaved, uint16_t channel_count, size_t frame_count) {
  (void)instance;
  (void)interleaved;
  (void)channel_count;
  (void)frame_count;
}

/* ---- the checks ---------------------------------------------------------------------- */

static void check_lists(EngineHandle* e) {
  /* Nothing pending: an empty list that still must be freed. */
  Events events;
  events_init(&events);
  poll_into(e, &events);
  EngineEventList* empty = engine_events_poll(e);
  CHECK(empty != NULL && engine_events_len(empty) == 0);
  size_t mark = log_mark();
  CHECK(engine_events_get(empty, 0) == NULL);
  CHECK(count_lines(log_since(mark), "[ERROR] caller error in engine_events_get: ", 1) == 1);
  engine_events_free(empty);

  /* Two records of one event, each with its own strings; one freed after its list. */
  engine_stop_recording(e);
  EngineEventList* list = engine_events_poll(e);
  CHECK(engine_events_len(list) == 1);
  EngineEvent* first = engine_events_get(list, 0);
  EngineEvent* second = engine_events_get(list, 0);
  CHECK(first != NULL && second != NULL && first != second);
  CHECK(first->kind == ENGINE_EVENT_RECORDING_STATE_CHANGED && first->a == 0);
  CHECK(first->b != 0 && first->b != second->b);
  engine_event_free(first);
  engine_events_free(list);
  CHECK_STR((const char*)(uintptr_t)second->b, "");
  engine_event_free(second);
}

static void check_imports(EngineHandle* e) {
  CHECK(make_wav("tone.wav", 1.0));
  write_file("garbage.wav", "RIFF this is not a wave file at all", 0644);

  Events events;
  events_init(&events);
  engine_import_file(e, "tone.wav");
  CHECK(poll_for(e, &events, ENGINE_EVENT_AUDIO_BUFFER_COMPLETED, "tone.wav"));
  const Event* created = find(&events, ENGINE_EVENT_AUDIO_BUFFER_CREATED, "tone.wav");
  CHECK(created != NULL);
  if (created != NULL) CHECK(double_of(created->b) == 1.0);
  CHECK(find(&events, ENGINE_EVENT_AUDIO_BUFFER_UPDATED, "tone.wav") != NULL);
  CHECK(count_kind(&events, ENGINE_EVENT_AUDIO_BUFFER_FAILED) == 0);
  /* Created comes first and Completed last. */
  CHECK(events.count >= 3 && events.event[0].kind == ENGINE_EVENT_AUDIO_BUFFER_CREATED &&
        events.event[events.count - 1].kind == ENGINE_EVENT_AUDIO_BUFFER_COMPLETED);

  static const char* const broken[] = {"missing.wav", "garbage.wav"};
  for (size_t i = 0; i < 2; ++i) {
    clear_events(&events);
    engine_import_file(e, broken[i]);
    CHECK(poll_for(e, &events, ENGINE_EVENT_AUDIO_BUFFER_FAILED, broken[i]));
    const Event* failed = find(&events, ENGINE_EVENT_AUDIO_BUFFER_FAILED, broken[i]);
    if (failed != NULL) CHECK(failed->b_is_string && failed->b_text[0] != '\0');
    CHECK(count_kind(&events, ENGINE_EVENT_AUDIO_BUFFER_COMPLETED) == 0);
  }

  /* A cached path answers at the next poll, once. */
  clear_events(&events);
  engine_import_file(e, "tone.wav");
  poll_into(e, &events);
  CHECK(events.count == 1 && events.event[0].kind == ENGINE_EVENT_AUDIO_BUFFER_CREATED);
  CHECK(find(&events, ENGINE_EVENT_AUDIO_BUFFER_CREATED, "tone.wav") != NULL);
  clear_events(&events);
  sleep_ms(50);
  poll_into(e, &events);
  CHECK(events.count == 0);

  /* Text that is not UTF-8 is ignored. */
  engine_import_file(e, "tone\xff.wav");
  sleep_ms(50);
  poll_into(e, &events);
  CHECK(events.count == 0);

  /* Waveforms of the cached source. */
  DecimatedSampleList* points = decimated_samples_fetch(e, "tone.wav", 0.0, 2.0, 100.0);
  CHECK(decimated_samples_len(points) == 200);
  DecimatedSample p0 = decimated_samples_get(points, 0);
  /* The first point spans the start of the ramp, whose lowest value is -1000 (summaries
   * read from the levels also include zero). */
  CHECK_NEAR(p0.min, -1000.0 / 32768.0, 1e-6);
  CHECK(p0.max >= -559.0f / 32768.0f && p0.max <= 999.0f / 32768.0f);
  size_t mark = log_mark();
  DecimatedSample past = decimated_samples_get(points, 200);
  CHECK(past.min == 0.0f && past.max == 0.0f);
  CHECK(count_lines(log_since(mark), "[ERROR] caller error in decimated_samples_get: ", 1) == 1);
  decimated_samples_free(points);

  static const struct {
    const char* id;
    double from, to, per_second;
  } empty[] = {{"unknown.wav", 0.0, 2.0, 100.0},   {"tone\xff.wav", 0.0, 2.0, 100.0},
               {"cache:///master", 0.0, 2.0, 100.0}, {"tone.wav", NAN, 2.0, 100.0},
               {"tone.wav", 0.0, NAN, 100.0},       {"tone.wav", 0.0, 2.0, INFINITY}};
  for (size_t i = 0; i < sizeof empty / sizeof empty[0]; ++i) {
    points = decimated_samples_fetch(e, empty[i].id, empty[i].from, empty[i].to, empty[i].per_second);
    CHECK(points != NULL);
    if (decimated_samples_len(points) != 0)
      fprintf(stderr, "waveform row %zu: %zu points\n", i, decimated_samples_len(points));
    CHECK(decimated_samples_len(points) == 0);
    decimated_samples_free(points);
  }
  /* A span of 1e300 at 1e300 points per second: the count saturates at the cap. */
  points = decimated_samples_fetch(e, "tone.wav", 0.0, 1e300, 1e300);
  CHECK(decimated_samples_len(points) == ((size_t)1 << 22));
  decimated_samples_free(points);
}

static void check_clear_project(EngineHandle* e, int prepared) {
  Events events;
  events_init(&events);
  poll_into(e, &events);
  clear_events(&events);
  engine_clear_project(e);
  poll_into(e, &events);
  CHECK(events.count == (prepared ? 3u : 2u));
  if (events.count >= 2) {
    CHECK(events.event[0].kind == ENGINE_EVENT_PLAYBACK_STATE_CHANGED && events.event[0].a == 0);
    CHECK(events.event[1].kind == ENGINE_EVENT_RECORDING_STATE_CHANGED &&
          events.event[1].a == 0 && events.event[1].b_is_string && events.event[1].b_text[0] == '\0');
  }
  if (prepared && events.count == 3) CHECK(events.event[2].kind == ENGINE_EVENT_MASTER_CACHE_UPDATED);
  /* The cached sources went with the project. */
  DecimatedSampleList* points = decimated_samples_fetch(e, "tone.wav", 0.0, 1.0, 100.0);
  CHECK(decimated_samples_len(points) == 0);
  decimated_samples_free(points);
}

static void check_recording(void) {
  EngineHandle* e = engine_new();
  CHECK(e != NULL);
  if (e == NULL) return;
  Events events;
  events_init(&events);

  /* Without input channels, or with a path that is not UTF-8: false and no event. */
  engine_prepare(e, RATE, BUFFER, 0, 2, no_plugin);
  poll_into(e, &events);
  clear_events(&events);
  CHECK(!engine_start_recording(e, 0, "no-input.wav"));
  engine_prepare(e, RATE, BUFFER, 1, 2, no_plugin);
  poll_into(e, &events);
  clear_events(&events);
  CHECK(!engine_start_recording(e, 0, "take\xff.wav"));
  poll_into(e, &events);
  CHECK(count_kind(&events, ENGINE_EVENT_RECORDING_STATE_CHANGED) == 0);
  CHECK(!engine_is_recording(e));
  CHECK(!exists("no-input.wav"));

  /* Into a folder that does not exist yet. */
  const char* path = "takes/monday/take.wav";
  CHECK(engine_start_recording(e, 0, path));
  CHECK(engine_is_recording(e));
  clear_events(&events);
  poll_into(e, &events);
  const Event* started = find(&events, ENGINE_EVENT_RECORDING_STATE_CHANGED, NULL);
  CHECK(started != NULL && started->a == 1);
  if (started != NULL) CHECK_STR(started->b_text, path);

  /* One second of mono input at 0.25, polled after every callback. */
  static float input[BUFFER], out_left[BUFFER], out_right[BUFFER];
  for (size_t i = 0; i < BUFFER; ++i) input[i] = 0.25f;
  const float* ins[1] = {input};
  float* outs[2] = {out_left, out_right};
  size_t fed = 0;
  while (fed < RATE) {
    size_t n = RATE - fed < BUFFER ? RATE - fed : BUFFER;
    engine_process(e, ins, 1, outs, 2, n);
    fed += n;
    poll_into(e, &events);
  }
  DecimatedSampleList* live = decimated_samples_fetch(e, path, 0.0, 1.0, 10.0);
  CHECK(decimated_samples_len(live) > 0);
  if (decimated_samples_len(live) > 0) CHECK_NEAR(decimated_samples_get(live, 0).max, 0.25, 0.001);
  decimated_samples_free(live);
  poll_into(e, &events);

  clear_events(&events);
  engine_stop_recording(e);
  poll_into(e, &events);
  const Event* stopped = find(&events, ENGINE_EVENT_RECORDING_STATE_CHANGED, NULL);
  CHECK(stopped != NULL && stopped->a == 0);
  if (stopped != NULL) CHECK_STR(stopped->b_text, path);
  CHECK(!engine_is_recording(e));

  /* The encoder writes on its own thread; the file is whole after every write. */
  double start = now_ms();
  while (soxi("-s", path) != RATE && now_ms() - start < (double)wait_bound_ms) sleep_ms(20);
  CHECK(soxi("-s", path) == RATE);
  CHECK(soxi("-c", path) == 1);
  CHECK(soxi("-r", path) == RATE);
  CHECK(soxi("-b", path) == 16);
  char* argv[] = {"sox", (char*)path, "-t", "raw", "-e", "signed", "-b", "16", "take.raw", NULL};
  CHECK(run_tool(argv, NULL) == 0);
  size_t size = 0;
  char* raw = read_file("take.raw", &size);
  CHECK(raw != NULL && size == 2 * RATE);
  int all = raw != NULL;
  for (size_t i = 0; raw != NULL && i + 1 < size; i += 2) {
    int16_t sample;
    memcpy(&sample, raw + i, 2);
    all &= sample == 8191;
  }
  CHECK(all);
  free(raw);

  check_clear_project(e, 1);
  engine_release(e);
  free_engine(e, 1);
}

int main(void) {
  enter_work_dir("engine-events-harness");
  if (running_under_valgrind()) wait_bound_ms *= 3;
  redirect_stdout();

  EngineHandle* e = engine_new();
  CHECK(e != NULL);
  if (e != NULL) {
    check_lists(e);
    check_imports(e);
    check_clear_project(e, 0);
    free_engine(e, 0);
  }
  check_recording();

  restore_stdout();
  remove_work_dir();
  return harness_finish("engine_events");
}
