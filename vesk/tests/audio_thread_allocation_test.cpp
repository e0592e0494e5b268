// The audio thread never allocates or frees: a long run of track strips and the master on
// a thread marked as the audio thread, while the GUI thread mounts, unmounts, remounts
// whole tables, flips bypass flags, sends new playback sequences and installs chunks.

#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "playback/playback_sequence.h"
#include "plugin/plugin_mounting_coordinator.h"
#include "signals/channel_strips/channel_output.h"
#include "signals/channel_strips/master_output.h"
#include "signals/voice.h"
#include "support/test_buffers.h"
#include "sync/spsc_ring.h"

using vesk::PlaybackSequence;
using vesk::Shared;
using vesk::StereoFrame;
using vesk_test::audio_allocation_counts;
using vesk_test::AudioThreadScope;

namespace {

std::atomic<std::uint64_t> plugin_calls{0};

void quiet_plugin(void*, float* buffer, std::uint16_t channels, std::size_t frames) {
  for (std::size_t i = 0; i < frames * channels; ++i) buffer[i] *= 0.9f;
  plugin_calls.fetch_add(1, std::memory_order_relaxed);
}

// Clips every 0.5 s alternating between the two sources, shifted per track and per version.
Shared<PlaybackSequence> make_sequence(vesk::DeferredDropCollector& collector,
                                       const Shared<vesk::ChunkedLpcmBuffer>& a,
                                       const Shared<vesk::ChunkedLpcmBuffer>& b, int version) {
  vesk::PlaybackClipList list(16 + version % 3);  // sometimes more track lists than strips
  for (std::size_t t = 0; t < list.track_count(); ++t)
    for (int k = 0; k < 6; ++k) {
      const double start = 0.5 * k + 0.01 * static_cast<double>(t) + 0.003 * (version % 5);
      list.track_mut(t).push_back({(k + t) % 2 ? a : b, 0.1 * k, start, start + 0.45, 0.05, 0.1});
    }
  return Shared<PlaybackSequence>::make(collector, std::move(list));
}

// What the renderer does at a block start: the clip playing at t, or starting in the block.
void schedule(vesk::Voice& voice, std::span<const vesk::SequenceEvent> events, double t, double block_seconds) {
  const auto [previous, next] = vesk::surrounding_events(events, t);
  const auto* start = previous ? std::get_if<vesk::ClipStart>(previous) : nullptr;
  const auto* upcoming = next ? std::get_if<vesk::ClipStart>(next) : nullptr;
  if (start && next) {
    voice.buffer = start->buffer;
    voice.offset = 0.0;
    voice.source_position = t - start->time + start->source_start;
    voice.clip_start = start->time;
    voice.clip_end = vesk::event_time(*next);
    voice.fade_in = start->fade_in;
    voice.fade_out = start->fade_out;
  } else if (upcoming && block_seconds > upcoming->time - t) {
    voice.buffer = upcoming->buffer;
    voice.offset = upcoming->time - t;
    voice.source_position = upcoming->source_start;
    voice.clip_start = upcoming->time;
    voice.clip_end = vesk::event_time(*(next + 1));
    voice.fade_in = upcoming->fade_in;
    voice.fade_out = upcoming->fade_out;
  } else {
    voice.clear();
  }
  voice.block_time = t;
}

}  // namespace

TEST(AudioThreadAllocation, CounterSeesAllocationsInsideTheScopeOnly) {
  vesk_test::reset_audio_allocation_counts();
  { std::vector<int> outside(100); }
  EXPECT_EQ(audio_allocation_counts().allocations, 0u);
  {
    AudioThreadScope scope;
    auto* p = new std::vector<int>(100);
    delete p;
  }
  EXPECT_EQ(audio_allocation_counts().allocations, 2u);
  EXPECT_EQ(audio_allocation_counts().frees, 2u);
  vesk_test::reset_audio_allocation_counts();
}

TEST(AudioThreadAllocation, StripsMasterAndMountingNeverAllocateOnTheAudioThread) {
  constexpr std::uint32_t kRate = 44100;
  constexpr std::uint32_t kBufferSize = 256;
  constexpr int kBlocks = 30000;

  vesk::DeferredDropCollector collector;
  {
    auto source48 = vesk_test::make_filled_buffer(collector, "/a.wav", 2, 48000, 3 * 48000, [](std::uint16_t c, std::uint64_t f) {
      return static_cast<float>(std::sin(0.01 * static_cast<double>(f + c)));
    });
    auto source44 = vesk_test::make_filled_buffer(collector, "/b.wav", 1, kRate, 3 * kRate, [](std::uint16_t, std::uint64_t f) {
      return static_cast<float>(f % 100) / 100.0f;
    });

    // The engine state and the renderer's own buffers, made up front.
    vesk::TrackStrips strips = vesk::make_track_strips(kRate, kBufferSize, 2);
    vesk::MasterStripState master(kRate, kBufferSize, 2);
    for (auto& strip : strips)
      for (auto& slot : strip.slots) slot.callback = &quiet_plugin;
    for (auto& slot : master.slots) slot.callback = &quiet_plugin;
    vesk::PluginMountingCoordinator coordinator;
    vesk::SharedCell<PlaybackSequence> current(Shared<PlaybackSequence>::make(collector));
    vesk::SpscRing<Shared<PlaybackSequence>> sequences(8);
    std::vector<vesk::Voice> voices(16);
    std::vector<std::vector<StereoFrame>> track_buffers(16, std::vector<StereoFrame>(kBufferSize));
    std::vector<float> scratch_left(kBufferSize), scratch_right(kBufferSize), interleave(2 * kBufferSize);
    std::vector<StereoFrame> output(kBufferSize);
    const vesk::Resampler resampler(kRate, 2);

    vesk_test::reset_audio_allocation_counts();
    std::atomic<bool> done{false};
    int sequences_taken = 0;
    int voiced = 0;  // track blocks that played a clip
    std::thread audio([&] {
      AudioThreadScope scope;
      double t = 0.0;
      for (int block = 0; block < kBlocks; ++block) {
        const std::size_t n = block % 7 == 0 ? 5 : 32;  // now and then a short block
        if (auto next = sequences.try_pop()) {
          current.replace(std::move(*next));  // the old sequence is released here
          ++sequences_taken;
        }
        coordinator.audio.apply(strips, master);
        {
          const Shared<PlaybackSequence> sequence = current.acquire();
          const double block_seconds = static_cast<double>(n) / kRate;
          for (std::size_t i = 0; i < 16; ++i) {
            if (i < sequence->track_count())
              schedule(voices[i], sequence->track(i), t, block_seconds);
            else
              voices[i].clear();
          }
        }
        for (std::size_t i = 0; i < 16; ++i) voiced += voices[i].buffer ? 1 : 0;
        for (std::size_t i = 0; i < 16; ++i)
          strips[i].process(voices[i], {scratch_left, scratch_right}, resampler, interleave,
                            std::span(track_buffers[i]).first(n));
        master.process(track_buffers, interleave, std::span(output).first(n));
        t += static_cast<double>(n) / kRate;
        if (t > 3.2) t = 0.0;
      }
      for (auto& voice : voices) voice.clear();
      done.store(true);
    });

    // The GUI thread meanwhile.
    // Instance handles are opaque to the engine; the quiet plugin never looks at them.
    const auto instance = [](int k) { return static_cast<std::uint64_t>(0x1000 + k % 8); };
    int step = 0;
    while (!done.load()) {
      const std::uint64_t handle = instance(step);
      switch (step % 6) {
        case 0: coordinator.gui.mount_plugin(step % 17 == 16 ? std::nullopt : vesk::StripPosition(step % 16), step % 4, handle); break;
        case 1: coordinator.gui.unmount_plugin(step % 16, (step / 6) % 4); break;
        case 2: {
          vesk::PluginSlotTable table{};
          for (std::size_t k = 0; k < table.size(); ++k)
            table[k] = {(k + step) % 3 == 0 ? instance(static_cast<int>(k) + step) : 0, k % 5 == 0};
          coordinator.gui.mount_plugins(table);
          break;
        }
        case 3: vesk::set_plugin_bypassed(strips, master, step % 16, step % 4, step % 2 == 0); break;
        case 4: coordinator.gui.unmount_all_plugins(); break;
        case 5: {
          auto sequence = make_sequence(collector, source48, source44, step);
          (void)sequences.try_push(std::move(sequence));
          break;
        }
      }
      if (step % 50 == 0) {
        std::vector<std::vector<float>> data(1, std::vector<float>(vesk::kChunkFrames, 0.25f));
        source44->replace_chunk(step % 3, vesk::LpcmDataChunk::from_channels(std::move(data)), collector);
      }
      while (coordinator.gui.take_released()) {
      }
      collector.collect_all();
      ++step;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    audio.join();

    const auto counts = audio_allocation_counts();
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.frees, 0u);
    EXPECT_GT(plugin_calls.load(), 0u);
    EXPECT_GT(step, 6);
    EXPECT_GT(sequences_taken, 0);
    EXPECT_GT(voiced, 0);
    while (sequences.try_pop()) {
    }
  }
  collector.collect_all();
  EXPECT_EQ(collector.allocation_count(), 0u);
}
