#pragma once
// Vector forms of the resampler's inner loop for processors with AVX-512 or AVX2, chosen at
// run time.

#include <cstddef>
#include <cstdint>
#include <span>

#include "signals/stereo_frame.h"

namespace vesk::resampler_detail {

// Computes frames 0, 1, 2 ... of `out` from v = i x ratio + base exactly as the scalar
// loop does (the same double operations in the same order), eight (AVX-512) or four (AVX2)
// at a time, reading the run of `count` samples that starts at source frame `first` (`r`
// is ignored when not `stereo`). Stops early where a group's neighbours do not fit one
// 16- or 8-sample load or the load would leave the run. Returns how many frames it wrote:
// 0 without AVX2.
// The caller guarantees that every frame's floor and floor + 1 lie in the run.
std::size_t interpolate_run_simd(const float* l, const float* r, bool stereo, std::uint64_t first, std::uint64_t count,
                                 double ratio, double base, std::span<StereoFrame> out) noexcept;

// The widest vector step this processor runs: 8 (AVX-512), 4 (AVX2) or 0.
std::size_t widest_vector_step() noexcept;

// interpolate_run_simd with steps no wider than `widest` (8, 4 or 0), so that every form can be
// checked on a processor that would choose a wider one. `widest` must not exceed
// widest_vector_step().
std::size_t interpolate_run_simd_up_to(std::size_t widest, const float* l, const float* r, bool stereo,
                                       std::uint64_t first, std::uint64_t count, double ratio, double base,
                                       std::span<StereoFrame> out) noexcept;

}  // namespace vesk::resampler_detail
