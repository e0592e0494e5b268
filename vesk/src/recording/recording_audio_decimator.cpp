/*
 * Reduces recorded frames to min/max points of the left channel, one per block_size_ frames, and
 * reads them back at any point rate. feed folds each frame into pending_ and pushes it once
 * block_size_ frames are in it. decimated_samples either slices points_ directly or steps through
 * time, interpolating between neighbouring points.
 */
#include "recording/recording_audio_decimator.h"

#include <algorithm>
#include <cmath>

#include "buffer/chunked_lpcm_buffer.h"
#include "corvane/saturating.h"

namespace vesk {

namespace {

// x to the nearest frame, halves away from zero; a negative result counts as 0.
std::uint64_t nearest_frame(double x) noexcept { return corvane::saturating_round<std::uint64_t>(x); }

}  // namespace

RecordingAudioDecimator::RecordingAudioDecimator(std::uint32_t sample_rate) noexcept
    : sample_rate_(sample_rate), block_size_(std::max<std::uint32_t>(1, sample_rate / kRecordingPointsPerSecond)) {}

void RecordingAudioDecimator::feed(std::span<const StereoFrame> frames) {
  for (const StereoFrame& frame : frames) {
    fold_into(pending_, frame.left, frame.left);
    if (++pending_count_ == block_size_) {
      points_.push_back(pending_);
      pending_ = kFoldStart;
      pending_count_ = 0;
    }
  }
}

std::vector<DecimatedSample> RecordingAudioDecimator::decimated_samples(double from_sec, double to_sec,
                                                                        double points_per_second) const {
  std::vector<DecimatedSample> out;
  if (!std::isfinite(from_sec) || !std::isfinite(to_sec) || !std::isfinite(points_per_second) ||
      !(points_per_second > 0.0))
    return out;
  const double rate = sample_rate_;
  const double frames_per_point = rate / points_per_second;
  if (std::isnan(frames_per_point)) return out;
  const std::uint64_t block = block_size_;
  const std::uint64_t m = points_.size();

  // At 48000 Hz and 24 points per second the block is 2000 frames. From 1.0 s (frame 48000) to
  // 2.01 s (frame 96480) this gives points 24 to 48, with the partial block rounding up. At 44100
  // Hz, 24 points per second takes the interpolating path instead.
  if (frames_per_point == static_cast<double>(block)) {
    const std::uint64_t first = std::min(m, nearest_frame(from_sec * rate) / block);
    const std::uint64_t end_frame = nearest_frame(to_sec * rate);
    const std::uint64_t end = std::min(m, end_frame / block + (end_frame % block != 0 ? 1 : 0));
    if (first >= end) return out;
    out.assign(points_.begin() + static_cast<std::ptrdiff_t>(first),
               points_.begin() + static_cast<std::ptrdiff_t>(end));
    return out;
  }

  const double step = 1.0 / points_per_second;
  for (double t = from_sec; t <= to_sec && out.size() < kMaxDecimatedPoints; t += step) {
    if (m == 0) {
      out.push_back({0.0f, 0.0f});
      continue;
    }
    const std::uint64_t b = nearest_frame(t * rate);
    const std::uint64_t u = std::min(m - 1, b / block);
    const std::uint64_t w = std::min(m - 1, b / block + (b % block != 0 ? 1 : 0));
    if (u == w) {
      out.push_back(points_[u]);
      continue;
    }
    // w is u + 1 unless clamped, so the denominator is block. With block 2000 and b = 3000, u = 1,
    // w = 2 and weight 0.5, which lands halfway between points 1 and 2.
    const double weight = static_cast<double>(b - block * u) / static_cast<double>(block * w - block * u);
    const DecimatedSample& p = points_[u];
    const DecimatedSample& q = points_[w];
    out.push_back({static_cast<float>(p.min + (static_cast<double>(q.min) - p.min) * weight),
                   static_cast<float>(p.max + (static_cast<double>(q.max) - p.max) * weight)});
    // A step too small to move t would repeat the same point forever; the cap ends it.
  }
  return out;
}

}  // namespace vesk
