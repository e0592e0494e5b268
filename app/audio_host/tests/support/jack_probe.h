#pragma once
// A small libjack client for host tests: input ports that record what reaches them, output
// ports that play a given buffer over and over, and the port and server operations the tests
// need (connect and disconnect by name, buffer size).
//
// Threads: the process callback runs on JACK's thread and only copies from and into storage
// made before the client was activated, publishing the number of recorded and played frames
// through atomics and reading whether to play from one; the test thread reads recorded frames
// below that number. Everything else runs on the test thread.

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "corvane/testing/jack_dummy_server.h"
#include "pump_until.h"

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer's annotations: reads between the two calls are not checked.
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
#endif

namespace morvish::tarnu::testing {

class JackProbe {
 public:
  // Opens a client named `name` on the server with `inputs` input ports ("in_1", ...) that
  // record up to `capacityFrames` frames each and `outputs` output ports ("out_1", ...) that
  // each play `playback` over and over while Play is on (silence otherwise), and activates it.
  JackProbe(const corvane::testing::JackDummyServer& server, const std::string& name, int inputs = 2,
            std::size_t capacityFrames = 48000 * 30, int outputs = 0, std::vector<float> playback = {})
      : capacity_(capacityFrames), name_(name), playback_(std::move(playback)) {
    client_ = server.OpenClient(name.c_str());
    if (client_ == nullptr) {
      ADD_FAILURE() << "the probe could not connect to " << server.name();
      return;
    }
    for (int i = 0; i < inputs; ++i) {
      const std::string port = "in_" + std::to_string(i + 1);
      ports_.push_back(jack_port_register(client_, port.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
      recorded_.emplace_back(capacity_, 0.0f);
    }
    for (int i = 0; i < outputs; ++i) {
      const std::string port = "out_" + std::to_string(i + 1);
      outputs_.push_back(jack_port_register(client_, port.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
    }
    jack_set_process_callback(client_, &JackProbe::Process, this);
    jack_set_xrun_callback(client_, &JackProbe::XRun, this);
    if (jack_activate(client_) != 0) ADD_FAILURE() << "the probe could not activate";
  }

  ~JackProbe() {
    if (client_ == nullptr) return;
    jack_deactivate(client_);
    jack_client_close(client_);
  }

  JackProbe(const JackProbe&) = delete;
  JackProbe& operator=(const JackProbe&) = delete;

  jack_client_t* client() const { return client_; }
  std::string PortName(int input) const { return name_ + ":in_" + std::to_string(input + 1); }
  std::string OutputPortName(int output) const { return name_ + ":out_" + std::to_string(output + 1); }

  // Connects the named output port to this probe's input.
  bool Connect(const std::string& source, int input) {
    return jack_connect(client_, source.c_str(), PortName(input).c_str()) == 0;
  }
  // Connects this probe's output to the named input port.
  bool ConnectOutput(int output, const std::string& destination) {
    return jack_connect(client_, OutputPortName(output).c_str(), destination.c_str()) == 0;
  }

  // Starts or stops playing the buffer on every output; a new start goes on where the last
  // stop left the buffer.
  void Play(bool on) { playing_.store(on, std::memory_order_release); }
  // Frames played so far (every output plays the same frames).
  std::size_t played() const { return played_.load(std::memory_order_acquire); }

  // Removes every connection of the named port, whichever client owns it.
  void DisconnectAll(const std::string& port_name) {
    jack_port_t* port = jack_port_by_name(client_, port_name.c_str());
    ASSERT_NE(port, nullptr) << port_name;
    const char** connections = jack_port_get_all_connections(client_, port);
    if (connections == nullptr) return;
    const bool is_output = (jack_port_flags(port) & JackPortIsOutput) != 0;
    for (const char** other = connections; *other != nullptr; ++other) {
      if (is_output)
        jack_disconnect(client_, port_name.c_str(), *other);
      else
        jack_disconnect(client_, *other, port_name.c_str());
    }
    jack_free(connections);
  }

  int SetBufferSize(std::uint32_t frames) { return jack_set_buffer_size(client_, frames); }

  // The cycles the server reported late since the probe started (a client, this one or another,
  // did not finish in time on a loaded machine): what JACK then delivers for that cycle is not
  // what the writing client wrote.
  std::size_t xruns() const { return xruns_.load(std::memory_order_acquire); }

  // Frames recorded so far on every input.
  std::size_t frames() const { return frames_.load(std::memory_order_acquire); }
  // Recorded samples [first, last) of one input; last at most frames().
  std::vector<float> Samples(int input, std::size_t first, std::size_t last) const {
    const auto& data = recorded_[static_cast<std::size_t>(input)];
    return std::vector<float>(data.begin() + static_cast<std::ptrdiff_t>(first),
                              data.begin() + static_cast<std::ptrdiff_t>(last));
  }

 private:
  static int XRun(void* arg) {
    auto* self = static_cast<JackProbe*>(arg);
    self->xruns_.fetch_add(1, std::memory_order_acq_rel);
    return 0;
  }

  static int Process(jack_nframes_t nframes, void* arg) {
    auto* self = static_cast<JackProbe*>(arg);
    const std::size_t start = self->frames_.load(std::memory_order_relaxed);
    const std::size_t n = std::min<std::size_t>(nframes, self->capacity_ - start);
    for (std::size_t p = 0; p < self->ports_.size(); ++p) {
      const auto* in = static_cast<const float*>(jack_port_get_buffer(self->ports_[p], nframes));
      // JACK hands the writing client's port buffer over through its own synchronisation,
      // which the race checker cannot see (libjack is not instrumented).
#if defined(__SANITIZE_THREAD__)
      AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
#endif
      std::copy(in, in + n, self->recorded_[p].begin() + static_cast<std::ptrdiff_t>(start));
#if defined(__SANITIZE_THREAD__)
      AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
#endif
    }
    self->frames_.store(start + n, std::memory_order_release);

    const bool playing = self->playing_.load(std::memory_order_acquire) && !self->playback_.empty();
    const std::size_t length = self->playback_.size();
    for (jack_port_t* port : self->outputs_) {
      auto* out = static_cast<float*>(jack_port_get_buffer(port, nframes));
      if (!playing) {
        std::fill(out, out + nframes, 0.0f);
        continue;
      }
      std::size_t position = self->position_;
      for (jack_nframes_t i = 0; i < nframes; ++i) {
        out[i] = self->playback_[position];
        position = position + 1 == length ? 0 : position + 1;
      }
    }
    if (playing) {
      self->position_ = (self->position_ + nframes) % length;
      self->played_.store(self->played_.load(std::memory_order_relaxed) + nframes, std::memory_order_release);
    }
    return 0;
  }

  const std::size_t capacity_;
  const std::string name_;
  jack_client_t* client_ = nullptr;
  std::vector<jack_port_t*> ports_;
  std::vector<std::vector<float>> recorded_;
  std::atomic<std::size_t> frames_{0};
  std::atomic<std::size_t> xruns_{0};
  // What the outputs play; the position is the callback's own.
  const std::vector<float> playback_;
  std::vector<jack_port_t*> outputs_;
  std::size_t position_ = 0;
  std::atomic<bool> playing_{false};
  std::atomic<std::size_t> played_{0};
};

// JUCE reads its ports' connections when it opens the device and whenever JACK reports a
// change; on a loaded machine the server may not have published the new connections yet, so
// JUCE may start with fewer active channels and restart once it reads them again. Pumps until
// `settled()` holds, making JUCE read again (by a change elsewhere in the graph) while it does
// not; false when it never held.
template <class Predicate>
bool SettleJackDevice(const corvane::testing::JackDummyServer& server, Predicate&& settled) {
  JackProbe nudge(server, "nudge", 1, 1024);
  for (int attempt = 0; attempt < 30; ++attempt) {
    if (PumpUntil(settled, std::chrono::seconds(1))) return true;
    nudge.Connect("system:capture_1", 0);
    nudge.DisconnectAll(nudge.PortName(0));
  }
  return false;
}

}  // namespace morvish::tarnu::testing
