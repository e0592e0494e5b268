// The plugin editor's window: fixed size, dialog type, and a close callback that runs once per
// close and can be replaced.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <memory>

#include "audio_plugin_window.h"
#include "gui_warnings.h"
#include "pump_until.h"

// The VST3 fixtures, when they are built (CORVANE_BUILD_TEST_PLUGINS).
#ifdef CORVANE_TEST_PLUGIN_MATRIX
#include "audio_plugin_description.h"
#include "audio_plugin_instance.h"
#include "corvane/testing/stdout_capture.h"
#include "plugin_instance_registry.h"
#include "test_plugins.h"
#endif

namespace {

using morvish::tarnu::AudioPluginWindow;
using morvish::tarnu::testing::PumpUntil;

// The window has no parent and carries the Dialog flag. setFixedSize pins the minimum, the maximum
// and the current size together, before showing and after a later resize.
TEST(AudioPluginWindow, IsATopLevelDialogOfFixedSize) {
  AudioPluginWindow window;
  EXPECT_EQ(window.parent(), nullptr);
  EXPECT_TRUE(window.flags().testFlag(Qt::Dialog));
  window.setFixedSize(400, 190);
  EXPECT_EQ(window.minimumSize(), QSize(400, 190));
  EXPECT_EQ(window.maximumSize(), QSize(400, 190));
  EXPECT_EQ(window.size(), QSize(400, 190));
  window.show();
  // Waits until the window is exposed, so the size check below runs against a really shown window.
  ASSERT_TRUE(PumpUntil([&] { return window.isExposed(); }));
  EXPECT_EQ(window.size(), QSize(400, 190));
  window.setFixedSize(120, 80);
  EXPECT_EQ(window.size(), QSize(120, 80));
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
}

// Closing runs the callback once and hides the window without destroying it, so the same object
// can be shown and closed again.
TEST(AudioPluginWindow, CloseCallsTheCallbackOnceAndHides) {
  AudioPluginWindow window;
  int calls = 0;
  window.setCloseCallback([&] { ++calls; });
  window.show();
  ASSERT_TRUE(PumpUntil([&] { return window.isExposed(); }));
  EXPECT_TRUE(window.close());
  // Lets any queued events run, so a second, deferred callback call would show up in the count.
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(window.isVisible());
  // The object stays and opens again, with the same callback.
  window.show();
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.close());
  // The second close counts immediately, with no event processing in between.
  EXPECT_EQ(calls, 2);
}

// setCloseCallback replaces the callback rather than adding one: only the one set last runs.
TEST(AudioPluginWindow, AReplacedCallbackIsTheOnlyOneCalled) {
  AudioPluginWindow window;
  int first = 0;
  int second = 0;
  window.setCloseCallback([&] { ++first; });
  window.setCloseCallback([&] { ++second; });
  window.show();
  EXPECT_TRUE(window.close());
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_FALSE(window.isVisible());
}

// With no callback set, close still succeeds and hides the window.
TEST(AudioPluginWindow, ClosesWithoutACallback) {
  AudioPluginWindow window;
  window.show();
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.close());
  EXPECT_FALSE(window.isVisible());
}

// Destroying a window while it is shown is not a close. The callback must not run, and the
// collected Qt warnings must stay empty.
TEST(AudioPluginWindow, DestroyingAnOpenWindowCallsNothing) {
  int calls = 0;
  auto window = std::make_unique<AudioPluginWindow>();
  window->setCloseCallback([&] { ++calls; });
  window->show();
  ASSERT_TRUE(PumpUntil([&] { return window->isExposed(); }));
  window.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(morvish::tarnu::testing::TakeQtWarnings().isEmpty());
}

// A VST3 plugin's editor needs Qt on X11: on the offscreen platform none opens, one line says
// why, and nothing of JUCE's windowing is touched.
TEST(AudioPluginWindow, NoVst3EditorOffX11) {
#ifndef CORVANE_TEST_PLUGIN_MATRIX
  // Without the fixture plugins there is nothing to load, so the test is skipped rather than
  // failed.
  GTEST_SKIP() << "the VST3 fixture plugins are not built";
#else
  using namespace morvish::tarnu;
  namespace tarnu = morvish::tarnu;
  // The test relies on running off X11; under xcb an editor could really open.
  ASSERT_NE(QGuiApplication::platformName(), "xcb");
  PluginInstanceRegistry registry;
  const auto type = tarnu::testing::DescribeTestPlugin(tarnu::testing::TestPluginBundle("CorvaneTestMatrix"));
  ASSERT_NE(type, nullptr);
  const std::unique_ptr<AbstractPluginInstance> instance =
      AudioPluginDescription(*type).CreateInstance(registry, 48000, 2, 256);
  ASSERT_NE(instance, nullptr);
  // Snapshots of the top-level windows and the JUCE peer count, compared after ShowEditor to prove
  // nothing was created.
  const QWindowList windows = QGuiApplication::topLevelWindows();
  const int peers = juce::ComponentPeer::getNumPeers();
  // Captures stdout so the single error line can be compared exactly, including its trailing
  // newline.
  corvane::testing::StdoutCapture output;
  instance->ShowEditor();
  EXPECT_EQ(output.text(), "[ERROR] plugin editors need the X11 (xcb) platform\n");
  EXPECT_FALSE(instance->IsEditorOpen());
  EXPECT_EQ(QGuiApplication::topLevelWindows(), windows);
  EXPECT_EQ(juce::ComponentPeer::getNumPeers(), peers);
  // The JUCE plugin itself must not have made an editor either.
  EXPECT_EQ(dynamic_cast<AudioPluginInstance&>(*instance).GetJucePlugin().getActiveEditor(), nullptr);
  EXPECT_TRUE(tarnu::testing::TakeQtWarnings().isEmpty());
#endif
}

}  // namespace
