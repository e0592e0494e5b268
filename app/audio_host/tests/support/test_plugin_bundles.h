#pragma once
// The VST3 fixture plugins built beside the tests (tests/plugins), by name, and copies of
// them, without JUCE: for programs that only lay the bundles where another program finds them.
// A plugin's identifier holds a hash of its file's path: a test that needs a bundle of its own
// copies it once and keeps that path for the whole test.
// Needs the corvane_test_plugins target (which builds the plugins first). Used by tests and
// benchmarks alike: failures come back as empty results for the caller to check.

#include <filesystem>
#include <string>

namespace morvish::tarnu::testing {

// The bundle folder (Name.vst3) of a fixture: "CorvaneTestMatrix", "CorvaneTestNoEditor",
// "CorvaneTestMono", "CorvaneTestSynth", "CorvaneTestCrasher" (aborts when loaded),
// "CorvaneTestExiter" (its factory calls exit(0)), "CorvaneTestSleeper" (takes 10 s to load)
// or "NotAPlugin" (its .so is a text file); empty for another name.
inline std::string TestPluginBundle(const std::string& name) {
  struct Entry {
    const char* name;
    const char* library;  // Name.vst3/Contents/<machine>-linux/Name.so
  };
  static constexpr Entry kPlugins[] = {
      {"CorvaneTestMatrix", CORVANE_TEST_PLUGIN_MATRIX},   {"CorvaneTestNoEditor", CORVANE_TEST_PLUGIN_NO_EDITOR},
      {"CorvaneTestMono", CORVANE_TEST_PLUGIN_MONO},       {"CorvaneTestSynth", CORVANE_TEST_PLUGIN_SYNTH},
      {"CorvaneTestCrasher", CORVANE_TEST_PLUGIN_CRASHER}, {"CorvaneTestExiter", CORVANE_TEST_PLUGIN_EXITER},
      {"CorvaneTestSleeper", CORVANE_TEST_PLUGIN_SLEEPER}, {"NotAPlugin", CORVANE_TEST_PLUGIN_NOT_A_PLUGIN},
  };
  for (const Entry& entry : kPlugins)
    if (name == entry.name)
      return std::filesystem::path(entry.library).parent_path().parent_path().parent_path().string();
  return {};
}

// The .so inside a bundle folder.
inline std::string TestPluginLibrary(const std::string& bundle) {
  const std::filesystem::path path(bundle);
  return (path / "Contents" / "x86_64-linux" / path.stem()).string() + ".so";
}

// Copies a fixture's bundle into `folder` (made when missing); the copy's bundle path.
inline std::string CopyTestPlugin(const std::string& name, const std::string& folder) {
  const std::filesystem::path from(TestPluginBundle(name));
  const std::filesystem::path to = std::filesystem::path(folder) / from.filename();
  std::filesystem::create_directories(folder);
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
  return to.string();
}

}  // namespace morvish::tarnu::testing
