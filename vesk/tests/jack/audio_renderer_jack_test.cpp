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

#include "corvane/testing/jack_dummy_server.h"
#include "corvane/testing/stdout_capture.h"
#include "support/engine_rig.h"
#include "support/jack_test_client.h"
#include "support/test_buffers.h"

using vesk::StereoFrame;

namespace {

void quiet_plugin(void*, float* buffer, std::uint16_t channels, std::size_t frames) {
  for (std::size_t i = 0; i < frames * channels; ++i) buffer[i] *= 0.9f;
}

vesk::PlaybackSequence sequence_of(const vesk::Shared<vesk::ChunkedLpcmBuffer>& source, int version) {
  vesk::PlaybackClipList list(16);
  for (std::size_t t = 0; t < list.track_count(); ++t)
    for (int k = 0; k < 4; ++k) {
      const double start = 0.5 * k + 0.01 * static_cast<double>(t) + 0.003 * (version % 5);
      list.track_mut(t).push_back({source, 0.1 * k, start, start + 0.45, 0.05, 0.1});
    }
  return vesk::PlaybackSequence(std::move(list));
}

}  // namespace

TEST(AudioRendererJack, TheDeviceThreadRendersWithoutAllocatingLockingOrWaiting) {
  constexpr std::uint32_t kRate = 44100;
  constexpr std::uint32_t kPeriod = 256;
  corvane::testing::JackDummyServer server(
      {.sample_rate = kRate, .period = kPeriod, .capture_ports = 2, .playback_ports = 2});
  ASSERT_TRUE(server.ready());

  vesk_test::EngineRig rig(kRate, kPeriod, &quiet_plugin);
  auto source = vesk_test::make_filled_buffer(
      rig.collector, "/a.wav", 2, 48000, 3 * 48000,
      [](std::uint16_t c, std::uint64_t f) { return static_cast<float>(std::sin(0.01 * static_cast<double>(f + c))); });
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
        rendered.fetch_add(1, std::memory_order_relaxed);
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
    vesk::AudioIOSharedState& state = *rig.state;
    switch (step % 8) {
      case 0:
        rig.mounting->mount_plugin(vesk::StripPosition(step % 16), step % 4, 0x1000 + step % 8);
        break;
      case 1:
        rig.mounting->unmount_plugin(step % 16, (step / 8) % 4);
        break;
      case 2: {
        vesk::PluginSlotTable table{};
        for (std::size_t k = 0; k < table.size(); ++k) table[k] = {(k + step) % 3 == 0 ? 0x2000 + k : 0, k % 5 == 0};
        rig.mounting->mount_plugins(table);
        break;
      }
      case 3:
        rig.mounting->unmount_all_plugins();
        break;
      case 4:
        rig.sender.send(rig.collector, sequence_of(source, step));
        break;
      case 5:
        state.playhead.store(0.25 * (step % 9));
        break;
      case 6:
        state.is_playing.store(step % 5 != 0);
        break;
      case 7:
        state.recording_track.store(step % 16);
        state.is_recording.store(step % 3 == 0);
        vesk::set_plugin_bypassed(state.strips, state.master, step % 16, step % 4, step % 2 == 0);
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
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // Teardown: the client first (deactivate and close), then the engine, then the server.
  client.deactivate();
  EXPECT_GT(rendered.load(), 0u);  // the dummy driver runs a few percent slow: no rate check
  EXPECT_TRUE(vesk_test::audio_thread_was_clean()) << vesk_test::realtime_report();
}
