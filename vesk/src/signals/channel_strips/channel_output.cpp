/*
 * Builds the track strips and runs one block of a track through its chain: `read_voice` overwrites
 * the frames, the plugin slots run only when the strip processes at least one channel, the clip's
 * fade envelope applies only when the voice has a buffer, and the gain and the meter finish in one
 * pass. Each strip holds its own table of per-frame time offsets, computed once at construction.
 * `apply_fade_envelope` reads its times from that table instead of dividing for each frame, and
 * the table's times equal the divisions it replaces.
 */
#include "signals/channel_strips/channel_output.h"

#include <algorithm>
#include <utility>

#include "playback/fade_gain.h"

namespace vesk {

PluginSlots make_plugin_slots(std::uint16_t channel_count) noexcept {
  return PluginSlots{PluginSlotState(channel_count), PluginSlotState(channel_count), PluginSlotState(channel_count),
                     PluginSlotState(channel_count)};
}

namespace {

std::vector<double> frame_offsets(std::uint32_t rate, std::uint32_t buffer_size) {
  // The table covers at most one render block. At 48000 Hz, offsets[1] is 1/48000 s (about 20.8
  // microseconds). Frames past the table's length are divided for in `apply_fade_envelope`.
  std::vector<double> offsets(std::min<std::size_t>(buffer_size, kRenderBlockFrames));
  for (std::size_t i = 0; i < offsets.size(); ++i) offsets[i] = static_cast<double>(i) / static_cast<double>(rate);
  return offsets;
}

}  // namespace

ChannelStripState::ChannelStripState(std::uint32_t rate, std::uint32_t buffer_size, std::uint16_t channels)
    : slots(make_plugin_slots(channels)),
      meter(rate, buffer_size),
      sample_rate(rate),
      envelope_sample_rate(rate),
      channel_count(processed_channel_count(channels)),
      frame_offsets_(frame_offsets(rate, buffer_size)) {}

TrackStrips make_track_strips(std::uint32_t sample_rate, std::uint32_t buffer_size, std::uint16_t channel_count) {
  // Each `ChannelStripState` is built in place from a prvalue, because the type cannot be copied.
  // `(void)I` only uses the pack so that it expands `kTrackStripCount` times.
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return TrackStrips{((void)I, ChannelStripState(sample_rate, buffer_size, channel_count))...};
  }
  (std::make_index_sequence<kTrackStripCount>{});
}

void apply_fade_envelope(const Voice& voice, std::uint32_t rate, std::span<StereoFrame> frames,
                         std::span<const double> frame_offsets) noexcept {
  const std::size_t n = frames.size();
  if (n == 0) return;
  const double r = static_cast<double>(rate);
  const double start = voice.clip_start;
  const double end = voice.clip_end;
  const double fade_in_end = voice.clip_start + voice.fade_in;
  const double fade_out_start = voice.clip_end - voice.fade_out;
  // Frame times rise with i, so when the first and the last frame both lie between the
  // two fades (and inside the clip) every frame's gain is exactly 1.
  const double first = voice.block_time;
  // The last frame's time comes from the table when the block fits in it. For example, n = 256
  // with a 512-entry table reads offsets[255]; otherwise it divides (n - 1) by the rate.
  const double last =
      voice.block_time + (n <= frame_offsets.size() ? frame_offsets[n - 1] : static_cast<double>(n - 1) / r);
  // The block lies wholly in the unity-gain region, so the frames are left untouched.
  if (first >= fade_in_end && last <= fade_out_start && first >= start && last <= end) return;
  const std::size_t listed = std::min(n, frame_offsets.size());
  const auto fade = [&](std::size_t i, double offset) noexcept {
    const float g = static_cast<float>(fade_gain(voice.block_time + offset, start, end, fade_in_end, fade_out_start));
    frames[i].left *= g;
    frames[i].right *= g;
  };
  for (std::size_t i = 0; i < listed; ++i) fade(i, frame_offsets[i]);
  // These are the frames past the table, reached only when the block is longer than the table.
  // Dividing gives them the same times the table would hold.
  for (std::size_t i = listed; i < n; ++i) fade(i, static_cast<double>(i) / r);
}

void ChannelStripState::process(Voice& voice, const VoiceScratch& scratch, const Resampler& resampler,
                                std::span<float> interleave_scratch, std::span<StereoFrame> frames) noexcept {
  read_voice(voice, sample_rate, scratch, resampler, frames);
  if (channel_count != 0)
    for (const PluginSlotState& slot : slots) slot.process(interleave_scratch, frames);
  if (voice.buffer) apply_fade_envelope(voice, envelope_sample_rate, frames, frame_offsets_);
  // The gain and the meter in one pass over the frames.
  meter.scale_and_update(gain.load(std::memory_order_acquire), frames, frames.data());
}

}  // namespace vesk
