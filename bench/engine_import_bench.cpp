// The import of audio files against independent decoders on the same files, in the same run:
//
//  - a 10-minute 44.1 kHz stereo 16-bit WAV against `sox in.wav -t f32 /dev/null`
//    (goal: processor time at most 2.0 times sox's);
//  - a 10-minute 128 kbit/s MP3 made by lame against `mpg123 -q -s -e f32 in.mp3 > /dev/null`
//    (goal: processor time at most 1.2 times mpg123's).
//
// Each import of ours runs as a user meets it: in a fresh process that loads the core
// library, makes an engine (engine_new), imports the file (engine_import_file) and polls the
// events every 8 ms, as the application does, until AUDIO_BUFFER_COMPLETED, every chunk
// installed by the poll. That process reports its processor time (user + system, all its threads) and its
// resident-set peak at that moment and is timed from its start until then; the tools are
// timed from their start until they exit. The cases alternate round by round, and each
// figure is the median of the rounds. The resident peak is printed against the WAV file's
// size (goal: at most 2.1 times: floats are twice the 16-bit samples, plus the summaries),
// whole and without what the process held before the import.
//
// Beside it, the warm figure: the same import through the decoding worker (the engine's
// importer, without the flat interface), from OpenFile to Completed with every chunk
// installed, timed as the second import in its process, after one that was dropped.
//
// The files are made with sox and lame in a temporary folder, the page cache is warmed before
// timing, and the folder is removed at the end.

#include <corvane_ffi.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "buffer/chunked_lpcm_buffer.h"
#include "import/audio_importer.h"
#include "sync/shared.h"

namespace {

using corvane_bench::ChildUsage;
using corvane_bench::measure_command;
using corvane_bench::median;

constexpr const char* kChildFlag = "--import-child";
constexpr int kReportFd = 3;  // where an import child writes its report
constexpr int kRounds = 7;
constexpr double kSeconds = 600.0;  // length of both files

constexpr const char* kWarmChildFlag = "--warm-child";

// What a child writes on kReportFd when it is done.
struct ChildReport {
  double wall = 0.0;  // the warm child's own figure (the import child's is taken outside)
  double user = 0.0;
  double system = 0.0;
  long peak_kib = 0;  // resident-set peak of the child's own memory (VmHWM)
  long base_kib = 0;  // resident set with the engine made, before the import
  long minor_faults = 0;
};

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), or 0. The kernel's own rusage
// peak is no use here: it also keeps the peak of the process that forked the child.
long status_kib(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  long value = 0;
  const std::size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
      value = std::strtol(line + n + 1, nullptr, 10);
      break;
    }
  }
  std::fclose(f);
  return value;
}

bool send_report(const ChildReport& report) {
  return write(kReportFd, &report, sizeof report) == static_cast<ssize_t>(sizeof report);
}

// The child: one import through the flat interface, as an application does it.
int import_child(const char* path) {
  EngineHandle* engine = engine_new();
  if (engine == nullptr) return 2;
  const long base_kib = status_kib("VmRSS");
  engine_import_file(engine, path);
  for (bool done = false; !done;) {
    EngineEventList* events = engine_events_poll(engine);
    bool failed = false;
    for (std::size_t i = 0; i < engine_events_len(events); ++i) {
      EngineEvent* event = engine_events_get(events, i);
      if (event->kind == ENGINE_EVENT_AUDIO_BUFFER_COMPLETED) done = true;
      if (event->kind == ENGINE_EVENT_AUDIO_BUFFER_FAILED) failed = true;
      engine_event_free(event);
    }
    engine_events_free(events);
    if (failed) return 3;
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(8));  // the application's poll
  }
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  const ChildReport report{0.0,      corvane_bench::seconds_of(r.ru_utime), corvane_bench::seconds_of(r.ru_stime),
                           status_kib("VmHWM"), base_kib, r.ru_minflt};
  if (!send_report(report)) return 4;
  // The engine stays as it would in the application; the process ends without tearing it down.
  _exit(0);
}

// Runs this program as a child with `flag` and `path` and returns its report, with the wall
// time from its start until the report came; a negative wall time when it failed.
ChildReport run_child(const char* flag, const std::string& path) {
  ChildReport failed;
  failed.wall = -1.0;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return failed;
  const auto begin = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    dup2(fds[1], kReportFd);
    execl("/proc/self/exe", "engine_import_bench", flag, path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  ChildReport report;
  std::size_t got = 0;
  while (pid > 0 && got < sizeof report) {
    const ssize_t n = read(fds[0], reinterpret_cast<char*>(&report) + got, sizeof report - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  const auto end = std::chrono::steady_clock::now();
  close(fds[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      got != sizeof report) {
    return failed;
  }
  if (report.wall == 0.0) report.wall = std::chrono::duration<double>(end - begin).count();
  return report;
}

double process_cpu_seconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return corvane_bench::seconds_of(r.ru_utime) + corvane_bench::seconds_of(r.ru_stime);
}

// One import through the decoding worker in this process, as the engine's poll does it; its
// wall time, or a negative value on failure. `cpu` gets this process's processor time for it.
double time_warm_import(const std::string& path, double& cpu) {
  vesk::DeferredDropCollector collector;
  double seconds = -1.0;
  const double cpu_before = process_cpu_seconds();
  {
    auto importer = vesk::AudioImporter::spawn();
    if (!importer) return -1.0;
    vesk::Shared<vesk::ChunkedLpcmBuffer> buffer;
    const auto begin = std::chrono::steady_clock::now();
    importer->send({vesk::OpenFile{path}, 0});
    for (bool done = false; !done;) {
      auto message = importer->try_receive();
      if (!message) {
        collector.collect_all();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        continue;
      }
      if (auto* opened = std::get_if<vesk::FileOpened>(&message->body)) {
        buffer = vesk::Shared<vesk::ChunkedLpcmBuffer>::make(collector, collector, vesk::AudioBufferId(path),
                                                             opened->channels, opened->sample_rate, opened->frames);
        importer->send({vesk::Decode{false, buffer}, 0});
      } else if (auto* chunk = std::get_if<vesk::ChunkDecoded>(&message->body)) {
        chunk->buffer->replace_chunk(chunk->chunk_index, std::move(chunk->chunk), collector);
      } else if (std::holds_alternative<vesk::Completed>(message->body)) {
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        cpu = process_cpu_seconds() - cpu_before;
        done = true;
      } else {
        std::printf("import failed: %s\n", std::get<vesk::Failed>(message->body).error.c_str());
        done = true;
      }
    }
  }
  collector.collect_all();
  return seconds;
}

// The warm child: two imports of the file in one process; reports the second.
int warm_child(const char* path) {
  double cpu = 0.0;
  if (time_warm_import(path, cpu) < 0.0) return 2;
  ChildReport report;
  report.wall = time_warm_import(path, cpu);
  if (report.wall < 0.0) return 3;
  report.user = cpu;  // user and system together
  return send_report(report) ? 0 : 4;
}

// The medians of one case over the rounds.
struct Series {
  std::vector<double> wall, cpu, user, system, peak_kib, base_kib, minor_faults;
  bool failed = false;

  void add(const ChildReport& r) {
    if (r.wall < 0.0) {
      failed = true;
      return;
    }
    wall.push_back(r.wall);
    cpu.push_back(r.user + r.system);
    user.push_back(r.user);
    system.push_back(r.system);
    peak_kib.push_back(static_cast<double>(r.peak_kib));
    base_kib.push_back(static_cast<double>(r.base_kib));
    minor_faults.push_back(static_cast<double>(r.minor_faults));
  }
  void add(const ChildUsage& u) {
    if (u.wall < 0.0) {
      failed = true;
      return;
    }
    wall.push_back(u.wall);
    cpu.push_back(u.cpu());
    user.push_back(u.user);
    system.push_back(u.system);
    peak_kib.push_back(static_cast<double>(u.peak_kib));
    minor_faults.push_back(static_cast<double>(u.minor_faults));
  }
  double m(const std::vector<double>& v) const { return failed ? -1.0 : median(v); }
};

void print_pair(const char* what, const char* theirs, const Series& ours, const Series& tool, const char* goal) {
  std::printf("%s\n", what);
  std::printf("  processor time (user + system): %.3f s (%.3f + %.3f) vs %s %.3f s (%.3f + %.3f), ratio %.2f%s\n",
              ours.m(ours.cpu), ours.m(ours.user), ours.m(ours.system), theirs, tool.m(tool.cpu), tool.m(tool.user),
              tool.m(tool.system), ours.m(ours.cpu) / tool.m(tool.cpu), goal);
  if (!ours.failed && !tool.failed) {
    const auto [our_low, our_high] = std::minmax_element(ours.cpu.begin(), ours.cpu.end());
    const auto [tool_low, tool_high] = std::minmax_element(tool.cpu.begin(), tool.cpu.end());
    std::printf("    over the rounds: %.3f .. %.3f s vs %.3f .. %.3f s (a fresh process's memory costs what the "
                "kernel takes to clear it, which varies)\n",
                *our_low, *our_high, *tool_low, *tool_high);
  }
  std::printf("  wall time: %.3f s vs %.3f s, ratio %.2f\n", ours.m(ours.wall), tool.m(tool.wall),
              ours.m(ours.wall) / tool.m(tool.wall));
  std::printf("  minor page faults: %.0f vs %.0f; resident peak %.1f MiB vs %.1f MiB\n", ours.m(ours.minor_faults),
              tool.m(tool.minor_faults), ours.m(ours.peak_kib) / 1024.0, tool.m(tool.peak_kib) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kChildFlag) == 0) return import_child(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], kWarmChildFlag) == 0) return warm_child(argv[2]);

  const auto dir = std::filesystem::temp_directory_path() / ("corvane-import-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string wav = (dir / "in.wav").string();
  const std::string mp3_source = (dir / "mp3_source.wav").string();
  const std::string mp3 = (dir / "in.mp3").string();
  const std::string length = std::to_string(static_cast<int>(kSeconds));

  corvane_bench::print_machine();

  using corvane_bench::time_command;
  if (time_command({"sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", length, "pinknoise", "vol",
                    "0.5"}) < 0 ||
      time_command({"sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", mp3_source, "synth", length, "pinknoise",
                    "vol", "0.5"}) < 0 ||
      time_command({"lame", "--quiet", "-b", "128", mp3_source, mp3}) < 0) {
    std::printf("could not make the input files with sox and lame\n");
    std::filesystem::remove_all(dir);
    return 1;
  }
  std::filesystem::remove(mp3_source);
  corvane_bench::warm(wav);
  corvane_bench::warm(mp3);
  const double wav_bytes = static_cast<double>(std::filesystem::file_size(wav));

  // Every import runs in a child, so that this process stays small: the kernel counts the
  // resident peak of a forked child from the parent's.
  Series wav_ours, wav_sox, mp3_ours, mp3_mpg123, wav_warm, mp3_warm;
  for (int round = 0; round < kRounds; ++round) {
    wav_ours.add(run_child(kChildFlag, wav));
    wav_sox.add(measure_command({"sox", wav, "-t", "f32", "/dev/null"}));
    mp3_ours.add(run_child(kChildFlag, mp3));
    mp3_mpg123.add(measure_command({"mpg123", "-q", "-s", "-e", "f32", mp3}));
    wav_warm.add(run_child(kWarmChildFlag, wav));
    mp3_warm.add(run_child(kWarmChildFlag, mp3));
  }
  std::filesystem::remove_all(dir);

  std::printf("\nmedians of %d rounds, each import in a fresh process\n", kRounds);
  print_pair("import of a 10-minute 44.1 kHz stereo 16-bit WAV", "sox in.wav -t f32 /dev/null", wav_ours, wav_sox,
             " (goal: at most 2.0)");
  std::printf("  resident peak / 16-bit WAV size: %.1f MiB / %.1f MiB, ratio %.2f (goal: at most 2.1)\n",
              wav_ours.m(wav_ours.peak_kib) / 1024.0, wav_bytes / (1024.0 * 1024.0),
              wav_ours.m(wav_ours.peak_kib) * 1024.0 / wav_bytes);
  std::printf("    of which the process with the engine made, before the import: %.1f MiB; the import's own: "
              "ratio %.2f\n",
              wav_ours.m(wav_ours.base_kib) / 1024.0,
              (wav_ours.m(wav_ours.peak_kib) - wav_ours.m(wav_ours.base_kib)) * 1024.0 / wav_bytes);
  print_pair("import of a 10-minute 128 kbit/s MP3 (lame)", "mpg123 -q -s -e f32 in.mp3 > /dev/null", mp3_ours,
             mp3_mpg123, " (goal: at most 1.2)");
  std::printf("  MP3 resident peak / the WAV's 16-bit size: ratio %.2f\n",
              mp3_ours.m(mp3_ours.peak_kib) * 1024.0 / wav_bytes);

  std::printf("\nwarm figure: the same imports through the decoding worker, each the second one in its process "
              "(medians)\n");
  std::printf("  WAV: wall %.3f s, processor %.3f s; processor / sox %.2f\n", wav_warm.m(wav_warm.wall),
              wav_warm.m(wav_warm.cpu), wav_warm.m(wav_warm.cpu) / wav_sox.m(wav_sox.cpu));
  std::printf("  MP3: wall %.3f s, processor %.3f s; processor / mpg123 %.2f\n", mp3_warm.m(mp3_warm.wall),
              mp3_warm.m(mp3_warm.cpu), mp3_warm.m(mp3_warm.cpu) / mp3_mpg123.m(mp3_mpg123.cpu));
  return 0;
}
