// The program's start-up and shut-down as a process: the whole of start-up (the program's own
// code, with a small root document of the tests in place of the main window) on a private X
// server and a JACK dummy server, stopped by signals. The device opens before any QML loads,
// the file argument reaches the user interface once, the program lands on Qt's X11 platform
// by itself, JUCE's messages run inside Qt's loop, SIGTERM and SIGINT end it in order (an
// export still running is finished first: it calls the plugins' offline copies), and a root
// document that does not load ends it with status 1. Where the fixture plugins are built, an
// effect picked for a slot in the running program shows its editor in an X11 window.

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

#if defined(CORVANE_TEST_PLUGIN_MATRIX)
#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <utility>

#include "corvane/testing/scoped_env.h"
#include "test_plugin_bundles.h"
#include "x11_probe.h"
#endif

namespace {

using corvane::testing::ChildProcess;
using corvane::testing::EnvironmentChanges;

using namespace morvish::tarnu::testing;

// A private X server and a fresh home, and the program's environment on them: its own platform
// choice (no QT_QPA_PLATFORM), the update check at a closed port, no desktop's file dialogs.
class ProgramStart : public ::testing::Test {
 protected:
  ProgramStart() {
    environment_ = ProgramEnvironment(x_server_.display(), home_);
    environment_["CORVANE_REPORT_FIRST_FRAME"] = "1";
    environment_["CORVANE_TEST_ROOT_DOCUMENT"] = CORVANE_STARTUP_WINDOW;
    project_ = home_.home() + "/Episode 1.corvane";
    std::filesystem::copy_file(CORVANE_NEW_PROJECT, project_);
  }

  std::unique_ptr<ChildProcess> Start(const std::string& jackServer) {
    EnvironmentChanges environment = environment_;
    environment["JACK_DEFAULT_SERVER"] = jackServer;
    return std::make_unique<ChildProcess>(std::vector<std::string>{CORVANE_PROGRAM_HELPER, project_}, environment);
  }

  // The program itself, with its main window, on the project.
  std::unique_ptr<ChildProcess> StartProgram(const std::string& jackServer) {
    EnvironmentChanges environment = environment_;
    environment.erase("CORVANE_TEST_ROOT_DOCUMENT");
    environment["JACK_DEFAULT_SERVER"] = jackServer;
    return std::make_unique<ChildProcess>(std::vector<std::string>{CORVANE_PROGRAM, project_}, environment);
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
  const std::unique_ptr<ChildProcess> started = StartProgram(jack.name());
  ChildProcess& program = *started;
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

#if defined(CORVANE_TEST_PLUGIN_MATRIX)
// The X clients of the test (xdotool, xwininfo, ImageMagick) on the program's X server.
class ProgramWindows {
 public:
  ProgramWindows(const corvane::testing::XvfbServer& server, ChildProcess& program)
      : display_(server.display()), program_(program) {}

  // Runs the client to its end; its standard output, and a failure with its output and the
  // program's when it did not end with status 0.
  std::string Run(const std::vector<std::string>& argv) {
    std::string out, err;
    const int status = corvane::testing::run_to_end(argv, {{"DISPLAY", display_}}, &out, &err, kProgramDeadline);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << corvane::testing::detail::command_line(argv) << ": " << status << "\n"
        << out << err << program_.output();
    return out;
  }

  // The first visible window whose name matches `pattern`, waited for; 0 when none came. Polled
  // rather than xdotool's --sync, which gives up with BadWindow when another window goes while
  // it looks (the effects window closing as the editor opens).
  unsigned long Find(const std::string& pattern) {
    const std::vector<std::string> argv = {"/usr/bin/xdotool", "search", "--onlyvisible", "--name", pattern};
    unsigned long window = 0;
    const bool found = program_.WaitFor(
        [&] {
          std::string out;
          const int status = corvane::testing::run_to_end(argv, {{"DISPLAY", display_}}, &out, nullptr, kProgramDeadline);
          const std::vector<std::string> lines = LinesOf(out);
          if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || lines.empty()) return false;
          window = std::stoul(lines.front());
          return true;
        },
        kProgramDeadline);
    EXPECT_TRUE(found) << "awaited a visible window named " << pattern << "\n" << program_.output();
    return window;
  }

  // A click at a point of the window (its own coordinates).
  void Click(unsigned long window, int x, int y) {
    Run({"/usr/bin/xdotool", "mousemove", "--window", std::to_string(window), "--sync", std::to_string(x),
         std::to_string(y), "click", "1"});
  }

  // The colour of a pixel of the window as the X server shows it, "#rrggbb".
  std::string Pixel(unsigned long window, int x, int y) {
    std::string colour = Run({"/usr/bin/import", "-window", std::to_string(window), "-crop",
                              "1x1+" + std::to_string(x) + "+" + std::to_string(y), "+repage", "-depth", "8", "-format",
                              "#%[hex:p{0,0}]", "info:"});
    std::transform(colour.begin(), colour.end(), colour.begin(), [](unsigned char c) { return std::tolower(c); });
    return colour.substr(0, 7);
  }

 private:
  std::string display_;
  ChildProcess& program_;
};

// Whether the E button's colour is its highlight (#50c7e7 at 0.16 over the header) rather than
// the header's own background.
bool Highlighted(const std::string& button, const std::string& background) {
  const auto channel = [](const std::string& colour, int i) {
    return std::stoi(colour.substr(1 + 2 * i, 2), nullptr, 16);
  };
  return button != background && channel(button, 2) > channel(background, 2) + 10 &&
         channel(button, 1) > channel(background, 1) + 10;
}

// The Matrix fixture in the home's ~/.vst3: the scan that the window starts lists it; a click on
// track 1's FX1 slot opens the effects window, "Matrix" typed into its filter leaves the
// fixture's row, and a click on the row loads the effect into the slot and shows its editor at
// once, in an X11 window of its own named after the plugin with JUCE's 300 x 200 editor as its
// child. The slot's E button is lit while the editor is open; the window manager's close
// request closes the editor, and the next poll puts the button out.
TEST_F(ProgramStart, ShowsTheEditorOfAnEffectPickedForASlot) {
  ASSERT_EQ(x_server_.error(), "");
  // The X probe opens the display of the test's own environment.
  corvane::testing::ScopedEnv display("DISPLAY", x_server_.display());
  ASSERT_FALSE(CopyTestPlugin("CorvaneTestMatrix", home_.home() + "/.vst3").empty());
  corvane::testing::JackDummyServer jack({44100, 256, 2, 2});
  ASSERT_TRUE(jack.ready());
  const std::unique_ptr<ChildProcess> started = StartProgram(jack.name());
  ChildProcess& program = *started;
  ProgramWindows windows(x_server_, program);
  ASSERT_TRUE(WaitForLine(program, "[INFO] first frame"));
  ASSERT_TRUE(WaitUntilDeviceSettled(program, jack));

  const std::string knownPlugins = home_.home() + "/.local/share/corvane/known_plugins.xml";
  const auto listed = [&] {
    std::ifstream file(knownPlugins);
    std::stringstream text;
    text << file.rdbuf();
    return text.str().find("CorvaneTestMatrix") != std::string::npos;
  };
  ASSERT_TRUE(program.WaitFor(listed, kProgramDeadline)) << "awaited " << knownPlugins << " naming the fixture\n"
                                                         << program.output();

  const unsigned long mainWindow = windows.Find("^Episode 1$");
  ASSERT_NE(mainWindow, 0u);
  // Track 1's header (150 high) is the first under the menu bar (40, the style's bar items),
  // the window's header (64) and the track area's bar (80); the four slot rows (18 high, 2
  // apart) end 8 above the header's bottom, from 12 to 8 left of the IN meter (at 216). FX1's
  // row: y 248 to 266; its slot button from x 42, its E button (once an effect is mounted) from
  // 170 to 188, beside the remove button.
  constexpr int kHeaderTop = 40 + 64 + 80;
  constexpr int kSlotRowY = kHeaderTop + 150 - 8 - 4 * 18 - 3 * 2 + 9;
  constexpr int kSlotButtonX = 125;
  constexpr int kEditorButtonX = 172;
  // The E button's colour and the header's own background beside the slots, left of them.
  const auto editorButton = [&] {
    return std::pair{windows.Pixel(mainWindow, kEditorButtonX, kSlotRowY), windows.Pixel(mainWindow, 5, kSlotRowY)};
  };
  windows.Click(mainWindow, kSlotButtonX, kSlotRowY);
  const unsigned long effects = windows.Find("^Select FX1 for ");
  ASSERT_NE(effects, 0u) << program.output();
  // The filter field sits in the window's top 48 pixels; the first row under it starts with its
  // manufacturer's label (28 high, #464352), then the effect's own 83 pixels.
  windows.Click(effects, 180, 24);
  windows.Run({"/usr/bin/xdotool", "windowfocus", "--sync", std::to_string(effects), "type", "Matrix"});
  EXPECT_TRUE(program.WaitFor([&] { return windows.Pixel(effects, 180, 48 + 14) == "#464352"; }, kProgramDeadline))
      << "awaited the fixture's row\n"
      << program.output();
  windows.Click(effects, 180, 48 + 28 + 41);

  const unsigned long editor = windows.Find("^CorvaneTestMatrix$");
  ASSERT_NE(editor, 0u) << program.output();
  // JUCE makes the editor's window on a connection of its own, after Qt's window exists.
  std::string tree;
  EXPECT_TRUE(program.WaitFor(
      [&] {
        tree = windows.Run({"/usr/bin/xwininfo", "-tree", "-id", std::to_string(editor)});
        return tree.find(" 300x200+0+0 ") != std::string::npos;
      },
      kProgramDeadline))
      << "awaited a child of 300 x 200\n"
      << tree << program.output();
  EXPECT_NE(tree.find("1 child:"), std::string::npos) << tree;
  EXPECT_EQ(program.output().find("[ERROR] plugin editors need the X11 (xcb) platform"), std::string::npos)
      << program.output();
  std::pair<std::string, std::string> seen;
  EXPECT_TRUE(program.WaitFor(
      [&] {
        seen = editorButton();
        return Highlighted(seen.first, seen.second);
      },
      kProgramDeadline))
      << "awaited the E button lit; it shows " << seen.first << " over " << seen.second << "\n"
      << program.output();
  const std::filesystem::path shots = std::filesystem::path(CORVANE_BINARY_DIR) / "screenshots" / "program";
  std::filesystem::create_directories(shots);
  windows.Run({"/usr/bin/import", "-window", "root", (shots / "vst3-editor.png").string()});

  // The test's own connection sees the editor's window too.
  ASSERT_TRUE(morvish::tarnu::testing::XWindowViewable(editor)) << program.output();
  morvish::tarnu::testing::XSendDeleteWindow(editor);
  EXPECT_TRUE(program.WaitFor([&] { return !morvish::tarnu::testing::XWindowViewable(editor); }, kProgramDeadline))
      << program.output();
  EXPECT_TRUE(program.WaitFor(
      [&] {
        seen = editorButton();
        return seen.first == seen.second;
      },
      kProgramDeadline))
      << "awaited the E button out; it shows " << seen.first << " over " << seen.second << "\n"
      << program.output();
  EndProgramWith(program, SIGTERM);
}
#endif

}  // namespace
