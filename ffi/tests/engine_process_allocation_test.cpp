// The device callback through the flat interface never allocates, frees, locks or blocks:
// thousands of engine_process calls on a thread marked as the audio thread, with every kind
// of change made between them from outside the mark, clip lists handed over among them.
// First, the real-time checker shows
// that it sees into the shared library.

#include "vesk/tests/support/allocation_counter.h"

#include <gtest/gtest.h>

#include <corvane_ffi.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "corvane/testing/stdout_capture.h"
#include "corvane/testing/tools.h"

using vesk_test::AudioThreadScope;

namespace {

void add_an_eighth(void*, float* interleaved, std::uint16_t channels, std::size_t frames) {
  for (std::size_t i = 0; i < frames * channels; ++i) interleaved[i] += 0.125f;
}

struct EngineDeleter {
  void operator()(EngineHandle* e) const { engine_free(e); }
};

// A mono-in, six-out device's channel buffers.
struct Device {
  static constexpr std::size_t kFrames = 1024;
  std::vector<float> input = std::vector<float>(kFrames, 0.25f);
  std::array<std::vector<float>, 6> outputs;
  std::array<const float*, 1> input_ptrs{};
  std::array<float*, 6> output_ptrs{};

  Device() {
    input_ptrs[0] = input.data();
    for (std::size_t c = 0; c < outputs.size(); ++c) {
      outputs[c].assign(kFrames, 7.0f);
      output_ptrs[c] = outputs[c].data();
    }
  }

  void call(EngineHandle* e, std::size_t frames) {
    engine_process(e, input_ptrs.data(), input_ptrs.size(), output_ptrs.data(), output_ptrs.size(), frames);
  }
};

void drop_events(EngineHandle* e) { engine_events_free(engine_events_poll(e)); }

// Imports `path` and polls until its source is complete; false when that did not happen
// within a generous bound.
bool import_whole(EngineHandle* e, const std::string& path) {
  engine_import_file(e, path.c_str());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < deadline) {
    EngineEventList* list = engine_events_poll(e);
    bool completed = false;
    for (std::size_t i = 0; i < engine_events_len(list); ++i) {
      EngineEvent* event = engine_events_get(list, i);
      completed |= event->kind == ENGINE_EVENT_AUDIO_BUFFER_COMPLETED;
      engine_event_free(event);
    }
    engine_events_free(list);
    if (completed) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
  }
  return false;
}

// A new clip list for round `round`: staggered clips of the source on every track (each
// round's a little shifted, so that voices start, stop and jump), or now and then none.
void hand_over_clips(EngineHandle* e, const std::string& source, int round) {
  const std::size_t tracks = round % 7 == 3 ? 0 : 16;
  PlaybackClipList* list = playback_clips_new(tracks);
  for (std::size_t track = 0; track < tracks; ++track) {
    const double start = 0.7 * static_cast<double>(track) + 0.1 * (round % 5);
    EXPECT_TRUE(playback_clips_add(list, track, source.c_str(), 0.2, start, start + 1.5, 0.3, 0.3, e));
    EXPECT_TRUE(playback_clips_add(list, track, source.c_str(), 0.0, start + 1.5, start + 1.9, 0.0, 0.1, e));
  }
  engine_update_playback_sequence(e, list);
}

}  // namespace

TEST(EngineProcessRealtime, TheCheckerSeesAllocationsInsideTheLibrary) {
  corvane::testing::StdoutCapture capture;
  std::unique_ptr<EngineHandle, EngineDeleter> e(engine_new());
  ASSERT_NE(e, nullptr);
  vesk_test::reset_audio_allocation_counts();
  {
    AudioThreadScope scope;
    drop_events(e.get());
  }
  const vesk_test::AllocationCounts counts = vesk_test::audio_allocation_counts();
  EXPECT_GT(counts.allocations, 0u);
  EXPECT_NE(vesk_test::realtime_report().find("engine_events_poll"), std::string::npos) << vesk_test::realtime_report();
  vesk_test::reset_audio_allocation_counts();
}

TEST(EngineProcessRealtime, TheDeviceCallbackNeverAllocatesLocksOrBlocks) {
  corvane::testing::StdoutCapture capture;
  const auto folder = std::filesystem::temp_directory_path() / ("corvane-rt-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::unique_ptr<EngineHandle, EngineDeleter> e(engine_new());
  ASSERT_NE(e, nullptr);
  engine_prepare(e.get(), 44100.0, 256, 1, 6, &add_an_eighth);
  Device device;
  std::array<char, 4> instances{};
  std::array<PluginSlotEntry, PLUGIN_SLOT_TABLE_SIZE> table{};
  const std::string source = (folder / "source.wav").string();
  ASSERT_TRUE(corvane::testing::run_tool({"sox", "-n", "-r", "48000", "-c", "2", source, "synth", "2", "sine", "440"}));
  ASSERT_TRUE(import_whole(e.get(), source));
  hand_over_clips(e.get(), source, 0);

  // Warm-up: the first callbacks touch every lazily made part once.
  for (int i = 0; i < 50; ++i) device.call(e.get(), 256);
  drop_events(e.get());
  vesk_test::reset_audio_allocation_counts();

  long calls = 0;
  for (int round = 0; round < 400; ++round) {
    // Changes from the GUI thread's side, outside the mark.
    const std::int64_t track = round % 17 == 16 ? -1 : round % 17;
    switch (round % 10) {
      case 0:
        engine_mount_plugin(e.get(), track, static_cast<std::size_t>(round % 4), &instances[round % 4]);
        break;
      case 1:
        engine_bypass_plugin(e.get(), track, static_cast<std::size_t>(round % 4), round % 20 == 1);
        break;
      case 2:
        engine_unmount_plugin(e.get(), track, static_cast<std::size_t>(round % 4));
        break;
      case 3:
        for (std::size_t i = 0; i < table.size(); ++i)
          table[i] = {i % 3 == 0 ? reinterpret_cast<std::uintptr_t>(&instances[i % 4]) : 0, i % 2 == 0};
        engine_set_slot_table(e.get(), table.data(), table.size());
        break;
      case 4:
        engine_unmount_all_plugins(e.get());
        break;
      case 5:
        engine_seek(e.get(), static_cast<double>(round % 13));
        engine_set_input_gain(e.get(), 0.7f);
        engine_set_track_output_gain(e.get(), static_cast<std::size_t>(round % 16), 0.5f);
        engine_set_master_gain(e.get(), 0.9f);
        break;
      case 6:
        engine_start_playback(e.get());
        break;
      case 7:
        engine_stop_playback(e.get());
        break;
      case 8:
        if (round % 40 == 8) {
          const std::string path = (folder / ("take-" + std::to_string(round) + ".wav")).string();
          EXPECT_TRUE(engine_start_recording(e.get(), 0, path.c_str()));
        }
        break;
      case 9:
        if (round % 40 == 29) engine_stop_recording(e.get());
        break;
    }
    if (round % 3 == 0) hand_over_clips(e.get(), source, round);
    drop_events(e.get());
    {
      AudioThreadScope scope;
      for (int k = 0; k < 4; ++k) device.call(e.get(), 256);
      device.call(e.get(), 600);
      device.call(e.get(), 0);
      device.call(e.get(), 17);
    }
    calls += 7;
  }
  engine_stop_recording(e.get());
  drop_events(e.get());

  EXPECT_TRUE(vesk_test::audio_thread_was_clean()) << vesk_test::realtime_report();
  EXPECT_EQ(calls, 2800);
  engine_release(e.get());
  e.reset();
  std::filesystem::remove_all(folder);
}
