// Plugin slot processing: interleaving, the callback in place, bypass on silence, mono to
// both sides, and the slots that must never reach a plugin.

#include "signals/plugin_slot.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/spy_plugin.h"

using vesk::PluginSlotState;
using vesk::StereoFrame;
using vesk_test::spy_plugin_process;
using vesk_test::SpyPlugin;

namespace {

// Frame i carries i + 1 on the left and −10 × (i + 1) on the right, so every sample is distinct
// and nonzero and its side is visible.
std::vector<StereoFrame> ramp_frames(std::size_t n) {
  std::vector<StereoFrame> frames(n);
  for (std::size_t i = 0; i < n; ++i) frames[i] = {static_cast<float>(i + 1), -static_cast<float>(i + 1) * 10.0f};
  return frames;
}

}  // namespace

TEST(PluginSlot, StereoSlotGetsTheBlockInterleavedAndItsOutputBack) {
  SpyPlugin spy;
  spy.add = 0.5f;
  PluginSlotState slot(2, &spy_plugin_process);
  slot.instance.store(spy.handle());
  // Filling scratch with 99 shows that the plugin's input comes from the frames, not from
  // leftovers.
  std::vector<float> scratch(64, 99.0f);
  auto frames = ramp_frames(3);

  slot.process(scratch, frames);

  const auto calls = spy.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].instance, &spy);
  EXPECT_EQ(calls[0].channels, 2);
  EXPECT_EQ(calls[0].frames, 3u);
  // Stereo input is interleaved as left then right for each frame, and the output the spy writes
  // in place is copied back to both sides.
  EXPECT_EQ(calls[0].input, (std::vector<float>{1, -10, 2, -20, 3, -30}));
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(frames[i].left, static_cast<float>(i + 1) + 0.5f);
    EXPECT_EQ(frames[i].right, -static_cast<float>(i + 1) * 10.0f + 0.5f);
  }
}

TEST(PluginSlot, MonoSlotGetsTheLeftSideAndItsOutputReachesBothSides) {
  SpyPlugin spy;
  spy.scale = 2.0f;
  PluginSlotState slot(1, &spy_plugin_process);
  slot.instance.store(spy.handle());
  std::vector<float> scratch(32);
  auto frames = ramp_frames(4);

  slot.process(scratch, frames);

  const auto calls = spy.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].channels, 1);
  // A mono slot passes only the left samples, and its one output channel is written to both left
  // and right.
  EXPECT_EQ(calls[0].input, (std::vector<float>{1, 2, 3, 4}));
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(frames[i].left, 2.0f * static_cast<float>(i + 1));
    EXPECT_EQ(frames[i].right, frames[i].left);
  }
}

TEST(PluginSlot, BypassedSlotIsCalledOnSilenceAndTheInputPasses) {
  for (std::uint16_t channels : {1, 2}) {
    SpyPlugin spy;
    spy.add = 7.0f;
    PluginSlotState slot(channels, &spy_plugin_process);
    slot.instance.store(spy.handle());
    slot.bypassed.store(1);
    // Scratch prefilled with 5 shows that the silent input is written fresh on each call.
    std::vector<float> scratch(64, 5.0f);
    auto frames = ramp_frames(5);
    const auto before = frames;

    // A bypassed slot still calls the plugin on every block, with all-zero input instead of the
    // frames, and discards its output so the frames pass unchanged.
    slot.process(scratch, frames);
    slot.process(scratch, frames);

    const auto calls = spy.calls();
    ASSERT_EQ(calls.size(), 2u) << channels;
    for (const auto& call : calls) {
      EXPECT_EQ(call.frames, 5u);
      EXPECT_EQ(call.channels, channels);
      EXPECT_EQ(call.input, std::vector<float>(5u * channels, 0.0f));
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i].left, before[i].left);
      EXPECT_EQ(frames[i].right, before[i].right);
    }
  }
}

TEST(PluginSlot, SlotsThatMustNotReachAPlugin) {
  SpyPlugin spy;
  std::vector<float> scratch(64);
  auto frames = ramp_frames(4);
  const auto before = frames;

  PluginSlotState empty(2, &spy_plugin_process);  // instance 0
  empty.process(scratch, frames);

  PluginSlotState no_channels(0, &spy_plugin_process);  // an input-only device
  no_channels.instance.store(spy.handle());
  no_channels.process(scratch, frames);
  no_channels.bypassed.store(1);
  no_channels.process(scratch, frames);

  // Neither an empty handle nor a zero-channel slot reaches the callback, bypassed or not, and the
  // frames are left untouched.
  EXPECT_EQ(spy.call_count(), 0u);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].left, before[i].left);
    EXPECT_EQ(frames[i].right, before[i].right);
  }
}

TEST(PluginSlot, EmptyBlockStillCallsWithZeroFrames) {
  SpyPlugin spy;
  PluginSlotState slot(2, &spy_plugin_process);
  slot.instance.store(spy.handle());
  std::vector<float> scratch(8);
  std::vector<StereoFrame> frames;
  // Even with no frames the plugin is called, with a frame count of 0.
  slot.process(scratch, frames);
  const auto calls = spy.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].frames, 0u);
}

TEST(PluginSlot, ManyDeviceChannelsAreProcessedAsTwo) {
  SpyPlugin spy;
  // Device channel counts above two are clamped to 2, so the plugin sees 3 frames × 2 channels = 6
  // samples.
  PluginSlotState slot(6, &spy_plugin_process);
  EXPECT_EQ(slot.channel_count, 2);
  slot.instance.store(spy.handle());
  std::vector<float> scratch(2 * 3);  // sized for the processed channels
  auto frames = ramp_frames(3);
  slot.process(scratch, frames);
  const auto calls = spy.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].channels, 2);
  EXPECT_EQ(calls[0].input.size(), 6u);
}
