#include "signals/interpolate_simd.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vesk::resampler_detail {

#if defined(__x86_64__)

namespace {

const bool kHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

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

__attribute__((target("avx2"))) std::size_t interpolate_avx2(const float* l, const float* r, bool stereo,
                                                             std::uint64_t first, std::uint64_t count, double ratio,
                                                             double base, std::span<StereoFrame> out) noexcept {
  const std::size_t n = out.size();
  const __m256d ratio4 = _mm256_set1_pd(ratio);
  const __m256d base4 = _mm256_set1_pd(base);
  const __m256d first4 = _mm256_set1_pd(static_cast<double>(first));
  const __m256d zero = _mm256_setzero_pd();
  __m256d index = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
  float* dst = reinterpret_cast<float*>(out.data());
  std::size_t i = 0;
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

}  // namespace

std::size_t interpolate_run_simd(const float* l, const float* r, bool stereo, std::uint64_t first, std::uint64_t count,
                                 double ratio, double base, std::span<StereoFrame> out) noexcept {
  if (!kHasAvx2) return 0;
  return interpolate_avx2(l, r, stereo, first, count, ratio, base, out);
}

#else

std::size_t interpolate_run_simd(const float*, const float*, bool, std::uint64_t, std::uint64_t, double, double,
                                 std::span<StereoFrame>) noexcept {
  return 0;
}

#endif

}  // namespace vesk::resampler_detail
