// The program's log lines and its choice of Qt platform, through small helper programs that
// link the program's own code (tests/startup/helpers): the exact text and stream of every kind
// of line, lines from four threads at once arriving whole, and the X11 platform chosen only
// where it should be.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/testing/child_process.h"
#include "corvane/testing/xvfb_server.h"

namespace {

using corvane::testing::EnvironmentChanges;
using corvane::testing::run_to_end;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct LogCase {
  const char* name;
  const char* standard_output;
  const char* standard_error;
};

TEST(MessageHandler, WritesEachTypeWithItsTagContextAndStream) {
  const LogCase cases[] = {
      {"debug", "[DEBUG] a debug line (a.cpp:1, void d())\n", ""},
      {"info", "[INFO] an info line (a.cpp:2, void i())\n", ""},
      {"warning", "", "[WARN] a warning line (a.cpp:3, void w())\n"},
      {"critical", "", "[ERROR] a critical line (a.cpp:4, void c())\n"},
      {"context", "[INFO] with context (f.cpp:12, void g())\n", ""},
      {"no-context", "[INFO] without context (:0)\n", ""},
      {"non-ascii", "[INFO] Kapitel «Über» – 音 (b.cpp:7, void n())\n", ""},
  };
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    std::string err;
    const int status = run_to_end({CORVANE_LOG_HELPER, c.name}, {}, &out, &err);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(out, c.standard_output);
    EXPECT_EQ(err, c.standard_error);
  }
}

TEST(MessageHandler, WritesTheFatalLineBeforeQtAborts) {
  std::string out;
  std::string err;
  const int status = run_to_end({CORVANE_LOG_HELPER, "fatal"}, {}, &out, &err);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
  EXPECT_EQ(out, "");
  ASSERT_FALSE(lines_of(err).empty());
  EXPECT_EQ(lines_of(err).front(), "[FATAL] a fatal line (a.cpp:5, void f())");
}

// Four threads at once, two through Qt (one to each stream) and two through the core's log:
// every line arrives whole, and each thread's lines in order.
TEST(MessageHandler, LinesFromFourThreadsArriveWhole) {
  std::string out;
  std::string err;
  const int status = run_to_end({CORVANE_LOG_HELPER, "threads"}, {}, &out, &err);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
  const std::string padding(120, '.');
  const std::regex qt_line("\\[(INFO|WARN)\\] (qt-out|qt-err) ([0-9]+) " + padding + " \\(.+:[0-9]+, .+\\)");
  const std::regex core_line("\\[DEBUG\\] (core-a|core-b) ([0-9]+) " + padding);
  std::map<std::string, int> next;
  int broken = 0;
  for (const std::string* text : {&out, &err}) {
    for (const std::string& line : lines_of(*text)) {
      std::smatch match;
      std::string source;
      int number = -1;
      if (std::regex_match(line, match, qt_line)) {
        source = match[2];
        number = std::stoi(match[3]);
        EXPECT_EQ(match[1] == "INFO", text == &out) << line;
      } else if (std::regex_match(line, match, core_line)) {
        source = match[1];
        number = std::stoi(match[2]);
        EXPECT_EQ(text, &out) << line;
      } else {
        if (++broken <= 5) ADD_FAILURE() << "a broken line: " << line;
        continue;
      }
      EXPECT_EQ(number, next[source]) << source;
      next[source] = number + 1;
    }
  }
  EXPECT_EQ(broken, 0);
  for (const char* source : {"qt-out", "qt-err", "core-a", "core-b"}) EXPECT_EQ(next[source], 2500) << source;
}

TEST(X11Platform, IsChosenOnlyWhenADisplayIsSetAndNoPlatformIsGiven) {
  corvane::testing::XvfbServer server("1366x900x24");
  ASSERT_EQ(server.error(), "");
  struct Case {
    const char* name;
    EnvironmentChanges environment;
    std::vector<std::string> arguments;
    const char* printed;
  };
  const Case cases[] = {
      // A Wayland session: the program still runs on X11 (XWayland).
      {"unset in a Wayland session",
       {{"DISPLAY", server.display()},
        {"QT_QPA_PLATFORM", std::nullopt},
        {"WAYLAND_DISPLAY", "wayland-0"},
        {"XDG_SESSION_TYPE", "wayland"}},
       {},
       "xcb\nxcb\n"},
      {"empty", {{"DISPLAY", server.display()}, {"QT_QPA_PLATFORM", ""}}, {}, "xcb\nxcb\n"},
      {"the user's choice", {{"DISPLAY", server.display()}, {"QT_QPA_PLATFORM", "offscreen"}}, {}, "offscreen\noffscreen\n"},
      // The argument wins over the variable, which stays as the program found it.
      {"a -platform argument", {{"DISPLAY", server.display()}, {"QT_QPA_PLATFORM", "offscreen"}},
       {"-platform", "xcb"}, "offscreen\nxcb\n"},
      {"no display", {{"DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}}, {"before-application"},
       "<unset>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv{CORVANE_PLATFORM_HELPER};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    std::string out;
    std::string err;
    const int status = run_to_end(argv, c.environment, &out, &err);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
    EXPECT_EQ(out, c.printed) << err;
  }
}

}  // namespace
