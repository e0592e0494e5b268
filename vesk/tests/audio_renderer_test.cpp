// The renderer through the real render entry: block cutting and capture, scheduling the
// voices from the playback sequence, the input, seeks during a block and the settings
// copies of re-preparation and export.

#include "engine/audio_renderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/audio_io_context.h"
#include "support/engine_rig.h"
#include "support/spy_plugin.h"
#include "support/test_buffers.h"

using vesk::PlaybackClip;
using vesk::PlaybackClipList;
using vesk::PlaybackSequence;
using vesk::StereoFrame;
using vesk_test::EngineRig;

namespace {

// A clip list with one clip per entry: (track, buffer, source start, track start, track end).
struct ClipAt {
  std::size_t track;
  vesk::Shared<vesk::ChunkedLpcmBuffer> buffer;
  double source_start, start, end;
};
// Each clip is appended to its own track's list in the order given, with the two trailing fields
// zero for every clip; source_start, start and end are in seconds.
PlaybackSequence sequence_of(std::size_t tracks, const std::vector<ClipAt>& clips) {
  PlaybackClipList list(tracks);
  for (const ClipAt& c : clips) list.track_mut(c.track).push_back({c.buffer, c.source_start, c.start, c.end, 0, 0});
  return PlaybackSequence(std::move(list));
}

// A mono source whose frame f holds f + 1 (so silence and frame 0 differ).
vesk::Shared<vesk::ChunkedLpcmBuffer> ramp(vesk::DeferredDropCollector& collector, std::uint32_t rate) {
  // One channel at `rate` with `rate` frames, so one second long; frame f holds f + 1, e.g. frame
  // 0 holds 1.0 and frame 99 holds 100.0.
  return vesk_test::make_filled_buffer(collector, "/ramp.wav", 1, rate, rate,
                                       [](std::uint16_t, std::uint64_t f) { return static_cast<float>(f + 1); });
}
// One channel, one second long, every frame holding `value`, so sums of several tracks can be read
// off exactly.
vesk::Shared<vesk::ChunkedLpcmBuffer> constant(vesk::DeferredDropCollector& collector, std::uint32_t rate,
                                               float value) {
  return vesk_test::make_filled_buffer(collector, "/c.wav", 1, rate, rate,
                                       [value](std::uint16_t, std::uint64_t) { return value; });
}

// Only the instance is stored; the slot's callback stays whatever the rig set up, and no mounting
// coordinator is involved.
void mount_directly(vesk::PluginSlotState& slot, const vesk_test::SpyPlugin& spy) { slot.instance.store(spy.handle()); }

}  // namespace

TEST(AudioRenderer, CallbacksAreCutIntoBlocksOf32AndEachCapturesOnePiece) {
  EngineRig rig(44100, 256);
  vesk_test::SpyPlugin spy;
  spy.add = 0.5f;  // the output is 0.5 everywhere, so captured pieces show
  mount_directly(rig.state->master.slots[0], spy);
  rig.state->playhead.store(1.0);
  rig.state->is_playing.store(true);

  // A 256-frame callback is cut into eight 32-frame blocks.
  rig.callback(256);
  // 100 frames become three blocks of 32 and a final block of 4, giving the twelve calls below.
  rig.callback(100);
  std::vector<std::size_t> frames;
  for (const auto& call : spy.calls()) frames.push_back(call.frames);
  EXPECT_EQ(frames, (std::vector<std::size_t>{32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 4}));
  // While playing, each callback advances the playhead by its frame count over the rate: 256 + 100
  // = 356 frames.
  EXPECT_DOUBLE_EQ(rig.state->playhead.load(), 1.0 + 356.0 / 44100.0);

  // One piece per callback, at round(rate x playhead) of the callback's start.
  EXPECT_TRUE(rig.cache->drain(rig.collector));
  const auto& cache = rig.cache->buffer();
  // The first piece starts at round(44100 x 1.0) = 44100 and the second at round(44100 x (1 +
  // 256/44100)) = 44356, so the last frame is 44455 and the length is 44456.
  EXPECT_EQ(cache.frames(), 44100u + 356u);
  // Frames before the first piece were never rendered and read as zero.
  EXPECT_EQ(cache.sample(0, 44099), 0.0f);
  EXPECT_EQ(cache.sample(0, 44100), 0.5f);
  EXPECT_EQ(cache.sample(0, 44100 + 355), 0.5f);

  // Not playing: nothing is captured and the playhead stands.
  rig.state->is_playing.store(false);
  rig.callback(256);
  // drain returns false when no piece arrived since the last drain.
  EXPECT_FALSE(rig.cache->drain(rig.collector));
  EXPECT_DOUBLE_EQ(rig.state->playhead.load(), 1.0 + 356.0 / 44100.0);
}

TEST(AudioRenderer, AClipAtZeroSoundsFromTheFirstFrameAndOneStartingInsideABlockAfterItsLead) {
  struct Case {
    const char* what;
    std::uint32_t rate;
    double start;         // the clip's track start
    double source_start;  // seconds
    std::size_t lead;     // silent frames before the source
    float first;          // the first value after the lead
  };
  for (const Case& c : {Case{"clip at 0", 44100, 0.0, 0.0, 0, 1.0f},
                        Case{"0.5 ms into the block at 48 kHz", 48000, 0.0005, 0.0, 24, 1.0f},
                        Case{"from its source start", 48000, 0.0005, 100.0 / 48000.0, 24, 101.0f}}) {
    // Case two: 0.0005 s x 48000 = 24 silent frames. Case three starts the source at frame 100,
    // which holds 101.
    SCOPED_TRACE(c.what);
    EngineRig rig(c.rate, 256);
    // The clip ends at 5 s, far past the 64 rendered frames, so no frame here meets the end.
    rig.sender.send(rig.collector, sequence_of(1, {{0, ramp(rig.collector, c.rate), c.source_start, c.start, 5.0}}));
    rig.state->is_playing.store(true);
    rig.callback(64);
    for (std::size_t i = 0; i < c.lead; ++i) EXPECT_EQ(rig.output[i].left, 0.0f) << i;
    for (std::size_t i = c.lead; i < 64; ++i) {
      // The ramp's rate equals the device rate, so each output frame reads the next source frame
      // with no resampling and the value grows by exactly 1.
      EXPECT_EQ(rig.output[i].left, c.first + static_cast<float>(i - c.lead)) << i;
      // A mono source is written to both sides.
      EXPECT_EQ(rig.output[i].right, rig.output[i].left) << i;
    }
  }
}

TEST(AudioRenderer, TwoSequencesSentWithinOneBlockTakeEffectOneBlockApart) {
  EngineRig rig(44100, 256);
  rig.sender.send(rig.collector, sequence_of(1, {{0, constant(rig.collector, 44100, 1.0f), 0, 0, 5}}));
  rig.sender.send(rig.collector, sequence_of(1, {{0, constant(rig.collector, 44100, 2.0f), 0, 0, 5}}));
  rig.state->is_playing.store(true);
  // 96 frames are three blocks: the first block takes the first sequence, and the second and third
  // blocks take the second.
  rig.callback(96);
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(rig.output[i].left, 1.0f) << i;
  for (std::size_t i = 32; i < 96; ++i) EXPECT_EQ(rig.output[i].left, 2.0f) << i;
}

TEST(AudioRenderer, ASequenceOfTwentyTracksPlaysItsFirstSixteen) {
  EngineRig rig(44100, 256);
  std::vector<ClipAt> clips;
  for (std::size_t t = 0; t < 20; ++t) clips.push_back({t, constant(rig.collector, 44100, 1.0f), 0, 0, 5});
  rig.sender.send(rig.collector, sequence_of(20, clips));
  rig.state->is_playing.store(true);
  rig.callback(32);
  // Twenty tracks each add 1.0 but only 16 reach the output, so tracks 16 to 19 are dropped.
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(rig.output[i].left, 16.0f) << i;
}

TEST(AudioRenderer, RecordingSilencesItsTrackOnlyAndMovesThePlayheadWithPlaybackOff) {
  EngineRig rig(44100, 256);
  std::vector<ClipAt> clips;
  // Track t holds 2^t (1, 2, 4, 8, 16), so the sum shows which tracks sounded.
  for (std::size_t t = 0; t < 5; ++t) clips.push_back({t, constant(rig.collector, 44100, float(1u << t)), 0, 0, 5});
  rig.sender.send(rig.collector, sequence_of(5, clips));
  rig.state->recording_track.store(3);
  rig.state->is_recording.store(true);
  rig.state->is_playing.store(true);
  rig.callback(64);
  // Track 3 (value 8) is the recording track and is silenced: 31 - 8 = 23.
  for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(rig.output[i].left, 1.0f + 2.0f + 4.0f + 16.0f) << i;
  EXPECT_FALSE(rig.cache->drain(rig.collector)) << "recording while playing captures nothing";

  rig.state->is_playing.store(false);
  const double before = rig.state->playhead.load();
  // Recording with playback off: the clips stay silent, yet the playhead still moves by 100/44100.
  rig.callback(100);
  for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(rig.output[i].left, 0.0f) << i;
  EXPECT_DOUBLE_EQ(rig.state->playhead.load(), before + 100.0 / 44100.0);
}

TEST(AudioRenderer, AfterAStopVoicesFallSilentThePlayheadStandsAndPluginTailsGoOn) {
  EngineRig rig(44100, 256);
  vesk_test::SpyPlugin tail;
  tail.add = 0.25f;
  mount_directly(rig.state->strips[0].slots[0], tail);
  rig.sender.send(rig.collector, sequence_of(1, {{0, constant(rig.collector, 44100, 1.0f), 0, 0, 5}}));
  rig.state->is_playing.store(true);
  rig.callback(64);
  // The clip's 1.0 plus the strip plugin's 0.25.
  EXPECT_EQ(rig.output[63].left, 1.25f);

  rig.state->is_playing.store(false);
  const double stopped_at = rig.state->playhead.load();
  rig.callback(64);
  // The stop clears the voice, so only the plugin's added 0.25 remains.
  for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(rig.output[i].left, 0.25f) << i;
  EXPECT_EQ(rig.state->playhead.load(), stopped_at);
  // Voice 0 holds no buffer handle after the stop.
  EXPECT_FALSE(rig.context->renderer().voices()[0].buffer);
}

TEST(AudioRenderer, AClipStartingInABlockThatBeganInThePreviousClipWaitsForTheNextBlock) {
  // At 22050 Hz a block (1.45 ms) is longer than the 1 ms gap. Block 6 covers frames
  // 192..223: it starts inside the first clip (which ends at frame 197) and the second clip
  // starts at frame 220, inside it.
  constexpr double kRate = 22050.0;
  EngineRig rig(22050, 256);
  rig.sender.send(rig.collector, sequence_of(1, {{0, constant(rig.collector, 22050, 100.0f), 0, 0, 197 / kRate},
                                                 {0, ramp(rig.collector, 22050), 0, 220 / kRate, 1.0}}));
  rig.state->is_playing.store(true);
  rig.callback(256);
  for (std::size_t i = 192; i <= 197; ++i) EXPECT_EQ(rig.output[i].left, 100.0f) << i;
  // Frames 220 to 223 stay silent even though the second clip starts at 220, because block 6 was
  // scheduled from the first clip.
  for (std::size_t i = 198; i < 224; ++i) EXPECT_EQ(rig.output[i].left, 0.0f) << i;
  // From the next block on, from the position it would have reached: frame 224 plays
  // source frame 4.
  for (std::size_t i = 224; i < 256; ++i) EXPECT_EQ(rig.output[i].left, static_cast<float>(i - 220 + 1)) << i;
}

TEST(AudioRenderer, TheInputIsGainedMeteredAndRecordedOnlyWhileRecording) {
  EngineRig rig(44100, 256);
  // The left input rises with the frame index and the right is constant, so gain and order can
  // both be checked.
  for (std::size_t i = 0; i < rig.input.size(); ++i) rig.input[i] = {0.001f * float(i), -0.5f};
  rig.state->input_gain.store(2.0f);
  rig.callback(64);
  // The meter sees the input even when not recording.
  EXPECT_GT(rig.state->input_meter.left.published_average(), 0.0f);
  EXPECT_EQ(rig.recorded->size(), 0u);

  rig.state->is_recording.store(true);
  rig.callback(100);
  std::vector<StereoFrame> got(200);
  // `got` has room for 200, so popping exactly 100 shows that only the recording callback's frames
  // were queued.
  ASSERT_EQ(rig.recorded->pop(got), 100u);
  for (std::size_t i = 0; i < 100; ++i) {
    EXPECT_EQ(got[i].left, 2.0f * 0.001f * float(i)) << i;
    // -0.5 x gain 2.0.
    EXPECT_EQ(got[i].right, -1.0f) << i;
  }
}

namespace {
// A global, because the plugin is a plain function pointer and has no other way to reach the rig's
// state.
std::atomic<vesk::AudioIOSharedState*> seek_target{nullptr};
std::atomic<int> seek_calls{0};
// A plugin that seeks to 42 s while the block renders (it runs inside process).
void seeking_plugin(void*, float*, std::uint16_t, std::size_t) {
  // fetch_add returns the earlier count, so only the first call seeks; later blocks run
  // undisturbed.
  if (seek_calls.fetch_add(1) == 0) seek_target.load()->playhead.store(42.0);
}
}  // namespace

TEST(AudioRenderer, ASeekDuringABlockIsNotOverwrittenByTheAdvance) {
  EngineRig rig(44100, 256, &seeking_plugin);
  seek_target.store(rig.state.get());
  // A nonzero instance makes the master slot count as mounted, so the rig's seeking callback runs
  // during the block.
  rig.state->master.slots[0].instance.store(1);
  rig.state->is_playing.store(true);
  rig.callback(32);
  // Exactly 42: the block's own advance is dropped when the playhead changed while it rendered.
  EXPECT_EQ(rig.state->playhead.load(), 42.0);
  rig.callback(32);  // and the next block advances from it
  EXPECT_DOUBLE_EQ(rig.state->playhead.load(), 42.0 + 32.0 / 44100.0);
  rig.state->master.slots[0].instance.store(0);
}

TEST(AudioRenderer, NoSeekIsLostWhileAnotherThreadRenders) {
  EngineRig rig(44100, 256, &vesk::noop_plugin_process);
  rig.state->is_playing.store(true);
  std::atomic<bool> done{false};
  std::thread audio([&] {
    std::vector<StereoFrame> in(256), out(256);
    while (!done.load()) rig.context->process(in, out);
  });
  int lost = 0;
  for (int k = 1; k <= 300; ++k) {
    // Seeks of 1000 s, 2000 s and so on lie far above any value the renderer reaches between them,
    // so an advance from a stale value would land below `seek`.
    const double seek = 1000.0 * k;
    rig.state->playhead.store(seek);
    // Wait (bounded) until the renderer has moved on from the seek.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    double now = seek;
    // Bounded by the deadline; a playhead still equal to `seek` at the deadline also counts as
    // lost.
    while ((now = rig.state->playhead.load()) == seek && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    // Advanced from the seek; an advance from the value before it would be below it.
    if (!(now > seek)) ++lost;
  }
  done.store(true);
  audio.join();
  EXPECT_EQ(lost, 0);
}

TEST(AudioRenderer, SettingsCopies) {
  vesk::DeferredDropCollector collector;
  {
    // Three tracks, so that `holds` can tell this sequence apart from the fresh empty one each
    // state is built with.
    auto sequence = vesk::Shared<PlaybackSequence>::make(collector, PlaybackClipList(3));
    // The old state is 44100 Hz, 256 frames, two input and two output channels; each `next`
    // differs in all four.
    vesk::AudioIOSharedState old_state(44100, 256, 2, 2, vesk::Shared<PlaybackSequence>::make(collector),
                                       &vesk_test::spy_plugin_process);
    old_state.input_gain.store(0.5f);
    old_state.strips[2].gain.store(0.25f);
    old_state.strips[2].slots[1].instance.store(77);
    old_state.strips[2].slots[1].bypassed.store(1);
    old_state.master.gain.store(0.75f);
    old_state.master.slots[3].instance.store(88);
    old_state.is_recording.store(true);
    old_state.is_playing.store(true);
    old_state.recording_track.store(5);
    old_state.playhead.store(12.5);
    old_state.sequence.replace(sequence);
    // The meters are fed so that an average of zero in `next` shows they were not copied.
    old_state.input_meter.update(std::vector<StereoFrame>(32, {1.0f, 1.0f}));
    old_state.strips[2].meter.update(std::vector<StereoFrame>(32, {1.0f, 1.0f}));

    struct Copy {
      const char* what;
      bool whole;  // copy_state_into, else copy_strip_settings_into
    };
    for (const Copy c : {Copy{"re-preparation", true}, Copy{"export", false}}) {
      SCOPED_TRACE(c.what);
      // A fresh target for each copy kind, so no value carries over from the previous case.
      vesk::AudioIOSharedState next(48000, 512, 1, 6, vesk::Shared<PlaybackSequence>::make(collector),
                                    &vesk::noop_plugin_process);
      if (c.whole)
        vesk::copy_state_into(old_state, next);
      else
        vesk::copy_strip_settings_into(old_state, next);
      // Always: gains and slots with callback, bypass flag and instance.
      EXPECT_EQ(next.strips[2].gain.load(), 0.25f);
      EXPECT_EQ(next.strips[2].slots[1].instance.load(), 77u);
      EXPECT_EQ(next.strips[2].slots[1].bypassed.load(), 1);
      EXPECT_EQ(next.strips[2].slots[1].callback, &vesk_test::spy_plugin_process);
      EXPECT_EQ(next.master.gain.load(), 0.75f);
      EXPECT_EQ(next.master.slots[3].instance.load(), 88u);
      // Only on re-preparation: input gain, flags, recording track, sequence, playhead.
      EXPECT_EQ(next.input_gain.load(), c.whole ? 0.5f : 1.0f);
      EXPECT_EQ(next.is_recording.load(), c.whole);
      EXPECT_EQ(next.is_playing.load(), c.whole);
      EXPECT_EQ(next.recording_track.load(), c.whole ? 5 : -1);
      EXPECT_EQ(next.playhead.load(), c.whole ? 12.5 : 0.0);
      EXPECT_EQ(next.sequence.holds(sequence), c.whole);
      // Never: meters, channel counts, rate, buffer size.
      EXPECT_EQ(next.input_meter.left.published_average(), 0.0f);
      EXPECT_EQ(next.strips[2].meter.left.published_average(), 0.0f);
      // The meter window is sized from next's own rate and buffer size, not the old one's.
      EXPECT_EQ(next.strips[2].meter.left.length(), vesk::moving_window_length(48000, 512));
      EXPECT_EQ(next.master.channel_count, 2);  // min(6, 2)
      EXPECT_EQ(next.input_channel_count, 1);
      EXPECT_EQ(next.sample_rate, 48000u);
      EXPECT_EQ(next.buffer_size, 512u);
    }
  }
  // Once the scope has closed, collecting frees everything; a count of zero shows that neither
  // copy left a handle alive.
  collector.collect_all();
  EXPECT_EQ(collector.allocation_count(), 0u);
}
