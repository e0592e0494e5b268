#pragma once
// Runs JUCE's message queue inside Qt's event loop.
//
// On Linux JUCE's message queue is a socket pair plus file-descriptor callbacks: posted
// messages, juce::Timer, AsyncUpdater, the X11 connection of JUCE windows, and what VST3
// plugins register through the host's run loop. Only JUCE's own loop dispatches them; inside
// Qt's loop nothing would. Without the bridge JACK port changes are never applied, plugin
// editors never paint, MessageManager::callAsync never runs, and a thread that posts to the
// message thread and waits (MessageManagerLock, plugin destruction) blocks for ever.
//
// Threads and lifetime: made on the Qt GUI thread right after the application object and
// before anything else touches JUCE; that thread becomes JUCE's message thread. Destroyed last,
// just before the application object: it shuts JUCE down (JUCE's DeletedAtShutdown objects,
// which unload plugin modules, then the message manager), so JUCE windows, plugin instances and
// everything else of JUCE must be gone by then. Only one bridge may exist at a time.
//
// The pump is a Qt timer on the GUI thread that dispatches what JUCE has queued, a bounded
// number of messages per tick, never re-entrantly (a JUCE callback that runs Qt's loop itself
// does not dispatch JUCE messages from inside that callback).

#include <memory>

class QTimer;

namespace morvish::tarnu {

class JuceQtBridge {
 public:
  // Needs a QCoreApplication. Stops the program when JUCE's message manager already exists on
  // another thread: JUCE's plugin hosting requires its message thread to be the GUI thread.
  JuceQtBridge();
  ~JuceQtBridge();
  JuceQtBridge(const JuceQtBridge&) = delete;
  JuceQtBridge& operator=(const JuceQtBridge&) = delete;

  // Dispatches up to kMaxMessagesPerPump pending JUCE messages; does nothing when called from
  // inside a dispatch. The timer calls it; tests and the shut-down may call it directly.
  void Pump();

  static constexpr int kPumpIntervalMs = 5;
  static constexpr int kMaxMessagesPerPump = 64;

 private:
  std::unique_ptr<QTimer> timer_;
  bool pumping_ = false;
};

}  // namespace morvish::tarnu
