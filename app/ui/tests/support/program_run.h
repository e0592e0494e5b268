#pragma once
// Running the program (or a helper built from its start-up code) as a process on a private X
// server and a JACK dummy server: reading its log lines, waiting for its audio device to settle,
// and ending it with a signal.
//
// Threads: everything here runs on the test's main thread; the child's output is collected by
// `ChildProcess` itself.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "corvane/testing/child_process.h"
#include "corvane/testing/jack_dummy_server.h"
#include "corvane/testing/program_environment.h"
#include "jack_probe.h"

namespace morvish::tarnu::testing {

using corvane::testing::ProgramEnvironment;

// How long any one awaited condition may take: a Debug build under AddressSanitizer on two cores
// is several times slower than a normal build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::chrono::seconds kProgramDeadline{90};
#else
inline constexpr std::chrono::seconds kProgramDeadline{30};
#endif

// The audio device controller's line when the device starts.
inline const std::string kDeviceStartLine = "[INFO] audio device will start: ";

inline std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The index of the first line that starts with `prefix`, or -1.
inline int FirstLine(const std::vector<std::string>& lines, const std::string& prefix) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
  return -1;
}

inline int CountLines(const std::vector<std::string>& lines, const std::string& prefix) {
  int count = 0;
  for (const std::string& line : lines) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return count;
}

// The channel counts of the last device start line: {inputs, outputs}, or {-1, -1} before the first.
inline std::pair<int, int> LastStartChannels(const std::string& out) {
  static const std::regex counts("inputs channels: ([0-9]+) with latency -?[0-9]+, output channels: ([0-9]+)");
  std::pair<int, int> found{-1, -1};
  for (const std::string& line : LinesOf(out)) {
    std::smatch match;
    if (line.rfind(kDeviceStartLine, 0) == 0 && std::regex_search(line, match, counts))
      found = {std::stoi(match[1]), std::stoi(match[2])};
  }
  return found;
}

// Waits until a line of the program's standard output starts with `prefix`; fails the test with
// what was awaited and the program's output when it does not come.
inline bool WaitForLine(corvane::testing::ChildProcess& program, const std::string& prefix,
                        std::chrono::seconds deadline = kProgramDeadline) {
  const bool found =
      program.WaitFor([&] { return FirstLine(LinesOf(program.standard_output()), prefix) >= 0; }, deadline);
  EXPECT_TRUE(found) << "awaited a line \"" << prefix << "\"\n" << program.output();
  return found;
}

// Waits until the device's last start has 2 inputs and 2 outputs. JUCE may start once more while
// it reads its ports' connections; while it has not settled, a change elsewhere in JACK's graph
// makes it read them again.
inline bool WaitUntilDeviceSettled(corvane::testing::ChildProcess& program,
                                   const corvane::testing::JackDummyServer& jack,
                                   std::chrono::seconds deadline = kProgramDeadline) {
  JackProbe nudge(jack, "nudge", 1, 1024);
  const auto settled = [&] { return LastStartChannels(program.standard_output()) == std::pair{2, 2}; };
  for (int attempt = 0; attempt < deadline.count(); ++attempt) {
    if (program.WaitFor(settled, std::chrono::seconds(1))) return true;
    nudge.Connect("system:capture_1", 0);
    nudge.DisconnectAll(nudge.PortName(0));
  }
  ADD_FAILURE() << "awaited a last device start with 2 inputs and 2 outputs\n" << program.output();
  return false;
}

// Waits for the program's end and checks its exit status `code` and the exit line; the engine
// goes after the exit line, and each of its workers says so once after it (a device start
// replaces the encoding worker, whose predecessors may have ended before). `prepared`: a
// device prepared the engine, which then has an encoding worker.
inline void ExpectProgramEnded(corvane::testing::ChildProcess& program, int code, bool prepared = true,
                               std::chrono::seconds deadline = kProgramDeadline) {
  const std::optional<int> status = program.Wait(deadline);
  ASSERT_TRUE(status) << "awaited the program's end with status " << code << "\n" << program.output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == code) << *status << "\n" << program.output();
  const std::vector<std::string> out = LinesOf(program.standard_output());
  const int exitLine = FirstLine(out, "application about to exit with status code " + std::to_string(code));
  ASSERT_GE(exitLine, 0) << program.output();
  const std::vector<std::string> afterExit(out.begin() + exitLine + 1, out.end());
  for (const char* worker : {"[DEBUG] exiting file decoding thread", "[DEBUG] exiting audio exporting thread"})
    EXPECT_EQ(CountLines(afterExit, worker), 1) << worker << "\n" << program.output();
  EXPECT_EQ(CountLines(afterExit, "[DEBUG] exiting file encoding thread"), prepared ? 1 : 0) << program.output();
  EXPECT_EQ(program.standard_error().find("ERROR: AddressSanitizer"), std::string::npos) << program.output();
  // No document warned.
  EXPECT_EQ(program.standard_error().find("qrc:/"), std::string::npos) << program.output();
  EXPECT_EQ(program.standard_error().find(".qml:"), std::string::npos) << program.output();
}

// Ends the program with `signal` and checks its end as ExpectProgramEnded does, with status
// 128 + `signal`.
inline void EndProgramWith(corvane::testing::ChildProcess& program, int signal, bool prepared = true,
                           std::chrono::seconds deadline = kProgramDeadline) {
  program.Signal(signal);
  ExpectProgramEnded(program, 128 + signal, prepared, deadline);
}

}  // namespace morvish::tarnu::testing
