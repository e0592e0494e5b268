#pragma once
// Include in exactly one source file of a test program whose JACK clients run code of their
// own (JUCE's JACK device, the engine's device thread): it defines the program's
// pthread_cancel.
//
// libjack stops a client's threads with an asynchronous pthread_cancel (in jack_deactivate and
// jack_client_close), which unwinds the thread from whatever instruction it is at. JUCE's JACK
// device runs its process callback through noexcept functions (its channel masks are
// juce::BigInteger, read with the noexcept operator[]), and a forced unwind that meets a
// noexcept frame ends the program: "terminate called without an active exception". libjack
// expects the thread to be idle by then, waiting for the next cycle; on a loaded machine, and
// all the more under the race checker, whose handling of JUCE's unlocked mask reads keeps the
// thread inside operator[] for milliseconds, it may still be in the callback.
//
// So every thread that libjack creates is registered (jack_set_thread_creator), and this
// program's pthread_cancel waits, for a bounded time, until such a thread is blocked in a
// system call that is not a private futex wait (a lock or condition variable of the program's
// own code, JUCE's included), that is, in libjack's own wait for the next cycle or for the
// server's next message, and only then cancels it. After the bound it cancels anyway.

#include <dlfcn.h>
#include <jack/jack.h>
#include <jack/thread.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace corvane::testing::jack_cancellation {

struct Registry {
  std::mutex mutex;
  std::map<pthread_t, pid_t> threads;  // libjack's threads and their kernel thread ids
};

inline Registry& registry() {
  static Registry r;
  return r;
}

struct Start {
  void* (*function)(void*);
  void* arg;
};

// Not instrumented by the address checker: a cancellation unwinds this frame without running
// its scope ends, which would leave its stack poisoned when the thread ends.
__attribute__((no_sanitize("address"))) inline void* RunRegistered(void* start) {
  const Start s = *static_cast<Start*>(start);
  delete static_cast<Start*>(start);
  {
    std::lock_guard lock(registry().mutex);
    registry().threads[pthread_self()] = static_cast<pid_t>(::syscall(SYS_gettid));
  }
  return s.function(s.arg);
}

inline int CreateRegistered(pthread_t* thread, const pthread_attr_t* attr, void* (*function)(void*), void* arg) {
  auto* start = new Start{function, arg};
  const int rc = ::pthread_create(thread, attr, &RunRegistered, start);
  if (rc != 0) delete start;
  return rc;
}

// True when the thread is blocked in a system call other than a private futex wait, or gone.
inline bool IdleInJack(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string number, address, operation;
  if (!(in >> number)) return true;  // the thread has ended
  if (number == "running" || number.starts_with("-")) return false;
  if (std::strtol(number.c_str(), nullptr, 10) != SYS_futex) return true;
  if (!(in >> address >> operation)) return false;
  return (std::strtoul(operation.c_str(), nullptr, 16) & FUTEX_PRIVATE_FLAG) == 0;
}

inline const bool installed = (jack_set_thread_creator(&CreateRegistered), true);

}  // namespace corvane::testing::jack_cancellation

extern "C" int pthread_cancel(pthread_t thread) {
  namespace jc = corvane::testing::jack_cancellation;
  using Cancel = int (*)(pthread_t);
  static const auto real = reinterpret_cast<Cancel>(::dlsym(RTLD_NEXT, "pthread_cancel"));
  pid_t tid = 0;
  {
    std::lock_guard lock(jc::registry().mutex);
    if (const auto it = jc::registry().threads.find(thread); it != jc::registry().threads.end()) {
      tid = it->second;
      jc::registry().threads.erase(it);
    }
  }
  if (tid != 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!jc::IdleInJack(tid) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return real(thread);
}
