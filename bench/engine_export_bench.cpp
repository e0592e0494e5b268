// The export worker against independent tools on the same project, in the same run. The
// project: four tracks, each one 10-minute 44.1 kHz stereo source (no resampling) from 0 s
// to its end, unity gains, no plugins.
//
//  - Export to MP3, from Start to Finished, against `lame --quiet in.wav out.mp3` encoding
//    the WAV export of the same project with the command's defaults, which are the
//    library's (goal: ratio at most 1.1: encoding dominates, the worker adds almost nothing).
//  - Export to 16-bit WAV against `sox -m` mixing the four source files into a 16-bit WAV
//    (goal: ratio below 1).
//
// The sources are made with sox in a temporary folder and decoded into the engine's buffers
// before timing; each figure is the best of three runs; the folder is removed at the end.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "buffer/chunked_lpcm_buffer.h"
#include "buffer/lpcm_data_chunk.h"
#include "codec/audio_file_reader.h"
#include "export/audio_exporter.h"
#include "playback/playback_sequence.h"
#include "sync/shared.h"

namespace {

using corvane_bench::best_of_three;
using corvane_bench::print_ratio;
using corvane_bench::time_command;

constexpr double kSeconds = 600.0;

// The whole file decoded into a buffer, chunk by chunk, as the decoding worker fills it.
vesk::Shared<vesk::ChunkedLpcmBuffer> load(vesk::DeferredDropCollector& collector, const std::string& path) {
  auto reader = vesk::open_audio_file(path);
  if (!reader) return {};
  const std::uint16_t channels = reader->channels();
  const std::uint64_t frames = reader->total_frames();
  auto buffer = vesk::Shared<vesk::ChunkedLpcmBuffer>::make(collector, collector, vesk::AudioBufferId(path), channels,
                                                            reader->sample_rate(), frames);
  for (std::uint64_t s = 0; s < frames; s += vesk::kChunkFrames) {
    std::vector<std::vector<float>> samples(channels, std::vector<float>(vesk::kChunkFrames, 0.0f));
    std::vector<float*> outs;
    for (auto& c : samples) outs.push_back(c.data());
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(vesk::kChunkFrames, frames - s));
    if (!reader->read_channels(s, count, outs)) return {};
    buffer->replace_chunk(s / vesk::kChunkFrames, vesk::LpcmDataChunk::from_channels(std::move(samples)), collector);
  }
  return buffer;
}

// One export as the engine runs it, its messages drained as the poll does; the wall time in
// seconds, or a negative value on failure.
double time_export(vesk::AudioExporter& exporter, const vesk::Shared<vesk::PlaybackSequence>& sequence,
                   const std::string& path, bool is_mp3) {
  auto job = vesk::build_export_job(path, is_mp3, 2, 44100, 256, std::nullopt, sequence, nullptr, {});
  if (!job) return -1.0;
  const auto begin = std::chrono::steady_clock::now();
  exporter.send({vesk::ExportCommand::Start{std::move(*job)}});
  for (;;) {
    auto message = exporter.try_receive();
    if (!message) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      continue;
    }
    if (auto* finished = std::get_if<vesk::ExportMessage::Finished>(&message->body)) {
      if (finished->error) {
        std::printf("export failed: %s\n", finished->error->c_str());
        return -1.0;
      }
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    if (auto* failed = std::get_if<vesk::ExportMessage::StartFailed>(&message->body)) {
      std::printf("export failed to start: %s\n", failed->error.c_str());
      return -1.0;
    }
  }
}

}  // namespace

int main() {
  const auto dir = std::filesystem::temp_directory_path() / ("corvane-export-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  corvane_bench::print_machine();

  // Four different sources: speech-like noise bands and tones.
  const char* synths[4][3] = {{"pinknoise", "", ""}, {"sine", "220", ""}, {"brownnoise", "", ""}, {"sine", "330", ""}};
  std::vector<std::string> sources;
  for (int i = 0; i < 4; ++i) {
    sources.push_back((dir / ("track" + std::to_string(i) + ".wav")).string());
    std::vector<std::string> argv = {"sox",       "-q",           "-n",    "-r",
                                     "44100",     "-c",           "2",     "-b",
                                     "16",        sources.back(), "synth", std::to_string(static_cast<int>(kSeconds)),
                                     synths[i][0]};
    if (*synths[i][1]) argv.push_back(synths[i][1]);
    argv.insert(argv.end(), {"vol", "0.2"});
    if (time_command(argv) < 0) {
      std::printf("could not make the sources with sox\n");
      std::filesystem::remove_all(dir);
      return 1;
    }
  }

  vesk::DeferredDropCollector collector;
  {
    vesk::PlaybackClipList clips(4);
    for (std::size_t i = 0; i < 4; ++i) {
      auto buffer = load(collector, sources[i]);
      if (!buffer) {
        std::printf("could not load %s\n", sources[i].c_str());
        return 1;
      }
      clips.track_mut(i).push_back({buffer, 0.0, 0.0, kSeconds, 0.0, 0.0});
    }
    const auto sequence =
        vesk::Shared<vesk::PlaybackSequence>::make(collector, vesk::PlaybackSequence(std::move(clips)));
    auto exporter = vesk::AudioExporter::spawn();
    if (!exporter) return 1;

    const std::string wav = (dir / "export.wav").string();
    const std::string mp3 = (dir / "export.mp3").string();
    const double mp3_ours = best_of_three([&] { return time_export(*exporter, sequence, mp3, true); });
    const double wav_ours = best_of_three([&] { return time_export(*exporter, sequence, wav, false); });
    const double mp3_lame = best_of_three([&] {
      return time_command({"lame", "--quiet", wav, (dir / "lame.mp3").string()});
    });
    const double wav_sox = best_of_three([&] {
      return time_command(
          {"sox", "-m", sources[0], sources[1], sources[2], sources[3], "-b", "16", (dir / "sox.wav").string()});
    });

    std::printf("\n");
    print_ratio("export of a 10-minute 4-track project to MP3 / lame --quiet in.wav out.mp3", mp3_ours, mp3_lame,
                " (goal: at most 1.1)");
    if (mp3_ours > 0.0) std::printf("  MP3 export: %.0f x real time\n", kSeconds / mp3_ours);
    print_ratio("export of a 10-minute 4-track project to WAV / sox -m of the 4 sources into a 16-bit WAV", wav_ours,
                wav_sox, " (goal: below 1)");
    if (wav_ours > 0.0) std::printf("  WAV export: %.0f x real time\n", kSeconds / wav_ours);
  }
  collector.collect_all();
  std::filesystem::remove_all(dir);
  return 0;
}
