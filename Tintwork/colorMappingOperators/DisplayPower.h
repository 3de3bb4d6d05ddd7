#pragma once
// x^e on four lanes for the display power operators, within a few float
// ulps of std::pow for display exponents (up to about 2.5): log2 from the exponent bits and an atanh series of the
// mantissa in [sqrt(1/2), sqrt(2)), exp2 from a rounded integer part and a
// Taylor polynomial of the rest. Lanes the bit tricks do not cover (zero,
// negative, subnormal, infinite or NaN input, results outside the normal
// range) take std::pow, so every lane answers as std::pow would up to
// rounding. SSE2 only. Internal; the exponent is a prepared, finite
// positive number.

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cmath>

#include "NorixLib/geometry/Color.h"

namespace Norix::ColorMappingMath {

/// The power of a colour's four lanes. Inline, so that callers that take
/// several colours at once let their independent chains overlap.
[[gnu::always_inline]] inline Rgb displayPower(const Rgb& colour, float exponent) {
    const __m128 x = _mm_loadu_ps(&colour.r);
    const __m128i bits = _mm_castps_si128(x);
    // Exponent and mantissa m in [1, 2), moved to [sqrt(1/2), sqrt(2)).
    __m128i k = _mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(127));
    __m128 m = _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007fffff)), _mm_set1_epi32(0x3f800000)));
    const __m128 big = _mm_cmpgt_ps(m, _mm_set1_ps(1.41421356f));
    m = _mm_or_ps(_mm_and_ps(big, _mm_mul_ps(m, _mm_set1_ps(0.5f))), _mm_andnot_ps(big, m));
    k = _mm_sub_epi32(k, _mm_castps_si128(big)); // big is all ones: k + 1
    // ln(m) = 2 atanh(t), t = (m - 1) / (m + 1), |t| <= 0.1716.
    const __m128 t = _mm_div_ps(_mm_sub_ps(m, _mm_set1_ps(1.0f)), _mm_add_ps(m, _mm_set1_ps(1.0f)));
    const __m128 t2 = _mm_mul_ps(t, t);
    __m128 series = _mm_set1_ps(1.0f / 9.0f);
    series = _mm_add_ps(_mm_mul_ps(series, t2), _mm_set1_ps(1.0f / 7.0f));
    series = _mm_add_ps(_mm_mul_ps(series, t2), _mm_set1_ps(1.0f / 5.0f));
    series = _mm_add_ps(_mm_mul_ps(series, t2), _mm_set1_ps(1.0f / 3.0f));
    series = _mm_add_ps(_mm_mul_ps(series, t2), _mm_set1_ps(1.0f));
    const __m128 log2m = _mm_mul_ps(_mm_mul_ps(t, series), _mm_set1_ps(2.0f * 1.44269504f));
    // y = e (k + log2 m) and its split into n = round(y) and f = y - n in
    // double, so that a large y keeps the bits of its fraction.
    const __m128d e2 = _mm_set1_pd(double(exponent));
    const __m128d yLow = _mm_mul_pd(e2, _mm_add_pd(_mm_cvtepi32_pd(k), _mm_cvtps_pd(log2m)));
    const __m128d yHigh = _mm_mul_pd(e2, _mm_add_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(k, _MM_SHUFFLE(3, 2, 3, 2))),
                                                    _mm_cvtps_pd(_mm_movehl_ps(log2m, log2m))));
    const __m128i nLow = _mm_cvtpd_epi32(yLow); // to nearest (the default rounding mode)
    const __m128i nHigh = _mm_cvtpd_epi32(yHigh);
    const __m128i ni = _mm_unpacklo_epi64(nLow, nHigh);
    const __m128 n = _mm_cvtepi32_ps(ni);
    const __m128 fraction = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(yLow, _mm_cvtepi32_pd(nLow))),
                                          _mm_cvtpd_ps(_mm_sub_pd(yHigh, _mm_cvtepi32_pd(nHigh))));
    const __m128 f = _mm_mul_ps(fraction, _mm_set1_ps(0.693147181f));
    __m128 p = _mm_set1_ps(1.0f / 5040.0f);
    p = _mm_add_ps(_mm_mul_ps(p, f), _mm_set1_ps(1.0f / 720.0f));
    p = _mm_add_ps(_mm_mul_ps(p, f), _mm_set1_ps(1.0f / 120.0f));
    p = _mm_add_ps(_mm_mul_ps(p, f), _mm_set1_ps(1.0f / 24.0f));
    p = _mm_add_ps(_mm_mul_ps(p, f), _mm_set1_ps(1.0f / 6.0f));
    p = _mm_add_ps(_mm_mul_ps(p, f), _mm_set1_ps(0.5f));
    p = _mm_add_ps(_mm_mul_ps(p, f), _mm_set1_ps(1.0f));
    p = _mm_add_ps(_mm_mul_ps(p, f), _mm_set1_ps(1.0f));
    const __m128i scale = _mm_slli_epi32(_mm_add_epi32(ni, _mm_set1_epi32(127)), 23);
    const __m128 result = _mm_mul_ps(p, _mm_castsi128_ps(scale));
    // Normal, finite input and a result exponent well inside the normal range.
    const __m128 normal = _mm_and_ps(_mm_cmpge_ps(x, _mm_set1_ps(1.17549435e-38f)),
                                     _mm_cmple_ps(x, _mm_set1_ps(3.40282347e+38f)));
    const __m128 inRange = _mm_and_ps(_mm_cmpgt_ps(n, _mm_set1_ps(-125.0f)), _mm_cmplt_ps(n, _mm_set1_ps(127.0f)));
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, result);
    const int fast = _mm_movemask_ps(_mm_and_ps(normal, inRange));
    if (fast != 0xf) {
        const float in[4] = {colour.r, colour.g, colour.b, colour.w};
        for (int i = 0; i < 4; ++i) {
            if ((fast & (1 << i)) == 0) {
                lanes[i] = std::pow(in[i], exponent);
            }
        }
    }
    return Rgb{lanes[0], lanes[1], lanes[2], lanes[3]};
}

} // namespace Norix::ColorMappingMath
