// The audio thread never allocates, frees, locks or blocks: a long run of track strips and
// the master on a thread marked as the audio thread, while the GUI thread mounts, unmounts,
// remounts whole tables, unmounts everything, flips bypass flags, sends new playback
// sequences and installs chunks. First, the real-time checker shows that it would notice.

#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "corvane/log.h"

#include "playback/playback_sequence.h"
#include "plugin/plugin_mounting_coordinator.h"
#include "signals/channel_strips/channel_output.h"
#include "signals/channel_strips/master_output.h"
#include "signals/voice.h"
#include "support/engine_churn.h"
#include "support/test_buffers.h"
#include "sync/shared_ring.h"

using vesk::PlaybackSequence;
using vesk::Shared;
using vesk::StereoFrame;
using vesk_test::audio_allocation_counts;
using vesk_test::AudioThreadScope;

namespace {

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

// Functions the checker must name in its report. Each does something after the offending
// call, so that the call is not turned into a jump that leaves no frame of the caller.
namespace realtime_probe {
std::atomic<int> sink{0};

[[gnu::noinline]] void allocates_a_vector() {
  auto* p = new std::vector<int>(100);
  sink.fetch_add(static_cast<int>(p->size()));
  delete p;
  sink.fetch_add(1);
}

[[gnu::noinline]] void takes_a_mutex() {
  static std::mutex m;
  m.lock();
  sink.fetch_add(1);
  m.unlock();
  sink.fetch_add(1);
}

[[gnu::noinline]] void sleeps_a_little() {
  std::this_thread::sleep_for(std::chrono::microseconds(10));
  sink.fetch_add(1);
}

[[gnu::noinline]] void logs_a_line() {
  corvane::log::debug("a line from the audio thread");
  sink.fetch_add(1);
}

[[gnu::noinline]] void mallocs_and_frees() {
  void* volatile p = std::malloc(64);
  sink.fetch_add(1);
  std::free(p);
  sink.fetch_add(1);
}
}  // namespace realtime_probe

TEST(AudioThreadAllocation, CheckerCountsInsideTheScopeOnly) {
  vesk_test::reset_audio_allocation_counts();
  { std::vector<int> outside(100); }
  realtime_probe::takes_a_mutex();
  EXPECT_TRUE(vesk_test::audio_thread_was_clean()) << vesk_test::realtime_report();
  {
    AudioThreadScope scope;
    realtime_probe::allocates_a_vector();
  }
  EXPECT_EQ(audio_allocation_counts().allocations, 2u);
  EXPECT_EQ(audio_allocation_counts().frees, 2u);
  EXPECT_EQ(audio_allocation_counts().locks, 0u);
  EXPECT_EQ(audio_allocation_counts().blocking_calls, 0u);
  vesk_test::reset_audio_allocation_counts();
  EXPECT_TRUE(vesk_test::audio_thread_was_clean());
  EXPECT_EQ(vesk_test::realtime_report(), "");
}

// The lines of `report` for one kind: its heading and the call stack under it.
std::string section_of(const std::string& report, const std::string& kind) {
  std::size_t at = report.rfind(kind, 0) == 0 ? 0 : report.find("\n" + kind);
  if (at == std::string::npos) return "";
  if (report[at] == '\n') ++at;
  std::size_t end = report.find('\n', at);
  while (end != std::string::npos && report.compare(end + 1, 4, "    ") == 0) end = report.find('\n', end + 1);
  return report.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST(AudioThreadAllocation, CheckerReportsEachKindWithItsCaller) {
  struct Case {
    const char* what;
    void (*probe)();
    const char* kind;    // the heading of the report's section
    const char* caller;  // a function that must appear in that section's call stack
  };
  const Case cases[] = {
      {"operator new", &realtime_probe::allocates_a_vector, "allocation: ", "realtime_probe::allocates_a_vector()"},
      {"operator delete", &realtime_probe::allocates_a_vector, "free: ", "realtime_probe::allocates_a_vector()"},
      {"malloc", &realtime_probe::mallocs_and_frees, "allocation: ", "realtime_probe::mallocs_and_frees()"},
      {"free", &realtime_probe::mallocs_and_frees, "free: ", "realtime_probe::mallocs_and_frees()"},
      {"a mutex", &realtime_probe::takes_a_mutex, "mutex lock: ", "realtime_probe::takes_a_mutex()"},
      {"a sleep", &realtime_probe::sleeps_a_little, "blocking call: ", "realtime_probe::sleeps_a_little()"},
      {"a log line's text", &realtime_probe::logs_a_line, "allocation: ", "realtime_probe::logs_a_line()"},
      {"a log line's lock", &realtime_probe::logs_a_line, "mutex lock: ", "realtime_probe::logs_a_line()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vesk_test::reset_audio_allocation_counts();
    testing::internal::CaptureStdout();
    std::thread([&] {
      AudioThreadScope scope;
      c.probe();
    }).join();
    (void)testing::internal::GetCapturedStdout();
    EXPECT_FALSE(vesk_test::audio_thread_was_clean());
    const std::string report = vesk_test::realtime_report();
    const std::string section = section_of(report, c.kind);
    EXPECT_NE(section, "") << report;
    EXPECT_NE(section.find(c.caller), std::string::npos) << report;
  }
  vesk_test::reset_audio_allocation_counts();
}

TEST(AudioThreadAllocation, StripsMasterAndMountingNeverAllocateOnTheAudioThread) {
  constexpr std::uint32_t kRate = 44100;
  constexpr std::uint32_t kBufferSize = 256;
  constexpr int kBlocks = 30000;

  vesk::DeferredDropCollector collector;
  {
    auto sources = vesk_test::make_churn_sources(collector);
    const auto& source48 = sources.at48k;
    auto& source44 = sources.at44k;

    // The engine state and the renderer's own buffers, made up front.
    vesk::TrackStrips strips = vesk::make_track_strips(kRate, kBufferSize, 2);
    vesk::MasterStripState master(kRate, kBufferSize, 2);
    for (auto& strip : strips)
      for (auto& slot : strip.slots) slot.callback = &vesk_test::quiet_plugin;
    for (auto& slot : master.slots) slot.callback = &vesk_test::quiet_plugin;
    vesk::PluginMountingCoordinator coordinator(collector);
    // The renderer plays the sequence it took last, held in a handle of its own; new ones
    // come through the hand-over ring. The GUI side keeps what it sent (it never reads back
    // from the audio thread), so no cell is written on the audio thread.
    Shared<PlaybackSequence> current = Shared<PlaybackSequence>::make(collector);
    auto sequences = vesk::SharedRing<Shared<PlaybackSequence>>::make(collector, vesk::kPlaybackSequenceCapacity);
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
        if (auto next = sequences.consumer.try_pop()) {
          current = std::move(*next);  // the old sequence is released here: only queued
          ++sequences_taken;
        }
        coordinator.audio.apply(strips, master);
        {
          const PlaybackSequence& sequence = *std::as_const(current);
          const double block_seconds = static_cast<double>(n) / kRate;
          for (std::size_t i = 0; i < 16; ++i) {
            if (i < sequence.track_count())
              schedule(voices[i], sequence.track(i), t, block_seconds);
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
      current.reset();
      done.store(true);
    });

    // The GUI thread meanwhile.
    // Instance handles are opaque to the engine; the quiet plugin never looks at them.
    const auto instance = [](int k) { return static_cast<std::uint64_t>(0x1000 + k % 8); };
    int step = 0;
    while (!done.load()) {
      const std::uint64_t handle = instance(step);
      switch (step % 6) {
        case 0:
          coordinator.gui.mount_plugin(step % 17 == 16 ? std::nullopt : vesk::StripPosition(step % 16), step % 4,
                                       handle);
          break;
        case 1:
          coordinator.gui.unmount_plugin(step % 16, (step / 6) % 4);
          break;
        case 2: {
          vesk::PluginSlotTable table{};
          for (std::size_t k = 0; k < table.size(); ++k)
            table[k] = {(k + step) % 3 == 0 ? instance(static_cast<int>(k) + step) : 0, k % 5 == 0};
          coordinator.gui.mount_plugins(table);
          break;
        }
        case 3:
          vesk::set_plugin_bypassed(strips, master, step % 16, step % 4, step % 2 == 0);
          break;
        case 4:
          coordinator.gui.unmount_all_plugins();
          break;
        case 5: {
          auto sequence = Shared<PlaybackSequence>::make(collector, vesk_test::churn_clips(source48, source44, step));
          (void)sequences.producer.try_push(std::move(sequence));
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

    EXPECT_TRUE(vesk_test::audio_thread_was_clean()) << vesk_test::realtime_report();
    EXPECT_GT(vesk_test::quiet_plugin_calls.load(), 0u);
    EXPECT_GT(step, 6);
    EXPECT_GT(sequences_taken, 0);
    EXPECT_GT(voiced, 0);
  }
  collector.collect_all();
  EXPECT_EQ(collector.allocation_count(), 0u);
}
