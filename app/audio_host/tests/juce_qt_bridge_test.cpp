// JUCE inside Qt's event loop: the GUI thread is JUCE's message thread, and posted messages,
// timers and message-manager locks are served while only Qt's loop runs. Also the JUCE build's
// configuration and the temporary home folder that host tests use.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "corvane/testing/temp_home.h"
#include "juce_qt_bridge.h"
#include "pump_until.h"

namespace {

using morvish::tarnu::testing::Bridge;
using morvish::tarnu::testing::PumpUntil;

TEST(JuceConfiguration, PluginFormatsAreVst3Only) {
  juce::AudioPluginFormatManager formats;
  formats.addDefaultFormats();
  ASSERT_EQ(formats.getNumFormats(), 1);
  EXPECT_EQ(formats.getFormat(0)->getName().toStdString(), "VST3");
}

// The manager's device types are compared as an exact vector, so both the set of types and their
// order must match.
TEST(JuceConfiguration, DeviceTypesAreAlsaAndJack) {
  juce::AudioDeviceManager devices;
  std::vector<std::string> names;
  for (auto* type : devices.getAvailableDeviceTypes()) names.push_back(type->getTypeName().toStdString());
  EXPECT_EQ(names, (std::vector<std::string>{"ALSA", "JACK"}));
}

TEST(JuceQtBridge, TheGuiThreadIsJucesMessageThread) {
  struct Case {
    const char* where;
    bool on_gui_thread;
  };
  // One case asks on the test's own thread, which the bridge makes JUCE's message thread; the
  // other asks from a fresh std::thread, which must answer false.
  for (const Case& c : {Case{"GUI thread", true}, Case{"std::thread", false}}) {
    SCOPED_TRACE(c.where);
    bool is_message_thread = false;
    if (c.on_gui_thread) {
      is_message_thread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    } else {
      // Joining before the check keeps the captured bool alive and orders the thread's write
      // before the read.
      std::thread([&] { is_message_thread = juce::MessageManager::getInstance()->isThisTheMessageThread(); }).join();
    }
    EXPECT_EQ(is_message_thread, c.on_gui_thread);
  }
}

TEST(JuceQtBridge, CallsPostedFromAnotherThreadRunOnTheGuiThreadInOrder) {
  constexpr int kCalls = 100;
  std::vector<int> order;
  std::atomic<int> off_gui_thread{0};
  const auto gui = std::this_thread::get_id();
  std::thread poster([&] {
    for (int i = 0; i < kCalls; ++i) {
      // Each call captures its own copy of i; only the GUI thread runs the calls and appends to
      // order, so order needs no lock.
      juce::MessageManager::callAsync([&, i] {
        if (std::this_thread::get_id() != gui) ++off_gui_thread;
        order.push_back(i);
      });
    }
  });
  // The poster is joined first, so all hundred calls are queued before any pumping starts.
  poster.join();
  ASSERT_TRUE(PumpUntil([&] { return order.size() == kCalls; })) << order.size() << " of " << kCalls << " ran";
  EXPECT_EQ(off_gui_thread.load(), 0);
  // ASSERT stops at the first index out of place rather than reporting every later mismatch.
  for (int i = 0; i < kCalls; ++i) ASSERT_EQ(order[i], i);
}

TEST(JuceQtBridge, TimersFireWhileOnlyQtsLoopRuns) {
  struct CountingTimer : juce::Timer {
    std::thread::id gui = std::this_thread::get_id();
    int ticks = 0;
    int off_gui_thread = 0;
    void timerCallback() override {
      ++ticks;
      if (std::this_thread::get_id() != gui) ++off_gui_thread;
    }
  } timer;
  // At a 20 ms interval, five ticks need at least about 100 ms of Qt's loop running inside
  // PumpUntil.
  timer.startTimer(20);
  EXPECT_TRUE(PumpUntil([&] { return timer.ticks >= 5; })) << timer.ticks << " ticks";
  // The timer is stopped before the check, so no later tick can change off_gui_thread while it is
  // read.
  timer.stopTimer();
  EXPECT_EQ(timer.off_gui_thread, 0);
}

TEST(JuceQtBridge, AnotherThreadGetsTheMessageManagerLockWhileTheGuiThreadPumps) {
  std::atomic<bool> gained{false};
  std::atomic<bool> held_by_it{false};
  std::atomic<bool> released{false};
  std::thread locker([&] {
    {
      // The lock's constructor blocks this thread until the message thread, pumping in PumpUntil,
      // lets it in; the inner scope releases the lock before released is set.
      const juce::MessageManagerLock lock;
      gained = lock.lockWasGained();
      held_by_it = juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager();
    }
    released = true;
  });
  const bool done = PumpUntil([&] { return released.load(); });
  // If the first wait timed out, the locker may still be blocked in the lock's constructor, and
  // joining it without pumping could hang forever.
  if (!done) {
    // Let the waiting thread in before giving up, so that it can be joined.
    PumpUntil([&] { return released.load(); }, std::chrono::seconds(60));
  }
  locker.join();
  EXPECT_TRUE(done);
  EXPECT_TRUE(gained);
  EXPECT_TRUE(held_by_it);
}

TEST(JuceQtBridge, ACallbackThatRunsQtsLoopGetsNoNestedDispatch) {
  bool first_running = false;
  bool first_done = false;
  bool second_ran = false;
  bool second_ran_inside_first = false;
  juce::MessageManager::callAsync([&] {
    first_running = true;
    // This call is posted while the first is still running; the bridge must not dispatch it from
    // the nested loop below, so second_ran_inside_first stays false.
    juce::MessageManager::callAsync([&] {
      second_ran = true;
      second_ran_inside_first = first_running;
    });
    // Spin Qt's loop (and with it the bridge's timer) for a while from inside a JUCE callback,
    // and ask the bridge to pump directly as well.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (std::chrono::steady_clock::now() < end) {
      QCoreApplication::processEvents();
      Bridge().Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    first_running = false;
    first_done = true;
  });
  // The second call may only run once the first has returned and cleared first_running.
  ASSERT_TRUE(PumpUntil([&] { return second_ran; }));
  EXPECT_TRUE(first_done);
  EXPECT_FALSE(second_ran_inside_first);
}

TEST(TempHome, QtsPerUserFoldersLieInsideItAndAreRestoredAfterwards) {
  const QString home_before = QDir::homePath();
  const QString data_before = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
  {
    corvane::testing::TempHome home;
    const QString root = QString::fromStdString(home.path()) + "/";
    // Inside the scope, Qt's home must be exactly the helper's home folder, and that folder must
    // lie under the helper's root.
    EXPECT_EQ(QDir::homePath(), QString::fromStdString(home.home()));
    EXPECT_TRUE(QDir::homePath().startsWith(root)) << QDir::homePath().toStdString();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    EXPECT_TRUE(data.startsWith(root)) << data.toStdString();
    // JUCE works out its user home on its own, so this checks that it sees the same redirected
    // folder as Qt.
    EXPECT_EQ(juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName().toStdString(),
              home.home());
  }
  // Once TempHome is destroyed, Qt's home and data locations must equal the values read before the
  // scope.
  EXPECT_EQ(QDir::homePath(), home_before);
  EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation), data_before);
}

}  // namespace
