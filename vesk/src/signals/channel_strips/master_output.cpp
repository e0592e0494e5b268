/*
 * Mixes every track buffer into the master output, adding track by track in the same order on the
 * AVX2 path and on the scalar path, so the sums match. It then runs the master's plugin slots when
 * it has channels, and applies the gain and the meter in one pass. With no track buffers, the sum
 * is all zeros.
 */
#include "signals/channel_strips/master_output.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "signals/channel_strips/channel_output.h"
#include "signals/cpu_features.h"
#include "sync/invariant.h"

namespace vesk {

MasterStripState::MasterStripState(std::uint32_t sample_rate, std::uint32_t buffer_size, std::uint16_t channels)
    : slots(make_plugin_slots(channels)),
      meter(sample_rate, buffer_size),
      channel_count(processed_channel_count(channels)) {}

namespace {

// Writes output values [from, values) as 0 + track 0 + track 1 + ... in track order, as
// adding the tracks one by one into the output would give; a group of values is summed in
// registers over all the tracks and stored once.
void sum_tracks(std::span<const std::vector<StereoFrame>> track_buffers, float* sum, std::size_t from,
                std::size_t values) noexcept {
  // 16 floats are eight stereo frames. They are accumulated in locals over all tracks and stored
  // once, rather than reading and writing `sum` once per track.
  constexpr std::size_t kGroup = 16;
  std::size_t i = from;
  for (; i + kGroup <= values; i += kGroup) {
    float acc[kGroup] = {};
    for (const std::vector<StereoFrame>& track : track_buffers) {
      // Index i counts floats in the interleaved buffer, so value 2f is frame f's left sample and
      // 2f+1 its right.
      const float* in = reinterpret_cast<const float*>(track.data()) + i;
      for (std::size_t j = 0; j < kGroup; ++j) acc[j] += in[j];
    }
    for (std::size_t j = 0; j < kGroup; ++j) sum[i + j] = acc[j];
  }
  // This is the tail when the value count is not a multiple of 16. For example, 100 frames give
  // 200 values: 12 groups cover 192, and this loop sums the last 8.
  for (; i < values; ++i) {
    float acc = 0.0f;
    for (const std::vector<StereoFrame>& track : track_buffers) acc += reinterpret_cast<const float*>(track.data())[i];
    sum[i] = acc;
  }
}

#if defined(__x86_64__)
// The same sums for groups of 16 values in two AVX2 registers; the rest as above.
__attribute__((target("avx2"))) void sum_tracks_avx2(std::span<const std::vector<StereoFrame>> track_buffers,
                                                     float* sum, std::size_t values) noexcept {
  std::size_t i = 0;
  for (; i + 16 <= values; i += 16) {
    // Two 8-float registers cover the same 16-value group as the scalar `acc`.
    __m256 low = _mm256_setzero_ps();
    __m256 high = _mm256_setzero_ps();
    for (const std::vector<StereoFrame>& track : track_buffers) {
      const float* in = reinterpret_cast<const float*>(track.data()) + i;
      low = _mm256_add_ps(low, _mm256_loadu_ps(in));
      high = _mm256_add_ps(high, _mm256_loadu_ps(in + 8));
    }
    _mm256_storeu_ps(sum + i, low);
    _mm256_storeu_ps(sum + i + 8, high);
  }
  if (i < values) sum_tracks(track_buffers, sum, i, values);
}
#endif

}  // namespace

void MasterStripState::process(std::span<const std::vector<StereoFrame>> track_buffers,
                               std::span<float> interleave_scratch, std::span<StereoFrame> out) noexcept {
  const std::size_t n = out.size();
  // Checked before summing, because the sum reads each track up to value 2n-1.
  for (const std::vector<StereoFrame>& track : track_buffers)
    if (track.size() < n) broken_invariant("track buffer shorter than the block");
  // The output frames double as the sum's float array of 2n values, so no separate mix buffer is
  // needed.
  float* const sum = reinterpret_cast<float*>(out.data());
#if defined(__x86_64__)
  if (kCpuHasAvx2)
    sum_tracks_avx2(track_buffers, sum, 2 * n);
  else
#endif
    sum_tracks(track_buffers, sum, 0, 2 * n);
  if (channel_count != 0)
    for (const PluginSlotState& slot : slots) slot.process(interleave_scratch, out);
  meter.scale_and_update(gain.load(std::memory_order_acquire), out, out.data());
}

}  // namespace vesk
