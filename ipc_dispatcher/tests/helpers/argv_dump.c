/* A tiny child program for the dispatcher's tests. Into the folder named by the environment
 * variable CORVANE_ARGV_DUMP_DIR it writes:
 *   argv  its whole argument vector, argv[0] included, each argument followed by a NUL byte;
 *   info  the descriptors from 3 up that it inherited ("fds:" + " N" each), whether SIGPIPE
 *         is at its default action ("sigpipe: default" or "sigpipe: ignored"), and its
 *         blocked signals ("blocked:" + " N" each), one line each;
 *   pid   its process id, written last (through a rename), so that a test that finds it
 *         knows the other two are complete.
 * With "--sleep" and a number of seconds as its first two arguments it then sleeps. */
#define _POSIX_C_SOURCE 200809L

#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static FILE* open_in(const char* dir, const char* name, char* path, size_t size) {
  snprintf(path, size, "%s/%s", dir, name);
  return fopen(path, "wb");
}

static int write_info(FILE* out) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == NULL) return -1;
  int seen[1024];
  int count = 0;
  struct dirent* entry;
  while ((entry = readdir(fds)) != NULL) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    int fd = atoi(entry->d_name);
    if (fd >= 3 && fd != dirfd(fds) && count < 1024) seen[count++] = fd;
  }
  closedir(fds);
  /* The info file itself was opened before the listing: leave it out. */
  int own = fileno(out);
  fputs("fds:", out);
  for (int i = 0; i < count; ++i)
    if (seen[i] != own) fprintf(out, " %d", seen[i]);
  fputc('\n', out);

  struct sigaction action;
  sigaction(SIGPIPE, NULL, &action);
  fprintf(out, "sigpipe: %s\n", action.sa_handler == SIG_IGN ? "ignored" : "default");

  sigset_t blocked;
  sigprocmask(SIG_BLOCK, NULL, &blocked);
  fputs("blocked:", out);
  for (int sig = 1; sig < 65; ++sig)
    if (sigismember(&blocked, sig) == 1) fprintf(out, " %d", sig);
  fputc('\n', out);
  return 0;
}

int main(int argc, char** argv) {
  const char* dir = getenv("CORVANE_ARGV_DUMP_DIR");
  if (dir == NULL) return 2;
  char path[4096];
  char final_path[4096];

  FILE* out = open_in(dir, "argv", path, sizeof path);
  if (out == NULL) return 3;
  for (int i = 0; i < argc; ++i) fwrite(argv[i], 1, strlen(argv[i]) + 1, out);
  if (fclose(out) != 0) return 3;

  out = open_in(dir, "info", path, sizeof path);
  if (out == NULL || write_info(out) != 0 || fclose(out) != 0) return 4;

  out = open_in(dir, "pid.tmp", path, sizeof path);
  if (out == NULL) return 5;
  fprintf(out, "%ld\n", (long)getpid());
  if (fclose(out) != 0) return 5;
  snprintf(final_path, sizeof final_path, "%s/pid", dir);
  if (rename(path, final_path) != 0) return 5;

  if (argc >= 3 && strcmp(argv[1], "--sleep") == 0) {
    unsigned left = (unsigned)atoi(argv[2]);
    while (left > 0) left = sleep(left);
  }
  return 0;
}
