#pragma once
// Driving the engine object as the application does: polling its events every 8 ms until a
// condition holds (a generous deadline only bounds a hang), picking events out of what the
// polls brought, and running a prepared context on the test thread as a device would.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio_io.h"
#include "engine/audio_io_context.h"
#include "signals/stereo_frame.h"

namespace vesk_test {

using Events = std::vector<vesk::EngineUpdate>;

// A plugin-process callback that leaves the audio alone.
inline void no_op_plugin(void*, float*, std::uint16_t, std::size_t) {}

// The events of kind T, in order.
template <class T>
std::vector<T> events_of(const Events& events) {
  std::vector<T> found;
  for (const auto& event : events)
    if (const auto* body = std::get_if<T>(&event.body)) found.push_back(*body);
  return found;
}

template <class T>
std::size_t count_of(const Events& events) {
  return events_of<T>(events).size();
}

// Polls every 8 ms, appending to `log`, until `done(log)` holds; false when the deadline
// passed first.
inline bool poll_until(vesk::AudioIO& io, Events& log, const std::function<bool(const Events&)>& done,
                       std::chrono::seconds limit = std::chrono::seconds(120)) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (auto& event : io.poll_updates()) log.push_back(std::move(event));
    if (done(log)) return true;
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
  }
}

// Polls until an event of kind T arrived whose path (for the buffer events) is `path`.
template <class T>
bool poll_for(vesk::AudioIO& io, Events& log, const std::string& path,
              std::chrono::seconds limit = std::chrono::seconds(120)) {
  return poll_until(
      io, log,
      [&](const Events& events) {
        for (const auto& body : events_of<T>(events))
          if (body.path == path) return true;
        return false;
      },
      limit);
}

// A context driven from the test thread: each call is one device callback.
class InProcessDevice {
 public:
  explicit InProcessDevice(std::unique_ptr<vesk::AudioIOContext> context)
      : context_(std::move(context)), input_(context_->buffer_size()), output_(context_->buffer_size()) {}

  vesk::AudioIOContext& context() { return *context_; }

  // Runs callbacks of the buffer size over `input` (frames past it read as silence); the
  // output is returned.
  std::vector<vesk::StereoFrame> run(std::span<const vesk::StereoFrame> input, std::size_t frames) {
    std::vector<vesk::StereoFrame> rendered;
    rendered.reserve(frames);
    std::size_t done = 0;
    while (done < frames) {
      const std::size_t n = std::min<std::size_t>(input_.size(), frames - done);
      for (std::size_t i = 0; i < n; ++i) input_[i] = done + i < input.size() ? input[done + i] : vesk::StereoFrame{};
      context_->process(std::span(input_).first(n), std::span(output_).first(n));
      rendered.insert(rendered.end(), output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(n));
      done += n;
    }
    return rendered;
  }

  std::vector<vesk::StereoFrame> run_silence(std::size_t frames) { return run({}, frames); }

 private:
  std::unique_ptr<vesk::AudioIOContext> context_;
  std::vector<vesk::StereoFrame> input_;
  std::vector<vesk::StereoFrame> output_;
};

}  // namespace vesk_test
