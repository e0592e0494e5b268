/* The process dispatcher driven from plain C with real child processes. Standard output is
 * redirected to a file so that the log lines can be read back. The program runs in a fresh
 * folder made inside the folder it starts in (the build tree, where files may be executed,
 * unlike a /tmp mounted noexec); the children inherit it as their working folder. */
#define _POSIX_C_SOURCE 200809L

#include <corvane_ffi.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include "harness.h"
#include "harness_support.h"

#ifndef CORVANE_ARGV_DUMP
#error "CORVANE_ARGV_DUMP must name the argv_dump helper program"
#endif

/* The worker wakes every 100 ms, so a report is due within about 200-300 ms and the worker
 * leaves within about 100-200 ms of being freed; the program prints the slowest of each. The
 * bounds are deadlines, not measurements: they fail a report or an exit that does not come,
 * with room for a loaded machine and the sanitizer runs, and are tripled under valgrind,
 * where every spawn copies the whole instrumented process. */
enum { QUIET_MS = 300, CHILD_START_MS = 10000 };
static long status_bound_ms = 5000;
static long exit_bound_ms = 5000;

static const char* const kExitLine = "[DEBUG] exiting IPC dispatcher thread";

static double slowest_status_ms = 0.0;
static double slowest_exit_ms = 0.0;
static int under_valgrind = 0;

/* ---- files and processes ------------------------------------------------------------- */

static void remove_dump_files(void) {
  unlink("argv");
  unlink("info");
  unlink("pid");
}

/* Waits for the helper's pid file; its pid, or -1. */
static pid_t wait_for_helper(void) {
  double start = now_ms();
  while (now_ms() - start < CHILD_START_MS) {
    size_t size = 0;
    char* text = read_file("pid", &size);
    if (text != NULL) {
      long pid = strtol(text, NULL, 10);
      free(text);
      return (pid_t)pid;
    }
    sleep_ms(5);
  }
  return -1;
}

/* The state letter of a process from /proc (R, S, Z, ...), or 0 when it has no entry, that
 * is, when it has ended and been waited for. */
static char process_state(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%ld/stat", (long)pid);
  size_t size = 0;
  char* text = read_file(path, &size);
  if (text == NULL) return 0;
  char state = 0;
  const char* paren = strrchr(text, ')');
  if (paren != NULL && paren[1] == ' ') state = paren[2];
  free(text);
  return state;
}

/* ---- the dispatcher ------------------------------------------------------------------ */

/* Polls as the application's 8 ms tick does until a status arrives: the status, or -1 when
 * none came within `timeout_ms`. */
static int poll_status(IpcDispatcher* d, long timeout_ms, double* waited_ms) {
  double start = now_ms();
  for (;;) {
    int32_t* status = ipc_dispatcher_poll(d);
    if (status != NULL) {
      int value = *status;
      ipc_dispatcher_status_free(status);
      *waited_ms = now_ms() - start;
      return value;
    }
    if (now_ms() - start > (double)timeout_ms) return -1;
    sleep_ms(8);
  }
}

/* A status within the bound; the status, or -1. */
static int expect_status(IpcDispatcher* d, double started_ms) {
  double waited = 0.0;
  int status = poll_status(d, status_bound_ms, &waited);
  double latency = now_ms() - started_ms;
  CHECK(status != -1);
  if (status != -1 && latency > slowest_status_ms) slowest_status_ms = latency;
  return status;
}

/* No further status for a while. */
static void expect_quiet(IpcDispatcher* d) {
  sleep_ms(QUIET_MS);
  int32_t* status = ipc_dispatcher_poll(d);
  CHECK(status == NULL);
  ipc_dispatcher_status_free(status);
}

static void free_and_wait(IpcDispatcher* d) {
  size_t mark = log_mark();
  ipc_dispatcher_free(d);
  double waited = wait_for_line(mark, kExitLine, exit_bound_ms);
  CHECK(waited >= 0.0);
  if (waited > slowest_exit_ms) slowest_exit_ms = waited;
}

/* ---- the checks ---------------------------------------------------------------------- */

static void check_idle_polls_and_caller_errors(void) {
  size_t mark = log_mark();
  IpcDispatcher* d = ipc_dispatcher_new();
  CHECK(d != NULL);
  if (d == NULL) return;
  /* The worker names itself as it starts; Linux keeps 15 bytes of a thread's name. */
  double named_at = now_ms();
  while (!thread_named("Calderwyn IPC D") && now_ms() - named_at < status_bound_ms) sleep_ms(2);
  CHECK(thread_named("Calderwyn IPC D"));

  CHECK(ipc_dispatcher_poll(d) == NULL);
  ipc_dispatcher_status_free(NULL);
  ipc_dispatcher_free(NULL);
  ipc_dispatcher_cancel(d); /* idle: nothing happens */
  CHECK_STR(log_since(mark), "");

  mark = log_mark();
  const char* one[] = {"x"};
  ipc_dispatcher_execute(d, "/bin/true", one, -1);
  ipc_dispatcher_execute(d, "/bin/true", NULL, 2);
  ipc_dispatcher_execute(d, NULL, one, 1);
  ipc_dispatcher_execute(NULL, "/bin/true", one, 1);
  ipc_dispatcher_cancel(NULL);
  CHECK(ipc_dispatcher_poll(NULL) == NULL);
  const char* text = log_since(mark);
  CHECK(count_lines(text, "[ERROR] caller error in ipc_dispatcher_execute: ", 1) == 4);
  CHECK(count_lines(text, "[ERROR] caller error in ipc_dispatcher_cancel: ", 1) == 1);
  CHECK(count_lines(text, "[ERROR] caller error in ipc_dispatcher_poll: ", 1) == 1);
  CHECK(count_lines(text, "", 1) == 6);

  /* Nothing was sent: no run, no report, and the idle cancel printed nothing. */
  mark = log_mark();
  expect_quiet(d);
  CHECK_STR(log_since(mark), "");

  /* No arguments may come as NULL with a count of 0. */
  double start = now_ms();
  ipc_dispatcher_execute(d, "/bin/true", NULL, 0);
  CHECK(expect_status(d, start) == IPC_STATUS_COMPLETED);
  CHECK(count_lines(log_since(mark), "[DEBUG] executing IPC command: \"/bin/true\", args: []", 0) == 1);
  free_and_wait(d);
}

static void check_status_table(IpcDispatcher* d) {
  write_file("not-executable", "#!/bin/sh\nexit 0\n", 0644);
  /* Without an interpreter line a shell would run this; the dispatcher never uses one. */
  write_file("no-interpreter", "touch W\n", 0755);

  static const struct {
    const char* program;
    const char* args[2];
    int32_t arg_count;
    int status;
    const char* executing; /* after "[DEBUG] executing IPC command: " */
    const char* update;    /* after "[DEBUG] IPC update received: " */
  } rows[] = {
      {"/bin/true", {NULL, NULL}, 0, 0, "\"/bin/true\", args: []", "IpcCommandCompleted { status: 0 }"},
      {"/bin/false", {NULL, NULL}, 0, 1, "\"/bin/false\", args: []", "IpcCommandCompleted { status: 1 }"},
      {"/bin/sh", {"-c", "exit 3"}, 2, 1, "\"/bin/sh\", args: [\"-c\", \"exit 3\"]",
       "IpcCommandCompleted { status: 3 }"},
      {"/bin/true", {NULL, NULL}, 0, 0, "\"/bin/true\", args: []", "IpcCommandCompleted { status: 0 }"},
      {"/bin/sh", {"-c", "kill -KILL $$"}, 2, 1, "\"/bin/sh\", args: [\"-c\", \"kill -KILL $$\"]",
       "IpcCommandCompleted { status: 137 }"},
      {"./does-not-exist", {NULL, NULL}, 0, 1, "\"./does-not-exist\", args: []",
       "IpcCommandFailed { error: Os { code: 2, kind: NotFound, message: \"No such file or directory\" } }"},
      /* No search along PATH: a bare name is a path in the working folder. */
      {"true", {NULL, NULL}, 0, 1, "\"true\", args: []",
       "IpcCommandFailed { error: Os { code: 2, kind: NotFound, message: \"No such file or directory\" } }"},
      {"./not-executable", {NULL, NULL}, 0, 1, "\"./not-executable\", args: []",
       "IpcCommandFailed { error: Os { code: 13, kind: PermissionDenied, message: \"Permission denied\" } }"},
      {"./no-interpreter", {NULL, NULL}, 0, 1, "\"./no-interpreter\", args: []",
       "IpcCommandFailed { error: Os { code: 8, kind: Uncategorized, message: \"Exec format error\" } }"},
      /* A program that is not UTF-8 is taken as "". */
      {"/bin/tr\xff" "ue", {NULL, NULL}, 0, 1, "\"\", args: []",
       "IpcCommandFailed { error: Os { code: 2, kind: NotFound, message: \"No such file or directory\" } }"},
  };
  char line[512];
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    size_t mark = log_mark();
    double start = now_ms();
    ipc_dispatcher_execute(d, rows[i].program, rows[i].args, rows[i].arg_count);
    int status = expect_status(d, start);
    if (status != rows[i].status)
      fprintf(stderr, "row %zu (%s): status %d, expected %d\n", i, rows[i].program, status,
              rows[i].status);
    CHECK(status == rows[i].status);
    CHECK(ipc_dispatcher_poll(d) == NULL);

    const char* text = log_since(mark);
    snprintf(line, sizeof line, "[DEBUG] executing IPC command: %s", rows[i].executing);
    CHECK(count_lines(text, line, 0) == 1);
    CHECK(count_lines(text, "[DEBUG] IPC update received: ", 1) == 1);
    int spawn_fails = strncmp(rows[i].update, "IpcCommandFailed", 16) == 0;
    if (spawn_fails && under_valgrind) {
      /* valgrind turns the spawn into a plain fork, so a failed exec shows up as a child
       * that exited with a non-zero code instead of as a spawn failure. */
      CHECK(count_lines(text, "[DEBUG] IPC update received: IpcCommandCompleted { status: ", 1) == 1);
      CHECK(count_lines(text, "[DEBUG] IPC update received: IpcCommandCompleted { status: 0 }", 0) == 0);
      continue;
    }
    CHECK(count_lines(text, "[DEBUG] failed to create child process", 0) == spawn_fails);
    snprintf(line, sizeof line, "[DEBUG] IPC update received: %s", rows[i].update);
    CHECK(count_lines(text, line, 0) == 1);
  }
  expect_quiet(d);
  CHECK(!exists("W"));
}

static void check_arguments_reach_the_child_unchanged(IpcDispatcher* d) {
  const char* args[] = {"a b",  "\"q\"", "; touch X", "$(touch Y)", "`touch Z`",
                        "*",    "|",     "line\nbreak", "",         "C:\\Program Files\\VST3",
                        "\xff\xfe", /* not UTF-8: passed as "" */
                        NULL /* passed as "" */};
  const int32_t count = (int32_t)(sizeof args / sizeof args[0]);
  remove_dump_files();
  size_t mark = log_mark();
  double start = now_ms();
  ipc_dispatcher_execute(d, CORVANE_ARGV_DUMP, args, count);
  CHECK(expect_status(d, start) == IPC_STATUS_COMPLETED);

  /* What the child received, byte for byte: its path, then each argument, NUL-ended. */
  char expected[1024];
  size_t len = 0;
  memcpy(expected, CORVANE_ARGV_DUMP, strlen(CORVANE_ARGV_DUMP) + 1);
  len += strlen(CORVANE_ARGV_DUMP) + 1;
  for (int32_t i = 0; i < count; ++i) {
    const char* arg = (args[i] == NULL || (unsigned char)args[i][0] == 0xff) ? "" : args[i];
    memcpy(expected + len, arg, strlen(arg) + 1);
    len += strlen(arg) + 1;
  }
  size_t size = 0;
  char* received = read_file("argv", &size);
  CHECK(received != NULL && size == len && memcmp(received, expected, len) == 0);
  free(received);
  CHECK(!exists("X"));
  CHECK(!exists("Y"));
  CHECK(!exists("Z"));

  char line[1024];
  snprintf(line, sizeof line,
           "[DEBUG] executing IPC command: \"%s\", args: [\"a b\", \"\\\"q\\\"\", \"; touch X\", "
           "\"$(touch Y)\", \"`touch Z`\", \"*\", \"|\", \"line\\nbreak\", \"\", "
           "\"C:\\\\Program Files\\\\VST3\", \"\", \"\"]",
           CORVANE_ARGV_DUMP);
  CHECK(count_lines(log_since(mark), line, 0) == 1);

  /* The harness ignores SIGPIPE, blocks SIGUSR1 and holds descriptors without
   * close-on-exec; the child starts clean all the same. */
  char* info = read_file("info", &size);
  CHECK_STR(info, "fds:\nsigpipe: default\nblocked:\n");
  free(info);
}

static void check_cancel_and_one_child_at_a_time(IpcDispatcher* d) {
  remove_dump_files();
  size_t mark = log_mark();
  const char* sleep_args[] = {"--sleep", "30"};
  ipc_dispatcher_execute(d, CORVANE_ARGV_DUMP, sleep_args, 2);
  pid_t pid = wait_for_helper();
  CHECK(pid > 0);
  if (pid <= 0) return;

  /* A second command while the child runs is dropped and never reported. */
  ipc_dispatcher_execute(d, "/bin/true", NULL, 0);
  CHECK(wait_for_line(mark, "[DEBUG] IPC command ignored: \"/bin/true\"", status_bound_ms) >= 0.0);
  CHECK(ipc_dispatcher_poll(d) == NULL);

  double start = now_ms();
  ipc_dispatcher_cancel(d);
  CHECK(expect_status(d, start) == IPC_STATUS_CANCELLED);
  /* Killed and waited for: no process and no zombie is left. */
  CHECK(process_state(pid) == 0);
  CHECK(kill(pid, 0) == -1 && errno == ESRCH);

  expect_quiet(d);
  const char* text = log_since(mark);
  CHECK(count_lines(text, "[DEBUG] executing IPC command: ", 1) == 1);
  CHECK(count_lines(text, "[DEBUG] IPC command ignored: \"/bin/true\"", 0) == 1);
  CHECK(count_lines(text, "[DEBUG] cancelling running child process", 0) == 1);
  CHECK(count_lines(text, "[DEBUG] IPC update received: IpcCommandCancelled", 0) == 1);
  CHECK(count_lines(text, "[DEBUG] IPC update received: ", 1) == 1);

  /* The dispatcher is idle again and runs the next command. */
  start = now_ms();
  ipc_dispatcher_execute(d, "/bin/true", NULL, 0);
  CHECK(expect_status(d, start) == IPC_STATUS_COMPLETED);
}

static void check_free_leaves_the_child_running(void) {
  IpcDispatcher* d = ipc_dispatcher_new();
  CHECK(d != NULL);
  if (d == NULL) return;
  remove_dump_files();
  const char* sleep_args[] = {"--sleep", "30"};
  ipc_dispatcher_execute(d, CORVANE_ARGV_DUMP, sleep_args, 2);
  pid_t pid = wait_for_helper();
  CHECK(pid > 0);
  if (pid <= 0) {
    free_and_wait(d);
    return;
  }

  size_t mark = log_mark();
  free_and_wait(d);
  CHECK(count_lines(log_since(mark), "[DEBUG] cancelling running child process", 0) == 0);
  char state = process_state(pid);
  CHECK(state != 0 && state != 'Z');

  /* Once it ends it is waited for in the background: it does not stay a zombie. */
  CHECK(kill(pid, SIGKILL) == 0);
  double start = now_ms();
  while (process_state(pid) != 0 && now_ms() - start < 5000.0) sleep_ms(5);
  CHECK(process_state(pid) == 0);
}

/* ---- set-up -------------------------------------------------------------------------- */

int main(void) {
  enter_work_dir("ipc-harness");
  under_valgrind = running_under_valgrind();
  if (under_valgrind) {
    status_bound_ms *= 3;
    exit_bound_ms *= 3;
  }
  /* Set before any thread starts: the children read the environment while they start. */
  setenv("CORVANE_ARGV_DUMP_DIR", work_dir, 1);

  /* What a GUI process may well have: SIGPIPE ignored, a blocked signal (which worker
   * threads inherit), and a descriptor without close-on-exec. */
  signal(SIGPIPE, SIG_IGN);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigprocmask(SIG_BLOCK, &blocked, NULL);
  int inheritable = open("inheritable.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  CHECK(inheritable >= 3);

  redirect_stdout();
  check_idle_polls_and_caller_errors();
  IpcDispatcher* d = ipc_dispatcher_new();
  CHECK(d != NULL);
  if (d != NULL) {
    check_status_table(d);
    check_arguments_reach_the_child_unchanged(d);
    check_cancel_and_one_child_at_a_time(d);
    free_and_wait(d);
  }
  check_free_leaves_the_child_running();
  /* The detached worker and reaper threads end right after their last line; give them a
   * moment so that the leak checkers see them gone. */
  sleep_ms(100);
  restore_stdout();

  close(inheritable);
  remove_work_dir();
  printf("ipc_dispatcher: slowest status %.0f ms (bound %ld), slowest worker exit %.0f ms (bound %ld)\n",
         slowest_status_ms, status_bound_ms, slowest_exit_ms, exit_bound_ms);
  return harness_finish("ipc_dispatcher");
}
