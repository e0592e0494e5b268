#pragma once
// The prepared, audio-thread half of the engine: the shared state, the live renderer and
// the audio thread's ends of the master-output capture. The device callback drives it
// through `process`, which cuts each callback into blocks of kRenderBlockFrames frames.
//
// Thread contract: made on the GUI thread (by preparation) and handed to whoever calls the
// device callback; only that thread calls `process`. It owns the renderer's vectors, so it
// is destroyed on the GUI thread, and only after the audio thread stopped calling it (the
// device stopped, or a new context was swapped in and the old callback returned). It holds
// its own references to everything it touches (the state, and every ring through its ends),
// so it stays safe whatever the engine object drops meanwhile.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/audio_io_shared_state.h"
#include "engine/audio_renderer.h"
#include "engine/master_output_cache.h"
#include "signals/stereo_frame.h"

namespace vesk {

class AudioIOContext {
 public:
  AudioIOContext(std::shared_ptr<AudioIOSharedState> state, AudioRenderer renderer, MasterOutputCapture capture);

  AudioIOContext(const AudioIOContext&) = delete;
  AudioIOContext& operator=(const AudioIOContext&) = delete;

  // One device callback: `input` and `output` of equal length, at most buffer_size()
  // frames (else a broken invariant). Renders blocks of 32 frames (the last shorter); then,
  // while playing and not recording, hands the output's left channel in pieces of the
  // state's buffer size to the master-output capture, at the playhead read before
  // rendering. Audio thread: no allocation, no lock, no wait.
  void process(std::span<const StereoFrame> input, std::span<StereoFrame> output) noexcept;

  // The renderer's maximum block: the prepared buffer size.
  std::uint32_t buffer_size() const noexcept { return renderer_.max_frames(); }

  const AudioIOSharedState& state() const noexcept { return *state_; }
  const AudioRenderer& renderer() const noexcept { return renderer_; }

 private:
  const std::shared_ptr<AudioIOSharedState> state_;
  AudioRenderer renderer_;
  MasterOutputCapture capture_;
};

}  // namespace vesk
