#pragma once
// The live waveform of the recording in progress: one min/max point of the left channel per
// block of sample rate / 24 frames, kept as the frames are drained. GUI thread only (the
// drain feeds it, the waveform views read it).

#include <cstdint>
#include <span>
#include <vector>

#include "buffer/decimated_sample.h"
#include "signals/stereo_frame.h"

namespace vesk {

// Live waveform points per second of recording.
inline constexpr std::uint32_t kRecordingPointsPerSecond = 24;

class RecordingAudioDecimator {
 public:
  explicit RecordingAudioDecimator(std::uint32_t sample_rate) noexcept;

  std::uint32_t sample_rate() const noexcept { return sample_rate_; }
  // Frames per point: sample rate / 24, at least 1.
  std::uint32_t block_size() const noexcept { return block_size_; }
  // The completed points.
  const std::vector<DecimatedSample>& points() const noexcept { return points_; }

  // Takes the left value of every frame; appends a point for every block completed. NaN
  // samples are passed over; the samples of an incomplete block wait for the next feed.
  void feed(std::span<const StereoFrame> frames);

  // Points from `from_sec` to `to_sec` at `points_per_second`. At exactly sample rate /
  // block size points per second: the stored points themselves. Otherwise one point per
  // 1 / points_per_second from `from_sec` while not past `to_sec`, interpolated between the
  // stored points ((0, 0) while none is complete). Non-finite input or a rate that is not
  // positive gives no points; never more than kMaxDecimatedPoints.
  std::vector<DecimatedSample> decimated_samples(double from_sec, double to_sec,
                                                 double points_per_second) const;

 private:
  std::uint32_t sample_rate_;
  std::uint32_t block_size_;
  std::vector<DecimatedSample> points_;
  DecimatedSample pending_ = kFoldStart;
  std::uint32_t pending_count_ = 0;
};

}  // namespace vesk
