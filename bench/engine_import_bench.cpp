// The import of audio files through the decoding worker against independent decoders on the
// same files, in the same run:
//
//  - a 60-minute 44.1 kHz stereo 16-bit WAV, from OpenFile to Completed with every message
//    drained and every chunk installed as the engine's poll does, against
//    `sox in.wav -t f32 /dev/null` (goal: ratio at most 1.0);
//  - a 20-minute 128 kbit/s MP3 made by lame, the same way, against
//    `mpg123 -q -s -e f32 in.mp3 > /dev/null` (goal: ratio at most 1.1).
//
// The files are made with sox and lame in a temporary folder, the page cache is warmed before
// timing, each figure is the best of three runs, and the folder is removed at the end.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "buffer/chunked_lpcm_buffer.h"
#include "import/audio_importer.h"
#include "sync/shared.h"

namespace {

using corvane_bench::best_of_three;
using corvane_bench::print_ratio;
using corvane_bench::time_command;
using corvane_bench::warm;

// One import as the engine does it; its wall time in seconds, or a negative value on failure.
double time_import(const std::string& path) {
  vesk::DeferredDropCollector collector;
  double seconds = -1.0;
  {
    auto importer = vesk::AudioImporter::spawn();
    if (!importer) return -1.0;
    vesk::Shared<vesk::ChunkedLpcmBuffer> buffer;
    const auto begin = std::chrono::steady_clock::now();
    importer->send({vesk::OpenFile{path}, 0});
    for (bool done = false; !done;) {
      auto message = importer->try_receive();
      if (!message) {
        // The engine polls every 8 ms; polling more often keeps the measured end close to the
        // real one without spinning against the worker.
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

}  // namespace

int main() {
  const auto dir = std::filesystem::temp_directory_path() / ("corvane-import-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string wav = (dir / "in.wav").string();
  const std::string mp3_source = (dir / "mp3_source.wav").string();
  const std::string mp3 = (dir / "in.mp3").string();

  corvane_bench::print_machine();

  if (time_command({"sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "3600", "pinknoise", "vol",
                    "0.5"}) < 0 ||
      time_command({"sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", mp3_source, "synth", "1200", "pinknoise",
                    "vol", "0.5"}) < 0 ||
      time_command({"lame", "--quiet", "-b", "128", mp3_source, mp3}) < 0) {
    std::printf("could not make the input files with sox and lame\n");
    std::filesystem::remove_all(dir);
    return 1;
  }
  std::filesystem::remove(mp3_source);
  warm(wav);
  warm(mp3);

  const double wav_ours = best_of_three([&] { return time_import(wav); });
  const double wav_sox = best_of_three([&] { return time_command({"sox", wav, "-t", "f32", "/dev/null"}); });
  const double mp3_ours = best_of_three([&] { return time_import(mp3); });
  const double mp3_mpg123 = best_of_three([&] { return time_command({"mpg123", "-q", "-s", "-e", "f32", mp3}); });
  std::filesystem::remove_all(dir);

  std::printf("\n");
  print_ratio("import of a 60-minute 44.1 kHz stereo 16-bit WAV / sox in.wav -t f32 /dev/null", wav_ours, wav_sox,
              " (goal: at most 1.0)");
  if (wav_ours > 0.0) std::printf("  WAV import: %.0f x real time\n", 3600.0 / wav_ours);
  print_ratio("import of a 20-minute 128 kbit/s MP3 (lame) / mpg123 -q -s -e f32 in.mp3 > /dev/null", mp3_ours,
              mp3_mpg123, " (goal: at most 1.1)");
  if (mp3_ours > 0.0) std::printf("  MP3 import: %.0f x real time\n", 1200.0 / mp3_ours);
  return 0;
}
