/* The engine driven from plain C as the application's audio device drives it: the harness
 * prepares engines with a C plugin callback and calls engine_process with channel arrays of
 * its own, on the main thread and, in the last check, on a thread of its own. Standard
 * output goes to a file in a fresh work folder so that the core's log lines can be read
 * back. */
#define _POSIX_C_SOURCE 200809L

#include <corvane_ffi.h>
#include <math.h>
#include <pthread.h>
#include <stdint.h>

#include "harness.h"
#include "harness_support.h"
#include "harness_events.h"

enum { RATE = 44100, BUFFER = 256, MAX_FRAMES = 1024, MAX_OUTPUTS = 6 };

static const char* const kInvalidDevice =
    "failed to create audio I/O context: invalid sample rate or buffer size";

/* ---- the fake plugin ----------------------------------------------------------------- */

/* A plugin instance: its address is the handle the engine holds. It adds 0.125 to every
 * sample, or, with `write_counter`, writes a running sample counter so that every block it
 * saw can be told apart. */
typedef struct FakeInstance {
  int calls;
  unsigned last_channels;
  size_t last_frames;
  size_t largest_frames;
  int write_counter;
  uint32_t counter;
} FakeInstance;

static void fake_process(void* instance, float* interleaved, uint16_t channel_count,
                         size_t frame_count) {
  FakeInstance* p = (FakeInstance*)instance;
  p->calls += 1;
  p->last_channels = channel_count;
  p->last_frames = frame_count;
  if (frame_count > p->largest_frames) p->largest_frames = frame_count;
  for (size_t i = 0; i < frame_count * channel_count; ++i) {
    if (p->write_counter) {
      /* Small integers over 4096 stay exact in a float. */
      interleaved[i] = (float)(p->counter % 4096u) / 4096.0f;
      p->counter += 1;
    } else {
      interleaved[i] += 0.125f;
    }
  }
}

static uint64_t handle_of(const FakeInstance* p) { return (uint64_t)(uintptr_t)p; }

/* ---- the device ---------------------------------------------------------------------- */

/* A device's channel buffers. */
typedef struct Device {
  size_t input_count;
  size_t output_count;
  float input[2][MAX_FRAMES];
  float output[MAX_OUTPUTS][MAX_FRAMES];
  const float* input_ptrs[2];
  float* output_ptrs[MAX_OUTPUTS];
} Device;

static void device_init(Device* d, size_t input_count, size_t output_count, float input_value) {
  d->input_count = input_count;
  d->output_count = output_count;
  for (size_t c = 0; c < 2; ++c) {
    for (size_t i = 0; i < MAX_FRAMES; ++i) d->input[c][i] = input_value;
    d->input_ptrs[c] = d->input[c];
  }
  for (size_t c = 0; c < MAX_OUTPUTS; ++c) d->output_ptrs[c] = d->output[c];
}

static void fill_outputs(Device* d, float value) {
  for (size_t c = 0; c < MAX_OUTPUTS; ++c)
    for (size_t i = 0; i < MAX_FRAMES; ++i) d->output[c][i] = value;
}

/* One callback of `frames` frames. */
static void device_call(EngineHandle* e, Device* d, size_t frames) {
  engine_process(e, d->input_ptrs, d->input_count, d->output_ptrs, d->output_count, frames);
}

/* Callbacks of the buffer size for about `seconds`. */
static void device_run(EngineHandle* e, Device* d, double seconds) {
  int calls = (int)ceil(seconds * RATE / BUFFER);
  for (int i = 0; i < calls; ++i) device_call(e, d, BUFFER);
}

/* Whether `frames` samples of output channel `c` all equal `value`. */
static int output_is(const Device* d, size_t c, size_t frames, float value) {
  for (size_t i = 0; i < frames; ++i)
    if (d->output[c][i] != value) return 0;
  return 1;
}

/* ---- events -------------------------------------------------------------------------- */

/* What one poll brought, strings left out. */
enum { MAX_POLLED = 64 };
typedef struct Polled {
  size_t count;
  uint32_t kind[MAX_POLLED];
  uint64_t a[MAX_POLLED];
  int b_is_empty_string[MAX_POLLED]; /* kind 1: b is a non-NULL "" */
} Polled;

static Polled poll_events(EngineHandle* e) {
  Polled p;
  memset(&p, 0, sizeof p);
  EngineEventList* list = engine_events_poll(e);
  CHECK(list != NULL);
  p.count = engine_events_len(list);
  for (size_t i = 0; i < p.count && i < MAX_POLLED; ++i) {
    EngineEvent* event = engine_events_get(list, i);
    p.kind[i] = event->kind;
    p.a[i] = event->a;
    if (event->kind == ENGINE_EVENT_RECORDING_STATE_CHANGED) {
      const char* b = (const char*)(uintptr_t)event->b;
      p.b_is_empty_string[i] = b != NULL && b[0] == '\0';
    }
    engine_event_free(event);
  }
  engine_events_free(list);
  return p;
}

/* The index of the first event of `kind`, or -1. */
static long first_of(const Polled* p, uint32_t kind) {
  for (size_t i = 0; i < p->count; ++i)
    if (p->kind[i] == kind) return (long)i;
  return -1;
}

static size_t count_polled(const Polled* p, uint32_t kind) {
  size_t n = 0;
  for (size_t i = 0; i < p->count; ++i) n += p->kind[i] == kind;
  return n;
}

/* How often `handle` came back as a released plugin instance. */
static size_t count_released(const Polled* p, uint64_t handle) {
  size_t n = 0;
  for (size_t i = 0; i < p->count; ++i)
    n += p->kind[i] == ENGINE_EVENT_PLUGIN_INSTANCE_RELEASED && p->a[i] == handle;
  return n;
}

/* ---- engines ------------------------------------------------------------------------- */

static EngineHandle* prepared_engine(size_t inputs, size_t outputs) {
  EngineHandle* e = engine_new();
  CHECK(e != NULL);
  if (e == NULL) exit(1);
  engine_prepare(e, RATE, BUFFER, (uint16_t)inputs, (uint16_t)outputs, fake_process);
  CHECK(engine_sample_rate(e) == RATE);
  return e;
}

static int levels_zero(StereoLevels l) { return l.left_db == 0.0f && l.right_db == 0.0f; }

/* ---- the checks ---------------------------------------------------------------------- */

static void check_without_a_device(void) {
  CHECK(engine_max_track_count() == 16);
  CHECK(engine_plugin_slots_per_track() == 4);

  EngineHandle* e = engine_new();
  CHECK(e != NULL);
  if (e == NULL) return;
  size_t mark = log_mark();
  CHECK(engine_playhead_position(e) == 0.0);
  CHECK(engine_sample_rate(e) == 0);
  CHECK(engine_buffer_size(e) == 0);
  CHECK(engine_input_channel_count(e) == 0);
  CHECK(engine_master_output_channel_count(e) == 0);
  CHECK(engine_track_output_channel_count(e, 0) == 0);
  CHECK(levels_zero(engine_input_peak_levels(e)));
  CHECK(levels_zero(engine_input_average_levels(e)));
  CHECK(levels_zero(engine_track_peak_levels(e, 0)));
  CHECK(levels_zero(engine_track_average_levels(e, 0)));
  CHECK(levels_zero(engine_master_peak_levels(e)));
  CHECK(levels_zero(engine_master_average_levels(e)));
  CHECK(!engine_is_playing(e));
  CHECK(!engine_is_recording(e));

  CHECK(!engine_start_recording(e, 0, "take.wav"));
  Polled p = poll_events(e);
  CHECK(p.count == 0);
  engine_start_playback(e);
  p = poll_events(e);
  CHECK(p.count == 0);
  engine_stop_playback(e);
  p = poll_events(e);
  CHECK(p.count == 1 && p.kind[0] == ENGINE_EVENT_PLAYBACK_STATE_CHANGED && p.a[0] == 0);
  engine_stop_recording(e);
  p = poll_events(e);
  CHECK(p.count == 1 && p.kind[0] == ENGINE_EVENT_RECORDING_STATE_CHANGED && p.a[0] == 0 &&
        p.b_is_empty_string[0]);

  /* Seeking, mounting and the slot table need a device: nothing happens. */
  FakeInstance instance;
  memset(&instance, 0, sizeof instance);
  engine_seek(e, 3.0);
  CHECK(engine_playhead_position(e) == 0.0);
  engine_mount_plugin(e, 0, 0, &instance);
  engine_bypass_plugin(e, 0, 0, true);
  engine_unmount_plugin(e, 0, 0);
  engine_unmount_all_plugins(e);
  PluginSlotEntry table[PLUGIN_SLOT_TABLE_SIZE];
  memset(table, 0, sizeof table);
  table[0].instance = handle_of(&instance);
  engine_set_slot_table(e, table, PLUGIN_SLOT_TABLE_SIZE);
  engine_set_input_gain(e, 0.5f);
  engine_set_master_gain(e, 0.5f);
  engine_set_track_output_gain(e, 0, 0.5f);
  /* No device part: the callback returns at once and leaves the outputs alone. */
  static Device d;
  device_init(&d, 1, 2, 0.25f);
  fill_outputs(&d, 7.0f);
  device_call(e, &d, BUFFER);
  CHECK(output_is(&d, 0, BUFFER, 7.0f) && output_is(&d, 1, BUFFER, 7.0f));
  p = poll_events(e);
  CHECK(p.count == 0);
  CHECK(instance.calls == 0);
  /* None of that printed anything. */
  CHECK_STR(log_since(mark), "");

  /* Caller errors: the neutral value and one line naming the function. */
  mark = log_mark();
  CHECK(engine_sample_rate(NULL) == 0);
  CHECK(levels_zero(engine_input_average_levels(NULL)));
  CHECK(!engine_start_recording(NULL, 0, "x.wav"));
  CHECK(!engine_start_recording(e, 0, NULL));
  engine_set_slot_table(e, NULL, PLUGIN_SLOT_TABLE_SIZE);
  EngineEventList* list = engine_events_poll(NULL);
  CHECK(list != NULL && engine_events_len(list) == 0);
  CHECK(engine_events_get(list, 0) == NULL);
  engine_events_free(list);
  CHECK(engine_events_len(NULL) == 0);
  engine_process(NULL, NULL, 0, NULL, 0, BUFFER); /* no line: the audio thread never logs */
  engine_free(NULL);
  engine_event_free(NULL);
  engine_events_free(NULL);
  const char* text = log_since(mark);
  CHECK(count_lines(text, "[ERROR] caller error in engine_sample_rate: ", 1) == 1);
  CHECK(count_lines(text, "[ERROR] caller error in engine_input_average_levels: ", 1) == 1);
  CHECK(count_lines(text, "[ERROR] caller error in engine_start_recording: ", 1) == 2);
  CHECK(count_lines(text, "[ERROR] caller error in engine_set_slot_table: ", 1) == 1);
  CHECK(count_lines(text, "[ERROR] caller error in engine_events_poll: ", 1) == 1);
  CHECK(count_lines(text, "[ERROR] caller error in engine_events_get: ", 1) == 1);
  CHECK(count_lines(text, "[ERROR] caller error in engine_events_len: ", 1) == 1);
  CHECK(count_lines(text, "", 1) == 8);
  free_engine(e, 0);
}

static void check_prepare(void) {
  EngineHandle* e = engine_new();
  CHECK(e != NULL);
  if (e == NULL) return;
  engine_prepare(e, 44100.9, BUFFER, 1, 2, fake_process);
  CHECK(engine_sample_rate(e) == 44100);
  CHECK(engine_buffer_size(e) == BUFFER);

  static Device d;
  device_init(&d, 1, 2, 0.25f);
  static const struct {
    double rate;
    uint32_t buffer;
  } refused[] = {{0.0, BUFFER}, {NAN, BUFFER}, {0.5, BUFFER}, {23.9, BUFFER}, {-1.0, BUFFER},
                 {INFINITY, BUFFER}, {1e9, BUFFER}, {RATE, 0}, {RATE, 65537}};
  for (size_t i = 0; i < sizeof refused / sizeof refused[0]; ++i) {
    size_t mark = log_mark();
    engine_prepare(e, refused[i].rate, refused[i].buffer, 1, 2, fake_process);
    const char* text = log_since(mark);
    if (count_lines(text, kInvalidDevice, 0) != 1 || count_lines(text, "", 1) != 1)
      fprintf(stderr, "row %zu (rate %g, buffer %u) printed: %s\n", i, refused[i].rate,
              refused[i].buffer, text);
    CHECK(count_lines(text, kInvalidDevice, 0) == 1);
    CHECK(count_lines(text, "", 1) == 1);
    /* The device part held before still works. */
    CHECK(engine_sample_rate(e) == 44100 && engine_buffer_size(e) == BUFFER);
    fill_outputs(&d, 7.0f);
    device_call(e, &d, BUFFER);
    CHECK(output_is(&d, 0, BUFFER, 0.0f) && output_is(&d, 1, BUFFER, 0.0f));
  }
  engine_prepare(e, 24.0, BUFFER, 1, 2, fake_process);
  CHECK(engine_sample_rate(e) == 24);

  /* The channel counts in use are at most two. */
  engine_prepare(e, RATE, BUFFER, 1, 6, fake_process);
  CHECK(engine_input_channel_count(e) == 1);
  CHECK(engine_master_output_channel_count(e) == 2);
  CHECK(engine_track_output_channel_count(e, 0) == 2);
  CHECK(engine_track_output_channel_count(e, 15) == 2);
  CHECK(engine_track_output_channel_count(e, 16) == 0);
  engine_release(e);
  free_engine(e, 1);
}

static void check_device_emulation(void) {
  EngineHandle* e = prepared_engine(1, 6);
  static Device d;
  device_init(&d, 1, 6, 0.25f);
  fill_outputs(&d, 7.0f);
  device_call(e, &d, BUFFER);
  for (size_t c = 2; c < 6; ++c) CHECK(output_is(&d, c, BUFFER, 0.0f));
  /* Channels past the callback's frames are left alone. */
  CHECK(d.output[2][BUFFER] == 7.0f);
  device_run(e, &d, 1.0);
  StereoLevels input = engine_input_peak_levels(e);
  CHECK_NEAR(input.left_db, -12.0412, 0.01);
  CHECK_NEAR(input.right_db, -60.0, 0.0);
  free_engine(e, 1);

  /* A call longer than the buffer is rendered slice by slice, exactly as the same frames in
   * callbacks of the buffer size; the last slice's length is not a multiple of four. */
  static FakeInstance counters[2];
  static Device one, many;
  memset(counters, 0, sizeof counters);
  counters[0].write_counter = counters[1].write_counter = 1;
  EngineHandle* whole = prepared_engine(1, 6);
  EngineHandle* sliced = prepared_engine(1, 6);
  engine_mount_plugin(whole, 0, 0, &counters[0]);
  engine_mount_plugin(sliced, 0, 0, &counters[1]);
  device_init(&one, 1, 6, 0.25f);
  device_init(&many, 1, 6, 0.25f);
  fill_outputs(&one, 7.0f);
  fill_outputs(&many, 7.0f);
  device_call(whole, &one, 603);
  CHECK(counters[0].calls == 19);
  CHECK(counters[0].largest_frames == 32);
  size_t offsets[] = {0, 256, 512}, lengths[] = {256, 256, 91};
  for (size_t k = 0; k < 3; ++k) {
    const float* ins[1] = {many.input[0] + offsets[k]};
    float* outs[MAX_OUTPUTS];
    for (size_t c = 0; c < MAX_OUTPUTS; ++c) outs[c] = many.output[c] + offsets[k];
    engine_process(sliced, ins, 1, outs, MAX_OUTPUTS, lengths[k]);
  }
  CHECK(counters[1].calls == 19);
  int identical = 1;
  for (size_t c = 0; c < MAX_OUTPUTS; ++c)
    identical &= memcmp(one.output[c], many.output[c], sizeof one.output[c]) == 0;
  CHECK(identical);
  /* The counter's interleaved samples reach the device frame by frame, left and right. */
  int in_order = 1;
  for (size_t f = 0; f < 603; ++f)
    in_order &= one.output[0][f] == (float)((2 * f) % 4096u) / 4096.0f &&
                one.output[1][f] == (float)((2 * f + 1) % 4096u) / 4096.0f;
  CHECK(in_order);
  CHECK(one.output[0][603] == 7.0f);
  /* Zero frames: nothing is called or written. */
  fill_outputs(&one, 7.0f);
  device_call(whole, &one, 0);
  CHECK(counters[0].calls == 19);
  CHECK(output_is(&one, 0, MAX_FRAMES, 7.0f));
  free_engine(whole, 1);
  free_engine(sliced, 1);
}

/* Mounting on `track` (-1: the master), bypassing and unmounting one instance. */
static void check_one_slot(int64_t track) {
  EngineHandle* e = prepared_engine(1, 2);
  static Device d;
  device_init(&d, 1, 2, 0.0f);
  static FakeInstance p;
  memset(&p, 0, sizeof p);
  engine_mount_plugin(e, track, 0, &p);
  fill_outputs(&d, 7.0f);
  device_call(e, &d, BUFFER);
  CHECK(p.calls == 8 && p.last_frames == 32 && p.last_channels == 2);
  /* A track without clips passes the plugin's output on unfaded. */
  CHECK(output_is(&d, 0, BUFFER, 0.125f) && output_is(&d, 1, BUFFER, 0.125f));

  engine_bypass_plugin(e, track, 0, true);
  device_call(e, &d, BUFFER);
  CHECK(p.calls == 16);
  CHECK(output_is(&d, 0, BUFFER, 0.0f) && output_is(&d, 1, BUFFER, 0.0f));
  engine_bypass_plugin(e, track, 0, false);
  engine_bypass_plugin(e, track, 9, true); /* no such slot: ignored */
  device_call(e, &d, BUFFER);
  CHECK(output_is(&d, 0, BUFFER, 0.125f));

  Polled before = poll_events(e);
  CHECK(count_polled(&before, ENGINE_EVENT_PLUGIN_INSTANCE_RELEASED) == 0);
  engine_unmount_plugin(e, track, 0);
  int calls = p.calls;
  device_call(e, &d, BUFFER);
  CHECK(p.calls == calls);
  Polled after = poll_events(e);
  CHECK(count_polled(&after, ENGINE_EVENT_PLUGIN_INSTANCE_RELEASED) == 1);
  CHECK(count_released(&after, handle_of(&p)) == 1);
  free_engine(e, 1);
}

/* Three instances (two tracks and the master) emptied by `how`: each comes back once. */
static void check_emptied_slots(int how) {
  EngineHandle* e = prepared_engine(1, 2);
  static Device d;
  device_init(&d, 1, 2, 0.0f);
  static FakeInstance p[3];
  memset(p, 0, sizeof p);
  engine_mount_plugin(e, 0, 0, &p[0]);
  engine_mount_plugin(e, 15, 3, &p[1]);
  engine_mount_plugin(e, -1, 2, &p[2]);
  device_call(e, &d, BUFFER);
  for (int i = 0; i < 3; ++i) CHECK(p[i].calls == 8);
  size_t mark = log_mark();
  if (how == 0) {
    PluginSlotEntry table[PLUGIN_SLOT_TABLE_SIZE + 1];
    memset(table, 0, sizeof table);
    /* Entries after the 68th are not read. */
    table[PLUGIN_SLOT_TABLE_SIZE].instance = handle_of(&p[0]);
    engine_set_slot_table(e, table, PLUGIN_SLOT_TABLE_SIZE + 1);
  } else {
    engine_unmount_all_plugins(e);
  }
  CHECK_STR(log_since(mark), "");
  device_call(e, &d, BUFFER);
  Polled polled = poll_events(e);
  CHECK(count_polled(&polled, ENGINE_EVENT_PLUGIN_INSTANCE_RELEASED) == 3);
  for (int i = 0; i < 3; ++i) {
    CHECK(count_released(&polled, handle_of(&p[i])) == 1);
    CHECK(p[i].calls == 8);
  }
  CHECK(output_is(&d, 0, BUFFER, 0.0f));
  free_engine(e, 1);
}

static void check_short_slot_tables(void) {
  EngineHandle* e = prepared_engine(1, 2);
  static Device d;
  device_init(&d, 1, 2, 0.0f);
  static FakeInstance p;
  memset(&p, 0, sizeof p);
  engine_mount_plugin(e, 3, 1, &p);
  device_call(e, &d, BUFFER);
  CHECK(p.calls == 8);
  PluginSlotEntry table[PLUGIN_SLOT_TABLE_SIZE - 1];
  memset(table, 0, sizeof table);
  for (int row = 0; row < 2; ++row) {
    size_t mark = log_mark();
    engine_set_slot_table(e, row == 0 ? table : NULL, row == 0 ? PLUGIN_SLOT_TABLE_SIZE - 1 : 68);
    const char* text = log_since(mark);
    CHECK(count_lines(text, "[ERROR] caller error in engine_set_slot_table: ", 1) == 1);
    CHECK(count_lines(text, "", 1) == 1);
    int calls = p.calls;
    device_call(e, &d, BUFFER);
    CHECK(p.calls == calls + 8);
  }
  Polled polled = poll_events(e);
  CHECK(count_polled(&polled, ENGINE_EVENT_PLUGIN_INSTANCE_RELEASED) == 0);
  free_engine(e, 1);
}

/* Fader rows, observed through a meter: 0 and NaN first, while the meter still reads
 * exactly nothing, then the clamped 1.7, 1 and 0.5. */
static void check_gains(void) {
  static const struct {
    float fader;
    int silent;
    double db_offset; /* against full gain */
  } rows[] = {{0.0f, 1, 0.0}, {NAN, 1, 0.0}, {1.7f, 0, 0.0}, {1.0f, 0, 0.0}, {0.5f, 0, -30.0}};
  static Device d;
  static FakeInstance p;
  for (int target = 0; target < 3; ++target) {
    /* 0: the input meter on input 0.25; 1: track 0 and 2: the master on the plugin's
     * 0.125. */
    EngineHandle* e = prepared_engine(1, 2);
    device_init(&d, 1, 2, target == 0 ? 0.25f : 0.0f);
    memset(&p, 0, sizeof p);
    if (target != 0) engine_mount_plugin(e, 0, 0, &p);
    const double full_db = target == 0 ? -12.0412 : -18.0618;
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
      if (target == 0) engine_set_input_gain(e, rows[i].fader);
      if (target == 1) engine_set_track_output_gain(e, 0, rows[i].fader);
      if (target == 2) engine_set_master_gain(e, rows[i].fader);
      /* Past the strips: ignored. */
      engine_set_track_output_gain(e, 16, 0.0f);
      device_run(e, &d, 1.5);
      StereoLevels l = target == 0   ? engine_input_peak_levels(e)
                       : target == 1 ? engine_track_peak_levels(e, 0)
                                     : engine_master_peak_levels(e);
      double expected = rows[i].silent ? -60.0 : full_db + rows[i].db_offset;
      if (fabs(l.left_db - expected) > 0.02)
        fprintf(stderr, "gain target %d row %zu: %.4f dB, expected %.4f\n", target, i,
                l.left_db, expected);
      CHECK_NEAR(l.left_db, expected, 0.02);
    }
    free_engine(e, 1);
  }
}

static void check_transport(void) {
  EngineHandle* e = prepared_engine(1, 2);
  static Device d;
  device_init(&d, 1, 2, 0.0f);
  (void)poll_events(e);
  engine_start_playback(e);
  Polled p = poll_events(e);
  CHECK(count_polled(&p, ENGINE_EVENT_PLAYBACK_STATE_CHANGED) == 1);
  long at = first_of(&p, ENGINE_EVENT_PLAYBACK_STATE_CHANGED);
  CHECK(at >= 0 && p.a[at] == 1);
  CHECK(engine_is_playing(e));
  double step = (double)BUFFER / RATE;
  for (int i = 1; i <= 4; ++i) {
    device_call(e, &d, BUFFER);
    CHECK_NEAR(engine_playhead_position(e), i * step, 1e-9);
  }
  engine_stop_playback(e);
  p = poll_events(e);
  CHECK(count_polled(&p, ENGINE_EVENT_PLAYBACK_STATE_CHANGED) == 1);
  at = first_of(&p, ENGINE_EVENT_PLAYBACK_STATE_CHANGED);
  CHECK(at >= 0 && p.a[at] == 0);
  CHECK(!engine_is_playing(e));
  device_call(e, &d, BUFFER);
  CHECK_NEAR(engine_playhead_position(e), 4 * step, 1e-9);

  engine_seek(e, 3.0);
  CHECK(engine_playhead_position(e) == 3.0);
  engine_seek(e, NAN);
  engine_seek(e, INFINITY);
  engine_seek(e, -INFINITY);
  CHECK(engine_playhead_position(e) == 3.0);
  engine_seek(e, -1.0);
  CHECK(engine_playhead_position(e) == 0.0);

  /* A second prepare keeps the playhead, the gains and the mounted plugins with their
   * bypass flags. */
  static FakeInstance kept[2];
  memset(kept, 0, sizeof kept);
  engine_mount_plugin(e, 0, 0, &kept[0]);
  engine_mount_plugin(e, 1, 0, &kept[1]);
  engine_bypass_plugin(e, 1, 0, true);
  engine_set_master_gain(e, 0.5f);
  engine_seek(e, 2.0);
  device_call(e, &d, BUFFER);
  CHECK(kept[0].calls == 8 && kept[1].calls == 8);
  engine_prepare(e, RATE, BUFFER, 1, 2, fake_process);
  CHECK(engine_playhead_position(e) == 2.0);
  fill_outputs(&d, 7.0f);
  device_call(e, &d, BUFFER);
  CHECK(kept[0].calls == 16 && kept[1].calls == 16);
  /* Only the unbypassed instance is heard, through the master at fader 0.5. */
  CHECK_NEAR(d.output[0][0], 0.125 * pow(10.0, -30.0 / 20.0), 1e-6);
  p = poll_events(e);
  CHECK(count_polled(&p, ENGINE_EVENT_PLUGIN_INSTANCE_RELEASED) == 0);

  /* Released: the callback does nothing, the facts keep their last values. */
  engine_start_playback(e);
  device_call(e, &d, BUFFER);
  double playhead = engine_playhead_position(e);
  CHECK_NEAR(playhead, 2.0 + step, 1e-9);
  engine_release(e);
  fill_outputs(&d, 7.0f);
  int calls = kept[0].calls;
  device_call(e, &d, BUFFER);
  CHECK(output_is(&d, 0, BUFFER, 7.0f) && output_is(&d, 1, BUFFER, 7.0f));
  CHECK(kept[0].calls == calls);
  CHECK(engine_playhead_position(e) == playhead);
  CHECK(engine_sample_rate(e) == RATE);
  free_engine(e, 1);
}

/* ---- two threads --------------------------------------------------------------------- */

typedef struct DeviceThread {
  EngineHandle* engine;
  Device device;
  volatile int stop; /* read with the atomic builtins */
  long callbacks;
} DeviceThread;

static void* play_device(void* arg) {
  DeviceThread* t = (DeviceThread*)arg;
  while (!__atomic_load_n(&t->stop, __ATOMIC_ACQUIRE)) {
    device_call(t->engine, &t->device, BUFFER);
    t->callbacks += 1;
    sleep_ms(2);
  }
  return NULL;
}

/* Every plugin instance the device thread may call: only their addresses matter. */
static void quiet_process(void* instance, float* interleaved, uint16_t channel_count,
                          size_t frame_count) {
  (void)instance;
  for (size_t i = 0; i < frame_count * channel_count; ++i) interleaved[i] *= 0.5f;
}

static void check_two_threads(void) {
  EngineHandle* e = engine_new();
  CHECK(e != NULL);
  if (e == NULL) return;
  engine_prepare(e, RATE, BUFFER, 2, 2, quiet_process);
  static DeviceThread t;
  memset(&t, 0, sizeof t);
  t.engine = e;
  device_init(&t.device, 2, 2, 0.1f);
  pthread_t thread;
  CHECK(pthread_create(&thread, NULL, play_device, &t) == 0);

  static char instances[8];
  size_t released = 0, mounted = 0;
  double until = now_ms() + 3000.0;
  for (int round = 0; now_ms() < until || round < 20; ++round) {
    int64_t track = round % 17 == 16 ? -1 : round % 17;
    engine_mount_plugin(e, track, (size_t)round % 4, &instances[round % 8]);
    mounted += 1;
    engine_bypass_plugin(e, track, (size_t)round % 4, round % 3 == 0);
    engine_set_input_gain(e, (float)(round % 5) / 4.0f);
    engine_set_track_output_gain(e, (size_t)round % 16, 0.8f);
    engine_set_master_gain(e, 0.9f);
    engine_seek(e, (double)(round % 7));
    if (round % 4 == 0) engine_start_playback(e);
    if (round % 4 == 2) engine_stop_playback(e);
    if (round % 6 == 5) engine_unmount_plugin(e, track, (size_t)round % 4);
    if (round % 10 == 9) engine_unmount_all_plugins(e);
    if (round % 8 == 0) engine_import_file(e, "does-not-exist.wav");
    (void)engine_master_peak_levels(e);
    (void)engine_playhead_position(e);
    EngineEventList* list = engine_events_poll(e);
    for (size_t i = 0; i < engine_events_len(list); ++i) {
      EngineEvent* event = engine_events_get(list, i);
      released += event->kind == ENGINE_EVENT_PLUGIN_INSTANCE_RELEASED;
      engine_event_free(event);
    }
    engine_events_free(list);
    DecimatedSampleList* points = decimated_samples_fetch(e, "cache:///master", 0.0, 2.0, 50.0);
    CHECK(points != NULL);
    decimated_samples_free(points);
    sleep_ms(8);
  }
  __atomic_store_n(&t.stop, 1, __ATOMIC_RELEASE);
  CHECK(pthread_join(thread, NULL) == 0);
  CHECK(t.callbacks > 0);
  CHECK(mounted > 0);
  (void)released;
  engine_release(e);
  free_engine(e, 1);
}

int main(void) {
  enter_work_dir("engine-harness");
  redirect_stdout();
  check_without_a_device();
  check_prepare();
  check_device_emulation();
  check_one_slot(0);
  check_one_slot(-1);
  check_emptied_slots(0);
  check_emptied_slots(1);
  check_short_slot_tables();
  check_gains();
  check_transport();
  check_two_threads();
  restore_stdout();
  remove_work_dir();
  return harness_finish("engine");
}
