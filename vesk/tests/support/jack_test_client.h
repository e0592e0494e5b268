#pragma once
// A libjack client for engine tests: opens a client on a test server (see
// corvane/testing/jack_dummy_server.h) under its own name, registers two input and two
// output ports, and calls a process function on the server's callback thread with the port
// buffers and the frame count. It can connect ports by name (its outputs to its own inputs
// make a loopback).
//
// The process function is set before `activate` and runs on JACK's thread only; whatever it
// calls there must follow the audio thread's rules. Teardown: deactivate, then close (the
// destructor does both), then destroy what the process function used, then stop the server.
//
// libjack ends a deactivated client's thread with an asynchronous pthread_cancel, which may
// land anywhere in that thread; landing inside a noexcept function (the engine's render) ends
// the program ("terminate called without an active exception"). So `deactivate` first turns
// the process function off and waits until the thread is outside it.

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "corvane/testing/jack_dummy_server.h"

namespace vesk_test {

class JackTestClient {
 public:
  // (input port buffers, output port buffers, frames)
  using ProcessFunction =
      std::function<void(const std::array<const float*, 2>&, const std::array<float*, 2>&, std::uint32_t)>;

  JackTestClient(const corvane::testing::JackDummyServer& server, const std::string& name)
      : client_(server.OpenClient(name.c_str())) {
    if (client_ == nullptr) return;
    for (int i = 0; i < 2; ++i) {
      inputs_[i] = jack_port_register(client_, ("in_" + std::to_string(i + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                      JackPortIsInput, 0);
      outputs_[i] = jack_port_register(client_, ("out_" + std::to_string(i + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                       JackPortIsOutput, 0);
    }
    jack_set_process_callback(client_, &JackTestClient::on_process, this);
  }

  ~JackTestClient() {
    if (client_ == nullptr) return;
    deactivate();
    jack_client_close(client_);
  }

  JackTestClient(const JackTestClient&) = delete;
  JackTestClient& operator=(const JackTestClient&) = delete;

  bool open() const { return client_ != nullptr && inputs_[0] && inputs_[1] && outputs_[0] && outputs_[1]; }
  jack_client_t* client() const { return client_; }
  std::uint32_t buffer_size() const { return client_ ? jack_get_buffer_size(client_) : 0; }
  std::uint32_t sample_rate() const { return client_ ? jack_get_sample_rate(client_) : 0; }

  // Callbacks so far (any thread may read it).
  std::uint64_t callbacks() const { return callbacks_.load(); }

  // Set before activate().
  void set_process(ProcessFunction process) { process_ = std::move(process); }

  bool activate() {
    active_ = client_ != nullptr && jack_activate(client_) == 0;
    return active_;
  }
  void deactivate() {
    if (!active_) return;
    // With in_process_ set before stopping_ is read (and stopping_ set before in_process_ is
    // read here), either the thread sees stopping_ and skips the function, or this sees it
    // inside and waits: it never enters the function again once this loop ends.
    stopping_.store(true);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (in_process_.load() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    jack_deactivate(client_);
    active_ = false;
  }

  // Connects a source port to a destination port, both by full name ("client:port").
  bool connect(const std::string& source, const std::string& destination) {
    return client_ != nullptr && jack_connect(client_, source.c_str(), destination.c_str()) == 0;
  }
  std::string port_name(bool output, int index) const {
    return jack_port_name(output ? outputs_[index] : inputs_[index]);
  }

 private:
  static int on_process(jack_nframes_t frames, void* self_pointer) {
    auto* self = static_cast<JackTestClient*>(self_pointer);
    const std::array<const float*, 2> in = {static_cast<const float*>(jack_port_get_buffer(self->inputs_[0], frames)),
                                            static_cast<const float*>(jack_port_get_buffer(self->inputs_[1], frames))};
    const std::array<float*, 2> out = {static_cast<float*>(jack_port_get_buffer(self->outputs_[0], frames)),
                                       static_cast<float*>(jack_port_get_buffer(self->outputs_[1], frames))};
    self->in_process_.store(true);
    if (!self->stopping_.load() && self->process_) self->process_(in, out, frames);
    self->in_process_.store(false);
    self->callbacks_.fetch_add(1);
    return 0;
  }

  jack_client_t* client_ = nullptr;
  std::array<jack_port_t*, 2> inputs_{};
  std::array<jack_port_t*, 2> outputs_{};
  ProcessFunction process_;
  bool active_ = false;
  std::atomic<std::uint64_t> callbacks_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> in_process_{false};
};

}  // namespace vesk_test
