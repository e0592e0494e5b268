// The program's start-up and shut-down as a process: the whole of start-up (the program's own
// code, with a small root document of the tests in place of the main window) on a private X
// server and a JACK dummy server, stopped by signals. The device opens before any QML loads,
// the file argument reaches the user interface once, the program lands on Qt's X11 platform
// by itself, JUCE's messages run inside Qt's loop, SIGTERM and SIGINT end it in order (an
// export still running is finished first: it calls the plugins' offline copies), and a root
// document that does not load ends it with status 1.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvane/testing/child_process.h"
#include "corvane/testing/jack_dummy_server.h"
#include "corvane/testing/temp_home.h"
#include "corvane/testing/tools.h"
#include "corvane/testing/xvfb_server.h"
#include "corvane_ffi.h"
#include "jack_probe.h"
#include "program_run.h"

namespace {

using corvane::testing::ChildProcess;
using corvane::testing::EnvironmentChanges;

using namespace morvish::tarnu::testing;

// A private X server and a fresh home, and the program's environment on them: its own platform
// choice (no QT_QPA_PLATFORM), the update check at a closed port, no desktop's file dialogs.
class ProgramStart : public ::testing::Test {
 protected:
  ProgramStart() {
    const std::string runtime = home_.path() + "/runtime";
    ::mkdir(runtime.c_str(), 0700);
    environment_ = {{"DISPLAY", x_server_.display()},
                    {"QT_QPA_PLATFORM", std::nullopt},
                    {"QT_QUICK_BACKEND", std::nullopt},
                    {"QT_QPA_PLATFORMTHEME", std::nullopt},
                    {"XDG_CURRENT_DESKTOP", std::nullopt},
                    {"XDG_RUNTIME_DIR", runtime},
                    {"CORVANE_UPDATE_BASE_URL", "https://127.0.0.1:9"},
                    {"CORVANE_REPORT_FIRST_FRAME", "1"},
                    {"JACK_NO_START_SERVER", "1"},
                    {"CORVANE_TEST_ROOT_DOCUMENT", CORVANE_STARTUP_WINDOW}};
    environment_.merge(ProgramSanitizerEnvironment());
    project_ = home_.home() + "/Episode 1.corvane";
    std::filesystem::copy_file(CORVANE_NEW_PROJECT, project_);
  }

  std::unique_ptr<ChildProcess> Start(const std::string& jackServer) {
    EnvironmentChanges environment = environment_;
    environment["JACK_DEFAULT_SERVER"] = jackServer;
    return std::make_unique<ChildProcess>(std::vector<std::string>{CORVANE_PROGRAM_HELPER, project_}, environment);
  }

  corvane::testing::XvfbServer x_server_{"1366x900x24"};
  corvane::testing::TempHome home_;
  EnvironmentChanges environment_;
  std::string project_;
};

// The device starts inside the device controller's constructor, before the window's first frame;
// the file argument reaches the window once; the window is an X11 window; a change of JACK's
// graph restarts the device, which only the bridge's pump inside Qt's loop can deliver.
TEST_F(ProgramStart, OpensTheDeviceBeforeTheWindowAndEndsOnSignals) {
  ASSERT_EQ(x_server_.error(), "");
  corvane::testing::JackDummyServer jack({44100, 256, 2, 2});
  ASSERT_TRUE(jack.ready());
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    std::unique_ptr<ChildProcess> program = Start(jack.name());
    ASSERT_TRUE(WaitForLine(*program, "[INFO] first frame"));
    const std::vector<std::string> out = LinesOf(program->standard_output());
    ASSERT_GE(FirstLine(out, kDeviceStartLine), 0) << program->output();
    EXPECT_LT(FirstLine(out, kDeviceStartLine), FirstLine(out, "[INFO] first frame")) << program->output();
    EXPECT_LT(FirstLine(out, kDeviceStartLine), FirstLine(out, "[INFO] window loaded")) << program->output();

    // JUCE may start once more while it reads its ports' connections; the last start counts.
    ASSERT_TRUE(WaitUntilDeviceSettled(*program, jack));
    JackProbe probe(jack, "probe", 0);

    ASSERT_TRUE(WaitForLine(*program, "[INFO] received file://" + project_));
    EXPECT_EQ(CountLines(LinesOf(program->standard_output()), "[INFO] received "), 1) << program->output();

    std::string windows;
    const int found = corvane::testing::run_to_end({"/usr/bin/xdotool", "search", "--sync", "--name", "^Startup probe$"},
                                                   {{"DISPLAY", x_server_.display()}}, &windows, nullptr, kProgramDeadline);
    EXPECT_TRUE(WIFEXITED(found) && WEXITSTATUS(found) == 0 && !windows.empty()) << program->output();

    if (signal == SIGTERM) {
      const int stopsBefore = CountLines(LinesOf(program->standard_output()), "[INFO] audio device stopped");
      probe.DisconnectAll("Corvane:out_1");
      EXPECT_TRUE(program->WaitFor(
          [&] {
            return CountLines(LinesOf(program->standard_output()), "[INFO] audio device stopped") > stopsBefore &&
                   LastStartChannels(program->standard_output()).second == 1;
          },
          kProgramDeadline))
          << "awaited a restart with one output channel\n" << program->output();
    }
    EndProgramWith(*program, signal);
  }
}

// An export with an effect under way as SIGTERM ends the loop (the document asks for it as the
// loop ends): the shut-down waits for the export before the view model lets go of the effect's
// offline copy (the export worker calls it until the end), and the file is whole.
TEST_F(ProgramStart, FinishesAnExportStillRunningAtSigterm) {
  ASSERT_EQ(x_server_.error(), "");
  corvane::testing::JackDummyServer jack({44100, 256, 2, 2});
  ASSERT_TRUE(jack.ready());
  const std::string tone = home_.home() + "/tone.wav";
  ASSERT_TRUE(corvane::testing::run_tool(
      {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", "60", "sine", "440", "vol", "0.5"}));
  ProjectController* project = project_new();
  ASSERT_NE(project, nullptr);
  ASSERT_NE(project_add_clip(project, 0, tone.c_str(), 60.0, 0.0), 0u);
  ASSERT_TRUE(project_save(project, project_.c_str()));
  project_free(project);

  environment_["CORVANE_TEST_ROOT_DOCUMENT"] = CORVANE_EXPORT_ON_OPEN;
  std::unique_ptr<ChildProcess> program = Start(jack.name());
  ASSERT_TRUE(WaitForLine(*program, "[INFO] ready to export"));
  program->Signal(SIGTERM);
  const std::optional<int> status = program->Wait(kProgramDeadline);
  ASSERT_TRUE(status) << program->output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 143) << *status << "\n" << program->output();
  EXPECT_EQ(program->standard_error().find("ERROR: AddressSanitizer"), std::string::npos) << program->output();
  // The export was asked for as the loop ended, and ran through the shut-down.
  const std::vector<std::string> out = LinesOf(program->standard_output());
  EXPECT_GE(FirstLine(out, "[INFO] export requested"), 0) << program->output();
  EXPECT_GT(FirstLine(out, "[DEBUG] export completed"), FirstLine(out, "application about to exit"))
      << program->output();

  // The whole project decoded: 60 s at 44100 Hz, within one MP3 frame.
  std::string samples;
  ASSERT_TRUE(corvane::testing::run_tool({"ffmpeg", "-v", "error", "-i", home_.home() + "/Episode 1.mp3", "-f", "f32le",
                                          "-ac", "1", "-ar", "44100", "pipe:1"},
                                         &samples))
      << program->output();
  const double frames = static_cast<double>(samples.size() / sizeof(float));
  EXPECT_NEAR(frames, 60.0 * 44100, 1152) << program->output();
}

// The program itself with its main window: the device starts before the first frame, the window
// takes the project's name as its title, no document warns, and SIGTERM ends it with 143.
TEST_F(ProgramStart, TheProgramShowsItsMainWindow) {
  ASSERT_EQ(x_server_.error(), "");
  corvane::testing::JackDummyServer jack({44100, 256, 2, 2});
  ASSERT_TRUE(jack.ready());
  EnvironmentChanges environment = environment_;
  environment.erase("CORVANE_TEST_ROOT_DOCUMENT");
  environment["JACK_DEFAULT_SERVER"] = jack.name();
  ChildProcess program({CORVANE_PROGRAM, project_}, environment);
  ASSERT_TRUE(WaitForLine(program, "[INFO] first frame"));
  const std::vector<std::string> out = LinesOf(program.standard_output());
  ASSERT_GE(FirstLine(out, kDeviceStartLine), 0) << program.output();
  EXPECT_LT(FirstLine(out, kDeviceStartLine), FirstLine(out, "[INFO] first frame")) << program.output();
  ASSERT_TRUE(WaitUntilDeviceSettled(program, jack));
  std::string windows;
  const int found = corvane::testing::run_to_end({"/usr/bin/xdotool", "search", "--sync", "--name", "^Episode 1$"},
                                                 {{"DISPLAY", x_server_.display()}}, &windows, nullptr, kProgramDeadline);
  EXPECT_TRUE(WIFEXITED(found) && WEXITSTATUS(found) == 0 && !windows.empty()) << program.output();
  EndProgramWith(program, SIGTERM);
}

// Without any audio device (no JACK server, no sound card) the window still comes and no device
// line is printed.
TEST_F(ProgramStart, ShowsTheWindowWithoutAnAudioDevice) {
  ASSERT_EQ(x_server_.error(), "");
  std::error_code error;
  if (std::filesystem::exists("/dev/snd", error) && !std::filesystem::is_empty("/dev/snd", error))
    GTEST_SKIP() << "/dev/snd holds devices: JUCE would open a sound card";
  std::unique_ptr<ChildProcess> program = Start(corvane::testing::JackDummyServer::UniqueName() + "-absent");
  ASSERT_TRUE(WaitForLine(*program, "[INFO] first frame"));
  ASSERT_TRUE(WaitForLine(*program, "[INFO] received file://" + project_));
  EXPECT_EQ(FirstLine(LinesOf(program->standard_output()), kDeviceStartLine), -1) << program->output();
  EndProgramWith(*program, SIGTERM, false);
}

// A root document that gives no window ends the program through the normal shut-down.
TEST_F(ProgramStart, EndsWithStatusOneWhenTheRootDocumentDoesNotLoad) {
  ASSERT_EQ(x_server_.error(), "");
  environment_["CORVANE_TEST_ROOT_DOCUMENT"] = home_.path() + "/Missing.qml";
  std::unique_ptr<ChildProcess> program = Start(corvane::testing::JackDummyServer::UniqueName() + "-absent");
  const std::optional<int> status = program->Wait(kProgramDeadline);
  ASSERT_TRUE(status) << program->output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status << "\n" << program->output();
  const std::vector<std::string> err = LinesOf(program->standard_error());
  EXPECT_GE(FirstLine(err, "[ERROR] failed to load the main window ("), 0) << program->output();
  const std::vector<std::string> out = LinesOf(program->standard_output());
  EXPECT_GE(FirstLine(out, "application about to exit with status code 1"), 0) << program->output();
  EXPECT_EQ(FirstLine(out, "[INFO] first frame"), -1) << program->output();
}

}  // namespace
