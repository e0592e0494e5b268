// The render entry on a real device thread: a JACK dummy server's callback thread drives
// AudioIOContext::process for about ten seconds, each call inside an AudioThreadScope, while
// the test thread churns the engine as the GUI thread would. Nothing on the device thread
// may allocate, free, lock or block.

#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "corvane/testing/jack_cancellation.h"
#include "corvane/testing/jack_dummy_server.h"
#include "corvane/testing/stdout_capture.h"
#include "support/engine_churn.h"
#include "support/engine_rig.h"
#include "support/jack_test_client.h"
#include "support/test_buffers.h"

using vesk::StereoFrame;

TEST(AudioRendererJack, TheDeviceThreadRendersWithoutAllocatingLockingOrWaiting) {
  constexpr std::uint32_t kRate = 44100;
  constexpr std::uint32_t kPeriod = 256;
  corvane::testing::JackDummyServer server(
      {.sample_rate = kRate, .period = kPeriod, .capture_ports = 2, .playback_ports = 2});
  ASSERT_TRUE(server.ready());

  vesk_test::EngineRig rig(kRate, kPeriod, &vesk_test::quiet_plugin);
  const auto sources = vesk_test::make_churn_sources(rig.collector);
  const auto& source48 = sources.at48k;
  const auto& source44 = sources.at44k;
  rig.state->is_playing.store(true);

  // The device thread's adaptor: port buffers to stereo frames and back, all preallocated.
  std::vector<StereoFrame> in(kPeriod), out(kPeriod);
  std::atomic<std::uint64_t> rendered{0};
  vesk_test::JackTestClient client(server, "engine");
  ASSERT_TRUE(client.open());
  ASSERT_EQ(client.buffer_size(), kPeriod);
  client.set_process(
      [&](const std::array<const float*, 2>& ports_in, const std::array<float*, 2>& ports_out, std::uint32_t frames) {
        vesk_test::AudioThreadScope scope;
        if (frames > in.size()) return;
        for (std::uint32_t i = 0; i < frames; ++i) in[i] = {ports_in[0][i], ports_in[1][i]};
        rig.context->process(std::span(in).first(frames), std::span(out).first(frames));
        for (std::uint32_t i = 0; i < frames; ++i) {
          ports_out[0][i] = out[i].left;
          ports_out[1][i] = out[i].right;
        }
        // Released after the callback's work, acquired by the test thread once the client is
        // deactivated: everything the device thread did happens before the teardown.
        rendered.fetch_add(1, std::memory_order_release);
      });

  vesk_test::reset_audio_allocation_counts();
  ASSERT_TRUE(client.activate());
  // The engine's outputs into its own inputs, so that recording has something to record.
  EXPECT_TRUE(client.connect(client.port_name(true, 0), client.port_name(false, 0)));
  EXPECT_TRUE(client.connect(client.port_name(true, 1), client.port_name(false, 1)));

  corvane::testing::StdoutCapture quiet;  // full-ring debug lines
  std::vector<StereoFrame> recorded(2 * kRate);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int step = 0;
  while (std::chrono::steady_clock::now() < end) {
    vesk_test::churn_step(rig, step, source48, source44, recorded);
    ++step;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // Teardown: the client first (deactivate and close), then the engine, then the server.
  client.deactivate();
  EXPECT_GT(rendered.load(std::memory_order_acquire), 0u);  // the dummy driver runs slow: no rate check
  EXPECT_TRUE(vesk_test::audio_thread_was_clean()) << vesk_test::realtime_report();
}
