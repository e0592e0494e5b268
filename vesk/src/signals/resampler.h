#pragma once
// Reading a source whose sample rate differs from the device's: linear interpolation
// between the two neighbouring source frames of every output frame.

#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>

#include "corvane/saturating.h"
#include "signals/interpolate_simd.h"
#include "signals/stereo_frame.h"

namespace vesk {

// Something frames can be read from one sample at a time: a source buffer, or a cursor
// over one. Reads past the end give 0.
template <class S>
concept SampleSource = requires(S& s, std::uint16_t channel, std::uint64_t frame) {
  { s.sample(channel, frame) } -> std::convertible_to<float>;
  { s.channel_count() } -> std::convertible_to<std::uint16_t>;
};

// Where a read starts and how fast it walks through the source.
struct SourceReadPosition {
  double offset = 0.0;           // seconds into the block before the source sounds
  double source_position = 0.0;  // seconds into the source at the first sounding frame
};

// The frames of silence before the source sounds in a block of n frames at `rate`:
// round(offset x rate), at most n. A running clip has no lead; skipping the rounding call
// for it gives the same 0.
inline std::size_t lead_frames(double offset, double rate, std::size_t n) noexcept {
  const std::size_t lead = offset == 0.0 ? 0 : corvane::saturating_round<std::size_t>(offset * rate);
  return lead < n ? lead : n;
}

// Starts loading the source lines a voice's next block will read: the 64 samples of each
// channel from `next` on that lie in the run of `count` samples at `left` and `right`. The
// voices stream through their sources far apart, more streams than the processor follows
// by itself, and each block's loads would otherwise wait for memory.
inline void prefetch_following(const float* left, const float* right, std::uint64_t next,
                               std::uint64_t count) noexcept {
  for (std::uint64_t ahead = 0; ahead < 64; ahead += 16) {
    if (next + ahead >= count) break;
    __builtin_prefetch(left + next + ahead);
    __builtin_prefetch(right + next + ahead);
  }
}

class Resampler {
 public:
  // `channel_count` is the device's output channel count; the engine processes at most
  // two of them.
  Resampler(std::uint32_t sample_rate, std::uint16_t channel_count) noexcept
      : sample_rate_(sample_rate), channel_count_(processed_channel_count(channel_count)) {}

  std::uint32_t sample_rate() const noexcept { return sample_rate_; }
  std::uint16_t channel_count() const noexcept { return channel_count_; }

  // Fills every frame of `out` from `source`, recorded at `source_rate`: a silent lead of
  // round(offset x R) frames, then frame i reads the source at
  // v = (i - lead) x S / R + source_position x S, interpolated between floor(v) and
  // ceil(v). A source with fewer channels than the device repeats its channel 0; with one
  // processed channel the right side is 0.
  template <SampleSource Source>
  void read(Source& source, std::uint32_t source_rate, SourceReadPosition at,
            std::span<StereoFrame> out) const noexcept;

 private:
  const std::uint32_t sample_rate_;
  const std::uint16_t channel_count_;
};

namespace resampler_detail {

// The interpolation itself, the one scalar statement of it: the value `fraction` of the way
// from sample `lo` to sample `hi`, worked in double, and `lo` itself when the position is whole.
// The vector forms in interpolate_simd.cpp do the same operations in the same order.
inline float interpolate(double lo, double hi, double fraction) noexcept {
  return fraction == 0.0 ? static_cast<float>(lo) : static_cast<float>(lo + (hi - lo) * fraction);
}

// One interpolated value at source position v of channel c, for positions outside what the
// faster paths take (negative, or too large for a double to hold every whole frame): floor(v)
// and ceil(v) are then the neighbours, and they are equal or one apart.
template <SampleSource Source>
inline float interpolate_general(Source& source, std::uint16_t c, double v) noexcept {
  const double lo = std::floor(v);
  const double hi = std::ceil(v);
  const double s_lo = source.sample(c, corvane::saturating_cast<std::uint64_t>(lo));
  if (lo == hi) return static_cast<float>(s_lo);
  return interpolate(s_lo, source.sample(c, corvane::saturating_cast<std::uint64_t>(hi)), v - lo);
}

// Frame i of `out` from v = i x ratio + base, for positions whose floor and floor + 1 are
// all in the run starting at frame `first` (checked by the caller).
template <bool kStereo>
inline void interpolate_run(const float* l, const float* r, std::uint64_t first, std::uint64_t count, double ratio,
                            double base, std::span<StereoFrame> out) noexcept {
  const std::size_t n = out.size();
  for (std::size_t i = interpolate_run_simd(l, r, kStereo, first, count, ratio, base, out); i < n; ++i) {
    const double v = static_cast<double>(i) * ratio + base;
    const std::uint64_t lo = static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
    const double fraction = v - static_cast<double>(lo);
    const std::size_t k = static_cast<std::size_t>(lo - first);
    StereoFrame frame;
    frame.left = interpolate(l[k], l[k + 1], fraction);
    if constexpr (kStereo) frame.right = interpolate(r[k], r[k + 1], fraction);
    out[i] = frame;
  }
}

// The run type of a source that hands out runs (see ChunkCursor::run_at); a stand-in
// otherwise.
struct NoRun {
  std::uint64_t first = 0;
  std::uint64_t count = 0;
};
template <class Source>
auto empty_run(Source& source) {
  if constexpr (requires { source.run_at(std::uint16_t{0}, std::uint16_t{0}, std::uint64_t{0}); })
    return decltype(source.run_at(std::uint16_t{0}, std::uint16_t{0}, std::uint64_t{0})){};
  else
    return NoRun{};
}

}  // namespace resampler_detail

template <SampleSource Source>
void Resampler::read(Source& source, std::uint32_t source_rate, SourceReadPosition at,
                     std::span<StereoFrame> out) const noexcept {
  const std::size_t n = out.size();
  const double rate = static_cast<double>(sample_rate_);
  std::size_t lead = lead_frames(at.offset, rate, n);
  if (channel_count_ == 0) lead = n;
  for (std::size_t i = 0; i < lead; ++i) out[i] = StereoFrame{};
  if (lead == n) return;

  const double ratio = static_cast<double>(source_rate) / rate;
  const double base = at.source_position * static_cast<double>(source_rate);
  const std::uint16_t source_channels = source.channel_count();
  const std::uint16_t left_channel = 0;
  const std::uint16_t right_channel = source_channels > 1 ? 1 : 0;
  const bool stereo = channel_count_ > 1;

  // Sources that hand out runs of contiguous samples are read straight from memory while
  // both neighbours lie in the current run; everything else goes through sample().
  constexpr bool kHasRuns = requires { source.run_at(left_channel, right_channel, std::uint64_t{0}); };
  [[maybe_unused]] decltype(resampler_detail::empty_run(source)) run{};

  if constexpr (kHasRuns) {
    // Positions rise with i, so when the first and the last frame's neighbours lie in one
    // run the whole block is read straight from it, without per-frame checks.
    const double v_first = static_cast<double>(0) * ratio + base;
    const double v_last = static_cast<double>(n - 1 - lead) * ratio + base;
    if (v_first >= 0.0 && v_last < 0x1p52) {
      const std::uint64_t lo_first = static_cast<std::uint64_t>(static_cast<std::int64_t>(v_first));
      const std::uint64_t lo_last = static_cast<std::uint64_t>(static_cast<std::int64_t>(v_last));
      run = source.run_at(left_channel, right_channel, lo_first);
      if (lo_first >= run.first && lo_last - run.first + 1 < run.count) {
        const float* const l = run.left;
        const float* const r = run.right;
        const std::uint64_t first = run.first;
        if (stereo)
          resampler_detail::interpolate_run<true>(l, r, first, run.count, ratio, base, out.subspan(lead));
        else
          resampler_detail::interpolate_run<false>(l, r, first, run.count, ratio, base, out.subspan(lead));
        prefetch_following(l, r, lo_last - first + 1, run.count);
        return;
      }
    }
  }

  for (std::size_t i = lead; i < n; ++i) {
    const double v = static_cast<double>(i - lead) * ratio + base;
    StereoFrame frame;
    if (v >= 0.0 && v < 0x1p52) {
      // Non-negative and exactly representable: floor is the truncation, and ceil is
      // floor + 1 unless v is whole, so hi - lo is 1 and the division drops out.
      const std::uint64_t lo = static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
      const double fraction = v - static_cast<double>(lo);
      if constexpr (kHasRuns) {
        // lo and lo + 1 both in the run (k wraps when lo lies before it)
        const auto in_run = [&run](std::uint64_t k) { return k < run.count && k + 1 < run.count; };
        if (!in_run(lo - run.first)) run = source.run_at(left_channel, right_channel, lo);
        if (const std::uint64_t k = lo - run.first; in_run(k)) {
          frame.left = resampler_detail::interpolate(run.left[k], run.left[k + 1], fraction);
          if (stereo) frame.right = resampler_detail::interpolate(run.right[k], run.right[k + 1], fraction);
          out[i] = frame;
          continue;
        }
        run = {};  // sample() below may move the source to another chunk
      }
      // A whole position needs no second neighbour, and reading one through a cursor could
      // move it on to the next chunk for nothing.
      const auto at = [&](std::uint16_t channel) {
        const double s_lo = source.sample(channel, lo);
        return fraction == 0.0 ? static_cast<float>(s_lo)
                               : resampler_detail::interpolate(s_lo, source.sample(channel, lo + 1), fraction);
      };
      frame.left = at(left_channel);
      if (stereo) frame.right = at(right_channel);
    } else {
      if constexpr (kHasRuns) run = {};
      frame.left = resampler_detail::interpolate_general(source, left_channel, v);
      if (stereo) frame.right = resampler_detail::interpolate_general(source, right_channel, v);
    }
    out[i] = frame;
  }
}

}  // namespace vesk
