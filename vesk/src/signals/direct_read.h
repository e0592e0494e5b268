#pragma once
// Reading a source recorded at the device's own sample rate: a silent lead, then the
// source's frames one by one.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "corvane/saturating.h"
#include "signals/resampler.h"
#include "signals/stereo_frame.h"
#include "sync/invariant.h"

namespace vesk {

// Scratch for one channel each, as long as the prepared buffer size; made once.
struct VoiceScratch {
  std::span<float> left;
  std::span<float> right;
};

// Fills every frame of `out`: round(offset x R) silent frames, then the source from frame
// round(source_position x R) on; the right side reads channel 1, or channel 0 again for a
// mono source. A lead past the block leaves the whole block silent.
template <SampleSource Source>
void read_at_device_rate(Source& source, std::uint32_t rate, SourceReadPosition at, const VoiceScratch& scratch,
                         std::span<StereoFrame> out) noexcept {
  const std::size_t n = out.size();
  const double r = static_cast<double>(rate);
  const std::size_t lead = lead_frames(at.offset, r, n);
  const std::uint64_t start = corvane::saturating_round<std::uint64_t>(at.source_position * r);
  const std::size_t m = n - lead;
  if (scratch.left.size() < m || scratch.right.size() < m) broken_invariant("voice scratch shorter than the block");
  const std::uint16_t right_channel = source.channel_count() > 1 ? 1 : 0;
  std::size_t k = 0;
  while (k < m) {
    // start + k cannot wrap for any real source; saturate so a huge start reads silence.
    const std::uint64_t frame = start + k < start ? UINT64_MAX : start + k;
    if constexpr (requires { source.run_at(std::uint16_t{0}, right_channel, frame); }) {
      // Copy what lies in one run of contiguous samples at once.
      const auto run = source.run_at(0, right_channel, frame);
      if (frame >= run.first && frame - run.first < run.count) {
        const std::uint64_t from = frame - run.first;
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(run.count - from, m - k));
        std::copy_n(run.left + from, take, scratch.left.data() + k);
        std::copy_n(run.right + from, take, scratch.right.data() + k);
        prefetch_following(run.left, run.right, from + take, run.count);
        k += take;
        continue;
      }
    }
    scratch.left[k] = source.sample(0, frame);
    scratch.right[k] = source.sample(right_channel, frame);
    ++k;
  }
  for (std::size_t i = 0; i < lead; ++i) out[i] = StereoFrame{};
  for (std::size_t k = 0; k < m; ++k) out[lead + k] = StereoFrame{scratch.left[k], scratch.right[k]};
}

}  // namespace vesk
