// Branch-free lane-wise approximations: every lane takes every path and
// masks select the result. Constant order and operation order follow the
// reference polynomials exactly, so results are reproducible bit for bit.

#include "NorixLib/geometry/Float4.h"

#include <smmintrin.h>

#include <cmath>

namespace Norix {

namespace {

inline __m128 k(float value) { return _mm_set1_ps(value); }
inline __m128i ki(int32_t value) { return _mm_set1_epi32(value); }
inline __m128 mul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
inline __m128 add(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
inline __m128 sub(__m128 a, __m128 b) { return _mm_sub_ps(a, b); }
inline __m128 absolute(__m128 a) { return _mm_andnot_ps(k(-0.0f), a); }
inline __m128 signBit(__m128 a) { return _mm_and_ps(k(-0.0f), a); }
inline __m128 fromBits(__m128i bits) { return _mm_castsi128_ps(bits); }
inline __m128i bitsOf(__m128 value) { return _mm_castps_si128(value); }

// Magnitudes above 1 go through atan(a) = pi/2 - atan(1/a), which keeps d within 0 to 1. For v =
// 2, d is 0.5 and the result is 1.5708 - 0.4636 = 1.1071.
__m128 atanCore(__m128 v) {
    const __m128 a = absolute(v);
    const __m128 above = _mm_cmpgt_ps(a, k(1.0f));
    const __m128 d = _mm_blendv_ps(a, _mm_div_ps(k(1.0f), a), above);
    // With e = d / (1 + d^2) and f = d^2 / (1 + d^2), the polynomial is Euler's series e (1 + 2/3
    // f + 8/15 f^2 + ...). f is at most 1/2, so a few terms are enough.
    const __m128 e = mul(_mm_div_ps(k(1.0f), add(mul(d, d), k(1.0f))), d);
    const __m128 f = mul(e, d);
    __m128 p = add(mul(k(0.34099233f), f), k(0.36940837f));
    p = add(mul(p, f), k(0.4063492f));
    p = add(mul(p, f), k(0.45714286f));
    p = add(mul(p, f), k(0.53333336f));
    p = add(mul(p, f), k(0.6666667f));
    p = add(mul(p, f), k(1.0f));
    p = mul(p, e);
    p = _mm_blendv_ps(p, d, _mm_cmplt_ps(d, k(0.00035211173f)));
    const __m128 negative = _mm_cmplt_ps(v, _mm_setzero_ps());
    p = mul(p, _mm_blendv_ps(k(1.0f), k(-1.0f), negative));
    const __m128 halfPi = _mm_blendv_ps(k(1.5707964f), k(-1.5707964f), negative);
    return _mm_blendv_ps(p, sub(halfPi, p), above);
}

// 2^i * p for the exponent steps shared by exp2Approx and powApprox.
__m128 exp2Tail(__m128 x) {
    // Rounding x - 0.5 to nearest splits x into a whole i and a fraction f from 0 to 1: 2.3 gives
    // i = 2 and f = 0.3. The cubic approximates 2^f.
    const __m128i i = _mm_cvtps_epi32(sub(x, k(0.5f)));
    const __m128 f = sub(x, _mm_cvtepi32_ps(i));
    __m128 p = add(mul(k(0.07802452f), f), k(0.22606716f));
    p = add(mul(p, f), k(0.69583356f));
    p = add(mul(p, f), k(0.9999252f));
    // Adding the bias 127 and shifting by 23 puts i into the exponent field, which builds 2^i
    // directly.
    return mul(p, fromBits(_mm_slli_epi32(_mm_add_epi32(i, ki(127)), 23)));
}

// The bounds keep the biased exponent within 0 to 255: the lower one ends in zero and the upper
// one in infinity. With x as the second operand, a NaN passes through both steps.
__m128 clampExponent(__m128 x) { return _mm_max_ps(k(-126.99999f), _mm_min_ps(k(129.0f), x)); }

} // namespace

Float4 sin(const Float4& input) {
    const __m128 x = input.native();
    // n is the nearest multiple of pi, leaving r within about pi/2 of zero. An odd n negates the
    // sine, so its lowest bit is shifted into the sign bit. For x = 3, n is 1 and r is -0.1416,
    // flipped to 0.1416.
    const __m128i n = _mm_cvtps_epi32(mul(x, k(0.31830987f)));
    __m128 r = sub(x, mul(_mm_cvtepi32_ps(n), k(3.1415927f)));
    r = _mm_xor_ps(r, fromBits(_mm_slli_epi32(n, 31)));
    const __m128 z = mul(r, r);
    __m128 b = sub(mul(k(2.6131813e-6f), z), k(0.00019814896f));
    b = add(mul(b, z), k(0.008333182f));
    const __m128 c = mul(mul(b, r), z);
    const __m128 d = sub(c, mul(k(0.16666667f), r));
    const __m128 poly = add(mul(d, z), r);
    return Float4(_mm_blendv_ps(poly, r, _mm_cmplt_ps(absolute(r), k(0.00044363298f))));
}

Float4 cos(const Float4& x) { return sin(Float4(add(x.native(), k(1.5707964f)))); }

std::pair<Float4, Float4> sincos(const Float4& input) {
    const __m128 x = input.native();
    const __m128 a = absolute(x);
    __m128i j = _mm_cvttps_epi32(mul(a, k(1.2732395f)));
    // The octant number is rounded up to even, so r is at most about pi/4 from zero. For x = 2, j
    // goes from 2 to 3 to 2 and r is 0.4292.
    j = _mm_and_si128(_mm_add_epi32(j, ki(1)), ki(~1));
    const __m128 r = add(mul(_mm_cvtepi32_ps(j), k(-0.7853982f)), a);
    const __m128 z = mul(r, r);
    __m128 c = sub(mul(k(2.4433157e-5f), z), k(0.0013887316f));
    c = add(mul(c, z), k(0.041666646f));
    c = add(sub(mul(mul(c, z), z), mul(k(0.5f), z)), k(1.0f));
    __m128 s = add(mul(k(-0.00019515296f), z), k(0.008332161f));
    s = sub(mul(s, z), k(0.16666655f));
    s = add(mul(mul(s, z), r), r);
    // When j has bit 2 set, the angle is an odd number of quarter turns away, so sine and cosine
    // trade polynomials.
    const __m128 swap = fromBits(_mm_cmpeq_epi32(_mm_and_si128(j, ki(2)), ki(2)));
    __m128 sine = _mm_blendv_ps(s, c, swap);
    __m128 cosine = _mm_blendv_ps(c, s, swap);
    // Shifting bit 4 by 29 lands on the sign bit. Sine also takes the sign of x because it is odd;
    // cosine is even and ignores it.
    const __m128 sineSign = _mm_xor_ps(fromBits(_mm_slli_epi32(_mm_and_si128(j, ki(4)), 29)), signBit(x));
    sine = _mm_xor_ps(sine, sineSign);
    const __m128i notJ2 = _mm_andnot_si128(_mm_sub_epi32(j, ki(2)), ki(4));
    cosine = _mm_xor_ps(cosine, fromBits(_mm_slli_epi32(notJ2, 29)));
    return {Float4(sine), Float4(cosine)};
}

Float4 atan(const Float4& x) { return Float4(atanCore(x.native())); }

Float4 acos(const Float4& input) {
    const __m128 x = input.native();
    // Uses acos(x) = 2 atan(sqrt((1 - x) / (1 + x))). The divisions by zero at the ends work out:
    // x = 1 gives t = 0 and result 0, x = -1 gives infinite t and result pi. Outside -1 to 1 the
    // root is a NaN.
    const __m128 t = _mm_div_ps(k(1.0f), _mm_sqrt_ps(_mm_div_ps(add(x, k(1.0f)), sub(k(1.0f), x))));
    return Float4(mul(k(2.0f), atanCore(t)));
}

Float4 exp(const Float4& input) {
    __m128 x = _mm_max_ps(k(-88.37626f), _mm_min_ps(k(88.37626f), input.native()));
    const __m128 t = _mm_floor_ps(add(mul(x, k(1.442695f)), k(0.5f)));
    // ln 2 is split into a short high part and a small correction, so that t times the high part
    // is exact and the reduced x keeps its low bits. For x = 1, t is 1 and 0.3069 remains.
    x = sub(sub(x, mul(t, k(0.6933594f))), mul(t, k(-0.00021219444f)));
    __m128 y = add(mul(k(0.00019875691f), x), k(0.0013981999f));
    y = add(mul(y, x), k(0.008333452f));
    y = add(mul(y, x), k(0.041665796f));
    y = add(mul(y, x), k(0.16666666f));
    y = add(mul(y, x), k(0.5f));
    y = add(add(mul(mul(y, x), x), x), k(1.0f));
    const __m128i scale = _mm_slli_epi32(_mm_add_epi32(_mm_cvttps_epi32(t), ki(127)), 23);
    return Float4(mul(y, fromBits(scale)));
}

Float4 log(const Float4& input) {
    const __m128 x = input.native();
    // Raising x to the smallest normal float keeps the exponent field meaningful; zero and
    // negative lanes are masked at the end.
    const __m128 m = _mm_max_ps(x, fromBits(ki(0x00800000)));
    // The extra 1 matches a mantissa q in 0.5 to 1. For x = 8, e is 4 and q is 0.5; being small, q
    // is doubled and e drops to 3, so u is 0 and the result is 3 ln 2.
    __m128 e = add(_mm_cvtepi32_ps(_mm_sub_epi32(_mm_srli_epi32(bitsOf(m), 23), ki(127))), k(1.0f));
    const __m128 q = fromBits(_mm_or_si128(_mm_and_si128(bitsOf(m), ki(int32_t(0x807fffff))), ki(0x3f000000)));
    const __m128 small = _mm_cmplt_ps(q, k(0.70710677f));
    e = sub(e, _mm_and_ps(small, k(1.0f)));
    const __m128 u = _mm_blendv_ps(sub(q, k(1.0f)), sub(add(q, q), k(1.0f)), small);
    const __m128 z = mul(u, u);
    __m128 y = sub(mul(k(0.070376836f), u), k(0.1151461f));
    y = add(mul(y, u), k(0.116769984f));
    y = sub(mul(y, u), k(0.12420141f));
    y = add(mul(y, u), k(0.14249323f));
    y = sub(mul(y, u), k(0.16668057f));
    y = add(mul(y, u), k(0.20000714f));
    y = sub(mul(y, u), k(0.24999994f));
    y = add(mul(y, u), k(0.3333333f));
    y = mul(mul(y, u), z);
    y = add(y, sub(mul(e, k(-0.00021219444f)), mul(k(0.5f), z)));
    y = add(y, u);
    y = add(y, mul(e, k(0.6933594f)));
    const __m128 invalid = _mm_cmple_ps(x, _mm_setzero_ps());
    return Float4(_mm_or_ps(y, invalid));
}

Float4 exp2Approx(const Float4& x) { return Float4(exp2Tail(clampExponent(x.native()))); }

Float4 log2Approx(const Float4& input) {
    // The masks drop the sign bit, so a negative lane counts as its magnitude, and zero gives
    // -127. The factor m - 1 makes powers of two exact: 8 gives 3.
    const __m128i bits = bitsOf(input.native());
    const __m128 e = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_srli_epi32(_mm_and_si128(bits, ki(0x7f800000)), 23), ki(127)));
    const __m128 m = fromBits(_mm_or_si128(_mm_and_si128(bits, ki(0x007fffff)), ki(0x3f800000)));
    __m128 p = sub(mul(k(0.05965155f), m), k(0.46572563f));
    p = add(mul(p, m), k(1.4811665f));
    p = sub(mul(p, m), k(2.5207496f));
    p = add(mul(p, m), k(2.8882704f));
    return Float4(add(mul(p, sub(m, k(1.0f))), e));
}

Float4 powApprox(const Float4& x, const Float4& y) {
    // x^y is 2^(y log2 x), clamped after the product. The result is approximate even for whole
    // numbers: 8 to the power 2 gives about 63.995.
    return Float4(exp2Tail(clampExponent(mul(log2Approx(x).native(), y.native()))));
}

int32_t numDigits(int64_t value, int32_t base, DigitOptions options) {
    // Zero has no logarithm, so it is answered first.
    if (value == 0)
        return 1;
    // For 255 in base 16 the quotient is about 1.9985, which gives 2 digits; -255 with CountSign
    // gives 3.
    const float l = logf(std::fabs(float(value))) / logf(float(base));
    int32_t digits = int32_t(std::floor(l)) + 1;
    if (options == DigitOptions::CountSign && value < 0)
        ++digits;
    return digits;
}

int32_t roundUpPowerOf4(int32_t n) {
    if (n == 0)
        return 0;
    if (n < 0 || n > (1 << 30))
        return 1; // p is 0 or 2^31 there and the shift count wraps to 0
    // Filling the bits below the top one of n - 1 makes p the smallest power of two not below n.
    // Rounding its bit number up to even then gives a power of four: 5 gives p = 8, bit 3, result
    // 16, while 16 stays 16.
    uint32_t m = uint32_t(n) - 1;
    m |= m >> 1;
    m |= m >> 2;
    m |= m >> 4;
    m |= m >> 8;
    m |= m >> 16;
    const uint32_t p = m + 1;
    const int bit = 31 - __builtin_clz(p);
    return int32_t(1u << ((bit + 1) & ~1));
}

namespace {
// powf gives a NaN for a negative base with a fractional exponent, so the root of the magnitude is
// negated instead.
float cubeRoot(float v) { return v >= 0.0f ? powf(v, 0.33333334f) : -powf(-v, 0.33333334f); }
} // namespace

StaticStack<float, 3> solveCubic(float a, float b, float c) {
    StaticStack<float, 3> roots;
    // Substituting x = t - a/3 removes the square term and leaves t^3 + (p3/3) t - 2q = 0. The
    // sign of d = q^2 + (p3/9)^3 then selects the case.
    const float q = (b * 0.16666667f - a * a * 0.037037037f) * a - c * 0.5f;
    const float p3 = 3.0f * b - a * a;
    const float r = p3 * p3 * (p3 * 0.0013717421f);
    const float d = q * q + r;
    const float s = a * 0.33333334f;
    if (d > 0.0f) {
        const float root = std::sqrt(d);
        roots.add(cubeRoot(q + root) - s + cubeRoot(q - root));
    } else if (d == 0.0f) {
        const float u = cubeRoot(q);
        // A double root is added twice, so this case reports three entries as well.
        roots.add(2.0f * u - s);
        roots.add(-(u + s));
        roots.add(-(u + s));
    } else {
        // Here q * q < -r, so r and p3 are negative, both square roots have positive arguments and
        // the acosf argument lies within -1 to 1. For a = -6, b = 11, c = -6, theta is about
        // 0.5236 and the roots come out near 3, 1 and 2.
        const float theta = acosf(q / std::sqrt(-r)) * 0.33333334f;
        const Float4 cosines = cos(Float4(theta, theta + 2.0943952f, theta + 4.1887903f, 0.0f));
        const float g = 2.0f * std::sqrt(p3 * -0.11111111f);
        for (int lane = 0; lane < 3; ++lane)
            roots.add(g * cosines[lane] + a * -0.33333334f);
    }
    return roots;
}

} // namespace Norix
