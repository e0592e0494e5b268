// Qt's headers first: they define `signals`, `slots` and `emit`, which JUCE never uses.
#include "juce_qt_bridge.h"

#include <QCoreApplication>
#include <QTimer>

#include <juce_events/juce_events.h>
// JUCE's own list of the descriptors its run loop watches (not part of juce_events.h).
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdlib>
#include <string_view>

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

// Whether the descriptor is a connection to an X server: a local socket whose peer is the
// server's "/tmp/.X11-unix/X<n>" (abstract or in the file system).
bool IsXServerConnection(int fd) {
  sockaddr_un address{};
  socklen_t length = sizeof address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sun_family != AF_UNIX ||
      length <= offsetof(sockaddr_un, sun_path))
    return false;
  std::string_view path(address.sun_path, length - offsetof(sockaddr_un, sun_path));
  if (path.front() == '\0') path.remove_prefix(1);
  return path.starts_with("/tmp/.X11-unix/X");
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
  // JUCE handles an X connection's events only when its socket turns readable, but Xlib also
  // reads events into its own queue during other calls (JUCE's paint bookkeeping does): those
  // would wait for the next unrelated event, which under a still mouse may never come (a
  // plugin editor that grew stays unpainted where it grew). Each tick lets every X client of
  // the run loop, JUCE's own and those of plugins (registered through the host's run loop),
  // look at its queue; their handlers return at once when it is empty.
  for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
    if (IsXServerConnection(fd)) juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(fd);
}

}  // namespace morvish::tarnu
