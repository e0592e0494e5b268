#pragma once
// The engine's unit of audio between reading and output: one frame of two 32-bit floats.
// Mono devices and sources use the same layout.

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "engine_constants.h"

namespace vesk {

struct StereoFrame {
  float left = 0.0f;
  float right = 0.0f;
};

static_assert(sizeof(StereoFrame) == 8 && std::is_trivially_copyable_v<StereoFrame> &&
              std::is_standard_layout_v<StereoFrame>);

// The number of channels the engine processes for a device with `device_channels`.
constexpr std::uint16_t processed_channel_count(std::uint16_t device_channels) noexcept {
  return std::min<std::uint16_t>(device_channels, kMaxProcessedChannels);
}

}  // namespace vesk
