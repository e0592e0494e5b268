#pragma once
// What the GUI thread does to a running engine, for the real-time tests: a quiet plugin,
// ever-changing playback sequences, and one step of churn after another (mounts, whole
// tables, unmount-all, bypass flags, sequences, seeks, transport and recording changes,
// gains), each followed by what the engine's poll does.

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "playback/clip.h"
#include "support/engine_rig.h"
#include "support/test_buffers.h"

namespace vesk_test {

inline std::atomic<std::uint64_t> quiet_plugin_calls{0};

// A plugin-process callback that scales its block by 0.9 and counts its calls; it never
// looks at its instance handle, so any handle will do.
inline void quiet_plugin(void*, float* buffer, std::uint16_t channels, std::size_t frames) {
  for (std::size_t i = 0; i < frames * channels; ++i) buffer[i] *= 0.9f;
  quiet_plugin_calls.fetch_add(1, std::memory_order_relaxed);
}

// The two sources the churn plays: 3 s of 48 kHz stereo (a sine) and 3 s of 44.1 kHz mono
// (a saw), every chunk installed.
struct ChurnSources {
  vesk::Shared<vesk::ChunkedLpcmBuffer> at48k;
  vesk::Shared<vesk::ChunkedLpcmBuffer> at44k;
};
inline ChurnSources make_churn_sources(vesk::DeferredDropCollector& collector) {
  return {make_filled_buffer(collector, "/a.wav", 2, 48000, 3 * 48000,
                             [](std::uint16_t c, std::uint64_t f) {
                               return static_cast<float>(std::sin(0.01 * static_cast<double>(f + c)));
                             }),
          make_filled_buffer(collector, "/b.wav", 1, 44100, 3 * 44100,
                             [](std::uint16_t, std::uint64_t f) { return static_cast<float>(f % 100) / 100.0f; })};
}

// Clips every 0.5 s alternating between the two sources, shifted per track and per version;
// now and then more track lists than there are strips.
inline vesk::PlaybackClipList churn_clips(const vesk::Shared<vesk::ChunkedLpcmBuffer>& a,
                                          const vesk::Shared<vesk::ChunkedLpcmBuffer>& b, int version) {
  vesk::PlaybackClipList list(16 + version % 3);
  for (std::size_t t = 0; t < list.track_count(); ++t)
    for (int k = 0; k < 6; ++k) {
      const double start = 0.5 * k + 0.01 * static_cast<double>(t) + 0.003 * (version % 5);
      list.track_mut(t).push_back({(k + t) % 2 ? a : b, 0.1 * k, start, start + 0.45, 0.05, 0.1});
    }
  return list;
}

// One step of churn on a rig whose audio thread runs, then the poll: pending sequence
// retried, recording ring and capture drained, released handles taken, the collector emptied.
inline void churn_step(EngineRig& rig, int step, const vesk::Shared<vesk::ChunkedLpcmBuffer>& a,
                       const vesk::Shared<vesk::ChunkedLpcmBuffer>& b, std::vector<vesk::StereoFrame>& recorded) {
  vesk::AudioIOSharedState& state = *rig.state;
  const auto instance = [](int k) { return static_cast<std::uint64_t>(0x1000 + k % 8); };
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
      rig.sender.send(rig.collector, vesk::PlaybackSequence(churn_clips(a, b, step)));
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
}

}  // namespace vesk_test
