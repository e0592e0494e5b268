#pragma once
// A plugin instance double that records its Prepare calls (GUI thread) and its Process calls
// (any one thread at a time: the audio thread, the export worker or the test). Process neither
// allocates nor locks, so it may run inside an AudioThreadScope; it records the first
// kMaxProcessCalls calls and counts the rest. The buffer is left as it is.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "plugin_model.h"

namespace morvish::tarnu::testing {

class SpyInstance : public AbstractPluginInstance {
 public:
  struct PrepareCall {
    std::thread::id thread;
    double sample_rate = 0;
    int channels = 0;
    int block_size = 0;
  };
  struct ProcessCall {
    std::thread::id thread;
    float* buffer = nullptr;
    int channels = 0;
    int frames = 0;
  };
  static constexpr std::size_t kMaxProcessCalls = 1024;

  std::shared_ptr<AbstractPluginDescription> GetDescription() const override { return nullptr; }
  std::vector<std::uint8_t> GetState() const override { return state_; }
  void SetState(const std::vector<std::uint8_t>& state) override { state_ = state; }
  bool IsDirty() const override { return false; }
  void ClearDirty() override {}
  bool IsEditorOpen() override { return false; }
  void ShowEditor() override {}
  void HideEditor() override {}
  void Prepare(double sampleRate, int numChannels, int maxBlockSize) override {
    prepare_calls_.push_back({std::this_thread::get_id(), sampleRate, numChannels, maxBlockSize});
  }
  void Process(float* interleaved, int numChannels, int numFrames) override {
    if (interleaved == nullptr || numChannels < 1) return;
    const std::size_t n = process_count_.load(std::memory_order_relaxed);
    if (n < kMaxProcessCalls) process_calls_[n] = {std::this_thread::get_id(), interleaved, numChannels, numFrames};
    process_count_.store(n + 1, std::memory_order_release);
  }
  void Reset() override {}
  void Release() override {}

  const std::vector<PrepareCall>& prepare_calls() const { return prepare_calls_; }
  // Calls of Process that passed its guard, recorded or not.
  std::size_t process_count() const { return process_count_.load(std::memory_order_acquire); }
  // A recorded call; i below min(process_count(), kMaxProcessCalls).
  const ProcessCall& process_call(std::size_t i) const { return process_calls_[i]; }

 private:
  std::vector<std::uint8_t> state_;
  std::vector<PrepareCall> prepare_calls_;
  std::array<ProcessCall, kMaxProcessCalls> process_calls_{};
  std::atomic<std::size_t> process_count_{0};
};

}  // namespace morvish::tarnu::testing
