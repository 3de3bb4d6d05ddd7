#pragma once
// Four-lane float and int32 vectors in one SSE register, with inline
// arithmetic and exported branch-free transcendental approximations.
// Headers use SSE2 only; the library's implementations use SSE 4.1.

#include <emmintrin.h>

#include <cstdint>
#include <utility>

#include "NorixLib/base/Export.h"
#include "NorixLib/geometry/StaticStack.h"

namespace Norix {

class Float4 {
public:
    Float4() : m_value(_mm_setzero_ps()) {}
    explicit Float4(float all) : m_value(_mm_set1_ps(all)) {}
    Float4(float x, float y, float z, float w) : m_value(_mm_setr_ps(x, y, z, w)) {}
    explicit Float4(__m128 value) : m_value(value) {}

    __m128 native() const { return m_value; }
    float operator[](int lane) const {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, m_value);
        return lanes[lane & 3];
    }
    void set(int lane, float value) {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, m_value);
        lanes[lane & 3] = value;
        m_value = _mm_load_ps(lanes);
    }

    friend Float4 operator+(const Float4& a, const Float4& b) { return Float4(_mm_add_ps(a.m_value, b.m_value)); }
    friend Float4 operator-(const Float4& a, const Float4& b) { return Float4(_mm_sub_ps(a.m_value, b.m_value)); }
    friend Float4 operator*(const Float4& a, const Float4& b) { return Float4(_mm_mul_ps(a.m_value, b.m_value)); }
    friend Float4 operator/(const Float4& a, const Float4& b) { return Float4(_mm_div_ps(a.m_value, b.m_value)); }
    friend Float4 operator-(const Float4& a) { return Float4(_mm_xor_ps(a.m_value, _mm_set1_ps(-0.0f))); }
    Float4& operator+=(const Float4& b) { return *this = *this + b; }
    Float4& operator-=(const Float4& b) { return *this = *this - b; }
    Float4& operator*=(const Float4& b) { return *this = *this * b; }
    Float4& operator/=(const Float4& b) { return *this = *this / b; }

    /// Lane-wise bit equality of all four lanes.
    friend bool operator==(const Float4& a, const Float4& b) {
        return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(a.m_value), _mm_castps_si128(b.m_value))) == 0xFFFF;
    }

private:
    __m128 m_value;
};

/// Lane-wise minimum and maximum; a lane holding a NaN gives the second operand.
inline Float4 min(const Float4& a, const Float4& b) { return Float4(_mm_min_ps(a.native(), b.native())); }
inline Float4 max(const Float4& a, const Float4& b) { return Float4(_mm_max_ps(a.native(), b.native())); }
inline Float4 abs(const Float4& a) { return Float4(_mm_andnot_ps(_mm_set1_ps(-0.0f), a.native())); }

class Int4 {
public:
    Int4() : m_value(_mm_setzero_si128()) {}
    explicit Int4(int32_t all) : m_value(_mm_set1_epi32(all)) {}
    Int4(int32_t x, int32_t y, int32_t z, int32_t w) : m_value(_mm_setr_epi32(x, y, z, w)) {}
    explicit Int4(__m128i value) : m_value(value) {}

    __m128i native() const { return m_value; }
    int32_t operator[](int lane) const {
        alignas(16) int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), m_value);
        return lanes[lane & 3];
    }
    friend Int4 operator+(const Int4& a, const Int4& b) { return Int4(_mm_add_epi32(a.m_value, b.m_value)); }
    friend Int4 operator-(const Int4& a, const Int4& b) { return Int4(_mm_sub_epi32(a.m_value, b.m_value)); }
    friend Int4 operator&(const Int4& a, const Int4& b) { return Int4(_mm_and_si128(a.m_value, b.m_value)); }
    friend Int4 operator|(const Int4& a, const Int4& b) { return Int4(_mm_or_si128(a.m_value, b.m_value)); }
    friend Int4 operator^(const Int4& a, const Int4& b) { return Int4(_mm_xor_si128(a.m_value, b.m_value)); }
    friend bool operator==(const Int4& a, const Int4& b) {
        return _mm_movemask_epi8(_mm_cmpeq_epi32(a.m_value, b.m_value)) == 0xFFFF;
    }

private:
    __m128i m_value;
};

class SerializationVisitor;

/// Lanes 0 to 3 in order, each one unnamed float (Float4) or int32 (Int4);
/// the same call writes and reads.
NORIX_API void defineSerialization(SerializationVisitor& visitor, Float4& value);
NORIX_API void defineSerialization(SerializationVisitor& visitor, Int4& value);

/// Options of numDigits.
enum class DigitOptions : int32_t { None = 0, CountSign = 1 };

NORIX_API Float4 sin(const Float4& x);
NORIX_API Float4 cos(const Float4& x);
/// (sines, cosines) by an algorithm independent of sin and cos.
NORIX_API std::pair<Float4, Float4> sincos(const Float4& x);
NORIX_API Float4 atan(const Float4& x);
NORIX_API Float4 acos(const Float4& x);
NORIX_API Float4 exp(const Float4& x);
/// Natural logarithm; lanes with x <= 0 give a NaN with all bits set.
NORIX_API Float4 log(const Float4& x);
NORIX_API Float4 exp2Approx(const Float4& x);
NORIX_API Float4 log2Approx(const Float4& x);
NORIX_API Float4 powApprox(const Float4& x, const Float4& y);

/// Digits of value in base (base >= 2), computed with float logarithms.
NORIX_API int32_t numDigits(int64_t value, int32_t base, DigitOptions options);
/// Smallest power of four not below n; 0 for 0, 1 outside 0..2^30.
NORIX_API int32_t roundUpPowerOf4(int32_t n);
/// Real roots (unsorted) of x^3 + a x^2 + b x + c = 0.
NORIX_API StaticStack<float, 3> solveCubic(float a, float b, float c);

} // namespace Norix
