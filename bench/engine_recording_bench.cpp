// Recording to WAV and the chapter tag against independent tools, in the same run:
//
//  - 60 minutes of 44.1 kHz stereo written by WavFileWriter in recording mode, in Writes of
//    8 ms (353 frames, the size of a drain at the engine's poll), the header and buffer
//    brought up to date after every Write, against
//    `sox -t f32 -r 44100 -c 2 in.f32 -b 16 out.wav` on the same samples (goal: not slower);
//  - a chapter tag inserted into a 200 MB MP3 (the frames of a short lame MP3 repeated)
//    against `cp --reflink=never` of the same file (goal: within 1.2 times), and against the
//    same copy followed by `sync` of the copy, since the insertion makes its file durable.
//
// The input files live in a temporary folder, are warmed into the page cache before timing,
// each figure is the best of three runs, and the folder is removed at the end.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "export/chapter_sequence.h"
#include "recording/wav_file_writer.h"

namespace {

using corvane_bench::best_of_three;
using corvane_bench::print_ratio;
using corvane_bench::time_command;
using corvane_bench::warm;

constexpr std::size_t kRate = 44100;
constexpr std::size_t kSeconds = 3600;
constexpr std::size_t kFramesPerWrite = 353;  // 8 ms at 44.1 kHz

// Writes 60 minutes of stereo noise as raw 32-bit floats.
bool make_f32(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> noise(-0.6f, 0.6f);
  std::vector<float> second(2 * kRate);
  for (std::size_t s = 0; s < kSeconds; ++s) {
    for (float& v : second) v = noise(rng);
    out.write(reinterpret_cast<const char*>(second.data()), static_cast<std::streamsize>(second.size() * 4));
  }
  return static_cast<bool>(out);
}

// The same samples, from the page cache, through the writer in recording mode.
double time_recording(std::span<const float> samples, const std::string& out) {
  const auto begin = std::chrono::steady_clock::now();
  auto writer = vesk::WavFileWriter::create(2, kRate, out, vesk::WavWriteMode::Recording);
  if (!writer) return -1.0;
  for (std::size_t i = 0; i < samples.size(); i += 2 * kFramesPerWrite) {
    const std::size_t n = std::min(2 * kFramesPerWrite, samples.size() - i);
    if (!writer->write(samples.subspan(i, n))) return -1.0;
  }
  if (!writer->finalize()) return -1.0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// A file of at least `bytes` made of the frames of `mp3` (without any ID3v2 tag) repeated.
bool make_long_mp3(const std::string& mp3, const std::string& out, std::size_t bytes) {
  std::ifstream in(mp3, std::ios::binary);
  std::string frames((std::istreambuf_iterator<char>(in)), {});
  if (frames.size() > 10 && frames.compare(0, 3, "ID3") == 0) {
    const std::size_t size = (std::size_t(frames[6] & 0x7F) << 21) | (std::size_t(frames[7] & 0x7F) << 14) |
                             (std::size_t(frames[8] & 0x7F) << 7) | std::size_t(frames[9] & 0x7F);
    frames.erase(0, 10 + size);
  }
  if (frames.empty()) return false;
  std::ofstream o(out, std::ios::binary);
  for (std::size_t written = 0; written < bytes; written += frames.size()) o.write(frames.data(), static_cast<std::streamsize>(frames.size()));
  return static_cast<bool>(o);
}

double time_insertion(const std::string& path, const std::vector<std::uint8_t>& tag) {
  const auto begin = std::chrono::steady_clock::now();
  if (!vesk::insert_id3_tag(path, tag)) return -1.0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

}  // namespace

int main() {
  const auto dir = std::filesystem::temp_directory_path() / ("corvane-recording-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string f32 = (dir / "in.f32").string();
  const std::string ours = (dir / "ours.wav").string();
  const std::string sox_out = (dir / "sox.wav").string();
  const std::string speech = (dir / "speech.wav").string();
  const std::string short_mp3 = (dir / "short.mp3").string();
  const std::string long_mp3 = (dir / "long.mp3").string();
  const std::string copy = (dir / "copy.mp3").string();

  corvane_bench::print_machine();

  if (!make_f32(f32) ||
      time_command({"espeak-ng", "-w", speech, "A short spoken file whose frames are repeated many times."}) < 0 ||
      time_command({"lame", "--quiet", speech, short_mp3}) < 0 || !make_long_mp3(short_mp3, long_mp3, 200u << 20)) {
    std::printf("could not make the input files\n");
    std::filesystem::remove_all(dir);
    return 1;
  }
  warm(f32);
  warm(long_mp3);

  // The writer reads the same samples from the page cache, as sox does.
  const int fd = ::open(f32.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  ::fstat(fd, &st);
  void* mapped = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) {
    std::printf("could not map the input\n");
    std::filesystem::remove_all(dir);
    return 1;
  }
  const std::span<const float> samples(static_cast<const float*>(mapped), static_cast<std::size_t>(st.st_size) / 4);

  const double record_ours = best_of_three([&] { return time_recording(samples, ours); });
  const double record_sox = best_of_three([&] {
    return time_command({"sox", "-t", "f32", "-r", "44100", "-c", "2", f32, "-b", "16", sox_out});
  });
  ::munmap(mapped, static_cast<std::size_t>(st.st_size));
  std::filesystem::remove(ours);
  std::filesystem::remove(sox_out);
  std::filesystem::remove(f32);

  // The tag's size hardly matters next to the 200 MB it goes in front of.
  const auto tag = vesk::make_chapter_tag(vesk::ChapterSequence({{"Chapter 1", 0.0, 0.0}}, vesk::PlaybackSequence()));
  const double insert_ours = tag ? best_of_three([&] { return time_insertion(long_mp3, *tag); }) : -1.0;
  const double insert_cp = best_of_three([&] { return time_command({"cp", "--reflink=never", long_mp3, copy}); });
  // The insertion makes the new file durable (fsync) before it takes the old one's place, and
  // cp does not: the same copy followed by `sync` of the copy is the like-for-like comparison.
  const double insert_cp_sync = best_of_three([&] {
    const double copied = time_command({"cp", "--reflink=never", long_mp3, copy});
    const double synced = copied < 0 ? -1.0 : time_command({"sync", copy});
    return synced < 0 ? -1.0 : copied + synced;
  });
  std::filesystem::remove_all(dir);

  std::printf("\n");
  print_ratio("60 minutes of 44.1 kHz stereo to WAV in recording mode, 8 ms Writes / sox -t f32 ... -b 16 out.wav",
              record_ours, record_sox, " (goal: at most 1.0)");
  print_ratio("chapter tag inserted into a 200 MB MP3 / cp --reflink=never of the same file", insert_ours, insert_cp,
              " (goal: at most 1.2)");
  print_ratio("chapter tag inserted into a 200 MB MP3 / cp --reflink=never, then sync of the copy", insert_ours,
              insert_cp_sync, " (the same durability on both sides)");
  return 0;
}
