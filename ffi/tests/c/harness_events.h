/* The engine as the plain C harness programs drive it: each poll's records copied with
 * their strings into a list the checks search, polling with a bounded wait, and freeing an
 * engine with the check of its workers' exit lines.
 *
 * Include it after harness.h and harness_support.h. */
#ifndef CORVANE_C_HARNESS_EVENTS_H
#define CORVANE_C_HARNESS_EVENTS_H

#include <corvane_ffi.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* Bounds of waits for the engine's workers; they only limit a wait (raise them under
 * valgrind). */
static long wait_bound_ms = 60000;

enum { MAX_EVENTS = 256, EVENT_TEXT = 1024 };

typedef struct Event {
  uint32_t kind;
  uint64_t a;
  uint64_t b;
  char a_text[EVENT_TEXT]; /* the strings the record owned, copied */
  char b_text[EVENT_TEXT];
  int a_is_string;
  int b_is_string;
} Event;

/* Sees every polled record before it is freed; it is stored only when this returns
 * nonzero (so a long run of progress events need not fill the list). */
typedef int (*EventObserver)(const EngineEvent* record, void* context);

typedef struct Events {
  size_t count; /* stored, at most MAX_EVENTS */
  Event event[MAX_EVENTS];
  size_t seen[16]; /* every polled record by kind (kinds above 15 counted as 15) */
  EventObserver observer;
  void* observer_context;
} Events;

static inline void copy_event_text(char* to, uint64_t word, int* is_string) {
  const char* text = (const char*)(uintptr_t)word;
  *is_string = text != NULL;
  snprintf(to, EVENT_TEXT, "%s", text != NULL ? text : "(null)");
}

/* Appends what one poll brought to `events`; the number of events it brought. */
static inline size_t poll_into(EngineHandle* e, Events* events) {
  EngineEventList* list = engine_events_poll(e);
  CHECK(list != NULL);
  size_t n = engine_events_len(list);
  for (size_t i = 0; i < n; ++i) {
    EngineEvent* record = engine_events_get(list, i);
    if (record == NULL) continue;
    events->seen[record->kind < 15 ? record->kind : 15] += 1;
    int keep = events->observer == NULL || events->observer(record, events->observer_context);
    if (keep && events->count < MAX_EVENTS) {
      Event* ev = &events->event[events->count++];
      memset(ev, 0, sizeof *ev);
      ev->kind = record->kind;
      ev->a = record->a;
      ev->b = record->b;
      switch (record->kind) {
        case ENGINE_EVENT_RECORDING_STATE_CHANGED:
          copy_event_text(ev->b_text, record->b, &ev->b_is_string);
          break;
        case ENGINE_EVENT_AUDIO_BUFFER_CREATED:
        case ENGINE_EVENT_AUDIO_BUFFER_UPDATED:
        case ENGINE_EVENT_AUDIO_BUFFER_COMPLETED:
          copy_event_text(ev->a_text, record->a, &ev->a_is_string);
          break;
        case ENGINE_EVENT_AUDIO_BUFFER_FAILED:
        case ENGINE_EVENT_EXPORT_FINISHED:
          copy_event_text(ev->a_text, record->a, &ev->a_is_string);
          copy_event_text(ev->b_text, record->b, &ev->b_is_string);
          break;
        default:
          break;
      }
    }
    engine_event_free(record);
  }
  engine_events_free(list);
  return n;
}

/* An empty list without an observer. */
static inline void events_init(Events* events) { memset(events, 0, sizeof *events); }

/* Forgets what was collected; the observer stays. */
static inline void clear_events(Events* events) {
  events->count = 0;
  memset(events->seen, 0, sizeof events->seen);
}

/* Stored events of `kind`. */
static inline size_t count_kind(const Events* events, uint32_t kind) {
  size_t n = 0;
  for (size_t i = 0; i < events->count; ++i) n += events->event[i].kind == kind;
  return n;
}

/* The first stored event of `kind` about `path` (its a string; NULL: any), or NULL. */
static inline const Event* find(const Events* events, uint32_t kind, const char* path) {
  for (size_t i = 0; i < events->count; ++i) {
    const Event* ev = &events->event[i];
    if (ev->kind == kind && (path == NULL || strcmp(ev->a_text, path) == 0)) return ev;
  }
  return NULL;
}

/* Polls every 8 ms until an event of `kind` about `path` came; whether it came. */
static inline int poll_for(EngineHandle* e, Events* events, uint32_t kind, const char* path) {
  double start = now_ms();
  for (;;) {
    poll_into(e, events);
    if (find(events, kind, path) != NULL) return 1;
    if (now_ms() - start > (double)wait_bound_ms) return 0;
    sleep_ms(8);
  }
}

/* Frees the engine; its workers are joined, so each says goodbye exactly once (the
 * encoding worker only when it was prepared). */
static inline void free_engine(EngineHandle* e, int was_prepared) {
  size_t mark = log_mark();
  engine_free(e);
  const char* text = log_since(mark);
  CHECK(count_lines(text, "[DEBUG] exiting file decoding thread", 0) == 1);
  CHECK(count_lines(text, "[DEBUG] exiting audio exporting thread", 0) == 1);
  CHECK(count_lines(text, "[DEBUG] exiting file encoding thread", 0) == was_prepared);
}

static inline double double_of(uint64_t word) {
  double d;
  memcpy(&d, &word, sizeof d);
  return d;
}

#endif
