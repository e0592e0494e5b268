// The VST3 fixture plugins are what the host's tests take them for.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "test_plugins.h"

namespace {

using morvish::tarnu::testing::DescribeTestPlugin;
using morvish::tarnu::testing::TestPluginBundle;
using morvish::tarnu::testing::TestPluginLibrary;

TEST(Vst3Fixtures, EachJucePluginIsOneTypeWithItsChannels) {
  struct Row {
    const char* name;
    int inputs;
    int outputs;
    bool instrument;
  };
  // Each row's name is both the bundle to describe and the plugin name expected back; only the
  // synth is an instrument, with no inputs and two outputs.
  const Row rows[] = {
      {"CorvaneTestMatrix", 2, 2, false},
      {"CorvaneTestNoEditor", 2, 2, false},
      {"CorvaneTestMono", 1, 1, false},
      {"CorvaneTestSynth", 0, 2, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto type = DescribeTestPlugin(TestPluginBundle(row.name));
    // An ASSERT inside the loop ends the whole test, so later rows go unchecked once a bundle
    // cannot be described.
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->name, row.name);
    EXPECT_EQ(type->pluginFormatName, "VST3");
    EXPECT_EQ(type->manufacturerName, "Corvane Tests");
    EXPECT_EQ(type->numInputChannels, row.inputs);
    EXPECT_EQ(type->numOutputChannels, row.outputs);
    EXPECT_EQ(type->isInstrument, row.instrument);
  }
}

// A host's scanner meets this crash for real; here the module's entry is called directly.
TEST(Vst3Fixtures, CrasherAbortsInModuleEntry) {
  const std::string library = TestPluginLibrary(TestPluginBundle("CorvaneTestCrasher"));
  // The abort runs in a forked child, so it ends only that process and the test reads how it
  // ended.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Exit code 2 or 3 tells which step failed when the child exits instead of aborting.
    if (handle == nullptr || ::dlsym(handle, "GetPluginFactory") == nullptr || ::dlsym(handle, "ModuleExit") == nullptr)
      ::_exit(2);
    auto* entry = reinterpret_cast<bool (*)(void*)>(::dlsym(handle, "ModuleEntry"));
    if (entry == nullptr) ::_exit(3);
    // The fixture should abort inside this call; reaching _exit(0) means it did not.
    entry(handle);
    ::_exit(0);
  }
  int status = 0;
  // Retries only after a signal interrupts the wait; any other error leaves status 0, which the
  // check below reports as a normal exit.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child exited with status " << WEXITSTATUS(status)
                                   << " (2: no exported entry points, 3: no ModuleEntry)";
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
}

}  // namespace
