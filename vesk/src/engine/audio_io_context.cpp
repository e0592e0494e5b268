/*
 * Drives one device callback: checks the spans, reads the playhead once, renders the callback in
 * kRenderBlockFrames blocks through the renderer (which advances the playhead), then, while
 * playing and not recording, hands the output to the master-output capture in buffer-size pieces
 * placed from the playhead read before rendering.
 */
#include "engine/audio_io_context.h"

#include <algorithm>
#include <utility>

#include "corvane/saturating.h"
#include "engine_constants.h"
#include "sync/invariant.h"

namespace vesk {

AudioIOContext::AudioIOContext(std::shared_ptr<AudioIOSharedState> state, AudioRenderer renderer,
                               MasterOutputCapture capture)
    : state_(std::move(state)), renderer_(std::move(renderer)), capture_(std::move(capture)) {}

void AudioIOContext::process(std::span<const StereoFrame> input, std::span<StereoFrame> output) noexcept {
  const std::size_t m = input.size();
  const std::size_t n = output.size();
  if (m != n) broken_invariant("device callback with different input and output counts");
  if (n > renderer_.max_frames()) broken_invariant("device callback longer than the prepared buffer size");
  AudioIOSharedState& state = *state_;

  // The timeline frame of this callback's first frame (a NaN or negative playhead gives 0).
  const std::uint64_t start =
      corvane::saturating_round<std::uint64_t>(static_cast<double>(state.sample_rate) * state.playhead.load());

  // Since m equals n, the clamps only shorten the last block: 70 frames in blocks of 32 become
  // 0-32, 32-64 and 64-70.
  for (std::size_t k = 0; k < m; k += kRenderBlockFrames) {
    const std::size_t in_end = std::min(k + kRenderBlockFrames, m);
    const std::size_t out_begin = std::min(k, n);
    const std::size_t out_end = std::min(k + kRenderBlockFrames, n);
    renderer_.process(state, input.subspan(k, in_end - k), output.subspan(out_begin, out_end - out_begin));
  }

  if (state.is_recording.load() || !state.is_playing.load()) return;
  // A buffer size of 0 would keep the loop from advancing, so it falls back to one piece covering
  // the whole callback.
  const std::size_t piece = state.buffer_size == 0 ? n : state.buffer_size;
  for (std::size_t offset = 0; offset < n; offset += piece) {
    const std::size_t end = std::min(offset + piece, n);
    // Saturates instead of wrapping, so a start near UINT64_MAX gives UINT64_MAX rather than a
    // small frame number.
    const std::uint64_t position = start > UINT64_MAX - offset ? UINT64_MAX : start + offset;
    capture_.capture(output.subspan(offset, end - offset), position);
  }
}

}  // namespace vesk
