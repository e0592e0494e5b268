// Qt's headers first: they define `signals`, `slots` and `emit`, which JUCE never uses.
#include "juce_qt_bridge.h"

#include <QCoreApplication>
#include <QTimer>

#include <juce_events/juce_events.h>

#include <cstdlib>

#include "corvane/log.h"

namespace juce {
// Dispatches one pending message of JUCE's Linux run loop; false when none was pending (with
// the argument true). Defined in juce_events, declared only inside JUCE.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

namespace morvish::tarnu {

namespace {

[[noreturn]] void Refuse(const char* why) {
  corvane::log::error(why);
  std::abort();
}

}  // namespace

JuceQtBridge::JuceQtBridge() {
  if (QCoreApplication::instance() == nullptr) Refuse("the JUCE bridge needs the Qt application object first");
  if (auto* existing = juce::MessageManager::getInstanceWithoutCreating();
      existing != nullptr && !existing->isThisTheMessageThread())
    Refuse("JUCE's message manager already belongs to another thread");

  // Makes this (the GUI) thread JUCE's message thread and creates JUCE's run loop.
  juce::MessageManager::getInstance();

  timer_ = std::make_unique<QTimer>();
  timer_->setTimerType(Qt::PreciseTimer);
  timer_->setInterval(kPumpIntervalMs);
  QObject::connect(timer_.get(), &QTimer::timeout, [this] { Pump(); });
  timer_->start();
}

JuceQtBridge::~JuceQtBridge() {
  // The run loop goes away with the message manager; nothing may dispatch after that.
  timer_->stop();
  timer_.reset();
  juce::shutdownJuce_GUI();
}

void JuceQtBridge::Pump() {
  // JUCE's dispatch must never run twice at once: a JUCE callback that spins Qt's loop (and
  // with it this timer) gets no nested dispatch.
  if (pumping_) return;
  struct Guard {
    bool& flag;
    explicit Guard(bool& f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
  } guard(pumping_);
  for (int i = 0; i < kMaxMessagesPerPump; ++i) {
    if (!juce::dispatchNextMessageOnSystemQueue(true)) break;
  }
}

}  // namespace morvish::tarnu
