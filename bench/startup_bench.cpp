// Start-up: from spawning the program to its "[INFO] first frame" line (CORVANE_REPORT_FIRST_FRAME)
// with the "Episode 1" project on the command line, against bench/tools/bare_qml_window (a
// QGuiApplication, a QQmlApplicationEngine and a 1280 x 800 Window with one Text, printing the
// same line). Both run on a private X server (Xvfb, 1366 x 900 x 24) with Qt's default scene
// graph and the environment of the end-to-end test; the program with a JACK dummy server
// running, so that it opens its audio device as on a user's machine. Interleaved, 10 runs each;
// each process is stopped with SIGTERM by its process id after the line. Goal: the program's
// median at most 2 times the bare window's.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "corvane/testing/jack_dummy_server.h"
#include "corvane/testing/program_environment.h"
#include "corvane/testing/temp_home.h"
#include "corvane/testing/xvfb_server.h"

extern char** environ;

namespace {

using corvane_bench::median;
using corvane_bench::print_machine;
using corvane_bench::print_ratio;

constexpr int kRuns = 10;

// Seconds from posix_spawn to the line "[INFO] first frame" on the child's standard output
// (negative when it did not come within 60 s); then the child is stopped with SIGTERM (SIGKILL
// after 20 s) and reaped.
double TimeToFirstFrame(const std::vector<std::string>& argv,
                        const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (changes.find(text.substr(0, text.find('='))) == changes.end()) environment.push_back(text);
  }
  for (const auto& [name, value] : changes)
    if (value) environment.push_back(name + "=" + *value);
  std::vector<char*> env;
  for (std::string& text : environment) env.push_back(text.data());
  env.push_back(nullptr);
  std::vector<std::string> args_copy = argv;
  std::vector<char*> args;
  for (std::string& arg : args_copy) args.push_back(arg.data());
  args.push_back(nullptr);

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return -1.0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const auto start = std::chrono::steady_clock::now();
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return -1.0;
  }
  double seconds = -1.0;
  std::string text;
  const auto deadline = start + std::chrono::seconds(60);
  while (seconds < 0.0 && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{out[0], POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.find("[INFO] first frame") != std::string::npos)
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  ::kill(pid, SIGTERM);
  // Drain the pipe while the child ends, so that its last lines never block it.
  const auto stopBy = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > stopBy) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    pollfd ready{out[0], POLLIN, 0};
    char buffer[4096];
    if (::poll(&ready, 1, 10) > 0 && ::read(out[0], buffer, sizeof buffer) <= 0) ::usleep(10000);
  }
  ::close(out[0]);
  return seconds;
}

void BM_StartupToFirstFrame(benchmark::State& state) {
  corvane::testing::XvfbServer x_server("1366x900x24");
  corvane::testing::JackDummyServer jack({44100, 256, 2, 2});
  corvane::testing::TempHome home;
  if (!x_server.error().empty() || !jack.ready()) {
    state.SkipWithError("no X server or JACK server");
    return;
  }
  const std::string project = home.home() + "/Episode 1.corvane";
  std::filesystem::copy_file(CORVANE_SOURCE_DIR "/drune/tests/data/new_project.corvane", project);
  corvane::testing::EnvironmentChanges environment = corvane::testing::ProgramEnvironment(x_server.display(), home);
  environment["JACK_DEFAULT_SERVER"] = jack.name();
  environment["CORVANE_REPORT_FIRST_FRAME"] = "1";
  // The bare window needs the platform named: it makes no choice of its own.
  auto bareEnvironment = environment;
  bareEnvironment["QT_QPA_PLATFORM"] = "xcb";

  std::vector<double> program;
  std::vector<double> bare;
  for (auto _ : state) {
    program.clear();
    bare.clear();
    for (int run = 0; run < kRuns; ++run) {
      program.push_back(TimeToFirstFrame({CORVANE_PROGRAM, project}, environment));
      bare.push_back(TimeToFirstFrame({CORVANE_BARE_QML_WINDOW}, bareEnvironment));
    }
  }
  for (const double seconds : program) state.counters["failed"] += seconds < 0.0 ? 1 : 0;
  for (const double seconds : bare) state.counters["failed"] += seconds < 0.0 ? 1 : 0;
  std::printf("\n");
  print_machine();
  std::printf("corvane, first frame (s):");
  for (const double seconds : program) std::printf(" %.3f", seconds);
  std::printf("\nbare window, first frame (s):");
  for (const double seconds : bare) std::printf(" %.3f", seconds);
  std::printf("\n");
  print_ratio("start-up to the first frame, corvane vs bare window (medians)", median(program), median(bare),
              " (goal: at most 2)");
}
BENCHMARK(BM_StartupToFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
