// The engine's signal path against plain copies and an independent resampler.
//
//  - Render: 16 track strips (each playing a 48 kHz clip on a 44.1 kHz device, with four
//    occupied no-op plugin slots) plus the master, 10 minutes in 32-frame blocks, against a
//    memcpy of the same number of samples; printed as a ratio and a real-time factor
//    (goal: at least 500 times faster than real time on one core).
//  - Voice reads: the same 16 resampled voices read through a chunk cursor (one acquire per
//    chunk span) against reads that acquire and release the chunk for every sample.
//  - Resampling: one 10-minute 48 kHz stereo source read at 44.1 kHz against
//    `sox in.wav -t f32 /dev/null rate -q 44100` on the same length of audio.
//  - Plugin slots: 68 occupied no-op slots per block against a memcpy of the same frames.
//  - Sequence building: 16 tracks x 2000 clips against a bare stable_sort of the same clips.

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "buffer/chunked_lpcm_buffer.h"
#include "engine/audio_io_context.h"
#include "engine/master_output_cache.h"
#include "engine/sequence_sender.h"
#include "playback/playback_sequence.h"
#include "plugin/plugin_mounting_coordinator.h"
#include "signals/channel_strips/channel_output.h"
#include "signals/channel_strips/master_output.h"
#include "signals/voice.h"
#include "sync/shared.h"

namespace {

using corvane_bench::print_ratio;
using corvane_bench::time_command;
using vesk::Shared;
using vesk::StereoFrame;

// The device rate differs from the 48 kHz source rate, so every voice read in these runs goes
// through the resampler.
constexpr std::uint32_t kDeviceRate = 44100;
constexpr std::uint32_t kSourceRate = 48000;
constexpr std::uint32_t kBufferSize = 256;
// Each loop computes total_frames() / kBlock with integer division, so any tail shorter than one
// block is never rendered or copied.
constexpr std::size_t kBlock = vesk::kRenderBlockFrames;
// The amount of audio that each ten-minute run covers; it is also the numerator of each real-time
// factor, e.g. a run taking 1.2 s gives 600 / 1.2 = 500 x.
constexpr double kSeconds = 600.0;  // 10 minutes
constexpr std::size_t kTracks = vesk::kTrackStripCount;

// Each timed loop overwrites its entry, and main reads the entries after all runs. A run that was
// filtered out or skipped leaves its name absent, and operator[] then reads it as 0.0.
std::map<std::string, double> seconds_of;  // wall time of each run, by name

// Ignores all its arguments, so the slot runs time only the slot dispatch around it.
void noop_plugin(void*, float*, std::uint16_t, std::size_t) {}

// A function-local static, so every handle, buffer and sequence in the benchmarks shares one
// collector, created on first use; some runs call collect_all on it with the timing paused.
vesk::DeferredDropCollector& collector() {
  static vesk::DeferredDropCollector c;
  return c;
}

// 10 minutes and 20 seconds of 48 kHz stereo, every chunk installed.
const Shared<vesk::ChunkedLpcmBuffer>& source48() {
  // Built once, on the first call, and shared by all the benchmarks. There are 620 s x 48000 =
  // 29,760,000 frames; the render's last track reads from 15 s on for 600 s, up to 615 s, so the
  // margin keeps every read inside the source.
  static const Shared<vesk::ChunkedLpcmBuffer> buffer = [] {
    const std::uint64_t frames = static_cast<std::uint64_t>((kSeconds + 20.0) * kSourceRate);
    auto b = Shared<vesk::ChunkedLpcmBuffer>::make(collector(), collector(), vesk::AudioBufferId("/bench/source48.wav"),
                                                   2, kSourceRate, frames);
    // A fixed seed, so the source holds the same samples in every run.
    std::uint32_t x = 12345;
    for (std::size_t index = 0; index < b->chunk_count(); ++index) {
      std::vector<std::vector<float>> data(2, std::vector<float>(vesk::kChunkFrames));
      for (auto& channel : data)
        for (float& s : channel) {
          // A linear congruential step on the 32-bit state. Its top 24 bits, divided by 2^24, fall
          // in [0, 1) and are then shifted to [-0.5, 0.5); e.g. x >> 8 = 8388608 gives 0.5 - 0.5 =
          // 0.0.
          x = x * 1664525u + 1013904223u;
          s = static_cast<float>(x >> 8) / 16777216.0f - 0.5f;
        }
      // The channel data is moved in, so a fresh pair of vectors is allocated for each chunk.
      b->replace_chunk(index, vesk::LpcmDataChunk::from_channels(std::move(data)), collector());
    }
    return b;
  }();
  return buffer;
}

// 600 s x 44100 = 26,460,000 device frames, the length of every ten-minute run.
std::size_t total_frames() { return static_cast<std::size_t>(kSeconds * kDeviceRate); }

// One clip per track from 0 to 11 minutes, reading the source from track x 1 s on.
Shared<vesk::PlaybackSequence> render_sequence() {
  // One clip list per track strip. Each clip runs to 660 s, past the 600 s rendered, so no clip
  // end is reached during a run.
  vesk::PlaybackClipList list(kTracks);
  for (std::size_t t = 0; t < kTracks; ++t)
    list.track_mut(t).push_back({source48(), static_cast<double>(t), 0.0, 660.0, 1.0, 1.0});
  return Shared<vesk::PlaybackSequence>::make(collector(), std::move(list));
}

// Places a voice at time t from the events around t, with hint carried from call to call for each
// track. If the event before t is not a ClipStart, or no event follows it, the voice is cleared
// and stays silent. Otherwise the source position is the time since the clip start plus the clip's
// source start; e.g. a clip at 0 s with source start 3 s, at t = 2.5 s, gives 5.5 s.
void schedule(vesk::Voice& voice, std::span<const vesk::SequenceEvent> events, double t, std::size_t& hint) {
  const auto [previous, next] = vesk::surrounding_events(events, t, hint);
  const auto* start = previous ? std::get_if<vesk::ClipStart>(previous) : nullptr;
  if (start == nullptr || next == nullptr) {
    voice.clear();
    return;
  }
  if (!(voice.buffer == start->buffer)) voice.buffer = start->buffer;  // same clip: keep the handle
  voice.offset = 0.0;
  voice.source_position = t - start->time + start->source_start;
  voice.block_time = t;
  voice.clip_start = start->time;
  // The clip ends at the next event's time, whatever kind of event that is.
  voice.clip_end = vesk::event_time(*next);
  voice.fade_in = start->fade_in;
  voice.fade_out = start->fade_out;
}

// Each block applies pending slot changes, schedules every voice at the block's start time,
// renders each strip into its own track buffer, then mixes all of them through the master into
// output.
void BM_Render16StripsAndMaster(benchmark::State& state) {
  vesk::TrackStrips strips = vesk::make_track_strips(kDeviceRate, kBufferSize, 2);
  vesk::MasterStripState master(kDeviceRate, kBufferSize, 2);
  for (auto& strip : strips)
    for (auto& slot : strip.slots) {
      slot.callback = &noop_plugin;
      slot.instance.store(0x1000);
    }
  vesk::PluginMountingCoordinator coordinator(collector());
  // The renderer keeps the sequence it plays in a handle of its own.
  const Shared<vesk::PlaybackSequence> current = render_sequence();
  std::vector<vesk::Voice> voices(kTracks);
  std::vector<std::size_t> hints(kTracks);  // where each track's events were found, as the renderer keeps
  std::vector<std::vector<StereoFrame>> track_buffers(kTracks, std::vector<StereoFrame>(kBufferSize));
  std::vector<float> left(kBufferSize), right(kBufferSize), interleave(2 * kBufferSize);
  std::vector<StereoFrame> output(kBufferSize);
  // One const resampler, shared by all 16 strips.
  const vesk::Resampler resampler(kDeviceRate, 2);
  const std::size_t blocks = total_frames() / kBlock;

  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    for (std::size_t b = 0; b < blocks; ++b) {
      // The time is derived afresh from the integer frame count in each block, rather than summed
      // block by block, so it does not drift over the 600 s.
      const double t = static_cast<double>(b * kBlock) / kDeviceRate;
      // Pending changes are applied before any strip runs in the block.
      coordinator.audio.apply(strips, master);
      for (std::size_t i = 0; i < kTracks; ++i) schedule(voices[i], current->track(i), t, hints[i]);
      for (std::size_t i = 0; i < kTracks; ++i)
        strips[i].process(voices[i], {left, right}, resampler, interleave, std::span(track_buffers[i]).first(kBlock));
      master.process(track_buffers, interleave, std::span(output).first(kBlock));
      // Keeps the mix from being optimised away.
      benchmark::DoNotOptimize(output.data());
    }
    // Iterations(1) makes the loop run once, so this holds the wall time of the single pass.
    seconds_of["render"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  for (auto& voice : voices) voice.clear();
  // The real-time factor: audio seconds per wall second.
  state.counters["realtime_x"] = kSeconds / seconds_of["render"];
}

// The same tracks through the engine's own render entry: 256-frame device callbacks cut
// into 32-frame blocks, the renderer scheduling the voices from the sequence it took from
// the hand-over ring, and the master-output capture on. The capture is drained (with the
// timing paused) every second of audio, so that every piece finds a pool buffer.
void BM_RenderThroughTheContext(benchmark::State& state) {
  for (auto _ : state) {
    // Building the shared state, the renderer and the capture is kept out of the measured time.
    state.PauseTiming();
    auto shared = std::make_shared<vesk::AudioIOSharedState>(kDeviceRate, kBufferSize, 2, 2, render_sequence(),
                                                             &noop_plugin);
    for (auto& strip : shared->strips)
      for (auto& slot : strip.slots) slot.instance.store(0x1000);
    shared->is_playing.store(true);
    vesk::SequenceSender sender;
    vesk::MasterOutputCapture capture;
    vesk::MasterOutputCache cache(collector(), kDeviceRate, kBufferSize, 0, capture);
    vesk::PluginMountingCoordinator coordinator(collector());
    std::optional<vesk::AudioIOContext> context;
    // The coordinator's audio side and the capture are moved into the context; the cache was built
    // from the capture before that move.
    context.emplace(shared,
                    vesk::AudioRenderer(kDeviceRate, kBufferSize, 2, std::nullopt, sender.open_ring(collector()),
                                        std::move(coordinator.audio)),
                    std::move(capture));
    std::vector<StereoFrame> input(kBufferSize), output(kBufferSize);
    // 26,460,000 / 256 = 103,359 callbacks; the last 96 frames are dropped.
    const std::size_t callbacks = total_frames() / kBufferSize;
    // 44100 / 256 = 172 callbacks, just under one second of audio, between drains.
    const std::size_t per_second = kDeviceRate / kBufferSize;
    double seconds = 0.0;
    // The last group is cut short by the min in the inner loop, so no callback runs past
    // callbacks.
    for (std::size_t k = 0; k < callbacks; k += per_second) {
      // A separate stopwatch covers only the timed groups and sums them into seconds, which feeds
      // the ratios in main.
      const auto begin = std::chrono::steady_clock::now();
      state.ResumeTiming();
      for (std::size_t c = k; c < std::min(callbacks, k + per_second); ++c) context->process(input, output);
      state.PauseTiming();
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      (void)cache.drain(collector());
      collector().collect_all();
    }
    seconds_of["context"] = seconds;
    context.reset();
    state.ResumeTiming();
  }
  state.counters["realtime_x"] = kSeconds / seconds_of["context"];
}

// The same number of samples as the render writes (16 tracks and the master, stereo),
// copied block by block from the source.
void BM_MemcpySameSamples(benchmark::State& state) {
  // Floats per block for one strip, two per stereo frame.
  const std::size_t block_values = 2 * kBlock;
  // 16,777,216 floats, written in full before timing starts, so the copies read pages that are
  // already touched.
  std::vector<float> from(1 << 24);
  // 17 destinations: one per track plus the master.
  std::vector<std::vector<float>> to(kTracks + 1, std::vector<float>(block_values));
  for (std::size_t i = 0; i < from.size(); ++i) from[i] = static_cast<float>(i & 1023);
  const std::size_t blocks = total_frames() / kBlock;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    std::size_t at = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
      for (auto& dst : to) {
        std::memcpy(dst.data(), from.data() + at, block_values * sizeof(float));
        at += block_values;
        // Wraps to 0 whenever the next copy would run past the end of the source, so each memcpy
        // stays in bounds.
        if (at + block_values > from.size()) at = 0;
      }
      // Forces the copies to be treated as observable so they are not removed.
      benchmark::ClobberMemory();
    }
    seconds_of["memcpy"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
}

// 16 voices, 1 minute, resampled: chunk cursor (what the strips use) against a read that
// acquires and releases the chunk for every sample.
template <bool kPerSample>
void BM_VoiceReads(benchmark::State& state) {
  const vesk::Resampler resampler(kDeviceRate, 2);
  std::vector<float> left(kBufferSize), right(kBufferSize);
  std::vector<StereoFrame> out(kBlock);
  // 60 s x 44100 = 2,646,000 frames, cut into whole blocks.
  const std::size_t blocks = static_cast<std::size_t>(60.0 * kDeviceRate) / kBlock;
  vesk::Voice voice;
  voice.buffer = source48();
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    for (std::size_t b = 0; b < blocks; ++b) {
      for (std::size_t i = 0; i < kTracks; ++i) {
        // Voice i reads i seconds further into the source, so the 16 reads in a block hit
        // different places; the furthest reaches 75 s.
        voice.source_position = static_cast<double>(b * kBlock) / kDeviceRate + static_cast<double>(i);
        // The branch is chosen at compile time, so each instantiation times only one way of
        // reading.
        if constexpr (kPerSample)
          resampler.read(*voice.buffer, kSourceRate, {0.0, voice.source_position}, out);
        else
          vesk::read_voice(voice, kDeviceRate, {left, right}, resampler, out);
        benchmark::DoNotOptimize(out.data());
      }
    }
    seconds_of[kPerSample ? "read_per_sample" : "read_cursor"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
}

// One 10-minute 48 kHz stereo source read at 44.1 kHz.
void BM_ResampleTenMinutes(benchmark::State& state) {
  const vesk::Resampler resampler(kDeviceRate, 2);
  std::vector<float> left(kBufferSize), right(kBufferSize);
  std::vector<StereoFrame> out(kBlock);
  vesk::Voice voice;
  voice.buffer = source48();
  const std::size_t blocks = total_frames() / kBlock;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    for (std::size_t b = 0; b < blocks; ++b) {
      // The source position advances with the block index, so the read walks straight through the
      // 600 s of source.
      voice.source_position = static_cast<double>(b * kBlock) / kDeviceRate;
      vesk::read_voice(voice, kDeviceRate, {left, right}, resampler, out);
      benchmark::DoNotOptimize(out.data());
    }
    seconds_of["resample"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
}

void BM_SoxResampleTenMinutes(benchmark::State& state) {
  // The process ID makes the directory name unique to this run.
  const auto dir = std::filesystem::temp_directory_path() / ("corvane-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string wav = (dir / "in.wav").string();
  // Makes 600 s of 48 kHz, 16-bit, stereo white noise; a negative result from time_command means
  // the tool failed.
  if (time_command({"sox", "-q", "-n", "-r", "48000", "-c", "2", "-b", "16", wav, "synth", "600", "whitenoise", "vol", "0.5"}) < 0) {
    state.SkipWithError("sox could not make the input file");
    std::filesystem::remove_all(dir);
    return;
  }
  // Each iteration stores the time_command result; sox writes its 32-bit float output to
  // /dev/null.
  for (auto _ : state) seconds_of["sox"] = time_command({"sox", "-q", wav, "-t", "f32", "/dev/null", "rate", "-q", "44100"});
  std::filesystem::remove_all(dir);
}

// 68 occupied no-op slots per 32-frame block, for 10 minutes of blocks, against copying
// the same frames.
void BM_SixtyEightSlots(benchmark::State& state) {
  // Gathers every track-strip slot and every master slot into one flat list, so the timed loop
  // runs them all back to back.
  std::vector<vesk::PluginSlotState*> slots;
  vesk::TrackStrips strips = vesk::make_track_strips(kDeviceRate, kBufferSize, 2);
  vesk::MasterStripState master(kDeviceRate, kBufferSize, 2);
  for (auto& strip : strips)
    for (auto& slot : strip.slots) slots.push_back(&slot);
  for (auto& slot : master.slots) slots.push_back(&slot);
  for (auto* slot : slots) {
    slot->callback = &noop_plugin;
    slot->instance.store(0x1000);
  }
  // The same frames are passed to every slot in every block.
  std::vector<StereoFrame> frames(kBlock, StereoFrame{0.1f, 0.2f});
  std::vector<float> interleave(2 * kBufferSize);
  const std::size_t blocks = total_frames() / kBlock;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    for (std::size_t b = 0; b < blocks; ++b) {
      for (auto* slot : slots) slot->process(interleave, frames);
      benchmark::DoNotOptimize(frames.data());
    }
    seconds_of["slots"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
}

void BM_CopySlotFrames(benchmark::State& state) {
  std::vector<StereoFrame> frames(kBlock, StereoFrame{0.1f, 0.2f});
  std::vector<StereoFrame> copy(kBlock);
  const std::size_t blocks = total_frames() / kBlock;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    for (std::size_t b = 0; b < blocks; ++b) {
      // Copies the block kPluginSlotTableSize times, once for each slot the comparison stands for.
      for (std::size_t s = 0; s < vesk::kPluginSlotTableSize; ++s) {
        std::memcpy(static_cast<void*>(copy.data()), frames.data(), kBlock * sizeof(StereoFrame));
        benchmark::ClobberMemory();
      }
    }
    seconds_of["slots_memcpy"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
}

// Starts fall uniformly in [0, 3600) s and lengths in [0.1, 5) s; the clips come out unsorted.
std::vector<vesk::PlaybackClip> random_clips(std::mt19937& rng, std::size_t n) {
  std::uniform_real_distribution<double> start(0.0, 3600.0), length(0.1, 5.0);
  std::vector<vesk::PlaybackClip> clips(n);
  for (auto& c : clips) {
    c.track_start = start(rng);
    c.track_end = c.track_start + length(rng);
  }
  return clips;
}

void BM_BuildSequence(benchmark::State& state) {
  // Both sequence benchmarks use seed 7 and draw the same 16 x 2000 clips in each iteration, so
  // they sort identical start times.
  std::mt19937 rng(7);
  double total = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    vesk::PlaybackClipList list(kTracks);
    for (std::size_t t = 0; t < kTracks; ++t) {
      auto clips = random_clips(rng, 2000);
      for (auto& c : clips) c.buffer = source48();
      list.track_mut(t) = std::move(clips);
    }
    state.ResumeTiming();
    const auto begin = std::chrono::steady_clock::now();
    // Only the construction is timed, by the stopwatch; filling the list happens while paused.
    vesk::PlaybackSequence sequence(std::move(list));
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    state.PauseTiming();
    // Freeing the sequence and collecting the dropped handles happen while paused, so teardown
    // stays out of the time.
    sequence = vesk::PlaybackSequence();
    collector().collect_all();
    state.ResumeTiming();
  }
  // The average per iteration, over the 20 iterations.
  seconds_of["sequence"] = total / static_cast<double>(state.iterations());
}

void BM_StableSortSameClips(benchmark::State& state) {
  std::mt19937 rng(7);
  double total = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::vector<vesk::PlaybackClip>> tracks;
    for (std::size_t t = 0; t < kTracks; ++t) tracks.push_back(random_clips(rng, 2000));
    state.ResumeTiming();
    const auto begin = std::chrono::steady_clock::now();
    for (auto& clips : tracks)
      std::stable_sort(clips.begin(), clips.end(),
                       [](const vesk::PlaybackClip& a, const vesk::PlaybackClip& b) { return a.track_start < b.track_start; });
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    benchmark::DoNotOptimize(tracks.data());
  }
  // The average per iteration, over the 20 iterations.
  seconds_of["stable_sort"] = total / static_cast<double>(state.iterations());
}

// A single iteration each, so seconds_of holds one full pass of each run.
BENCHMARK(BM_Render16StripsAndMaster)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderThroughTheContext)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpySameSamples)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VoiceReads<false>)->Name("BM_VoiceReadsChunkCursor")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VoiceReads<true>)->Name("BM_VoiceReadsPerSampleAcquire")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResampleTenMinutes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoxResampleTenMinutes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SixtyEightSlots)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopySlotFrames)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BuildSequence)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StableSortSameClips)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Exits with 1 on arguments it does not recognise, before any benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\n");
  print_ratio("render 16 strips + master (10 min at 44.1 kHz, 32-frame blocks) / memcpy of the same samples",
              seconds_of["render"], seconds_of["memcpy"]);
  // Guarded, so a run that was filtered out does not lead to dividing by zero.
  if (seconds_of["render"] > 0.0)
    std::printf("render real-time factor: %.0f x (goal: at least 500 x on one core)\n", kSeconds / seconds_of["render"]);
  print_ratio("render entry with capture (same tracks, 256-frame callbacks) / memcpy of the same samples",
              seconds_of["context"], seconds_of["memcpy"]);
  // Compares the full render entry, with capture, against the bare strips-and-master loop over the
  // same tracks.
  print_ratio("render entry with capture / the bare strips-and-master loop (goal: at most 1.1)", seconds_of["context"],
              seconds_of["render"]);
  if (seconds_of["context"] > 0.0)
    std::printf("render entry real-time factor: %.0f x (goal: at least 500 x on one core)\n",
                kSeconds / seconds_of["context"]);
  print_ratio("16 resampled voices, 1 min: chunk cursor / per-sample acquire", seconds_of["read_cursor"],
              seconds_of["read_per_sample"]);
  print_ratio("resampling read of 10 min 48 kHz stereo to 44.1 kHz: ours / sox rate -q", seconds_of["resample"],
              seconds_of["sox"]);
  print_ratio("68 occupied no-op slots per block / memcpy of the same frames", seconds_of["slots"],
              seconds_of["slots_memcpy"]);
  print_ratio("PlaybackSequence build, 16 x 2000 clips / bare stable_sort", seconds_of["sequence"],
              seconds_of["stable_sort"]);
  return 0;
}
