// The decoding worker: its messages for real files, the chunk loop, epochs and its life.

#include "import/audio_importer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "corvane/testing/stdout_capture.h"
#include "corvane/testing/test_files.h"
#include "corvane/testing/tools.h"
#include "sync/shared.h"

namespace {

using corvane::testing::run_tool;
using corvane::testing::StdoutCapture;
using corvane::testing::TempFolder;
using corvane::testing::write_bytes;
using vesk::AudioBufferId;
using vesk::AudioImporter;
using vesk::ChunkDecoded;
using vesk::ChunkedLpcmBuffer;
using vesk::Completed;
using vesk::Decode;
using vesk::DecoderCommand;
using vesk::DecoderMessage;
using vesk::DeferredDropCollector;
using vesk::Failed;
using vesk::FileOpened;
using vesk::kChunkFrames;
using vesk::OpenFile;
using vesk::Shared;

// The next message, waiting at most a generous while (the wait only bounds a hang).
std::optional<DecoderMessage> next_message(AudioImporter& importer) {
  // The sixty-second deadline only keeps a hung worker from blocking the test for ever; any
  // message that comes sooner is returned at once, so a normal run never waits this long.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < give_up) {
    // try_receive does not block, so the loop polls it and sleeps a millisecond between empty
    // tries instead of spinning.
    if (auto message = importer.try_receive()) return message;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // An empty result means the deadline passed with no message; callers turn it into a test failure
  // rather than waiting on.
  return std::nullopt;
}

// What the engine's poll does with the answers: makes the buffer on FileOpened, installs
// chunks, and collects every message until Completed or Failed.
struct Import {
  // The FileOpened answer, if one came; it stays empty when the worker failed before opening,
  // which the bad-input cases check.
  std::optional<FileOpened> opened;
  // Made on the test side from the opened format and handed back in Decode, as the engine does; it
  // stays empty when no FileOpened came.
  Shared<ChunkedLpcmBuffer> buffer;
  // Indices in the order their ChunkDecoded messages arrived, so a test can check both how many
  // chunks came and their order.
  std::vector<std::uint64_t> chunk_indices;
  // When import_file returns after an answer, exactly one of completed and failed is set; both
  // stay empty if next_message timed out.
  std::optional<Completed> completed;
  std::optional<Failed> failed;
};

// Drives one import in two round trips: OpenFile with the importer's current epoch, then, on
// FileOpened, a Decode carrying a freshly made buffer, then one installed chunk per ChunkDecoded
// until Completed or Failed ends the loop.
Import import_file(AudioImporter& importer, DeferredDropCollector& collector, const std::string& path,
                   bool from_recording = false) {
  Import result;
  // The command carries the importer's own epoch so the worker does not skip it as stale.
  importer.send({OpenFile{path}, importer.epoch()});
  for (;;) {
    auto message = next_message(importer);
    // A timeout records a failure but still returns what was gathered, so the caller's checks on
    // opened and completed show how far the import got.
    if (!message) {
      ADD_FAILURE() << "no answer for " << path;
      return result;
    }
    // Every answer must carry the epoch of the command it answers, including the chunks of the
    // Decode.
    EXPECT_EQ(message->epoch, importer.epoch());
    if (auto* opened = std::get_if<FileOpened>(&message->body)) {
      EXPECT_EQ(opened->path, path);
      result.opened = *opened;
      // The buffer's shape (channels, rate, frames) comes wholly from FileOpened; a later test
      // shows that a Decode into a buffer whose shape no longer matches the file fails.
      result.buffer = Shared<ChunkedLpcmBuffer>::make(collector, collector, AudioBufferId(path), opened->channels,
                                                      opened->sample_rate, opened->frames);
      // Decode is only sent once FileOpened has come, with from_recording passed through so that
      // Completed can echo it.
      importer.send({Decode{from_recording, result.buffer}, importer.epoch()});
    } else if (auto* chunk = std::get_if<ChunkDecoded>(&message->body)) {
      // The chunk must point at the very buffer sent in Decode; the comparison is between the two
      // handles.
      EXPECT_TRUE(chunk->buffer == result.buffer);
      result.chunk_indices.push_back(chunk->chunk_index);
      // Installing the chunk here mirrors the engine's poll: the chunk is moved out of the message
      // into its slot, with the same collector that made the buffer passed along.
      chunk->buffer->replace_chunk(chunk->chunk_index, std::move(chunk->chunk), collector);
    } else if (auto* completed = std::get_if<Completed>(&message->body)) {
      result.completed = *completed;
      return result;
    } else {
      // Any alternative not matched above is read as Failed; std::get throws if the body holds
      // something else.
      result.failed = std::get<Failed>(message->body);
      return result;
    }
  }
}

// A mono 16-bit WAV of `frames` frames whose sample f is (f % 1000) - 500, written by sox.
std::string make_counting_wav(const TempFolder& dir, const std::string& name, std::size_t frames) {
  // Each sample is (f % 1000) - 500, so values run from -500 to 499 and repeat every 1000 frames;
  // frame 1234, for one, holds -266.
  std::vector<std::int16_t> samples(frames);
  for (std::size_t f = 0; f < frames; ++f) samples[f] = static_cast<std::int16_t>(static_cast<int>(f % 1000) - 500);
  // Two bytes per 16-bit sample, in the host's byte order, which is what sox reads for s16 without
  // an endianness option.
  std::string raw(frames * 2, '\0');
  // The copy is skipped when there are no samples, so the zero-frame case writes an empty raw file
  // and sox makes a WAV with no data.
  if (frames > 0) std::memcpy(raw.data(), samples.data(), raw.size());
  // Every call writes the same raw file name; each conversion finishes before the next call
  // overwrites it.
  write_bytes(dir / "counting.raw", raw);
  const std::string path = dir / name;
  // The raw input has no header, so sox is told the sample type, rate and channel count
  // explicitly.
  EXPECT_TRUE(run_tool({"sox", "-t", "s16", "-r", "44100", "-c", "1", dir / "counting.raw", path}));
  return path;
}

// The float the importer must produce for frame f: the counting value divided by 32767; frame 0
// gives -500/32767. The tests compare against it exactly.
float counting_value(std::uint64_t f) { return static_cast<float>(static_cast<int>(f % 1000) - 500) / 32767.0f; }

// One worker imports four WAVs in turn; each case checks the reported format, the flag echoed in
// Completed, the chunk order, every sample and the zero padding of the last chunk.
TEST(AudioImporter, ChunksAndMessages) {
  TempFolder dir;
  DeferredDropCollector collector;
  StdoutCapture out;
  {
    auto importer = AudioImporter::spawn();
    ASSERT_TRUE(importer.has_value()) << importer.error();
    const struct {
      std::size_t frames;
      std::size_t chunks;
    } cases[] = {{16384, 1}, {16385, 2}, {0, 0}, {40000, 3}};
    for (const auto& c : cases) {
      const std::string path = make_counting_wav(dir, "count" + std::to_string(c.frames) + ".wav", c.frames);
      // Only the 40000-frame case is sent as from_recording, so the flag is seen echoed both as
      // true and as false.
      const Import got = import_file(*importer, collector, path, c.frames == 40000);
      ASSERT_TRUE(got.opened.has_value()) << c.frames;
      EXPECT_EQ(got.opened->frames, c.frames);
      EXPECT_EQ(got.opened->sample_rate, 44100u);
      EXPECT_EQ(got.opened->channels, 1u);
      ASSERT_TRUE(got.completed.has_value()) << c.frames << ": " << (got.failed ? got.failed->error : "");
      EXPECT_EQ(got.completed->path, path);
      EXPECT_EQ(got.completed->from_recording, c.frames == 40000);
      // The expected indices are 0 up to chunks - 1, so a skipped, repeated or out-of-order chunk
      // fails the comparison.
      std::vector<std::uint64_t> want(c.chunks);
      for (std::size_t i = 0; i < c.chunks; ++i) want[i] = i;
      EXPECT_EQ(got.chunk_indices, want) << c.frames;
      // Every frame is compared exactly; ASSERT stops at the first mismatch so one wrong chunk
      // does not flood the log.
      for (std::uint64_t f = 0; f < c.frames; ++f) ASSERT_EQ(got.buffer->sample(0, f), counting_value(f)) << f;
      if (c.chunks > 0) {
        // The last chunk is padded with zeros, the summary covers the whole chunk.
        auto last = got.buffer->acquire_chunk(c.chunks - 1);
        // acquire_chunk returns a handle whose value may be absent; the last chunk must have been
        // installed.
        ASSERT_TRUE(last->has_value());
        const auto& samples = (*last)->channels[0];
        ASSERT_EQ(samples.size(), kChunkFrames);
        // Padding starts at the file's last frame within the chunk: for 40000 frames it is 40000 -
        // 2 × 16384 = 7232, so samples 7232 to 16383 of chunk 2 must be zero; for 16384 frames k
        // starts at 16384 and the loop does nothing.
        for (std::size_t k = c.frames - (c.chunks - 1) * kChunkFrames; k < kChunkFrames; ++k) ASSERT_EQ(samples[k], 0.0f);
        // The chunk's summary levels must exist even for a chunk that is mostly padding.
        EXPECT_FALSE((*last)->levels.empty());
      }
    }
  }
  // Checked for the 16385-frame file: the logged region ends at the file's frame count, not at the
  // end of its second chunk.
  EXPECT_NE(out.text().find("[DEBUG] decoding completed for AudioBufferId(\"" + dir.path() +
                            "/count16385.wav\") for region AudioRegion { start: PositionInSamples(0), end: "
                            "PositionInSamples(16385) }\n"),
            std::string::npos);
  collector.collect_all();
  // After the importer's scope and collect_all, nothing the collector made may still be allocated;
  // a buffer or chunk kept by the worker or its queues would keep the count above zero.
  EXPECT_EQ(collector.allocation_count(), 0u) << "every handle is released";
}

TEST(AudioImporter, LeftSilentStereoHasAFlatSummaryAndSpeechDecodesAsSoxReadsIt) {
  TempFolder dir;
  DeferredDropCollector collector;
  // A one-second 440 Hz mono tone, the source of the stereo file below.
  ASSERT_TRUE(run_tool({"sox", "-n", "-r", "44100", "-c", "1", dir / "tone.wav", "synth", "1", "sine", "440"}));
  // remix 0 1 gives a silent left channel and puts the tone on the right, so channel 0 is flat and
  // channel 1 sounds.
  ASSERT_TRUE(run_tool({"sox", dir / "tone.wav", dir / "right.wav", "remix", "0", "1"}));
  ASSERT_TRUE(run_tool({"espeak-ng", "-w", dir / "speech.wav", "Importing a spoken file, chunk by chunk."}));
  std::string sox_ints;
  // sox's own decode of the speech file to raw 16-bit is the reference the import is compared
  // against, sample by sample.
  ASSERT_TRUE(run_tool({"sox", dir / "speech.wav", "-t", "s16", "-"}, &sox_ints));
  {
    auto importer = AudioImporter::spawn();
    ASSERT_TRUE(importer.has_value());

    const Import stereo = import_file(*importer, collector, dir / "right.wav");
    ASSERT_TRUE(stereo.completed.has_value());
    ASSERT_EQ(stereo.opened->channels, 2u);
    bool right_sounds = false;
    // At least one nonzero right sample shows the tone reached channel 1 of the buffer.
    for (std::uint64_t f = 0; f < stereo.opened->frames; ++f) right_sounds |= stereo.buffer->sample(1, f) != 0.0f;
    EXPECT_TRUE(right_sounds);
    // Every point at every level of every chunk's summary must be exactly zero even though the
    // right channel carries the tone, so the test requires the summary to follow the silent left
    // channel.
    for (std::size_t i = 0; i < stereo.buffer->chunk_count(); ++i) {
      auto chunk = stereo.buffer->acquire_chunk(i);
      for (const auto& [level, points] : (*chunk)->levels.levels())
        for (const auto& p : points) ASSERT_TRUE(p.min == 0.0f && p.max == 0.0f) << "level " << level;
    }

    const Import speech = import_file(*importer, collector, dir / "speech.wav");
    ASSERT_TRUE(speech.completed.has_value());
    // The importer must keep the file's own rate, the one espeak-ng wrote, rather than convert it.
    EXPECT_EQ(speech.opened->sample_rate, 22050u);
    EXPECT_EQ(speech.opened->channels, 1u);
    // Two bytes per sample; the division drops an odd trailing byte, if any.
    std::vector<std::int16_t> ints(sox_ints.size() / 2);
    std::memcpy(ints.data(), sox_ints.data(), ints.size() * 2);
    ASSERT_EQ(speech.opened->frames, ints.size());
    // Exact equality with ints[f] / 32767 pins the importer to the same scaling as counting_value.
    for (std::size_t f = 0; f < ints.size(); ++f) ASSERT_EQ(speech.buffer->sample(0, f), ints[f] / 32767.0f) << f;
  }
  collector.collect_all();
}

TEST(AudioImporter, BadInputFailsAndTheWorkerGoesOn) {
  TempFolder dir;
  DeferredDropCollector collector;
  // A FIFO named .wav: opening it for reading would block with no writer, and the worker is
  // expected to refuse it as not a regular file.
  ASSERT_EQ(::mkfifo((dir / "x.wav").c_str(), 0600), 0);
  // The .mp3 FIFO is expected to fail with the MP3 decoder's message instead of the regular-file
  // one.
  ASSERT_EQ(::mkfifo((dir / "x.mp3").c_str(), 0600), 0);
  // A zero-byte MP3 must fail the same way as the FIFO.
  write_bytes(dir / "empty.mp3", "");
  // The header is built with an explicit length of 44 because its bytes contain NULs, at which a
  // plain C string would stop.
  write_bytes(dir / "claims4GiB.wav", std::string("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00"
                                                  "\x44\xAC\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00"
                                                  "data\xFF\xFF\xFF\xFF",
                                                  44));
  // 20000 frames, which take two chunks of 16384.
  const std::string good = make_counting_wav(dir, "good.wav", 20000);
  {
    auto importer = AudioImporter::spawn();
    ASSERT_TRUE(importer.has_value());
    const struct {
      const char* name;
      const char* error;
    } cases[] = {
        {"x.wav", "not a regular file"},
        {"x.mp3", "failed to create MP3 decoder"},
        {"empty.mp3", "failed to create MP3 decoder"},
        {"missing.wav", "No such file or directory (os error 2)"},
        {"notes.txt", "unsupported format"},
    };
    // One worker handles every case in turn, so each failure must leave it ready for the next
    // command.
    for (const auto& c : cases) {
      const Import got = import_file(*importer, collector, dir / c.name);
      ASSERT_TRUE(got.failed.has_value()) << c.name;
      EXPECT_EQ(got.failed->path, dir / c.name);
      EXPECT_EQ(got.failed->error, c.error) << c.name;
      // A failed open sends no FileOpened, so import_file never made a buffer.
      EXPECT_FALSE(got.opened.has_value());
    }
    // A header claiming 4 GiB of data opens with the frames the file holds: none.
    const Import huge = import_file(*importer, collector, dir / "claims4GiB.wav");
    // The over-long claim must not become an error; the file simply opens with the frames it
    // holds.
    ASSERT_TRUE(huge.completed.has_value());
    EXPECT_EQ(huge.opened->frames, 0u);
    EXPECT_TRUE(huge.chunk_indices.empty());

    // The good file after all the failures shows the worker still serves; 20000 frames give two
    // chunks.
    const Import after = import_file(*importer, collector, good);
    ASSERT_TRUE(after.completed.has_value());
    EXPECT_EQ(after.chunk_indices.size(), 2u);

    // Replaced by garbage between OpenFile and Decode: Failed, no chunks.
    importer->send({OpenFile{good}, 0});
    auto opened = next_message(*importer);
    ASSERT_TRUE(opened && std::holds_alternative<FileOpened>(opened->body));
    // The rewrite falls between FileOpened and Decode, so the decode reads the new contents, not
    // the file that was opened.
    write_bytes(good, "this is no longer a WAV file");
    // The buffer is made by hand in the shape FileOpened reported for good.wav: mono, 44100 Hz,
    // 20000 frames.
    auto buffer = Shared<ChunkedLpcmBuffer>::make(collector, collector, AudioBufferId(good), 1, 44100, 20000);
    // Epoch 0 is used directly, as set_epoch was never called on this importer.
    importer->send({Decode{false, buffer}, 0});
    auto failed = next_message(*importer);
    ASSERT_TRUE(failed.has_value());
    ASSERT_TRUE(std::holds_alternative<Failed>(failed->body));
    EXPECT_EQ(std::get<Failed>(failed->body).error, "not a RIFF WAVE file");
    // A count of one means only this test holds the buffer: neither the worker nor a pending
    // message kept a copy.
    EXPECT_EQ(buffer.use_count(), 1u) << "the worker let go of the buffer";
  }
  collector.collect_all();
}

// A source plays at its file's rate: a rate the engine does not run at (a header claiming
// 1 Hz would make 10 s of samples last days, and an export of it never end) is refused.
TEST(AudioImporter, SampleRatesOutsideTheEnginesAreRefused) {
  TempFolder dir;
  DeferredDropCollector collector;
  // Writes a mono 16-bit PCM WAV with the given rate in its header, followed by 200 data bytes,
  // and returns its path.
  const auto wav_at = [&](std::uint32_t rate) {
    std::string header("RIFF\xEC\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00", 24);
    // The rate goes in least significant byte first, the byte order of WAV header fields.
    for (int i = 0; i < 4; ++i) header.push_back(static_cast<char>(rate >> (8 * i)));
    // The byte rate is the rate times 2 for one 16-bit channel, kept consistent so that only the
    // rate itself is unusual.
    const std::uint32_t bytes_per_second = rate * 2;
    for (int i = 0; i < 4; ++i) header.push_back(static_cast<char>(bytes_per_second >> (8 * i)));
    // The length 12 is given explicitly because the literal holds NUL bytes.
    header += std::string("\x02\x00\x10\x00" "data" "\xC8\x00\x00\x00", 12);
    header += std::string(200, '\x01');  // 100 frames
    const std::string path = dir / ("at" + std::to_string(rate) + ".wav");
    write_bytes(path, header);
    return path;
  };
  {
    auto importer = AudioImporter::spawn();
    ASSERT_TRUE(importer.has_value());
    // 1 and 23 lie below 24 and 768001 lies just above 768000; the next loop shows those two
    // bounds themselves are accepted.
    for (const std::uint32_t rate : {1u, 23u, 768001u}) {
      SCOPED_TRACE(rate);
      const Import got = import_file(*importer, collector, wav_at(rate));
      ASSERT_TRUE(got.failed.has_value());
      EXPECT_EQ(got.failed->error, "unsupported sample rate");
      EXPECT_FALSE(got.opened.has_value());
    }
    // The bounds open and decode all 100 frames, and the reported rate is the header's own.
    for (const std::uint32_t rate : {24u, 768000u}) {
      SCOPED_TRACE(rate);
      const Import got = import_file(*importer, collector, wav_at(rate));
      ASSERT_TRUE(got.completed.has_value());
      EXPECT_EQ(got.opened->sample_rate, rate);
      EXPECT_EQ(got.opened->frames, 100u);
    }
  }
  collector.collect_all();
}

// The buffer is made from what the file held at OpenFile. A file replaced meanwhile by one
// of another channel count or rate would fill it with chunks of the wrong shape: a mono
// chunk in a stereo buffer stops the program at the first read of its right channel, and
// another rate plays at the wrong speed. Such a Decode fails and sends no chunk.
TEST(AudioImporter, AFileReplacedByAnotherFormatBetweenOpenAndDecodeFails) {
  TempFolder dir;
  DeferredDropCollector collector;
  // Each tone is one second of 440 Hz, 16-bit, at the given rate and channel count.
  const auto sox_tone = [&](const std::string& name, const char* rate, const char* channels) {
    EXPECT_TRUE(
        run_tool({"sox", "-n", "-r", rate, "-c", channels, "-b", "16", dir / name, "synth", "1", "sine", "440"}));
  };
  sox_tone("stereo44.wav", "44100", "2");
  sox_tone("mono44.wav", "44100", "1");
  sox_tone("stereo22.wav", "22050", "2");
  // lame makes MP3 copies so that both the WAV and the MP3 decoder are checked against the same
  // changes.
  ASSERT_TRUE(run_tool({"lame", "--quiet", dir / "stereo44.wav", dir / "stereo44.mp3"}));
  ASSERT_TRUE(run_tool({"lame", "--quiet", dir / "mono44.wav", dir / "mono44.mp3"}));
  ASSERT_TRUE(run_tool({"lame", "--quiet", dir / "stereo22.wav", dir / "stereo22.mp3"}));
  const struct {
    const char* original;
    const char* replacement;
    const char* error;
  } cases[] = {
      {"stereo44.wav", "mono44.wav", "the file changed after it was opened: 1 channels at 44100 Hz"},
      {"stereo44.wav", "stereo22.wav", "the file changed after it was opened: 2 channels at 22050 Hz"},
      {"stereo44.mp3", "mono44.mp3", "the file changed after it was opened: 1 channels at 44100 Hz"},
      {"stereo44.mp3", "stereo22.mp3", "the file changed after it was opened: 2 channels at 22050 Hz"},
  };
  {
    auto importer = AudioImporter::spawn();
    ASSERT_TRUE(importer.has_value());
    for (const auto& c : cases) {
      // The original's three-letter extension is kept, so source.wav or source.mp3 picks the same
      // decoder for the original and for its replacement.
      const std::string ext = std::string(c.original).substr(std::string(c.original).size() - 3);
      const std::string path = dir / ("source." + ext);
      // Each case first puts the original's bytes at the shared path, so OpenFile sees a stereo
      // 44100 Hz file.
      write_bytes(path, corvane::testing::read_bytes(dir / c.original));
      importer->send({OpenFile{path}, 0});
      auto opened = next_message(*importer);
      ASSERT_TRUE(opened && std::holds_alternative<FileOpened>(opened->body)) << c.replacement;
      const FileOpened& format = std::get<FileOpened>(opened->body);
      // Every original is stereo at 44100 Hz, the shape the buffer is then made with.
      ASSERT_EQ(format.channels, 2u);
      ASSERT_EQ(format.sample_rate, 44100u);
      // The replacement is written between OpenFile and Decode, so only Decode sees it.
      write_bytes(path, corvane::testing::read_bytes(dir / c.replacement));
      auto buffer = Shared<ChunkedLpcmBuffer>::make(collector, collector, AudioBufferId(path), format.channels,
                                                    format.sample_rate, format.frames);
      importer->send({Decode{false, buffer}, 0});
      auto answer = next_message(*importer);
      ASSERT_TRUE(answer.has_value()) << c.replacement;
      // A chunk here means the worker decoded despite the changed format; the case is reported and
      // the rest of that decode is skipped.
      if (auto* chunk = std::get_if<ChunkDecoded>(&answer->body)) {
        ADD_FAILURE() << c.replacement << ": a chunk of " << chunk->chunk.channels.size()
                      << " channels for a buffer of " << buffer->channel_count();
        // Let the rest of this decode go by.
        while (auto more = next_message(*importer))
          if (!std::holds_alternative<ChunkDecoded>(more->body)) break;
        // The loop above reads until the first message that is not a chunk, or a timeout, so the
        // next case starts from an empty queue.
        continue;
      }
      ASSERT_TRUE(std::holds_alternative<Failed>(answer->body)) << c.replacement;
      // The error names the channel count and rate the replacement file has.
      EXPECT_EQ(std::get<Failed>(answer->body).error, c.error);
      EXPECT_EQ(buffer.use_count(), 1u) << "the worker let go of the buffer";
    }
  }
  collector.collect_all();
}

// A reader whose second read fails.
class FailingReader final : public vesk::FrameReader {
 public:
  // Two channels and 40000 frames, so a decode of it asks for three chunks.
  std::uint16_t channels() const noexcept override { return 2; }
  std::uint64_t total_frames() const noexcept override { return 40000; }
  // The second call returns an error; other calls fill channel 0 with each frame's absolute index
  // and channel 1 with -1.
  corvane::Result<void> read_channels(std::uint64_t start, std::size_t count, std::span<float* const> outs) override {
    if (++reads_ == 2) return corvane::fail("the disk went away");
    for (std::size_t f = 0; f < count; ++f) {
      // The absolute index lets a test check that a chunk was read from the right start frame.
      outs[0][f] = static_cast<float>(start + f);
      outs[1][f] = -1.0f;
    }
    return {};
  }

 private:
  // Counts every call, the failing one included.
  int reads_ = 0;
};

TEST(DecodeChunks, AReadErrorEndsWithFailedAndKeepsTheChunksSent) {
  DeferredDropCollector collector;
  {
    // decode_chunks is called directly on the test thread with a channel of its own, so its
    // messages can be read back one by one afterwards.
    auto [sender, receiver] = corvane::make_channel<DecoderMessage>();
    auto buffer = Shared<ChunkedLpcmBuffer>::make(collector, collector, AudioBufferId("/in/a.wav"), 2, 44100, 40000);
    FailingReader reader;
    // Epoch 7 and a check that always passes; decode_chunks returns after the failed read, with
    // its messages already queued.
    vesk::decode_chunks(reader, Decode{false, buffer}, 7, sender, [] { return true; });
    // The two holders are this test and the first chunk's message still waiting in the channel;
    // the Failed message holds no buffer.
    EXPECT_EQ(buffer.use_count(), 2u) << "only the chunk message holds the buffer";

    auto first = receiver.try_recv();
    ASSERT_TRUE(std::holds_alternative<DecoderMessage>(first));
    auto& chunk = std::get<ChunkDecoded>(std::get<DecoderMessage>(first).body);
    EXPECT_EQ(chunk.chunk_index, 0u);
    EXPECT_EQ(chunk.chunk.channels.size(), 2u);
    // Frame 16383 is the last of chunk 0 and, read from start 0, holds 16383.
    EXPECT_EQ(chunk.chunk.channels[0][16383], 16383.0f);
    EXPECT_EQ(chunk.chunk.channels[1][0], -1.0f);
    EXPECT_EQ(std::get<DecoderMessage>(first).epoch, 7u);

    auto second = receiver.try_recv();
    ASSERT_TRUE(std::holds_alternative<DecoderMessage>(second));
    const auto& failed = std::get<Failed>(std::get<DecoderMessage>(second).body);
    EXPECT_EQ(failed.path, "/in/a.wav");
    EXPECT_EQ(failed.error, "the disk went away");
    // Nothing follows Failed: try_recv reports an error instead of a Completed.
    EXPECT_TRUE(std::holds_alternative<corvane::RecvError>(receiver.try_recv())) << "no Completed";
  }
  collector.collect_all();
}

// Chunk samples start uninitialised: the frames past the file's end must still read as
// silence, also when the memory they get held other samples before (freed blocks of the
// chunk's size, made on this thread, are what the allocator hands out next).
TEST(DecodeChunks, FramesPastTheFilesEndAreZerosWhateverTheMemoryHeld) {
  // 20000 frames from the file in a 40000-frame buffer: chunk 1 is only partly filled and chunk 2
  // gets no frames from the file at all.
  class ShortReader final : public vesk::FrameReader {
   public:
    std::uint16_t channels() const noexcept override { return 2; }
    std::uint64_t total_frames() const noexcept override { return 20000; }
    corvane::Result<void> read_channels(std::uint64_t, std::size_t count, std::span<float* const> outs) override {
      std::fill_n(outs[0], count, 1.0f);
      std::fill_n(outs[1], count, -1.0f);
      return {};
    }
  };
  DeferredDropCollector collector;
  {
    auto [sender, receiver] = corvane::make_channel<DecoderMessage>();
    auto buffer = Shared<ChunkedLpcmBuffer>::make(collector, collector, AudioBufferId("/in/a.wav"), 2, 44100, 40000);
    {
      // Freed at the closing brace, just before decode_chunks allocates its chunks.
      std::vector<std::vector<float>> dirty;
      for (int i = 0; i < 8; ++i) dirty.emplace_back(kChunkFrames, 5.0f);
    }
    ShortReader reader;
    // The always-true check lets all three chunks through.
    vesk::decode_chunks(reader, Decode{false, buffer}, 0, sender, [] { return true; });
    for (std::size_t index = 0; index < 3; ++index) {
      auto message = receiver.try_recv();
      ASSERT_TRUE(std::holds_alternative<DecoderMessage>(message)) << index;
      const auto& chunk = std::get<ChunkDecoded>(std::get<DecoderMessage>(message).body);
      ASSERT_EQ(chunk.chunk_index, index);
      // Frames from the file in chunk index: 16384 for chunk 0, 20000 - 16384 = 3616 for chunk 1
      // and 0 for chunk 2, where the inner min keeps the unsigned subtraction from wrapping.
      const std::size_t delivered =
          std::min<std::size_t>(kChunkFrames, 20000 - std::min<std::size_t>(20000, index * kChunkFrames));
      for (std::size_t c = 0; c < 2; ++c) {
        const auto& samples = chunk.chunk.channels[c];
        ASSERT_EQ(samples.size(), kChunkFrames);
        // Every delivered frame carries the reader's value: 1 on the left, -1 on the right.
        EXPECT_EQ(std::count(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(delivered),
                             c == 0 ? 1.0f : -1.0f),
                  static_cast<std::ptrdiff_t>(delivered))
            << index;
        // Every frame past the delivered ones must read zero, whatever the reused memory held.
        EXPECT_EQ(std::count(samples.begin() + static_cast<std::ptrdiff_t>(delivered), samples.end(), 0.0f),
                  static_cast<std::ptrdiff_t>(kChunkFrames - delivered))
            << index;
      }
    }
  }
  collector.collect_all();
}

TEST(DecodeChunks, AnOlderEpochIsAbandonedBetweenChunks) {
  DeferredDropCollector collector;
  {
    auto [sender, receiver] = corvane::make_channel<DecoderMessage>();
    auto buffer = Shared<ChunkedLpcmBuffer>::make(collector, collector, AudioBufferId("/in/a.wav"), 2, 44100, 40000);
    FailingReader reader;  // fails on its second read, which never comes
    int checks = 0;
    // The check passes only on its first call, so the decode is current before chunk 0 and stale
    // before chunk 1.
    vesk::decode_chunks(reader, Decode{false, buffer}, 0, sender, [&] { return ++checks == 1; });
    // Two checks: the first lets chunk 0 through, the second ends the decode, so the reader is
    // read once and its failing second read never happens.
    EXPECT_EQ(checks, 2);
    EXPECT_TRUE(std::holds_alternative<DecoderMessage>(receiver.try_recv()));
    // A decode whose epoch went stale ends silently, with neither Failed nor Completed.
    EXPECT_TRUE(std::holds_alternative<corvane::RecvError>(receiver.try_recv())) << "no message after the chunk";
    // The received chunk message was a temporary and is gone, so a count of one shows
    // decode_chunks kept no handle.
    EXPECT_EQ(buffer.use_count(), 1u);
  }
  collector.collect_all();
}

TEST(AudioImporter, CommandsOfAnOlderEpochAreSkipped) {
  TempFolder dir;
  DeferredDropCollector collector;
  const std::string path = make_counting_wav(dir, "a.wav", 100);
  {
    auto importer = AudioImporter::spawn();
    ASSERT_TRUE(importer.has_value());
    // From now on, commands tagged with an epoch below 3 count as stale.
    importer->set_epoch(3);
    EXPECT_EQ(importer->epoch(), 3u);
    // Only a stale Decode ever carries this buffer, so its count shows whether the worker dropped
    // the handle.
    auto stale = Shared<ChunkedLpcmBuffer>::make(collector, collector, AudioBufferId(path), 1, 44100, 100);
    // Both epoch-2 commands must be skipped without any answer, so the first message must answer
    // the epoch-3 OpenFile.
    importer->send({OpenFile{path}, 2});
    importer->send({Decode{false, stale}, 2});
    importer->send({OpenFile{path}, 3});
    auto first = next_message(*importer);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->epoch, 3u);
    EXPECT_TRUE(std::holds_alternative<FileOpened>(first->body));
    EXPECT_EQ(stale.use_count(), 1u) << "the skipped Decode released its handle";
  }
  collector.collect_all();
}

TEST(AudioImporter, DestroyedMidDecodeItEndsOnceAndLetsGo) {
  TempFolder dir;
  DeferredDropCollector collector;
  // Two minutes of stereo: hundreds of chunks, so the importer most likely goes away mid-decode.
  ASSERT_TRUE(run_tool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", dir / "long.wav", "synth", "120", "sine", "300"}));
  StdoutCapture out;
  // 44100 × 120 = 5292000 frames, made by the test so it still holds the buffer once the importer
  // is gone.
  auto buffer = Shared<ChunkedLpcmBuffer>::make(collector, collector, AudioBufferId(dir / "long.wav"), 2, 44100,
                                                44100 * 120);
  std::optional<vesk::DecoderCommandSender> kept;
  {
    auto importer = AudioImporter::spawn();
    ASSERT_TRUE(importer.has_value());
    // A copy of the command sender outlives the importer and keeps the command queue open after
    // the worker has ended.
    kept = importer->command_sender();
    // The first of many decodes of the same file; the others are still queued when the
    // importer goes.
    for (int i = 0; i < 20; ++i) importer->send({Decode{false, buffer}, 0});
    auto first = next_message(*importer);
    // Waiting for one chunk makes sure the worker is inside a decode when the scope ends.
    ASSERT_TRUE(first && std::holds_alternative<ChunkDecoded>(first->body));
  }
  // The kept sender keeps the command queue alive: the worker must have emptied it.
  EXPECT_EQ(buffer.use_count(), 1u) << "neither the worker nor its queues hold the buffer";

  // A send through the kept sender after the importer is gone.
  kept->send({Decode{false, buffer}, 0});
  // The worker is gone, so the send fails, and the rejected command and its buffer handle are
  // dropped instead of staying in the queue.
  EXPECT_EQ(buffer.use_count(), 1u) << "the refused Decode released its handle";
  const std::string text = out.text();
  const std::string exit_line = "[DEBUG] exiting file decoding thread\n";
  const auto at = text.find(exit_line);
  ASSERT_NE(at, std::string::npos);
  // Searching again from just past the first hit must find nothing: the worker logs its exit once
  // even though it was stopped mid-decode.
  EXPECT_EQ(text.find(exit_line, at + 1), std::string::npos) << "printed once";
  // The failed send is logged as an error line.
  EXPECT_NE(text.find("[ERROR] failed to send command: sending on a closed channel\n"), std::string::npos);
  // The kept sender and the buffer are released before collect_all, so nothing the collector made
  // is still referenced.
  kept.reset();
  buffer.reset();
  collector.collect_all();
}

}  // namespace
