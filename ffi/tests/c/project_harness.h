/* What the plain C programs that drive the project controller share: checks of the
 * caller-error line, freeing a controller without its worker's last line falling among the
 * lines a check reads, and a save-and-load round trip.
 *
 * Include it after harness.h and harness_support.h, from one source file per program. */
#ifndef CORVANE_C_PROJECT_HARNESS_H
#define CORVANE_C_PROJECT_HARNESS_H

#include <corvane_ffi.h>

/* Checks that `expr` holds and that it printed exactly one caller-error line of `name`. */
#define CALLER_ERROR(name, expr)                                              \
  do {                                                                        \
    size_t mark_ = log_mark();                                                \
    CHECK(expr);                                                              \
    CHECK(one_line_since(mark_, "[ERROR] caller error in " name ": ", name)); \
  } while (0)

/* The same for a call without a result. */
#define CALLER_ERROR_VOID(name, call)                                         \
  do {                                                                        \
    size_t mark_ = log_mark();                                                \
    call;                                                                     \
    CHECK(one_line_since(mark_, "[ERROR] caller error in " name ": ", name)); \
  } while (0)

/* The network worker's name as the OS keeps it (15 bytes). */
static const char* const kNetworkWorker = "Drune Network T";

/* Frees the controller and waits for the line its network worker prints on its way out,
 * so that the line never falls among the lines a later check reads. */
static inline void free_and_wait(ProjectController* p) {
  size_t mark = log_mark();
  project_free(p);
  CHECK(wait_for_line(mark, "[DEBUG] exit the network task thread", 60000) >= 0.0);
}

/* Before exit: every worker has ended, so valgrind never looks at a heap one is still
 * tearing down. */
static inline void wait_for_network_workers(void) {
  CHECK(wait_until_threads_named_at_most(kNetworkWorker, 0, 60000));
}

/* Saves `p` to `path` and loads it back: the same document with empty stacks and an empty
 * clipboard, and the modified flag clear. */
static inline void reload(ProjectController* p, const char* path) {
  CHECK(project_save(p, path));
  CHECK(project_load(p, path) == PROJECT_FILE_IO_STATE_SUCCESS);
  project_take_modified_flag(p);
}

#endif
