#include "signals/interpolate_simd.h"

#include "signals/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vesk::resampler_detail {

#if defined(__x86_64__)

namespace {

// Four interpolated values of one channel: `rel` holds each frame's floor relative to
// `k0`, all of them and their neighbours within the 8 samples from `k0` on.
__attribute__((target("avx2"))) inline __m128 lerp4(const float* samples, std::int32_t k0, __m256i rel,
                                                    __m256d fraction, __m256d is_whole) {
  const __m256 window = _mm256_loadu_ps(samples + k0);
  const __m128 lo_f = _mm256_castps256_ps128(_mm256_permutevar8x32_ps(window, rel));
  const __m128 hi_f =
      _mm256_castps256_ps128(_mm256_permutevar8x32_ps(window, _mm256_add_epi32(rel, _mm256_set1_epi32(1))));
  const __m256d lo = _mm256_cvtps_pd(lo_f);
  const __m256d hi = _mm256_cvtps_pd(hi_f);
  const __m256d value = _mm256_add_pd(lo, _mm256_mul_pd(_mm256_sub_pd(hi, lo), fraction));
  // A whole position takes its sample as it is.
  return _mm256_cvtpd_ps(_mm256_blendv_pd(value, lo, is_whole));
}

// Frames from `i` on, four at a time.
__attribute__((target("avx2"))) std::size_t interpolate_avx2(const float* l, const float* r, bool stereo,
                                                             std::uint64_t first, std::uint64_t count, double ratio,
                                                             double base, std::span<StereoFrame> out,
                                                             std::size_t i) noexcept {
  const std::size_t n = out.size();
  const __m256d ratio4 = _mm256_set1_pd(ratio);
  const __m256d base4 = _mm256_set1_pd(base);
  const __m256d first4 = _mm256_set1_pd(static_cast<double>(first));
  const __m256d zero = _mm256_setzero_pd();
  __m256d index = _mm256_add_pd(_mm256_set_pd(3.0, 2.0, 1.0, 0.0), _mm256_set1_pd(static_cast<double>(i)));
  float* dst = reinterpret_cast<float*>(out.data());
  for (; i + 4 <= n; i += 4) {
    // v exactly as the scalar loop computes it; v - first and its floor are exact, since
    // both lie within one run of samples.
    const __m256d v = _mm256_add_pd(_mm256_mul_pd(index, ratio4), base4);
    const __m256d offset = _mm256_sub_pd(v, first4);
    const __m256d whole = _mm256_round_pd(offset, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d fraction = _mm256_sub_pd(offset, whole);
    const __m128i k = _mm256_cvttpd_epi32(whole);
    const std::int32_t k0 = _mm_cvtsi128_si32(k);
    const std::int32_t k3 = _mm_extract_epi32(k, 3);
    if (k3 + 1 - k0 > 7 || static_cast<std::uint64_t>(k0) + 8 > count) break;
    const __m256i rel = _mm256_castsi128_si256(_mm_sub_epi32(k, _mm_set1_epi32(k0)));
    const __m256d is_whole = _mm256_cmp_pd(fraction, zero, _CMP_EQ_OQ);
    const __m128 left = lerp4(l, k0, rel, fraction, is_whole);
    const __m128 right = stereo ? lerp4(r, k0, rel, fraction, is_whole) : _mm_setzero_ps();
    _mm_storeu_ps(dst + 2 * i, _mm_unpacklo_ps(left, right));
    _mm_storeu_ps(dst + 2 * i + 4, _mm_unpackhi_ps(left, right));
    index = _mm256_add_pd(index, _mm256_set1_pd(4.0));
  }
  return i;
}

// GCC 12's AVX-512 conversion intrinsics start from an undefined vector that its warning
// takes for an uninitialised read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// Eight interpolated values of one channel: `rel` and `rel_next` hold each frame's floor
// and its neighbour relative to `k0`, all within the 16 samples from `k0` on.
__attribute__((target("avx512f,avx512vl"))) inline __m256 lerp8(const float* samples, std::int32_t k0, __m256i rel,
                                                                __m256i rel_next, __m512d fraction, __mmask8 is_whole) {
  const __m256 low = _mm256_loadu_ps(samples + k0);
  const __m256 high = _mm256_loadu_ps(samples + k0 + 8);
  const __m512d lo = _mm512_cvtps_pd(_mm256_permutex2var_ps(low, rel, high));
  const __m512d hi = _mm512_cvtps_pd(_mm256_permutex2var_ps(low, rel_next, high));
  const __m512d value = _mm512_add_pd(lo, _mm512_mul_pd(_mm512_sub_pd(hi, lo), fraction));
  // A whole position takes its sample as it is.
  return _mm512_cvtpd_ps(_mm512_mask_blend_pd(is_whole, value, lo));
}

// The floor of frame i's position relative to `first`, exactly as the vector loop computes
// it for its first lane.
inline std::int64_t relative_floor(std::size_t i, std::uint64_t first, double ratio, double base) noexcept {
  const double offset = (static_cast<double>(i) * ratio + base) - static_cast<double>(first);
  return static_cast<std::int64_t>(offset);
}

// Eight frames at a time while they fit; returns where it stopped. `kCheckSpan`: whether a
// step's eight positions may span more than the 16 samples it loads (only for ratios near 2
// and above).
template <bool kCheckSpan>
__attribute__((target("avx512f,avx512vl"))) std::size_t interpolate_avx512(const float* l, const float* r, bool stereo,
                                                                           std::uint64_t first, std::uint64_t count,
                                                                           double ratio, double base,
                                                                           std::span<StereoFrame> out) noexcept {
  // Positions rise with i, so when the last step's 16 samples lie inside the run, so do
  // every earlier step's.
  std::size_t steps = out.size() / 8;
  while (steps != 0 && static_cast<std::uint64_t>(relative_floor(8 * (steps - 1), first, ratio, base)) + 16 > count)
    --steps;
  const std::size_t n = 8 * steps;
  const __m512d ratio8 = _mm512_set1_pd(ratio);
  const __m512d base8 = _mm512_set1_pd(base);
  const __m512d first8 = _mm512_set1_pd(static_cast<double>(first));
  const __m512d zero = _mm512_setzero_pd();
  const __m256i one = _mm256_set1_epi32(1);
  // Left value j to float 2j, right value j to float 2j + 1.
  const __m512i interleave = _mm512_set_epi32(23, 7, 22, 6, 21, 5, 20, 4, 19, 3, 18, 2, 17, 1, 16, 0);
  __m512d index = _mm512_set_pd(7.0, 6.0, 5.0, 4.0, 3.0, 2.0, 1.0, 0.0);
  float* dst = reinterpret_cast<float*>(out.data());
  std::size_t i = 0;
  for (; i < n; i += 8) {
    // The same double operations as the scalar loop, eight frames wide. Every position lies
    // at or after `first` and within the run, so converting to integers truncates exactly
    // as the floor does.
    const __m512d v = _mm512_add_pd(_mm512_mul_pd(index, ratio8), base8);
    const __m512d offset = _mm512_sub_pd(v, first8);
    const __m256i k = _mm512_cvttpd_epi32(offset);
    const __m512d fraction = _mm512_sub_pd(offset, _mm512_cvtepi32_pd(k));
    const std::int32_t k0 = _mm256_cvtsi256_si32(k);
    if constexpr (kCheckSpan) {
      if (_mm256_extract_epi32(k, 7) + 1 - k0 > 15) break;
    }
    const __m256i rel = _mm256_sub_epi32(k, _mm256_set1_epi32(k0));
    const __m256i rel_next = _mm256_add_epi32(rel, one);
    const __mmask8 is_whole = _mm512_cmp_pd_mask(fraction, zero, _CMP_EQ_OQ);
    const __m256 left = lerp8(l, k0, rel, rel_next, fraction, is_whole);
    const __m256 right = stereo ? lerp8(r, k0, rel, rel_next, fraction, is_whole) : _mm256_setzero_ps();
    _mm512_storeu_ps(dst + 2 * i,
                     _mm512_permutex2var_ps(_mm512_castps256_ps512(left), interleave, _mm512_castps256_ps512(right)));
    index = _mm512_add_pd(index, _mm512_set1_pd(8.0));
  }
  return i;
}

#pragma GCC diagnostic pop

}  // namespace

std::size_t widest_vector_step() noexcept { return kCpuHasAvx512 ? 8 : kCpuHasAvx2 ? 4 : 0; }

std::size_t interpolate_run_simd_up_to(std::size_t widest, const float* l, const float* r, bool stereo,
                                       std::uint64_t first, std::uint64_t count, double ratio, double base,
                                       std::span<StereoFrame> out) noexcept {
  std::size_t i = 0;
  // Eight positions span at most 7 x ratio + 1 samples (and a rounding's width): below a
  // ratio of 1.9 they always fit the 16 loaded.
  if (widest >= 8)
    i = ratio < 1.9 ? interpolate_avx512<false>(l, r, stereo, first, count, ratio, base, out)
                    : interpolate_avx512<true>(l, r, stereo, first, count, ratio, base, out);
  if (widest < 4 || i + 4 > out.size()) return i;
  return interpolate_avx2(l, r, stereo, first, count, ratio, base, out, i);
}

std::size_t interpolate_run_simd(const float* l, const float* r, bool stereo, std::uint64_t first, std::uint64_t count,
                                 double ratio, double base, std::span<StereoFrame> out) noexcept {
  return interpolate_run_simd_up_to(widest_vector_step(), l, r, stereo, first, count, ratio, base, out);
}

#else

std::size_t interpolate_run_simd(const float*, const float*, bool, std::uint64_t, std::uint64_t, double, double,
                                 std::span<StereoFrame>) noexcept {
  return 0;
}

std::size_t widest_vector_step() noexcept { return 0; }

std::size_t interpolate_run_simd_up_to(std::size_t, const float*, const float*, bool, std::uint64_t, std::uint64_t,
                                       double, double, std::span<StereoFrame>) noexcept {
  return 0;
}

#endif

}  // namespace vesk::resampler_detail
