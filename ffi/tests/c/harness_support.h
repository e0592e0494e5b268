/* What the plain C harness programs share beside the checks of harness.h: time and
 * sleeps, a fresh work folder, standard output captured to a file so that the core's log
 * lines can be read back, files, thread names, and running an independent tool.
 *
 * Include it after defining _POSIX_C_SOURCE 200809L, from one source file per program. */
#ifndef CORVANE_C_HARNESS_SUPPORT_H
#define CORVANE_C_HARNESS_SUPPORT_H

#include <corvane_ffi.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

/* ---- time ---------------------------------------------------------------------------- */

static inline double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec * 1000.0 + (double)ts.tv_nsec / 1e6;
}

static inline void sleep_ms(long ms) {
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = (ms % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

/* Whether the program runs under valgrind (whose preload library is in LD_PRELOAD). */
static inline int running_under_valgrind(void) {
  const char* preload = getenv("LD_PRELOAD");
  return preload != NULL && strstr(preload, "vgpreload") != NULL;
}

/* ---- the work folder ----------------------------------------------------------------- */

static char work_dir[4096];

/* Makes "<current folder>/<prefix>-XXXXXX" and moves into it. The build tree is used rather
 * than /tmp, which may be mounted noexec. Exits on failure. */
static inline void enter_work_dir(const char* prefix) {
  if (getcwd(work_dir, sizeof work_dir - 64) == NULL) {
    perror("getcwd");
    exit(2);
  }
  strcat(work_dir, "/");
  strncat(work_dir, prefix, 40);
  strcat(work_dir, "-XXXXXX");
  if (mkdtemp(work_dir) == NULL || chdir(work_dir) != 0) {
    perror("temporary folder");
    exit(2);
  }
}

/* Removes `path` and, for a folder, everything below it. */
static inline void remove_tree(const char* path) {
  struct stat st;
  if (lstat(path, &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    DIR* dir = opendir(path);
    if (dir != NULL) {
      struct dirent* entry;
      while ((entry = readdir(dir)) != NULL) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        char child[4096];
        size_t path_len = strlen(path), name_len = strlen(entry->d_name);
        if (path_len + name_len + 2 > sizeof child) continue;
        memcpy(child, path, path_len);
        child[path_len] = '/';
        memcpy(child + path_len + 1, entry->d_name, name_len + 1);
        remove_tree(child);
      }
      closedir(dir);
    }
    rmdir(path);
  } else {
    unlink(path);
  }
}

/* Leaves the work folder and removes it with everything in it. */
static inline void remove_work_dir(void) {
  if (chdir("/") == 0) remove_tree(work_dir);
}

/* ---- files --------------------------------------------------------------------------- */

/* The whole file, NUL-terminated (free it), or NULL. */
static inline char* read_file(const char* path, size_t* size) {
  FILE* f = fopen(path, "rb");
  if (f == NULL) return NULL;
  char* data = NULL;
  size_t len = 0;
  size_t cap = 0;
  for (;;) {
    if (cap - len < 4096) {
      cap = cap * 2 + 4096;
      data = realloc(data, cap + 1);
      if (data == NULL) exit(2);
    }
    size_t n = fread(data + len, 1, 4096, f);
    len += n;
    if (n == 0) break;
  }
  fclose(f);
  data[len] = '\0';
  *size = len;
  return data;
}

static inline int exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

static inline void write_file(const char* path, const char* text, mode_t mode) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0 || write(fd, text, strlen(text)) != (ssize_t)strlen(text)) exit(2);
  close(fd);
  chmod(path, mode);
}

/* Replaces every `from` in the file with `to` (an edit of a saved text file); how many
 * were replaced. */
static inline int replace_in_file(const char* path, const char* from, const char* to) {
  size_t size = 0;
  char* text = read_file(path, &size);
  if (text == NULL || from[0] == '\0') exit(2);
  size_t from_len = strlen(from), to_len = strlen(to);
  char* out = malloc(size + 1 + (to_len > from_len ? (size / from_len + 1) * (to_len - from_len) : 0));
  if (out == NULL) exit(2);
  int count = 0;
  char* o = out;
  for (const char* t = text; *t != '\0';) {
    if (strncmp(t, from, from_len) == 0) {
      memcpy(o, to, to_len);
      o += to_len;
      t += from_len;
      ++count;
    } else {
      *o++ = *t++;
    }
  }
  *o = '\0';
  write_file(path, out, 0600);
  free(out);
  free(text);
  return count;
}

/* ---- the log lines ------------------------------------------------------------------- */

static int saved_stdout = -1;
static int log_reader = -1;
static char* log_text = NULL;
static size_t log_len = 0;
static size_t log_cap = 0;

/* Sends standard output to "stdout.log" in the work folder. */
static inline void redirect_stdout(void) {
  fflush(stdout);
  saved_stdout = dup(STDOUT_FILENO);
  int fd = open("stdout.log", O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
  if (saved_stdout < 0 || fd < 0 || dup2(fd, STDOUT_FILENO) < 0) {
    perror("redirecting standard output");
    exit(2);
  }
  close(fd);
  log_reader = open("stdout.log", O_RDONLY | O_CLOEXEC);
  if (log_reader < 0) {
    perror("stdout.log");
    exit(2);
  }
}

static inline void restore_stdout(void) {
  fflush(stdout);
  dup2(saved_stdout, STDOUT_FILENO);
  close(saved_stdout);
  close(log_reader);
  free(log_text);
  log_text = NULL;
  log_len = log_cap = 0;
}

/* Reads what was written since the last call into log_text (kept NUL-terminated). */
static inline void read_log(void) {
  fflush(stdout);
  for (;;) {
    if (log_cap - log_len < 4097) {
      log_cap = log_cap * 2 + 8192;
      log_text = realloc(log_text, log_cap);
      if (log_text == NULL) exit(2);
    }
    ssize_t n = read(log_reader, log_text + log_len, 4096);
    if (n <= 0) break;
    log_len += (size_t)n;
  }
  if (log_text != NULL) log_text[log_len] = '\0';
}

static inline size_t log_mark(void) {
  read_log();
  return log_len;
}

static inline const char* log_since(size_t mark) {
  read_log();
  return log_text + mark;
}

/* How many whole lines of `text` equal `line` (exact) or start with it (prefix). */
static inline int count_lines(const char* text, const char* line, int prefix) {
  int count = 0;
  size_t want = strlen(line);
  while (*text != '\0') {
    const char* end = strchr(text, '\n');
    size_t len = end ? (size_t)(end - text) : strlen(text);
    if (prefix ? len >= want && strncmp(text, line, want) == 0
               : len == want && strncmp(text, line, want) == 0)
      ++count;
    text += len + (end ? 1 : 0);
  }
  return count;
}

/* Whether exactly one line was written since `mark` and it starts with `prefix`; otherwise
 * prints what was written, under `what`, to standard error. */
static inline int one_line_since(size_t mark, const char* prefix, const char* what) {
  const char* text = log_since(mark);
  if (count_lines(text, "", 1) == 1 && count_lines(text, prefix, 1) == 1) return 1;
  fprintf(stderr, "%s: expected one line \"%s...\", got:\n%s\n", what, prefix, text);
  return 0;
}

/* How many lines of `text` do not start with `prefix` (to leave out the debug lines that
 * worker threads print when they end, at times of their own). */
static inline int count_lines_without(const char* text, const char* prefix) {
  return count_lines(text, "", 1) - count_lines(text, prefix, 1);
}

/* The lines printed since `mark`, leaving out the debug lines that worker threads print when
 * they end, at times of their own. */
static inline int lines_since(size_t mark) {
  return count_lines_without(log_since(mark), "[DEBUG] ");
}

/* Waits until a line equal to `line` appears after `mark`; the wait in ms, or -1. */
static inline double wait_for_line(size_t mark, const char* line, long timeout_ms) {
  double start = now_ms();
  for (;;) {
    if (count_lines(log_since(mark), line, 0) > 0) return now_ms() - start;
    if (now_ms() - start > (double)timeout_ms) return -1.0;
    sleep_ms(2);
  }
}

/* ---- threads and tools --------------------------------------------------------------- */

/* How many threads of this process have the name `name` (Linux keeps its first 15 bytes):
 * non-zero when one has. */
static inline int thread_named(const char* name) {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == NULL) return 0;
  int found = 0;
  struct dirent* entry;
  while ((entry = readdir(tasks)) != NULL) {
    if (entry->d_name[0] == '.') continue;
    char path[300];
    snprintf(path, sizeof path, "/proc/self/task/%s/comm", entry->d_name);
    size_t size = 0;
    char* comm = read_file(path, &size);
    if (comm == NULL) continue;
    if (size > 0 && comm[size - 1] == '\n') comm[size - 1] = '\0';
    found += strcmp(comm, name) == 0;
    free(comm);
  }
  closedir(tasks);
  return found;
}

/* Waits until at most `count` threads of this process have the name `name` (detached
 * workers ending after their owners were released), so that valgrind never looks at a
 * heap a worker is still tearing down; at most `timeout_ms`. Whether they are so few. */
static inline int wait_until_threads_named_at_most(const char* name, int count, long timeout_ms) {
  double start = now_ms();
  while (thread_named(name) > count) {
    if (now_ms() - start > (double)timeout_ms) return 0;
    sleep_ms(5);
  }
  return 1;
}

/* Runs `argv` (argv[0] looked up along PATH, no shell) with its standard output in the file
 * `output` (NULL: /dev/null) and standard input from /dev/null, and waits for it: its exit
 * status, or -1 when it could not be started or did not exit normally. */
static inline int run_tool(char* const argv[], const char* output) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output != NULL ? output : "/dev/null",
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid;
  fflush(stdout);
  int spawned = posix_spawnp(&pid, argv[0], &actions, NULL, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/* Turns `raw` (signed 16-bit samples at 44.1 kHz, `channels` of them per frame, "1" or
 * "2") into the WAV file `wav` with sox and removes it; whether sox succeeded. */
static inline int raw_to_wav(const char* raw, const char* channels, const char* wav) {
  char* argv[] = {"sox", "-t", "raw", "-r", "44100", "-e", "signed", "-b", "16", "-c", (char*)channels,
                  (char*)raw, (char*)wav, NULL};
  int status = run_tool(argv, NULL);
  unlink(raw);
  return status == 0;
}

/* What `soxi -<option> path` prints, as a number; -1 when it fails. */
static inline long soxi(const char* option, const char* path) {
  char* argv[] = {"soxi", (char*)option, (char*)path, NULL};
  if (run_tool(argv, "soxi.out") != 0) return -1;
  size_t size = 0;
  char* text = read_file("soxi.out", &size);
  long value = text != NULL ? strtol(text, NULL, 10) : -1;
  free(text);
  unlink("soxi.out");
  return value;
}

/* ---- the update check ---------------------------------------------------------------- */

/* Points the update check of every controller made afterwards at a loopback port that
 * refuses connections (bound, never listening), so that nothing leaves the machine. Returns
 * the socket that holds the port: close it at the end. Exits on failure. */
static inline int point_update_check_at_closed_port(void) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || bind(fd, (struct sockaddr*)&addr, sizeof addr) != 0 ||
      getsockname(fd, (struct sockaddr*)&addr, &len) != 0) {
    perror("loopback port");
    exit(2);
  }
  char url[64];
  snprintf(url, sizeof url, "https://127.0.0.1:%u/", (unsigned)ntohs(addr.sin_port));
  setenv("CORVANE_UPDATE_BASE_URL", url, 1);
  return fd;
}

/* ---- strings from the core ---------------------------------------------------------- */

/* Whether the core's string `s` reads `expected` (printing both when not); releases it. */
static inline int take_str_is(char* s, const char* expected) {
  int same = s != NULL && strcmp(s, expected) == 0;
  if (!same) fprintf(stderr, "got \"%s\", expected \"%s\"\n", s ? s : "(null)", expected);
  if (s != NULL) string_free(s);
  return same;
}

#endif
