#pragma once
// Four-lane helpers shared by the colour-mapping operators.

#include <algorithm>
#include <cmath>
#include <limits>

#include "NorixLib/geometry/Color.h"
#include "NorixLib/geometry/Float4.h"

namespace Norix::ColorMappingMath {

inline Float4 load(const Rgb& c) { return Float4(c.r, c.g, c.b, c.w); }
inline Rgb store(const Float4& v) {
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v.native());
    return Rgb{lanes[0], lanes[1], lanes[2], lanes[3]};
}
inline Rgb scale(const Rgb& c, float k) { return Rgb{c.r * k, c.g * k, c.b * k, c.w * k}; }
inline Rgb multiply(const Rgb& c, const Rgb& k) { return Rgb{c.r * k.r, c.g * k.g, c.b * k.b, c.w * k.w}; }
inline Rgb divide(const Rgb& c, const Rgb& k) { return Rgb{c.r / k.r, c.g / k.g, c.b / k.b, c.w / k.w}; }
inline Rgb clampBelow(const Rgb& c) {
    return Rgb{std::max(c.r, 0.0f), std::max(c.g, 0.0f), std::max(c.b, 0.0f), std::max(c.w, 0.0f)};
}
template <class F>
Rgb perLane(const Rgb& c, F&& f) {
    return Rgb{f(c.r), f(c.g), f(c.b), f(c.w)};
}
/// x^e on four lanes at once, within a few millionths (relative) of
/// std::pow over display values and gammas: 0 where x is
/// 0, infinity where x is infinite, NaN where x is negative or NaN (as
/// std::pow for a non-integer e); exact for e = 1. For e > 0.
inline Rgb powLanes(const Rgb& c, float e) {
    if (e == 1.0f) {
        return c;
    }
    const __m128 x = _mm_setr_ps(c.r, c.g, c.b, c.w);
    // Subnormal inputs are scaled into the normal range first.
    const __m128 tiny = _mm_cmplt_ps(x, _mm_set1_ps(std::numeric_limits<float>::min()));
    const __m128 scaled = _mm_or_ps(_mm_and_ps(tiny, _mm_mul_ps(x, _mm_set1_ps(8388608.0f))), _mm_andnot_ps(tiny, x));
    const __m128i bits = _mm_castps_si128(scaled);
    __m128 exponent = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(127)));
    exponent = _mm_sub_ps(exponent, _mm_and_ps(tiny, _mm_set1_ps(23.0f)));
    __m128 m = _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007fffff)), _mm_set1_epi32(0x3f800000)));
    // m in [1, 2) -> [sqrt(1/2), sqrt(2)).
    const __m128 high = _mm_cmpgt_ps(m, _mm_set1_ps(1.41421356f));
    m = _mm_or_ps(_mm_and_ps(high, _mm_mul_ps(m, _mm_set1_ps(0.5f))), _mm_andnot_ps(high, m));
    exponent = _mm_add_ps(exponent, _mm_and_ps(high, _mm_set1_ps(1.0f)));
    // ln m = 2 atanh(t), t = (m - 1) / (m + 1).
    const __m128 t = _mm_div_ps(_mm_sub_ps(m, _mm_set1_ps(1.0f)), _mm_add_ps(m, _mm_set1_ps(1.0f)));
    const __m128 t2 = _mm_mul_ps(t, t);
    __m128 series = _mm_set1_ps(1.0f / 9.0f);
    series = _mm_add_ps(_mm_mul_ps(series, t2), _mm_set1_ps(1.0f / 7.0f));
    series = _mm_add_ps(_mm_mul_ps(series, t2), _mm_set1_ps(1.0f / 5.0f));
    series = _mm_add_ps(_mm_mul_ps(series, t2), _mm_set1_ps(1.0f / 3.0f));
    series = _mm_add_ps(_mm_mul_ps(series, t2), _mm_set1_ps(1.0f));
    const __m128 log2x = _mm_add_ps(exponent, _mm_mul_ps(_mm_mul_ps(t, series), _mm_set1_ps(2.0f * 1.44269504f)));
    // 2^y = 2^n 2^f, n = round(y), |f| <= 1/2.
    const __m128 y = _mm_min_ps(_mm_max_ps(_mm_mul_ps(log2x, _mm_set1_ps(e)), _mm_set1_ps(-126.0f)), _mm_set1_ps(127.0f));
    const __m128i n = _mm_cvtps_epi32(y);
    const __m128 g = _mm_mul_ps(_mm_sub_ps(y, _mm_cvtepi32_ps(n)), _mm_set1_ps(0.693147181f));
    __m128 p = _mm_set1_ps(1.0f / 720.0f);
    p = _mm_add_ps(_mm_mul_ps(p, g), _mm_set1_ps(1.0f / 120.0f));
    p = _mm_add_ps(_mm_mul_ps(p, g), _mm_set1_ps(1.0f / 24.0f));
    p = _mm_add_ps(_mm_mul_ps(p, g), _mm_set1_ps(1.0f / 6.0f));
    p = _mm_add_ps(_mm_mul_ps(p, g), _mm_set1_ps(0.5f));
    p = _mm_add_ps(_mm_mul_ps(p, g), _mm_set1_ps(1.0f));
    p = _mm_add_ps(_mm_mul_ps(p, g), _mm_set1_ps(1.0f));
    __m128 power = _mm_mul_ps(p, _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(n, _mm_set1_epi32(127)), 23)));
    const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 isInfinite = _mm_cmpeq_ps(x, infinity);
    power = _mm_or_ps(_mm_and_ps(isInfinite, infinity), _mm_andnot_ps(isInfinite, power));
    const __m128 positive = _mm_cmpgt_ps(x, _mm_setzero_ps());
    const __m128 zero = _mm_cmpeq_ps(x, _mm_setzero_ps());
    const __m128 nan = _mm_set1_ps(std::numeric_limits<float>::quiet_NaN());
    const __m128 result = _mm_or_ps(_mm_and_ps(positive, power), _mm_andnot_ps(_mm_or_ps(positive, zero), nan));
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, result);
    return Rgb{lanes[0], lanes[1], lanes[2], lanes[3]};
}
/// Positive, finite and not NaN.
inline bool isPositive(float x) { return x > 0.0f && std::isfinite(x); }

} // namespace Norix::ColorMappingMath
