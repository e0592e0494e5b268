// The signal path of one block: voices reading real chunked buffers, track strips (voice,
// slots, fade envelope, gain, meter) and the master strip.

#include "signals/channel_strips/channel_output.h"
#include "signals/channel_strips/master_output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "playback/fade_gain.h"
#include "signals/voice.h"
#include "support/spy_plugin.h"
#include "support/test_buffers.h"

using vesk::ChannelStripState;
using vesk::MasterStripState;
using vesk::Resampler;
using vesk::StereoFrame;
using vesk::Voice;

namespace {

struct Scratch {
  std::vector<float> left = std::vector<float>(256);
  std::vector<float> right = std::vector<float>(256);
  std::vector<float> interleave = std::vector<float>(512);
  vesk::VoiceScratch voice() { return {left, right}; }
};

float wobble(std::uint16_t c, std::uint64_t f) {
  const float v = static_cast<float>(std::sin(static_cast<double>(f) * 0.013) * 0.8);
  return c == 0 ? v : -0.5f * v;
}

}  // namespace

TEST(Voice, ReadsChunkSpansAsSampleBySampleReadsWould) {
  vesk::DeferredDropCollector collector;
  {
    // 40000 frames: chunk 0 and 2 decoded, chunk 1 still empty in the second buffer.
    auto full = vesk_test::make_filled_buffer(collector, "/full.wav", 2, 48000, 40000, wobble);
    auto partial = vesk_test::make_empty_buffer(collector, "/partial.wav", 2, 48000, 40000);
    for (std::size_t index : {0u, 2u}) {
      std::vector<std::vector<float>> data(2, std::vector<float>(vesk::kChunkFrames));
      for (std::uint16_t c = 0; c < 2; ++c)
        for (std::uint64_t k = 0; k < vesk::kChunkFrames; ++k) data[c][k] = wobble(c, index * vesk::kChunkFrames + k);
      partial->replace_chunk(index, vesk::LpcmDataChunk::from_channels(std::move(data)), collector);
    }

    Scratch scratch;
    for (const auto* buffer : {&full, &partial}) {
      // Device rates from half to three times the source's step, on stereo and mono devices.
      for (const auto& [rate, channels] : std::initializer_list<std::pair<std::uint32_t, std::uint16_t>>{
               {48000, 2}, {44100, 2}, {96000, 2}, {22050, 2}, {16000, 2}, {44100, 1}, {16000, 1}}) {
        const Resampler resampler(rate, channels);
        // Positions that cross the chunk boundaries at 16384 and 32768 and the end at 40000.
        for (double frame : {0.0, 16370.0, 16383.7, 32760.0, 39990.0, 50000.0}) {
          Voice voice;
          voice.buffer = *buffer;
          voice.source_position = frame / 48000.0;
          voice.offset = 3.0 / rate;
          std::vector<StereoFrame> got(32, StereoFrame{7, 7}), want(32, StereoFrame{9, 9});
          vesk::read_voice(voice, rate, scratch.voice(), resampler, got);
          const vesk::SourceReadPosition at{voice.offset, voice.source_position};
          if (rate == 48000)
            vesk::read_at_device_rate(**buffer, rate, at, scratch.voice(), want);
          else
            resampler.read(**buffer, 48000, at, want);
          for (std::size_t i = 0; i < 32; ++i) {
            ASSERT_EQ(got[i].left, want[i].left) << rate << " " << frame << " " << i;
            ASSERT_EQ(got[i].right, want[i].right) << rate << " " << frame << " " << i;
          }
          if (buffer == &partial && frame == 16370.0 && rate == 48000 && channels == 2) {
            EXPECT_NE(got[16].left, 0.0f);  // frame 16383, decoded
            EXPECT_EQ(got[17].left, 0.0f);  // frame 16384 lies in the empty chunk
          }
        }
      }
    }
  }
  collector.collect_all();
  EXPECT_EQ(collector.allocation_count(), 0u);
}

namespace {

// One decoded chunk whose every sample is `value`.
vesk::LpcmDataChunk constant_chunk(std::uint16_t channels, float value) {
  return vesk::LpcmDataChunk::from_channels(
      std::vector<std::vector<float>>(channels, std::vector<float>(vesk::kChunkFrames, value)));
}

}  // namespace

TEST(Voice, KeepsItsChunkAcrossBlocksOnlyWhileItIsCurrent) {
  vesk::DeferredDropCollector collector;
  {
    auto buffer = vesk_test::make_empty_buffer(collector, "/v.wav", 1, 44100, 3 * vesk::kChunkFrames);
    buffer->replace_chunk(0, constant_chunk(1, 1.0f), collector);
    const Resampler resampler(44100, 2);
    Scratch scratch;
    Voice voice;
    voice.buffer = buffer;
    std::vector<StereoFrame> out(32);

    vesk::read_voice(voice, 44100, scratch.voice(), resampler, out);
    EXPECT_EQ(out[0].left, 1.0f);
    collector.collect_all();
    const std::size_t live = collector.allocation_count();

    // Replaced between two blocks: the next block reads the new chunk, and the old one is
    // let go of by the voice (so the collector reclaims it).
    buffer->replace_chunk(0, constant_chunk(1, 2.0f), collector);
    EXPECT_EQ(collector.collect_all(), 0u);  // the voice still holds the old chunk
    vesk::read_voice(voice, 44100, scratch.voice(), resampler, out);
    EXPECT_EQ(out[0].left, 2.0f);
    EXPECT_EQ(out[31].right, 2.0f);
    EXPECT_EQ(collector.collect_all(), 1u);
    EXPECT_EQ(collector.allocation_count(), live);

    // Another buffer, then no buffer: every chunk handle is let go of.
    auto other = vesk_test::make_filled_buffer(collector, "/o.wav", 1, 44100, 100,
                                               [](std::uint16_t, std::uint64_t) { return 3.0f; });
    voice.buffer = other;
    vesk::read_voice(voice, 44100, scratch.voice(), resampler, out);
    EXPECT_EQ(out[0].left, 3.0f);
    voice.clear();
    vesk::read_voice(voice, 44100, scratch.voice(), resampler, out);
    EXPECT_EQ(out[0].left, 0.0f);
    buffer.reset();
    other.reset();
    collector.collect_all();
    collector.collect_all();
    EXPECT_EQ(collector.allocation_count(), 0u);
  }
}

TEST(Voice, AMovedCursorHandsItsChunkOverAndKeepsNoPointerIntoIt) {
  vesk::DeferredDropCollector collector;
  {
    auto buffer = vesk_test::make_empty_buffer(collector, "/m.wav", 1, 44100, 100);
    buffer->replace_chunk(0, constant_chunk(1, 1.0f), collector);
    vesk::ChunkCursor from(*buffer);
    EXPECT_EQ(from.sample(0, 5), 1.0f);
    vesk::ChunkCursor to(std::move(from));
    EXPECT_EQ(to.sample(0, 6), 1.0f);

    // The chunk is replaced and, once `to` lets go, freed: the moved-from cursor reads
    // nothing rather than the freed chunk.
    buffer->replace_chunk(0, constant_chunk(1, 2.0f), collector);
    to.release();
    collector.collect_all();
    EXPECT_EQ(from.sample(0, 5), 0.0f);
    from.begin_read(*buffer);
    EXPECT_EQ(from.sample(0, 5), 2.0f);

    vesk::ChunkCursor assigned;
    assigned = std::move(from);
    EXPECT_EQ(from.sample(0, 5), 0.0f);
    assigned.begin_read(*buffer);
    EXPECT_EQ(assigned.sample(0, 5), 2.0f);
  }
  collector.collect_all();
  EXPECT_EQ(collector.allocation_count(), 0u);
}

TEST(Voice, ReadsWhileChunksAreReplacedSeeOneWholeChunkPerBlock) {
  vesk::DeferredDropCollector collector;
  {
    auto buffer = vesk_test::make_empty_buffer(collector, "/live.wav", 2, 48000, vesk::kChunkFrames);
    buffer->replace_chunk(0, constant_chunk(2, 1.0f), collector);
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::atomic<int> replacements{0};
    std::thread audio([&] {
      const Resampler resampler(44100, 2);
      Scratch scratch;
      Voice voice;
      voice.buffer = buffer;
      std::vector<StereoFrame> out(32);
      float last = 1.0f;
      // Keep reading until the other thread has replaced the chunk a good many times, however
      // the two threads happen to be scheduled.
      for (int block = 0; block < 20000 || replacements.load() < 100; ++block) {
        voice.source_position = static_cast<double>(block % 400) * 32.0 / 48000.0;
        vesk::read_voice(voice, block % 2 ? 44100 : 48000, scratch.voice(), resampler, out);
        // Each block reads one installed chunk, and never an older one than before.
        for (const StereoFrame& f : out)
          if (f.left != out[0].left || f.right != out[0].left || f.left < last) bad.fetch_add(1);
        last = out[0].left;
      }
      voice.clear();
      done.store(true);
    });
    float version = 1.0f;
    while (!done.load()) {
      version += 1.0f;
      buffer->replace_chunk(0, constant_chunk(2, version), collector);
      collector.collect_all();
      replacements.fetch_add(1);
    }
    audio.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GE(replacements.load(), 100);
  }
  collector.collect_all();
  EXPECT_EQ(collector.allocation_count(), 0u);
}

TEST(ChannelStrip, RampAt48kPlaysAt44k1ExactlyAndAClipStartingInTheBlockLeadsWithSilence) {
  vesk::DeferredDropCollector collector;
  {
    const auto ramp48 = vesk_test::make_filled_buffer(collector, "/ramp48.wav", 1, 48000, 200000,
                                                      [](std::uint16_t, std::uint64_t f) { return float(f); });
    const auto ramp44 =
        vesk_test::make_filled_buffer(collector, "/ramp44.wav", 2, 44100, 200000,
                                      [](std::uint16_t c, std::uint64_t f) { return c ? -float(f) : float(f); });
    ChannelStripState strip(44100, 256, 2);
    const Resampler resampler(44100, 2);
    Scratch scratch;
    std::vector<StereoFrame> frames(32);

    // Running clip, resampled: frame i reads the source at i x 48000/44100 + base.
    Voice voice;
    voice.buffer = ramp48;
    voice.source_position = 1.25;  // base 60000
    voice.block_time = 11.0;
    voice.clip_start = 10.0;
    voice.clip_end = 20.0;
    strip.process(voice, scratch.voice(), resampler, scratch.interleave, frames);
    for (std::size_t i = 0; i < 32; ++i) {
      const double v = static_cast<double>(i) * (48000.0 / 44100.0) + 60000.0;
      EXPECT_FLOAT_EQ(frames[i].left, static_cast<float>(v)) << i;
      EXPECT_EQ(frames[i].right, frames[i].left) << i;  // mono source on both sides
    }

    // A clip starting 10 frames into the block, at the device's rate.
    voice.buffer = ramp44;
    voice.offset = 10.0 / 44100.0;
    voice.source_position = 0.5;  // frame 22050
    voice.block_time = 3.0;
    voice.clip_start = 3.0 + 10.0 / 44100.0;
    voice.clip_end = 9.0;
    strip.process(voice, scratch.voice(), resampler, scratch.interleave, frames);
    for (std::size_t i = 0; i < 10; ++i) {
      EXPECT_EQ(frames[i].left, 0.0f) << i;
      EXPECT_EQ(frames[i].right, 0.0f) << i;
    }
    for (std::size_t i = 10; i < 32; ++i) {
      EXPECT_EQ(frames[i].left, static_cast<float>(22050 + i - 10)) << i;
      EXPECT_EQ(frames[i].right, -static_cast<float>(22050 + i - 10)) << i;
    }
  }
  collector.collect_all();
}

TEST(ChannelStrip, FadeComesAfterThePluginsAndGainAfterTheFade) {
  vesk::DeferredDropCollector collector;
  {
    const auto half = vesk_test::make_filled_buffer(collector, "/half.wav", 2, 48000, 96000,
                                                    [](std::uint16_t, std::uint64_t) { return 0.5f; });
    vesk_test::SpyPlugin dc;
    dc.add = 0.25f;
    dc.record = false;
    const Resampler resampler(48000, 2);
    Scratch scratch;

    // The clip ends in the middle of the block, inside a fade-out of 8 frames.
    ChannelStripState playing(48000, 256, 2);
    playing.slots[2].callback = &vesk_test::spy_plugin_process;
    playing.slots[2].instance.store(dc.handle());
    playing.gain.store(0.5f);
    Voice voice;
    voice.buffer = half;
    voice.source_position = 1.0;
    voice.block_time = 1.0;
    voice.clip_start = 0.0;
    voice.clip_end = 1.0 + 15.5 / 48000.0;
    voice.fade_out = 8.0 / 48000.0;
    std::vector<StereoFrame> frames(32);
    playing.process(voice, scratch.voice(), resampler, scratch.interleave, frames);
    for (std::size_t i = 0; i < 32; ++i) {
      const double t = 1.0 + static_cast<double>(i) / 48000.0;
      const float g =
          static_cast<float>(vesk::fade_gain(t, 0.0, voice.clip_end, voice.fade_in, voice.clip_end - voice.fade_out));
      const float expected = (0.5f + 0.25f) * g * 0.5f;
      EXPECT_FLOAT_EQ(frames[i].left, expected) << i;
      EXPECT_FLOAT_EQ(frames[i].right, expected) << i;
      if (i >= 16) {
        EXPECT_EQ(frames[i].left, 0.0f) << "plugin output after the clip is silenced";
      }
    }
    EXPECT_NE(frames[10].left, frames[0].left);  // inside the fade-out

    // A track without a clip passes the plugin's tail unfaded (gain still applies).
    ChannelStripState tail(48000, 256, 2);
    tail.slots[0].callback = &vesk_test::spy_plugin_process;
    tail.slots[0].instance.store(dc.handle());
    tail.gain.store(0.5f);
    Voice silent;
    tail.process(silent, scratch.voice(), resampler, scratch.interleave, frames);
    for (const StereoFrame& f : frames) {
      EXPECT_EQ(f.left, 0.125f);
      EXPECT_EQ(f.right, 0.125f);
    }
    EXPECT_FLOAT_EQ(tail.meter.left.published_average(), 0.01f * 0.125f);
    EXPECT_EQ(dc.call_count(), 2u);
  }
  collector.collect_all();
}

// A fade that starts or ends inside a block, in a clip that goes on past it: the block is
// not one of the untouched ones, and each frame gets the envelope's gain at its own time,
// sample for sample.
TEST(ChannelStrip, AFadeBoundaryInsideABlockFollowsTheEnvelopeSampleForSample) {
  constexpr std::uint32_t kRate = 48000;
  std::vector<double> offsets(32);
  for (std::size_t i = 0; i < offsets.size(); ++i) offsets[i] = static_cast<double>(i) / kRate;
  const struct {
    const char* name;
    double block_time;
  } cases[] = {
      {"fade-out starts inside", 1.5 - 10.3 / kRate},
      {"fade-out starts before the last frame", 1.5 - 30.5 / kRate},
      {"fade-in ends inside", 0.25 - 20.6 / kRate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Voice voice;
    voice.block_time = c.block_time;
    voice.clip_start = 0.0;
    voice.clip_end = 2.0;
    voice.fade_in = 0.25;
    voice.fade_out = 0.5;
    std::vector<StereoFrame> frames(32, StereoFrame{1.0f, -1.0f});
    vesk::apply_fade_envelope(voice, kRate, frames, offsets);
    std::size_t faded = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const float g = static_cast<float>(vesk::fade_gain(c.block_time + offsets[i], 0.0, 2.0, 0.25, 1.5));
      EXPECT_EQ(frames[i].left, g) << i;
      EXPECT_EQ(frames[i].right, -g) << i;
      faded += g < 1.0f;
    }
    EXPECT_GT(faded, 0u);
    EXPECT_LT(faded, frames.size());
  }
}

TEST(ChannelStrip, StripWithoutChannelsNeverCallsItsPlugins) {
  vesk_test::SpyPlugin spy;
  ChannelStripState strip(44100, 256, 0);
  ASSERT_EQ(strip.channel_count, 0);
  for (auto& slot : strip.slots) {
    slot.callback = &vesk_test::spy_plugin_process;
    slot.instance.store(spy.handle());
  }
  const Resampler resampler(44100, 0);
  Scratch scratch;
  std::vector<StereoFrame> frames(32, StereoFrame{1, 1});
  Voice silent;
  strip.process(silent, scratch.voice(), resampler, scratch.interleave, frames);
  EXPECT_EQ(spy.call_count(), 0u);
  for (const StereoFrame& f : frames) EXPECT_EQ(f.left, 0.0f);

  EXPECT_EQ(ChannelStripState(44100, 256, 6).channel_count, 2);
  EXPECT_EQ(MasterStripState(44100, 256, 6).channel_count, 2);
}

TEST(MasterStrip, SumsTracksInOrderThenSlotsThenGainThenMeter) {
  // A whole block, and shorter ones whose values do not fill the last group of 16.
  for (const std::size_t n : {std::size_t{32}, std::size_t{29}, std::size_t{3}}) {
    SCOPED_TRACE(n);
    std::vector<std::vector<StereoFrame>> tracks(16, std::vector<StereoFrame>(32));
    for (std::size_t t = 0; t < 16; ++t)
      for (std::size_t i = 0; i < 32; ++i) tracks[t][i] = {0.001f * float(t + 1), -0.002f * float(i)};
    // Order shows: (1e8 + 1) - 1e8 is 0 in 32-bit floats, while (1e8 - 1e8) + 1 would be 1;
    // frame 1 shows it in the short blocks' last group.
    for (const std::size_t i : {std::size_t{1}, std::size_t{5}}) {
      tracks[0][i].left = 1e8f;
      tracks[1][i].left = 1.0f;
      tracks[2][i].left = -1e8f;
      for (std::size_t t = 3; t < 16; ++t) tracks[t][i].left = 0.0f;
    }

    vesk_test::SpyPlugin dc;
    dc.add = 1.0f;
    MasterStripState master(44100, 256, 2);
    master.slots[3].callback = &vesk_test::spy_plugin_process;
    master.slots[3].instance.store(dc.handle());
    master.gain.store(0.5f);
    std::vector<float> interleave(512);
    std::vector<StereoFrame> out(n);
    master.process(tracks, interleave, out);

    for (std::size_t i = 0; i < n; ++i) {
      float left = 0.0f, right = 0.0f;
      for (std::size_t t = 0; t < 16; ++t) {
        left += tracks[t][i].left;
        right += tracks[t][i].right;
      }
      EXPECT_EQ(out[i].left, (left + 1.0f) * 0.5f) << i;
      EXPECT_EQ(out[i].right, (right + 1.0f) * 0.5f) << i;
    }
    EXPECT_EQ(out[1].left, 0.5f);
    EXPECT_GT(master.meter.left.published_average(), 0.0f);
    EXPECT_GT(master.meter.right.published_peak(), 0.0f);
  }
}

TEST(MasterStrip, MonoDeviceSlotOutputReachesBothSides) {
  std::vector<std::vector<StereoFrame>> tracks(16, std::vector<StereoFrame>(8, StereoFrame{0.1f, 0.7f}));
  vesk_test::SpyPlugin spy;
  spy.scale = 2.0f;
  MasterStripState master(44100, 256, 1);
  master.slots[0].callback = &vesk_test::spy_plugin_process;
  master.slots[0].instance.store(spy.handle());
  std::vector<float> interleave(256);
  std::vector<StereoFrame> out(8);
  master.process(tracks, interleave, out);
  ASSERT_EQ(spy.calls().size(), 1u);
  EXPECT_EQ(spy.calls()[0].channels, 1);
  EXPECT_EQ(spy.calls()[0].input.size(), 8u);
  float left = 0.0f;
  for (int t = 0; t < 16; ++t) left += 0.1f;
  for (const StereoFrame& f : out) {
    EXPECT_EQ(f.left, 2.0f * left);
    EXPECT_EQ(f.right, 2.0f * left);
  }
}
