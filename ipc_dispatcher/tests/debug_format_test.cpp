#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "calderwyn/debug_format.h"
#include "calderwyn/ipc_dispatcher.h"
#include "calderwyn/os_error.h"

using namespace calderwyn;

TEST(DebugQuoted, EscapesLikeTheLogLinesExpect) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"/usr/bin/scanner", R"("/usr/bin/scanner")"},
      {R"(C:\Program Files\Common Files\VST3)", R"("C:\\Program Files\\Common Files\\VST3")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {"it's", R"("it's")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {std::string("nul\0byte", 8), R"("nul\0byte")"},
      {"\x01\x1b\x1f\x7f", R"("\u{1}\u{1b}\u{1f}\u{7f}")"},
      {"\xc2\x85", R"("\u{85}")"},                         // C1 control
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x99", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x99\""},
      {"\xc2\xa0", R"("\u{a0}")"},                         // no-break space
      {"e\xcc\x81", R"("e\u{301}")"},                      // combining acute accent
      {"\xe2\x80\x8b\xe2\x80\xae", R"("\u{200b}\u{202e}")"},  // zero-width space, RLO
      {"\xef\xbb\xbf", R"("\u{feff}")"},
      {"\xee\x80\x80", R"("\u{e000}")"},                   // private use
      {"\xef\xbf\xbf", R"("\u{ffff}")"},                   // noncharacter
      {"\xe4\xb8\xad\xe6\x96\x87", "\"\xe4\xb8\xad\xe6\x96\x87\""},
      {"bad\xff\xc3", R"("bad\xFF\xC3")"},                 // not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(debug_quoted(c.text), c.expected) << c.expected;
}

TEST(DebugList, QuotesEachItem) {
  EXPECT_EQ(debug_list({}), "[]");
  EXPECT_EQ(debug_list({""}), R"([""])");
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
    EXPECT_EQ(status_code(c.update), c.status) << c.debug;
  }
}
