// The engine object's poll, in the same run:
//
//  - the import of a 20-minute 128 kbit/s MP3 made by lame through AudioIO (import_file, then
//    poll_updates every 8 ms until AudioBufferCompleted) against
//    `mpg123 -q -s -e f32 in.mp3 > /dev/null` (goal: ratio at most 1.1; the poll's cadence
//    adds only milliseconds);
//  - during that import, while a thread renders 16 tracks through a prepared context at real
//    time pace (44.1 kHz, 256 frames a callback) with the master capture on, the median, 99th
//    percentile and largest poll_updates time (goal: the 99th percentile below 1 ms, an
//    eighth of the poll period); the same in the GUI thread's processor time, which a loaded
//    machine does not stretch.
//
// The files are made with sox and lame in a temporary folder, the page cache is warmed before
// timing, the import figure is the best of three runs, and the folder is removed at the end.
// The import is also compared in processor time (this process's, every thread, against the
// child's), which a loaded machine does not stretch as much as wall time.

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "engine/audio_io.h"

namespace {

using corvane_bench::best_of_three;
using corvane_bench::print_ratio;
using corvane_bench::time_command;
using corvane_bench::warm;
using Clock = std::chrono::steady_clock;

void no_op_plugin(void*, float*, std::uint16_t, std::size_t) {}

// The calling thread's processor time: a poll's own work, without the time a loaded machine
// kept the thread waiting.
double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool completed(const std::vector<vesk::EngineUpdate>& events, const std::string& path) {
  for (const auto& event : events) {
    if (const auto* done = std::get_if<vesk::EngineUpdate::AudioBufferCompleted>(&event.body))
      if (done->path == path) return true;
    if (std::holds_alternative<vesk::EngineUpdate::AudioBufferFailed>(event.body)) return true;
  }
  return false;
}

// Imports `path` through the engine, polling every 8 ms as the application does; the time of
// every poll goes into `poll_seconds` when given. The import's wall time, or -1.
double import_through_engine(vesk::AudioIO& io, const std::string& path, std::vector<double>* poll_seconds,
                             std::vector<double>* poll_cpu_seconds = nullptr) {
  const auto begin = Clock::now();
  io.import_file(path);
  for (auto next = begin;; next += std::chrono::milliseconds(8)) {
    std::this_thread::sleep_until(next);
    const auto poll_begin = Clock::now();
    const double cpu_begin = thread_cpu_seconds();
    const auto events = io.poll_updates();
    if (poll_seconds) poll_seconds->push_back(std::chrono::duration<double>(Clock::now() - poll_begin).count());
    if (poll_cpu_seconds) poll_cpu_seconds->push_back(thread_cpu_seconds() - cpu_begin);
    if (completed(events, path)) break;
    if (Clock::now() - begin > std::chrono::minutes(5)) return -1.0;
  }
  return std::chrono::duration<double>(Clock::now() - begin).count();
}

// Processor time (user and system) of this process or of its waited-for children.
double processor_seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The least processor time of three runs of `run` (which returns a negative value when it
// failed), counted for `who`; -1 when a run failed.
template <class F>
double least_processor_time_of_three(int who, F&& run) {
  double best = -1.0;
  for (int i = 0; i < 3; ++i) {
    const double begin = processor_seconds(who);
    if (run() < 0.0) return -1.0;
    const double used = processor_seconds(who) - begin;
    best = best < 0.0 ? used : std::min(best, used);
  }
  return best;
}

double fresh_import(const std::string& path) {
  auto io = vesk::AudioIO::create();
  if (!io) return -1.0;
  return import_through_engine(**io, path, nullptr);
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
  return values[at];
}

}  // namespace

int main() {
  const auto dir = std::filesystem::temp_directory_path() / ("corvane-facade-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string mp3_source = (dir / "mp3_source.wav").string();
  const std::string mp3 = (dir / "in.mp3").string();
  const std::string tracks_source = (dir / "tracks.wav").string();

  corvane_bench::print_machine();

  if (time_command({"sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", mp3_source, "synth", "1200", "pinknoise",
                    "vol", "0.5"}) < 0 ||
      time_command({"lame", "--quiet", "-b", "128", mp3_source, mp3}) < 0 ||
      time_command({"sox", "-q", "-n", "-r", "48000", "-c", "2", "-b", "16", tracks_source, "synth", "120", "pinknoise",
                    "vol", "0.3"}) < 0) {
    std::printf("could not make the input files with sox and lame\n");
    std::filesystem::remove_all(dir);
    return 1;
  }
  std::filesystem::remove(mp3_source);
  warm(mp3);

  const double ours = best_of_three([&] { return fresh_import(mp3); });
  const double mpg123 = best_of_three([&] { return time_command({"mpg123", "-q", "-s", "-e", "f32", mp3}); });
  const double ours_cpu = least_processor_time_of_three(RUSAGE_SELF, [&] { return fresh_import(mp3); });
  const double mpg123_cpu = least_processor_time_of_three(RUSAGE_CHILDREN, [&] {
    return time_command({"mpg123", "-q", "-s", "-e", "f32", mp3});
  });

  // The poll under load: 16 tracks of a 48 kHz source played (and resampled) at 44.1 kHz on
  // a render thread paced like a device, the capture on, while the MP3 imports.
  std::vector<double> polls, poll_cpu;
  {
    auto created = vesk::AudioIO::create();
    if (!created) return 1;
    vesk::AudioIO& io = **created;
    auto context = io.prepare(44100, 256, 2, 2, &no_op_plugin);
    if (!context) return 1;
    (void)import_through_engine(io, tracks_source, nullptr);
    const auto source = io.find_buffer(vesk::AudioBufferId(tracks_source));
    vesk::PlaybackClipList clips(vesk::kTrackStripCount);
    for (std::size_t t = 0; t < vesk::kTrackStripCount; ++t)
      clips.track_mut(t).push_back({source, 0.0, 0.0, source->duration_seconds(), 0.5, 0.5});
    io.set_playback_sequence(vesk::PlaybackSequence(std::move(clips)));
    io.start_playback();

    std::atomic<bool> stop{false};
    std::thread device([&] {
      std::vector<vesk::StereoFrame> in(256), out(256);
      const auto period = std::chrono::nanoseconds(256LL * 1000000000LL / 44100);
      for (auto next = Clock::now(); !stop.load(); next += period) {
        (*context)->process(in, out);
        std::this_thread::sleep_until(next + period);
      }
    });
    (void)import_through_engine(io, mp3, &polls, &poll_cpu);
    stop.store(true);
    device.join();
    context->reset();
  }
  std::filesystem::remove_all(dir);

  std::printf("\n");
  print_ratio("import of a 20-minute 128 kbit/s MP3 (lame) through AudioIO, polled every 8 ms / mpg123 -q -s -e f32",
              ours, mpg123, " (goal: at most 1.1)");
  print_ratio("  the same in processor time (every thread of this process / the mpg123 process)", ours_cpu, mpg123_cpu);
  std::printf(
      "poll_updates during that import with 16 tracks rendering at real-time pace, capture on: %zu polls, "
      "median %.3f ms, 99th percentile %.3f ms, largest %.3f ms (goal: 99th percentile below 1 ms)\n",
      polls.size(), 1000.0 * percentile(polls, 0.5), 1000.0 * percentile(polls, 0.99), 1000.0 * percentile(polls, 1.0));
  std::printf(
      "  the same polls in the GUI thread's processor time: median %.3f ms, 99th percentile %.3f ms, "
      "largest %.3f ms\n",
      1000.0 * percentile(poll_cpu, 0.5), 1000.0 * percentile(poll_cpu, 0.99), 1000.0 * percentile(poll_cpu, 1.0));
  return 0;
}
