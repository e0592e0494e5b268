/* The recent-files list and the update check, driven from plain C through the shared
 * library on real list and settings files in a fresh work folder. The update check is
 * pointed at a loopback port that refuses connections. */
#define _POSIX_C_SOURCE 200809L
#include <corvane_ffi.h>

#include "harness.h"
#include "harness_support.h"

static const char* const kBadUtf8 = "bad\xff\xfe.cvn";

static char* file_text(const char* path) {
  size_t size = 0;
  char* text = read_file(path, &size);
  return text != NULL ? text : calloc(1, 1);
}

/* Writes a list file of `count` paths "/p/<i>.cvn". */
static void write_list(const char* path, int count) {
  char text[4096] = "[";
  for (int i = 0; i < count; ++i) {
    char entry[64];
    snprintf(entry, sizeof entry, "%s\"/p/%d.cvn\"", i ? ", " : "", i);
    strcat(text, entry);
  }
  strcat(text, "]");
  write_file(path, text, 0644);
}

static void check_reading_the_list(void) {
  ProjectController* p = project_new();
  write_list("fifteen.txt", 15);
  recent_files_set_path(p, "fifteen.txt");
  CHECK(recent_files_count(p) == 10);
  for (int i = 0; i < 10; ++i) {
    char want[32];
    snprintf(want, sizeof want, "/p/%d.cvn", i);
    CHECK(take_str_is(recent_files_entry_at(p, (size_t)i), want));
  }
  /* The entries held go past the count; only past them is the answer "". */
  CHECK(take_str_is(recent_files_entry_at(p, 14), "/p/14.cvn"));
  CHECK(take_str_is(recent_files_entry_at(p, 15), ""));
  /* Read once: a second count neither reads the file again nor prints. */
  unlink("fifteen.txt");
  size_t mark = log_mark();
  CHECK(recent_files_count(p) == 10);
  CHECK(lines_since(mark) == 0);
  project_free(p);

  p = project_new();
  write_list("three.txt", 3);
  recent_files_set_path(p, "three.txt");
  CHECK(recent_files_count(p) == 3);
  CHECK(take_str_is(recent_files_entry_at(p, 2), "/p/2.cvn"));
  CHECK(take_str_is(recent_files_entry_at(p, 3), ""));
  project_free(p);

  /* A missing and a garbage file: 0, and one load line over two counts. */
  write_file("garbage.txt", "[\"/a.cvn\", 12", 0644);
  const char* broken[] = {"missing.txt", "garbage.txt"};
  for (size_t i = 0; i < 2; ++i) {
    p = project_new();
    recent_files_set_path(p, broken[i]);
    mark = log_mark();
    CHECK(recent_files_count(p) == 0);
    CHECK(recent_files_count(p) == 0);
    const char* log = log_since(mark);
    CHECK(count_lines(log, "[Error] failed to load recent files list ", 1) == 1);
    CHECK(lines_since(mark) == 1);
    CHECK(take_str_is(recent_files_entry_at(p, 0), ""));
    project_free(p);
  }

  /* An entry holding a NUL (as another writer may store it) crosses as "". */
  write_file("nul.txt", "[\"a\\u0000b\", \"/ok.cvn\"]", 0644);
  p = project_new();
  recent_files_set_path(p, "nul.txt");
  CHECK(recent_files_count(p) == 2);
  CHECK(take_str_is(recent_files_entry_at(p, 0), ""));
  CHECK(take_str_is(recent_files_entry_at(p, 1), "/ok.cvn"));
  project_free(p);
}

static void check_changing_the_list(void) {
  ProjectController* p = project_new();
  write_list("list.txt", 3);
  recent_files_set_path(p, "list.txt");
  CHECK(recent_files_count(p) == 3);

  /* A present path moves to the front, a new one goes first. */
  recent_files_insert_or_update(p, "/p/2.cvn");
  char* text = file_text("list.txt");
  CHECK_STR(text, "[\n  \"/p/2.cvn\",\n  \"/p/0.cvn\",\n  \"/p/1.cvn\"\n]");
  free(text);
  recent_files_insert_or_update(p, "/new.cvn");
  CHECK(recent_files_count(p) == 4);
  CHECK(take_str_is(recent_files_entry_at(p, 0), "/new.cvn"));
  CHECK(take_str_is(recent_files_entry_at(p, 1), "/p/2.cvn"));

  /* Paths that are not UTF-8 change nothing, and print nothing. */
  write_file("list.txt", "marker", 0644);
  size_t mark = log_mark();
  recent_files_insert_or_update(p, kBadUtf8);
  recent_files_delete(p, kBadUtf8);
  recent_files_set_path(p, kBadUtf8);
  CHECK(recent_files_count(p) == 4);
  text = file_text("list.txt");
  CHECK_STR(text, "marker");
  free(text);
  /* An absent path leaves the file as it is. */
  recent_files_delete(p, "/absent.cvn");
  text = file_text("list.txt");
  CHECK_STR(text, "marker");
  free(text);
  CHECK(lines_since(mark) == 0);
  /* A present one rewrites it. */
  recent_files_delete(p, "/p/2.cvn");
  text = file_text("list.txt");
  CHECK_STR(text, "[\n  \"/new.cvn\",\n  \"/p/0.cvn\",\n  \"/p/1.cvn\"\n]");
  free(text);
  CHECK(recent_files_count(p) == 3);

  recent_files_clear(p);
  text = file_text("list.txt");
  CHECK_STR(text, "[]");
  free(text);
  CHECK(recent_files_count(p) == 0);
  CHECK(take_str_is(recent_files_entry_at(p, 0), ""));
  project_free(p);

  /* An insert before any count keeps the old entries behind the new one; the file holds
   * at most 10. */
  write_list("long.txt", 15);
  p = project_new();
  recent_files_set_path(p, "long.txt");
  recent_files_insert_or_update(p, "/first.cvn");
  CHECK(recent_files_count(p) == 10);
  CHECK(take_str_is(recent_files_entry_at(p, 0), "/first.cvn"));
  CHECK(take_str_is(recent_files_entry_at(p, 1), "/p/0.cvn"));
  text = file_text("long.txt");
  CHECK(strncmp(text, "[\n  \"/first.cvn\",\n  \"/p/0.cvn\",\n", 32) == 0);
  CHECK(count_lines(text, "  \"", 1) == 10);
  CHECK(strstr(text, "\"/p/8.cvn\"\n]") != NULL);
  free(text);
  project_free(p);
}

static void check_update_check_without_reply(void) {
  ProjectController* p = project_new();
  CHECK(take_str_is(update_check_latest_version(p), ""));
  update_check_start(p, "corvane.config", "0.4.0", "8ea68d1");
  CHECK(take_str_is(update_check_latest_version(p), ""));
  update_check_poll(p);
  project_free(p);

  p = project_new();
  size_t mark = log_mark();
  update_check_start(p, "corvane.config", "not-a-version", "8ea68d1");
  CHECK(count_lines(log_since(mark), "[ERROR] failed to parse current app version ", 1) == 1);
  for (int i = 0; i < 20; ++i) {
    update_check_poll(p);
    CHECK(take_str_is(update_check_latest_version(p), ""));
  }
  project_free(p);

  /* Texts that are not UTF-8 drop the call without a trace; the bad version would print
   * its parse line were the call not dropped. */
  p = project_new();
  mark = log_mark();
  update_check_start(p, kBadUtf8, "not-a-version", "8ea68d1");
  update_check_start(p, "corvane.config", "not-a-version\xff", "8ea68d1");
  update_check_start(p, "corvane.config", "not-a-version", kBadUtf8);
  update_check_ignore_latest_version(p, kBadUtf8);
  update_check_poll(p);
  CHECK(lines_since(mark) == 0);
  CHECK(take_str_is(update_check_latest_version(p), ""));
  CHECK(!exists("corvane.config"));
  project_free(p);
}

/* Every function with a NULL handle (and each pointer argument NULL): the neutral value and
 * one caller-error line each; nothing for the release functions. */
static void check_caller_errors(void) {
  ProjectController* p = project_new();
  size_t mark = log_mark();
  int calls = 0;
  recent_files_set_path(NULL, "x"); ++calls;
  CHECK(recent_files_count(NULL) == 0); ++calls;
  CHECK(take_str_is(recent_files_entry_at(NULL, 0), "")); ++calls;
  recent_files_insert_or_update(NULL, "x"); ++calls;
  recent_files_delete(NULL, "x"); ++calls;
  recent_files_clear(NULL); ++calls;
  update_check_start(NULL, "s", "0.4.0", "b"); ++calls;
  update_check_poll(NULL); ++calls;
  CHECK(take_str_is(update_check_latest_version(NULL), "")); ++calls;
  update_check_ignore_latest_version(NULL, "s"); ++calls;
  recent_files_set_path(p, NULL); ++calls;
  recent_files_insert_or_update(p, NULL); ++calls;
  recent_files_delete(p, NULL); ++calls;
  update_check_start(p, NULL, "0.4.0", "b"); ++calls;
  update_check_start(p, "s", NULL, "b"); ++calls;
  update_check_start(p, "s", "0.4.0", NULL); ++calls;
  update_check_ignore_latest_version(p, NULL); ++calls;
  const char* log = log_since(mark);
  CHECK(count_lines(log, "[ERROR] caller error in ", 1) == calls);
  CHECK(lines_since(mark) == calls);
  CHECK(count_lines(log, "[ERROR] caller error in update_check_start: null string", 0) == 3);
  CHECK(!exists("s"));
  project_free(p);
  project_free(NULL);
}

int main(void) {
  enter_work_dir("services");
  int held_port = point_update_check_at_closed_port();
  redirect_stdout();
  check_reading_the_list();
  check_changing_the_list();
  check_update_check_without_reply();
  check_caller_errors();
  restore_stdout();
  /* The network workers end by themselves once their controllers are gone. */
  CHECK(wait_until_threads_named_at_most("Drune Network T", 0, 60000));
  close(held_port);
  remove_work_dir();
  return harness_finish("services");
}
