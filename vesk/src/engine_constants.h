#pragma once
// The engine's fixed numbers, in one place. The headers that use them include this one and
// keep their names in `vesk`.

#include <cstddef>
#include <cstdint>

namespace vesk {

// ---- strips and plugin slots ----

// Track strips of an engine state; a sequence with more track lists plays its first ones.
inline constexpr std::size_t kTrackStripCount = 16;
// Plugin slots of every strip, the master's included.
inline constexpr std::size_t kPluginSlotsPerStrip = 4;
// Entries of the slot table: 0..63 are track position x 4 + slot, 64..67 the master's slots.
inline constexpr std::size_t kPluginSlotTableSize = (kTrackStripCount + 1) * kPluginSlotsPerStrip;

// ---- sample rates ----

// The rates the engine runs at and imports: a device's, an export's and a source's; a device
// at another rate is refused.
inline constexpr std::uint32_t kMinSampleRate = 24;
inline constexpr std::uint32_t kMaxSampleRate = 768000;
inline constexpr std::uint32_t kMinDeviceSampleRate = kMinSampleRate;
inline constexpr std::uint32_t kMaxDeviceSampleRate = kMaxSampleRate;

// ---- rendering ----

// The renderer cuts every device callback into blocks of this many frames, so that plugin
// commands, sequence changes and voice starts take effect within this many frames.
inline constexpr unsigned kRenderBlockFrames = 32;
// The engine processes at most two channels, whatever the device offers; further device
// channels receive silence.
inline constexpr unsigned kMaxProcessedChannels = 2;

// ---- buffers ----

// Frames per buffer chunk: 2^14. Frame f lies in chunk f >> kChunkShift at f & kChunkMask.
inline constexpr std::uint64_t kChunkShift = 14;
inline constexpr std::uint64_t kChunkFrames = std::uint64_t{1} << kChunkShift;  // 16384
inline constexpr std::uint64_t kChunkMask = kChunkFrames - 1;

// ---- rings between the GUI thread and the audio thread ----

// Plugin mount commands on their way to the audio thread.
inline constexpr std::size_t kPluginCommandCapacity = 256;
// Plugin instance handles the audio thread let go of, on their way back.
inline constexpr std::size_t kReleasedPluginCapacity = 256;
// Playback sequences on their way to the audio thread; a sequence waits at most this many
// blocks behind the ones queued before it.
inline constexpr std::size_t kPlaybackSequenceCapacity = 8;

// ---- playback sequences ----

// Consecutive clips on a track are at least this far apart, in seconds.
inline constexpr double kMinimumClipGap = 0.001;

// ---- meters ----

// A meter window has ceil(sample_rate / buffer_size x kMeterWindowSeconds) entries, one per
// metered render block of kRenderBlockFrames frames: it spans kMeterWindowSeconds x
// kRenderBlockFrames / buffer_size seconds of audio (50 ms at 256 frames), not this many.
inline constexpr double kMeterWindowSeconds = 0.4;
// Each metered block moves the smoothed average this far toward the block's mean magnitude
// (average = kMeterNewShare x mean + kMeterKeptShare x average), and the smoothed peak the
// same way toward the window's largest average.
inline constexpr float kMeterNewShare = 0.01f;
inline constexpr float kMeterKeptShare = 0.99f;

}  // namespace vesk
