#pragma once
// Runs the Qt event loop (and with it the JUCE bridge's pump) until a condition holds. Every
// host test that waits for something uses it; the timeout only bounds the wait.

#include <QCoreApplication>

#include <chrono>
#include <thread>

namespace morvish::tarnu {
class JuceQtBridge;
}

namespace morvish::tarnu::testing {

// The bridge that the host test main made for the whole run.
JuceQtBridge& Bridge();

// True once predicate() holds; false when the timeout passed first.
template <class Predicate>
bool PumpUntil(Predicate&& predicate, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (true) {
    QCoreApplication::processEvents();
    if (predicate()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace morvish::tarnu::testing
