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
#include "support/engine_churn.h"
#include "support/engine_rig.h"
#include "support/test_buffers.h"

using vesk::StereoFrame;

TEST(AudioRendererRealtime, TheRenderEntryNeverAllocatesLocksOrWaits) {
  constexpr std::uint32_t kRate = 44100;
  constexpr std::uint32_t kBufferSize = 256;
#if VESK_TEST_SANITIZER_OWNS_MALLOC
  constexpr double kSeconds = 2 * 60;  // the sanitizers make every block many times slower
#else
  constexpr double kSeconds = 20 * 60;
#endif
  const auto callbacks = static_cast<std::size_t>(kSeconds * kRate / kBufferSize);

  vesk_test::EngineRig rig(kRate, kBufferSize, &vesk_test::quiet_plugin);
  const auto sources = vesk_test::make_churn_sources(rig.collector);
  const auto& source48 = sources.at48k;
  const auto& source44 = sources.at44k;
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
  std::vector<StereoFrame> recorded(2 * kRate);
  int step = 0;
  while (!done.load()) {
    vesk_test::churn_step(rig, step, source48, source44, recorded);
    ++step;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  audio.join();

  EXPECT_TRUE(vesk_test::audio_thread_was_clean()) << vesk_test::realtime_report();
  EXPECT_EQ(rendered.load(), callbacks);
  EXPECT_GT(vesk_test::quiet_plugin_calls.load(), 0u);
  EXPECT_GT(step, 10);
  EXPECT_GT(rig.cache->buffer().frames(), 0u);
}
