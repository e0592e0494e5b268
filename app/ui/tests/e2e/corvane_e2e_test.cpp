// The end-to-end acceptance run: the program as a user meets it, on a private X server and a
// JACK dummy server, driven by keys and clicks through xdotool and checked by independent
// tools. A project with two chapters, made through the flat interface, opens from the command
// line; speech made by espeak-ng is imported through the file dialog and played, and what
// reaches the device's outputs is that speech; a tone fed into the device's inputs is recorded
// into a WAV file; the project is exported to MP3 with its chapters; closing the window asks
// about the unsaved changes, and "Save" writes them before the program ends. Screenshots of
// the whole screen go to the build tree's screenshots/e2e folder.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "corvane/testing/child_process.h"
#include "corvane/testing/jack_dummy_server.h"
#include "corvane/testing/scoped_env.h"
#include "corvane/testing/temp_home.h"
#include "corvane/testing/tools.h"
#include "corvane/testing/wav_writer.h"
#include "corvane/testing/xvfb_server.h"
#include "corvane_ffi.h"
#include "jack_probe.h"
#include "program_run.h"
#include "x11_probe.h"

namespace {

using corvane::testing::ChildProcess;
using corvane::testing::EnvironmentChanges;

using namespace morvish::tarnu::testing;

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// The error lines a first start in a fresh home prints, and why: no recent files list yet, no
// settings file yet, and the update service at a closed port.
const std::vector<std::string> kFirstStartErrors = {
    "[Error] failed to load recent files list ",  // the recent files list
    "[ERROR] failed to set ignore app version ",  // the update check's settings
    "[ERROR] failed to get latest app version ",  // the update check
};

// The samples of a WAV file as 32-bit floats, one channel, at `rate` (sox converts).
std::vector<float> MonoSamples(const std::string& file, int rate) {
  std::string raw;
  if (!corvane::testing::run_tool(
          {"sox", file, "-t", "f32", "-e", "floating-point", "-c", "1", "-r", std::to_string(rate), "-"}, &raw))
    return {};
  std::vector<float> samples(raw.size() / sizeof(float));
  std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
  return samples;
}

// The products of `reference` with the part of `signal` that starts at `lag`, over the
// reference's length: {signal·reference, signal·signal, reference·reference}.
struct Products {
  double cross = 0.0, signal = 0.0, reference = 0.0;
  double normalised() const { return signal > 0.0 && reference > 0.0 ? cross / std::sqrt(signal * reference) : 0.0; }
};
Products ProductsAt(const std::vector<float>& signal, const std::vector<float>& reference, std::size_t lag) {
  Products products;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    products.cross += static_cast<double>(signal[lag + i]) * reference[i];
    products.signal += static_cast<double>(signal[lag + i]) * signal[lag + i];
    products.reference += static_cast<double>(reference[i]) * reference[i];
  }
  return products;
}

// Averages of `factor` samples each.
std::vector<float> Decimated(const std::vector<float>& samples, std::size_t factor) {
  std::vector<float> out(samples.size() / factor);
  for (std::size_t i = 0; i < out.size(); ++i) {
    float sum = 0.0f;
    for (std::size_t k = 0; k < factor; ++k) sum += samples[i * factor + k];
    out[i] = sum / static_cast<float>(factor);
  }
  return out;
}

// The lag in [first, last] at which `reference` matches `signal` best by normalised
// cross-correlation, and the products there. A search on both decimated by 8 finds the
// neighbourhood, the full rate the peak.
std::pair<std::size_t, Products> BestMatch(const std::vector<float>& signal, const std::vector<float>& reference,
                                           std::size_t first, std::size_t last) {
  constexpr std::size_t kFactor = 8;
  if (reference.size() < kFactor || signal.size() < reference.size()) return {0, {}};
  last = std::min(last, signal.size() - reference.size());
  const std::vector<float> coarseSignal = Decimated(signal, kFactor);
  const std::vector<float> coarseReference = Decimated(reference, kFactor);
  std::size_t coarseLag = first / kFactor;
  double coarseBest = -2.0;
  for (std::size_t lag = first / kFactor; lag <= last / kFactor && lag + coarseReference.size() <= coarseSignal.size();
       ++lag) {
    const double value = ProductsAt(coarseSignal, coarseReference, lag).normalised();
    if (value > coarseBest) {
      coarseBest = value;
      coarseLag = lag;
    }
  }
  std::pair<std::size_t, Products> best{0, {}};
  double bestValue = -2.0;
  const std::size_t centre = coarseLag * kFactor;
  for (std::size_t lag = std::max(first, centre > 2 * kFactor ? centre - 2 * kFactor : 0);
       lag <= std::min(last, centre + 2 * kFactor); ++lag) {
    const Products products = ProductsAt(signal, reference, lag);
    if (products.normalised() > bestValue) {
      bestValue = products.normalised();
      best = {lag, products};
    }
  }
  return best;
}

// How `reference` (a sound) is found in `signal` (a recording of it through JACK).
struct Match {
  // The normalised cross-correlation's peak over the whole reference, and its lag.
  double whole = 0.0;
  std::size_t lag = 0;
  // The normalised cross-correlation with the reference taken piece by piece. A JACK server
  // that misses its deadlines under load (the dummy driver without real-time scheduling) skips
  // whole periods of the recording, so that what follows comes earlier by a period each time:
  // each piece of 1024 frames is taken at its own lag, within an eighth of a second of the
  // whole's. With no period skipped it equals the whole's.
  double pieces = 0.0;
  // How often the lag moved from one piece (not silent) to the next.
  int moves = 0;
};

Match FindIn(const std::vector<float>& signal, const std::vector<float>& reference) {
  Match match;
  if (signal.size() < reference.size()) return match;
  const auto [lag, whole] = BestMatch(signal, reference, 0, signal.size() - reference.size());
  match.whole = whole.normalised();
  match.lag = lag;
  constexpr std::size_t kPiece = 1024, kReach = kRate / 8;
  Products sum;
  std::optional<long> previous;
  for (std::size_t start = 0; start + kPiece <= reference.size(); start += kPiece) {
    const std::vector<float> piece(reference.begin() + static_cast<std::ptrdiff_t>(start),
                                   reference.begin() + static_cast<std::ptrdiff_t>(start + kPiece));
    const std::size_t expected = lag + start;
    const auto [at, products] = BestMatch(signal, piece, expected > kReach ? expected - kReach : 0, expected + kReach);
    sum.cross += products.cross;
    sum.signal += products.signal;
    sum.reference += products.reference;
    // A silent piece matches anywhere.
    if (products.reference > 1e-4 * kPiece) {
      const long moved = static_cast<long>(at) - static_cast<long>(start);
      if (previous && *previous != moved) ++match.moves;
      previous = moved;
    }
  }
  match.pieces = sum.normalised();
  return match;
}

// The part of a line after `key`, up to the end of the line; empty when no line has it.
std::string ValueAfter(const std::string& text, const std::string& key) {
  for (const std::string& line : LinesOf(text))
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  return "";
}

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// The run's parts, each started by the test and stopped by its process id: a fresh home (the
// program's and the flat interface's per-user files), the X server and the JACK server, made
// in this order before any other thread, with the test's own environment pointing at them.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(x_server_.error(), "");
    ASSERT_TRUE(jack_.ready());
    shots_ = std::filesystem::path(CORVANE_BINARY_DIR) / "screenshots" / "e2e";
    std::filesystem::create_directories(shots_);
  }

  // Runs an X client (xdotool, ImageMagick) on the server to its end; its standard output, and
  // a failure with its output and the program's when it did not end with status 0.
  std::string X(const std::vector<std::string>& argv, bool* succeeded = nullptr) {
    std::string out, err;
    const int status =
        corvane::testing::run_to_end(argv, {{"DISPLAY", x_server_.display()}}, &out, &err, kProgramDeadline);
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (succeeded != nullptr)
      *succeeded = ok;
    else
      EXPECT_TRUE(ok) << corvane::testing::detail::command_line(argv) << ": " << status << "\n"
                      << out << err << Output();
    return out;
  }

  std::string Output() const { return program_ ? program_->output() : std::string(); }

  // The program's visible windows (X window ids), in the server's order. (Every window of Qt's
  // has a class; a file dialog has an empty WM_NAME.)
  std::vector<std::string> VisibleWindows() {
    bool found = false;
    const std::string out = X(
        {"/usr/bin/xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(program_->pid()), "--class", "."},
        &found);
    return found ? LinesOf(out) : std::vector<std::string>{};
  }

  // Waits until the program's visible windows are exactly `windows` (in any order).
  void WaitForWindows(std::vector<std::string> windows, const std::string& what) {
    std::sort(windows.begin(), windows.end());
    std::vector<std::string> now;
    const bool reached = program_->WaitFor(
        [&] {
          now = VisibleWindows();
          std::sort(now.begin(), now.end());
          return now == windows;
        },
        kProgramDeadline);
    std::string shown;
    for (const std::string& id : now) shown += " " + id;
    EXPECT_TRUE(reached) << "awaited " << what << "; visible:" << shown << "\n" << Output();
  }

  // Waits until the program's visible windows have stayed the same for a while (as the steady
  // screen), and returns them.
  std::vector<std::string> WaitForSteadyWindows(const std::string& what) {
    std::vector<std::string> last = VisibleWindows();
    auto changed = std::chrono::steady_clock::now();
    const bool steady = program_->WaitFor(
        [&] {
          std::vector<std::string> now = VisibleWindows();
          if (now != last) {
            last = std::move(now);
            changed = std::chrono::steady_clock::now();
          }
          return std::chrono::steady_clock::now() - changed >= QuietPeriod();
        },
        kProgramDeadline);
    EXPECT_TRUE(steady) << "awaited steady windows: " << what << "\n" << Output();
    return last;
  }

  // Enters `path` into a file dialog of Qt Widgets and accepts it. Typing opens the name
  // field's completion list (a window of its own) as the dialog's folder model answers, which
  // Return would leave on the screen after the dialog has gone: once the windows have settled,
  // Escape closes the list first. (The screen never settles: the text cursor blinks.)
  void ChooseFile(const std::string& mainWindow, const std::string& dialog, const std::string& path) {
    Keys(dialog, {"ctrl+a"});
    Type(dialog, path);
    if (WaitForSteadyWindows("the typed path's completions").size() > 2) {
      Keys(dialog, {"Escape"});
      WaitForWindows({mainWindow, dialog}, "the completion list's end");
    }
    Keys(dialog, {"Return"});
    WaitForWindows({mainWindow}, "the file dialog's end");
  }

  // Waits until the program shows a visible window whose name matches `pattern`, and returns
  // it. (xdotool's own --sync ends with an X error when a window goes while it looks.)
  std::string WaitForWindowNamed(const std::string& pattern) {
    std::string window;
    program_->WaitFor(
        [&] {
          bool found = false;
          const std::vector<std::string> windows = LinesOf(X({"/usr/bin/xdotool", "search", "--all", "--onlyvisible",
                                                             "--pid", std::to_string(program_->pid()), "--name", pattern},
                                                            &found));
          if (found && !windows.empty()) window = windows.front();
          return !window.empty();
        },
        kProgramDeadline);
    EXPECT_FALSE(window.empty()) << "awaited a window named " << pattern << "\n" << Output();
    return window;
  }

  // Waits until the program shows a visible window that `known` does not hold, and returns it.
  std::string WaitForNewWindow(const std::vector<std::string>& known, const std::string& what) {
    std::string window;
    program_->WaitFor(
        [&] {
          for (const std::string& id : VisibleWindows())
            if (std::find(known.begin(), known.end(), id) == known.end()) window = id;
          return !window.empty();
        },
        kProgramDeadline);
    EXPECT_FALSE(window.empty()) << "awaited " << what << "\n" << Output();
    return window;
  }

  Geometry GeometryOf(const std::string& window) {
    const std::string out = X({"/usr/bin/xdotool", "getwindowgeometry", "--shell", window});
    Geometry geometry;
    const auto read = [&](const char* key) {
      const std::string value = ValueAfter(out, key);
      return value.empty() ? 0 : std::stoi(value);
    };
    geometry.x = read("X=");
    geometry.y = read("Y=");
    geometry.width = read("WIDTH=");
    geometry.height = read("HEIGHT=");
    return geometry;
  }

  // Gives the window the keyboard and presses the keys (xdotool's names, e.g. "ctrl+i").
  void Keys(const std::string& window, const std::vector<std::string>& keys) {
    std::vector<std::string> argv = {"/usr/bin/xdotool", "windowfocus", "--sync", window, "key", "--clearmodifiers"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    X(argv);
  }

  // Gives the window the keyboard and types the text.
  void Type(const std::string& window, const std::string& text) {
    X({"/usr/bin/xdotool", "windowfocus", "--sync", window, "type", "--clearmodifiers", text});
  }

  // A click at a point of the window (its own coordinates); the pointer then leaves for the
  // screen's corner outside the main window, where it shows no tooltip in a screenshot.
  void Click(const std::string& window, int x, int y) {
    X({"/usr/bin/xdotool", "mousemove", "--window", window, "--sync", std::to_string(x), std::to_string(y), "click",
       "1", "mousemove", "--sync", "1360", "895"});
  }

  // The whole screen's pixels, for a comparison.
  std::string ScreenPixels() { return X({"/usr/bin/import", "-window", "root", "-depth", "8", "rgb:-"}); }

  // Waits until the screen has not changed for a while (half a second, longer under the address
  // sanitizer): what the program drew last is on it.
  static std::chrono::milliseconds QuietPeriod() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(kProgramDeadline) / 60;
  }
  void WaitForSteadyScreen(const std::string& what) {
    const auto quiet = QuietPeriod();
    std::string last = ScreenPixels();
    auto changed = std::chrono::steady_clock::now();
    const bool steady = program_->WaitFor(
        [&] {
          std::string now = ScreenPixels();
          if (now != last) {
            last = std::move(now);
            changed = std::chrono::steady_clock::now();
          }
          return std::chrono::steady_clock::now() - changed >= quiet;
        },
        kProgramDeadline);
    EXPECT_TRUE(steady) << "awaited a steady screen: " << what << "\n" << Output();
  }

  // A screenshot of the whole screen into the screenshots folder; its path.
  std::string Screenshot(const std::string& name) {
    const std::string path = (shots_ / name).string();
    X({"/usr/bin/import", "-window", "root", path});
    return path;
  }

  // The colour of one pixel of an image, as "#rrggbb" in lower case.
  std::string PixelOf(const std::string& image, int x, int y) {
    std::string out;
    corvane::testing::run_tool({"convert", image, "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y),
                                "+repage", "-depth", "8", "-format", "#%[hex:p{0,0}]", "info:"},
                               &out);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out.substr(0, 7);
  }

  // Every line of both streams that carries a level tag of an error.
  std::vector<std::string> ErrorLines() const {
    std::vector<std::string> errors;
    for (const std::string& text : {program_->standard_output(), program_->standard_error()})
      for (const std::string& line : LinesOf(text))
        if (line.find("[ERROR]") != std::string::npos || line.find("[Error]") != std::string::npos ||
            line.find("[FATAL]") != std::string::npos)
          errors.push_back(line);
    return errors;
  }

  corvane::testing::ScopedEnv updates_{"CORVANE_UPDATE_BASE_URL", "https://127.0.0.1:9"};
  corvane::testing::TempHome home_;
  corvane::testing::XvfbServer x_server_{"1366x900x24"};
  // The X helpers of the test itself open this display.
  corvane::testing::ScopedEnv display_{"DISPLAY", x_server_.display()};
  corvane::testing::JackDummyServer jack_{{kRate, 256, 2, 2}};
  std::filesystem::path shots_;
  std::unique_ptr<ChildProcess> program_;
};

TEST_F(EndToEnd, ImportsPlaysRecordsExportsAndSaves) {
  const std::string home = home_.home();

  // 1. The speech and the project with its two chapters.
  const std::string speech = home + "/speech.wav";
  ASSERT_TRUE(corvane::testing::run_tool(
      {"espeak-ng", "-w", speech, "Welcome to the first episode. Today we talk about recording voices at home."}));
  const std::vector<float> reference = MonoSamples(speech, kRate);
  ASSERT_GT(reference.size(), static_cast<std::size_t>(kRate)) << "the speech is too short";
  const double speechSeconds = static_cast<double>(reference.size()) / kRate;
  const std::string projectPath = home + "/Episode 1.corvane";
  {
    ProjectController* project = project_new();
    ASSERT_NE(project, nullptr);
    project_add_chapter(project, 0.0);
    project_add_chapter(project, 1.5);
    ASSERT_EQ(project_chapter_count(project), 2u);
    project_rename_chapter(project, static_cast<uint64_t>(project_chapter_id_at(project, 0)), "Intro");
    project_rename_chapter(project, static_cast<uint64_t>(project_chapter_id_at(project, 1)), "Interview");
    const bool saved = project_save(project, projectPath.c_str());
    project_free(project);
    ASSERT_TRUE(saved);
  }

  // 2. The program on the project: the device settled, the window titled after the project.
  EnvironmentChanges environment = ProgramEnvironment(x_server_.display(), home_);
  environment["JACK_DEFAULT_SERVER"] = jack_.name();
  // The window is mapped before its first frame: the line tells when there is one.
  environment["CORVANE_REPORT_FIRST_FRAME"] = "1";
  program_ = std::make_unique<ChildProcess>(std::vector<std::string>{CORVANE_PROGRAM, projectPath}, environment);
  ASSERT_TRUE(WaitUntilDeviceSettled(*program_, jack_));
  const std::string mainWindow = WaitForWindowNamed("^Episode 1$");
  ASSERT_FALSE(mainWindow.empty());
  ASSERT_TRUE(WaitForLine(*program_, "[INFO] first frame"));
  WaitForSteadyScreen("the opened project");
  const std::string opened = Screenshot("1-opened.png");
  const Geometry main = GeometryOf(mainWindow);
  // The header's background, left of its first group.
  EXPECT_EQ(PixelOf(opened, main.x + 4, main.y + 40), "#23212b") << opened;

  // The probe feeds a 440 Hz tone (one second, a whole number of periods, over and over) into
  // the device's inputs and records its outputs; connected only now that the device has
  // settled, to ports that JACK connected already, so no channel changes.
  std::vector<float> tone(kRate);
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = 0.5f * static_cast<float>(std::sin(2.0 * kPi * 440.0 * static_cast<double>(i) / kRate));
  JackProbe probe(jack_, "e2e_probe", 2, static_cast<std::size_t>(kRate) * 120, 2, tone);
  for (int channel = 0; channel < 2; ++channel) {
    ASSERT_TRUE(probe.Connect("Corvane:out_" + std::to_string(channel + 1), channel));
    ASSERT_TRUE(probe.ConnectOutput(channel, "Corvane:in_" + std::to_string(channel + 1)));
  }

  // 3. Import through the file dialog.
  Keys(mainWindow, {"ctrl+i"});
  const std::string importDialog = WaitForNewWindow({mainWindow}, "the import's file dialog");
  ASSERT_FALSE(importDialog.empty());
  ChooseFile(mainWindow, importDialog, speech);
  ASSERT_TRUE(WaitForLine(*program_, "[DEBUG] decoding completed for "));
  WaitForSteadyScreen("the imported clip");
  Screenshot("2-imported.png");

  // 4. Play: the outputs carry the speech from where it begins.
  const std::size_t pressed = probe.frames();
  Keys(mainWindow, {"space"});
  std::size_t onset = 0;
  ASSERT_TRUE(program_->WaitFor(
      [&] {
        const std::size_t now = probe.frames();
        const std::vector<float> left = probe.Samples(0, pressed, now);
        for (std::size_t i = 0; i < left.size(); ++i)
          if (std::fabs(left[i]) > 1e-4f) {
            onset = pressed + i;
            return true;
          }
        return false;
      },
      kProgramDeadline))
      << "awaited the speech at the device's outputs\n" << Output();
  ASSERT_TRUE(program_->WaitFor([&] { return probe.frames() >= onset + kRate; }, kProgramDeadline)) << Output();
  Screenshot("3-playing.png");
  const std::size_t heard = onset + reference.size() + kRate / 2;
  ASSERT_TRUE(program_->WaitFor([&] { return probe.frames() >= heard; }, kProgramDeadline))
      << "awaited " << speechSeconds + 0.5 << " s of the device's outputs\n" << Output();
  Keys(mainWindow, {"space"});
  // Stopped once the time display stands still.
  WaitForSteadyScreen("the end of playback");
  // The speech starts within a quarter second of the first sound (espeak-ng's lead-in).
  const std::size_t from = std::max(pressed, onset > kRate / 4 ? onset - kRate / 4 : 0);
  const Match match = FindIn(probe.Samples(0, from, heard), reference);
  std::printf(
      "playback: normalised correlation %.4f at one lag (the speech began %.1f ms after the key), %.4f piece by "
      "piece (the lag moved %d times)\n",
      match.whole, 1000.0 * static_cast<double>(from + match.lag - pressed) / kRate, match.pieces, match.moves);
  EXPECT_GT(match.pieces, 0.9) << Output();
  if (match.pieces <= 0.9) {
    // What the probe heard, beside the screenshots, to listen to.
    const std::vector<float> heardSamples = probe.Samples(0, from, heard);
    const std::string kept = (shots_ / "playback-heard.wav").string();
    corvane::testing::write_wav(kept, {kRate, 1, corvane::testing::WavSampleFormat::Float32}, heardSamples.size(),
                                [&](std::size_t frame, int) { return heardSamples[frame]; });
    std::printf("what the probe heard: %s\n", kept.c_str());
  }

  // 5. Record the tone: from a stop, the key starts the recording and playback with it.
  const std::string recordings = home + "/Music/Corvane/Recordings";
  const auto recordingFile = [&]() -> std::string {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(recordings, error))
      if (entry.path().extension() == ".wav") return entry.path().string();
    return "";
  };
  probe.Play(true);
  Keys(mainWindow, {"ctrl+r"});
  ASSERT_TRUE(program_->WaitFor([&] { return !recordingFile().empty(); }, kProgramDeadline))
      << "awaited a recording in " << recordings << "\n" << Output();
  const std::size_t playedAtStart = probe.played();
  ASSERT_TRUE(program_->WaitFor([&] { return probe.played() >= playedAtStart + 2 * kRate; }, kProgramDeadline))
      << Output();
  Screenshot("4-recording.png");
  Keys(mainWindow, {"ctrl+r"});
  const std::string recording = recordingFile();
  EXPECT_TRUE(std::regex_match(std::filesystem::path(recording).filename().string(),
                               std::regex(R"(Recording-[0-9]{8}-[0-9]{6}-1\.wav)")))
      << recording;
  // The file is whole once its header tells its length.
  std::string seconds;
  ASSERT_TRUE(program_->WaitFor(
      [&] {
        bool read = false;
        seconds = X({"/usr/bin/soxi", "-D", recording}, &read);
        return read && std::atof(seconds.c_str()) >= 2.0;
      },
      kProgramDeadline))
      << "awaited a recording of at least 2 s: " << seconds << "\n" << Output();
  Keys(mainWindow, {"space"});
  probe.Play(false);
  std::string info;
  for (const auto& [option, expected] : std::vector<std::pair<std::string, std::string>>{
           {"-r", "44100"}, {"-c", "2"}, {"-b", "16"}}) {
    ASSERT_TRUE(corvane::testing::run_tool({"soxi", option, recording}, &info));
    EXPECT_EQ(info, expected + "\n") << option;
  }
  {
    std::string raw;
    ASSERT_TRUE(corvane::testing::run_tool({"sox", recording, "-t", "s16", "-"}, &raw));
    std::vector<int16_t> samples(raw.size() / sizeof(int16_t));
    std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(int16_t));
    const std::size_t frames = samples.size() / 2;
    int peak16 = 0, crossings = 0;
    for (std::size_t i = 0; i < frames; ++i) {
      peak16 = std::max(peak16, std::abs(static_cast<int>(samples[2 * i])));
      if (i > 0 && (samples[2 * i - 2] < 0) != (samples[2 * i] < 0)) ++crossings;
    }
    const double perSecond = crossings / (static_cast<double>(frames) / kRate);
    std::printf("recording: %zu frames, peak %d, %.1f zero crossings per second\n", frames, peak16, perSecond);
    EXPECT_NEAR(peak16, 16383, 330);
    // A period the server skips under load breaks the tone's phase once.
    EXPECT_NEAR(perSecond, 880.0, 18.0);
  }
  WaitForSteadyScreen("the saved recording");
  Screenshot("5-recorded.png");

  // 6. Export to MP3 with the export window's defaults.
  Keys(mainWindow, {"ctrl+shift+e"});
  const std::string exportWindow = WaitForNewWindow({mainWindow}, "the export window");
  ASSERT_FALSE(exportWindow.empty());
  EXPECT_EQ(X({"/usr/bin/xdotool", "getwindowname", exportWindow}), "Export to File\n");
  const Geometry options = GeometryOf(exportWindow);
  Click(exportWindow, options.width - 16 - 40, options.height - 16 - 14);
  const std::string exportDialog = WaitForNewWindow({mainWindow, exportWindow}, "the export's file dialog");
  ASSERT_FALSE(exportDialog.empty());
  const std::string mp3 = home + "/Episode 1.mp3";
  ChooseFile(mainWindow, exportDialog, mp3);
  ASSERT_TRUE(program_->WaitFor(
      [&] {
        std::ifstream in(mp3, std::ios::binary);
        char head[3] = {};
        return in.read(head, 3) && std::string(head, 3) == "ID3";
      },
      kProgramDeadline))
      << "awaited " << mp3 << "\n" << Output();
  ASSERT_TRUE(WaitForLine(*program_, "[DEBUG] export completed"));
  WaitForSteadyScreen("the export's end");
  Screenshot("6-exported.png");

  // 7. Close the window: the unsaved changes (playing moved the playhead) are saved.
  XSendDeleteWindow(std::stoul(mainWindow));
  const std::string unsavedDialog = WaitForWindowNamed("^Unsaved Changes$");
  ASSERT_FALSE(unsavedDialog.empty());
  WaitForSteadyScreen("the unsaved changes dialog");
  Screenshot("7-unsaved-changes.png");
  const Geometry dialog = GeometryOf(unsavedDialog);
  Click(unsavedDialog, dialog.width - 16 - 10, dialog.height - 16 - 14);
  ExpectProgramEnded(*program_, 0);

  ProjectController* saved = project_new();
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(project_load(saved, projectPath.c_str()), 0);
  ASSERT_EQ(project_track_count(saved), 1u);
  const auto track = static_cast<uint64_t>(project_track_id_at(saved, 0));
  EXPECT_EQ(project_clip_count(saved, track), 2u);
  double projectEnd = 0.0;
  AudioRegion recorded{0.0, 0.0};
  for (std::size_t i = 0; i < project_clip_count(saved, track); ++i) {
    const auto clip = static_cast<uint64_t>(project_clip_id_at(saved, track, i));
    const AudioRegion region = project_clip_track_region(saved, clip);
    projectEnd = std::max(projectEnd, region.to_sec);
    char* source = project_clip_source_id(saved, clip);
    if (std::string(source) == recording) recorded = region;
    string_free(source);
  }
  EXPECT_GT(recorded.to_sec - recorded.from_sec, 2.0) << "the recording's clip";
  std::vector<std::pair<std::string, double>> chapters;
  for (std::size_t i = 0; i < project_chapter_count(saved); ++i) {
    const auto id = static_cast<uint64_t>(project_chapter_id_at(saved, i));
    char* title = project_chapter_title(saved, id);
    chapters.emplace_back(title, project_chapter_start(saved, id));
    string_free(title);
  }
  project_free(saved);
  EXPECT_EQ(chapters, (std::vector<std::pair<std::string, double>>{{"Intro", 0.0}, {"Interview", 1.5}}));
  EXPECT_FALSE(std::filesystem::exists(home + "/.Episode 1.corvane.autosave"));

  // The MP3 (step 6): its chapters as ffprobe and mutagen read them, its length the project's.
  std::string probed;
  ASSERT_TRUE(corvane::testing::run_tool(
      {"ffprobe", "-v", "error", "-show_chapters", "-show_streams", "-print_format", "flat", mp3}, &probed));
  const auto flat = [&](const std::string& key) {
    std::string value = ValueAfter(probed, key + "=");
    value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
    return value;
  };
  EXPECT_EQ(flat("chapters.chapter.0.tags.title"), "Intro") << probed;
  EXPECT_NEAR(std::atof(flat("chapters.chapter.0.start_time").c_str()), 0.0, 0.001) << probed;
  EXPECT_EQ(flat("chapters.chapter.1.tags.title"), "Interview") << probed;
  EXPECT_NEAR(std::atof(flat("chapters.chapter.1.start_time").c_str()), 1.5, 0.001) << probed;
  EXPECT_NEAR(std::atof(flat("chapters.chapter.1.end_time").c_str()), projectEnd, 0.001) << probed;
  EXPECT_EQ(flat("streams.stream.0.channels"), "1") << probed;
  EXPECT_EQ(flat("streams.stream.0.sample_rate"), "44100") << probed;
  std::string tags;
  ASSERT_TRUE(corvane::testing::run_tool({"/usr/bin/python3", CORVANE_ID3_CHAPTERS_SCRIPT, mp3}, &tags));
  const std::vector<std::string> tagLines = LinesOf(tags);
  EXPECT_EQ(CountLines(tagLines, "CTOC "), 1) << tags;
  EXPECT_EQ(CountLines(tagLines, "CHAP "), 2) << tags;
  std::string decoded;
  ASSERT_TRUE(corvane::testing::run_tool({"ffmpeg", "-v", "error", "-i", mp3, "-f", "f32le", "pipe:1"}, &decoded));
  std::vector<float> exported(decoded.size() / sizeof(float));
  std::memcpy(exported.data(), decoded.data(), exported.size() * sizeof(float));
  std::printf("export: %zu frames decoded, the project ends at %.4f s\n", exported.size(), projectEnd);
  EXPECT_NEAR(static_cast<double>(exported.size()), projectEnd * kRate, 1152.0);
  // Both clips are in it: the speech's level where it plays, and the tone's in the middle of
  // the recording.
  const auto rms = [&](double from, double to) {
    const auto first = std::min(exported.size(), static_cast<std::size_t>(from * kRate));
    const auto last = std::min(exported.size(), static_cast<std::size_t>(to * kRate));
    double sum = 0.0;
    for (std::size_t i = first; i < last; ++i) sum += static_cast<double>(exported[i]) * exported[i];
    return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0.0;
  };
  double speechRms = 0.0;
  for (const float sample : reference) speechRms += static_cast<double>(sample) * sample;
  speechRms = std::sqrt(speechRms / static_cast<double>(reference.size()));
  const double middle = (recorded.from_sec + recorded.to_sec) / 2;
  std::printf("export: level %.3f over the speech (%.3f in its file), %.3f in the recording\n", rms(0.0, speechSeconds),
              speechRms, rms(middle - 0.5, middle + 0.5));
  EXPECT_GT(rms(0.0, speechSeconds), speechRms / 4);
  EXPECT_GT(rms(middle - 0.5, middle + 0.5), 0.5 / std::sqrt(2.0) / 4);

  // 8. Every line of the program: no document warned, no error but those of a first start.
  EXPECT_EQ(program_->output().find("qrc:/"), std::string::npos) << Output();
  EXPECT_EQ(program_->output().find(".qml:"), std::string::npos) << Output();
  for (const std::string& line : ErrorLines()) {
    const bool known = std::any_of(kFirstStartErrors.begin(), kFirstStartErrors.end(),
                                   [&](const std::string& prefix) { return line.rfind(prefix, 0) == 0; });
    EXPECT_TRUE(known) << line << "\n" << Output();
  }
}

}  // namespace
