#pragma once
// One channel between the engine's interleaved frames and a plugin's planar buffer. Audio
// thread: plain loops, nothing allocated.

#include <cstddef>

namespace morvish::tarnu {

// planar[i] = channel[i * stride] for numFrames frames; `channel` points at the channel's
// first sample in the interleaved frames, `stride` is the frames' channel count.
inline void CopyChannelToPlanar(const float* channel, std::size_t stride, float* planar, int numFrames) {
  for (int i = 0; i < numFrames; ++i) planar[i] = channel[static_cast<std::size_t>(i) * stride];
}

// channel[i * stride] = planar[i] for numFrames frames: the way back.
inline void CopyPlanarToChannel(const float* planar, float* channel, std::size_t stride, int numFrames) {
  for (int i = 0; i < numFrames; ++i) channel[static_cast<std::size_t>(i) * stride] = planar[i];
}

}  // namespace morvish::tarnu
