// The render entry never allocates, frees, locks or blocks: a thread renders 20 minutes of
// audio in 256-frame callbacks, each inside an AudioThreadScope, while the test thread sends
// sequences, mounts and unmounts plugins, flips bypass flags, seeks, starts and stops
// playback and recording, and drains the recording ring, the capture and the collector.

#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "corvane/testing/stdout_capture.h"
#include "support/engine_rig.h"
#include "support/test_buffers.h"

using vesk::StereoFrame;

namespace {

std::atomic<std::uint64_t> plugin_calls{0};

void quiet_plugin(void*, float* buffer, std::uint16_t channels, std::size_t frames) {
  for (std::size_t i = 0; i < frames * channels; ++i) buffer[i] *= 0.9f;
  plugin_calls.fetch_add(1, std::memory_order_relaxed);
}

// Clips every 0.5 s alternating between two sources, shifted per track and per version.
vesk::PlaybackSequence sequence_of(const vesk::Shared<vesk::ChunkedLpcmBuffer>& a,
                                   const vesk::Shared<vesk::ChunkedLpcmBuffer>& b, int version) {
  vesk::PlaybackClipList list(16 + version % 3);
  for (std::size_t t = 0; t < list.track_count(); ++t)
    for (int k = 0; k < 6; ++k) {
      const double start = 0.5 * k + 0.01 * static_cast<double>(t) + 0.003 * (version % 5);
      list.track_mut(t).push_back({(k + t) % 2 ? a : b, 0.1 * k, start, start + 0.45, 0.05, 0.1});
    }
  return vesk::PlaybackSequence(std::move(list));
}

}  // namespace

TEST(AudioRendererRealtime, TheRenderEntryNeverAllocatesLocksOrWaits) {
  constexpr std::uint32_t kRate = 44100;
  constexpr std::uint32_t kBufferSize = 256;
#if VESK_TEST_SANITIZER_OWNS_MALLOC
  constexpr double kSeconds = 2 * 60;  // the sanitizers make every block many times slower
#else
  constexpr double kSeconds = 20 * 60;
#endif
  const auto callbacks = static_cast<std::size_t>(kSeconds * kRate / kBufferSize);

  vesk_test::EngineRig rig(kRate, kBufferSize, &quiet_plugin);
  auto source48 = vesk_test::make_filled_buffer(
      rig.collector, "/a.wav", 2, 48000, 3 * 48000,
      [](std::uint16_t c, std::uint64_t f) { return static_cast<float>(std::sin(0.01 * static_cast<double>(f + c))); });
  auto source44 = vesk_test::make_filled_buffer(rig.collector, "/b.wav", 1, kRate, 3 * kRate,
                                                [](std::uint16_t, std::uint64_t f) { return (f % 100) / 100.0f; });
  for (std::size_t i = 0; i < rig.input.size(); ++i) rig.input[i] = {0.1f, -0.1f};

  vesk_test::reset_audio_allocation_counts();
  std::atomic<bool> done{false};
  std::atomic<std::size_t> rendered{0};
  std::thread audio([&] {
    std::vector<StereoFrame> in(rig.input), out(kBufferSize);
    for (std::size_t k = 0; k < callbacks; ++k) {
      vesk_test::AudioThreadScope scope;
      rig.context->process(in, out);
      rendered.store(k + 1, std::memory_order_relaxed);
    }
    done.store(true);
  });

  corvane::testing::StdoutCapture quiet;  // full-ring debug lines
  const auto instance = [](int k) { return static_cast<std::uint64_t>(0x1000 + k % 8); };
  std::vector<StereoFrame> recorded(2 * kRate);
  int step = 0;
  while (!done.load()) {
    vesk::AudioIOSharedState& state = *rig.state;
    switch (step % 10) {
      case 0:
        rig.mounting->mount_plugin(step % 17 == 16 ? std::nullopt : vesk::StripPosition(step % 16), step % 4,
                                   instance(step));
        break;
      case 1:
        rig.mounting->unmount_plugin(step % 16, (step / 10) % 4);
        break;
      case 2: {
        vesk::PluginSlotTable table{};
        for (std::size_t k = 0; k < table.size(); ++k)
          table[k] = {(k + step) % 3 == 0 ? instance(static_cast<int>(k) + step) : 0, k % 5 == 0};
        rig.mounting->mount_plugins(table);
        break;
      }
      case 3:
        vesk::set_plugin_bypassed(state.strips, state.master, step % 16, step % 4, step % 2 == 0);
        break;
      case 4:
        rig.mounting->unmount_all_plugins();
        break;
      case 5:
        rig.sender.send(rig.collector, sequence_of(source48, source44, step));
        break;
      case 6:
        state.playhead.store(0.3 * (step % 11));
        break;
      case 7:
        state.is_playing.store(step % 4 != 3);
        break;
      case 8:
        state.recording_track.store(step % 16);
        state.is_recording.store(step % 7 == 0);
        break;
      case 9:
        state.strips[step % 16].gain.store(0.5f + 0.01f * static_cast<float>(step % 50));
        break;
    }
    rig.sender.retry_pending();
    while (rig.recorded->pop(recorded) != 0) {
    }
    (void)rig.cache->drain(rig.collector);
    while (rig.mounting->take_released()) {
    }
    rig.collector.collect_all();
    ++step;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  audio.join();

  EXPECT_TRUE(vesk_test::audio_thread_was_clean()) << vesk_test::realtime_report();
  EXPECT_EQ(rendered.load(), callbacks);
  EXPECT_GT(plugin_calls.load(), 0u);
  EXPECT_GT(step, 10);
  EXPECT_GT(rig.cache->buffer().frames(), 0u);
}
