#pragma once
// Four-lane float operations on values laid out as four consecutive floats
// (Float4, Pos, Dir, Rgb and the rows of the matrix types): SSE where the
// compiler offers it, a scalar loop otherwise. Loads and stores are
// unaligned, so the colour type (four-byte aligned) takes the same path.

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Norix::DataObjects::Lanes {

/// Bit i set when lane i of a equals lane i of b (floating-point equality).
inline int32_t equalMask(const float* a, const float* b) {
#if defined(__SSE2__)
    return _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(a), _mm_loadu_ps(b)));
#else
    int32_t mask = 0;
    for (int i = 0; i < 4; ++i)
        mask |= (a[i] == b[i] ? 1 : 0) << i;
    return mask;
#endif
}

inline bool equal3(const float* a, const float* b) { return (equalMask(a, b) & 7) == 7; }
inline bool equal4(const float* a, const float* b) { return equalMask(a, b) == 15; }

/// Lane-wise minimum; both operands are read before the result is written,
/// so the result may be either operand.
inline void min4(float* result, const float* a, const float* b) {
#if defined(__SSE2__)
    _mm_storeu_ps(result, _mm_min_ps(_mm_loadu_ps(a), _mm_loadu_ps(b)));
#else
    float r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = a[i] < b[i] ? a[i] : b[i];
    for (int i = 0; i < 4; ++i)
        result[i] = r[i];
#endif
}

inline void max4(float* result, const float* a, const float* b) {
#if defined(__SSE2__)
    _mm_storeu_ps(result, _mm_max_ps(_mm_loadu_ps(a), _mm_loadu_ps(b)));
#else
    float r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = a[i] < b[i] ? b[i] : a[i];
    for (int i = 0; i < 4; ++i)
        result[i] = r[i];
#endif
}

/// (1 - t) * a + t * b in 32-bit arithmetic, lane by lane.
inline void lerp4(float* result, const float* a, const float* b, float t) {
#if defined(__SSE2__)
    const __m128 ta = _mm_set1_ps(1.0f - t);
    const __m128 tb = _mm_set1_ps(t);
    _mm_storeu_ps(result, _mm_add_ps(_mm_mul_ps(ta, _mm_loadu_ps(a)), _mm_mul_ps(tb, _mm_loadu_ps(b))));
#else
    float r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = (1.0f - t) * a[i] + t * b[i];
    for (int i = 0; i < 4; ++i)
        result[i] = r[i];
#endif
}

/// The same over `count` floats (any count), four at a time.
inline void lerpN(float* result, const float* a, const float* b, int32_t count, float t) {
    int32_t i = 0;
    for (; i + 4 <= count; i += 4)
        lerp4(result + i, a + i, b + i, t);
    for (; i < count; ++i)
        result[i] = (1.0f - t) * a[i] + t * b[i];
}

} // namespace Norix::DataObjects::Lanes
