/*
 * Checks the text forms the dispatcher logs: the quoted list, the debug and display forms of
 * OsError with its kind mapping, and the debug text and status code of each IpcUpdate. The
 * expected messages are the system's English strerror texts.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "calderwyn/debug_format.h"
#include "calderwyn/ipc_dispatcher.h"
#include "calderwyn/os_error.h"

using namespace calderwyn;

TEST(DebugList, QuotesEachItem) {
  EXPECT_EQ(debug_list({}), "[]");
  EXPECT_EQ(debug_list({""}), R"([""])");
  // Quotes and line breaks inside items come out escaped, so the list stays on one line and its
  // separators stay unambiguous.
  EXPECT_EQ(debug_list({"a b", "\"q\"", "line\nbreak", ""}),
            R"(["a b", "\"q\"", "line\nbreak", ""])");
}

TEST(OsErrorText, DebugAndDisplayForms) {
  EXPECT_EQ(debug(OsError{ENOENT}),
            R"(Os { code: 2, kind: NotFound, message: "No such file or directory" })");
  EXPECT_EQ(debug(OsError{EACCES}),
            R"(Os { code: 13, kind: PermissionDenied, message: "Permission denied" })");
  EXPECT_EQ(display(OsError{EAGAIN}), "Resource temporarily unavailable (os error 11)");

  struct Kind {
    int code;
    const char* kind;
  };
  // EPERM sits beside EACCES because both give PermissionDenied; ENOEXEC, ECHILD and EINTR have no
  // case of their own.
  const Kind kinds[] = {{ENOENT, "NotFound"},          {EACCES, "PermissionDenied"},
                        {EPERM, "PermissionDenied"},   {ENOMEM, "OutOfMemory"},
                        {EAGAIN, "WouldBlock"},        {ENOTDIR, "NotADirectory"},
                        {EISDIR, "IsADirectory"},      {ETXTBSY, "ExecutableFileBusy"},
                        {E2BIG, "ArgumentListTooLong"}, {ENOEXEC, "Uncategorized"},
                        {ECHILD, "Uncategorized"},     {EINTR, "Uncategorized"}};
  for (const Kind& k : kinds) EXPECT_EQ(os_error_kind(k.code), k.kind) << k.code;
}

TEST(IpcUpdateText, DebugFormAndStatusCode) {
  struct Case {
    IpcUpdate update;
    std::string debug;
    std::int32_t status;
  };
  // Exit codes 3 and 137 both give status code 1, like a failure; only exit 0 gives 0, and a
  // cancel gives 2.
  const std::vector<Case> cases = {
      {IpcCommandCompleted{0}, "IpcCommandCompleted { status: 0 }", 0},
      {IpcCommandCompleted{3}, "IpcCommandCompleted { status: 3 }", 1},
      {IpcCommandCompleted{137}, "IpcCommandCompleted { status: 137 }", 1},
      {IpcCommandFailed{OsError{ENOENT}},
       R"(IpcCommandFailed { error: Os { code: 2, kind: NotFound, message: "No such file or directory" } })",
       1},
      {IpcCommandCancelled{}, "IpcCommandCancelled", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(debug(c.update), c.debug);
    // The debug text names the case whose status check failed.
    EXPECT_EQ(status_code(c.update), c.status) << c.debug;
  }
}
