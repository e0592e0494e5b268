#pragma once
// Starts a worker thread with an operating-system name. Linux keeps at most 15 bytes of
// a thread's name, so callers pass a short name for the OS and keep the full name for
// their log lines.

#include <string_view>
#include <string>
#include <thread>

namespace corvane {

// Sets the calling thread's OS name, cut to 15 bytes.
void set_current_thread_name(std::string_view short_name) noexcept;

template <class F>
std::thread start_worker(std::string_view short_name, F&& body) {
  return std::thread([name = std::string(short_name), body = std::forward<F>(body)]() mutable {
    set_current_thread_name(name);
    body();
  });
}

}  // namespace corvane
