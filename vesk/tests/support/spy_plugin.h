#pragma once
// A plugin stand-in for engine tests. Its instance handle is the address of the spy, and
// `spy_plugin_process` is the plugin-process callback: it records every call (thread,
// instance, channels, frames and the buffer it was given) and then replaces each value x
// of the buffer by x * scale + add.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace vesk_test {

struct SpyPlugin {
  struct Call {
    std::thread::id thread;
    void* instance = nullptr;
    std::uint16_t channels = 0;
    std::size_t frames = 0;
    std::vector<float> input;
  };

  float scale = 1.0f;
  float add = 0.0f;
  bool record = true;  // off where the calls must not allocate

  std::uint64_t handle() const { return reinterpret_cast<std::uintptr_t>(this); }

  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::size_t call_count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }

  void on_call(void* instance, float* buffer, std::uint16_t channels, std::size_t frames) {
    {
      std::lock_guard lock(mutex_);
      ++count_;
      if (record)
        calls_.push_back({std::this_thread::get_id(), instance, channels, frames,
                          std::vector<float>(buffer, buffer + frames * channels)});
    }
    for (std::size_t i = 0; i < frames * channels; ++i) buffer[i] = buffer[i] * scale + add;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::size_t count_ = 0;
};

inline void spy_plugin_process(void* instance, float* buffer, std::uint16_t channels, std::size_t frames) {
  static_cast<SpyPlugin*>(instance)->on_call(instance, buffer, channels, frames);
}

}  // namespace vesk_test
