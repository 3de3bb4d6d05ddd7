/*
 * Computes gradient noise at a mapped point and uses it to blend two colour slots.
 * computeNoiseValue scales the mapped coordinates by the size and sums octaves of
 * classicPerlinNoise, blendFactor windows that sum into a weight, and the colour and mono methods
 * interpolate with it. The noise reads two constant tables, and evaluation changes no member of
 * the evaluator.
 */
#include "Tintwork/maps/NoiseMap.h"

#include <algorithm>
#include <smmintrin.h>

#include <cmath>

#include "Tintwork/maps/BumpConverterMap.h"

namespace Norix {

namespace {

constexpr int32_t kPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// Storing the table twice lets a lookup add a lattice index and a corner offset to an entry
// without wrapping: the largest index is 255 + 255 + 1 = 511.
StaticArray<int32_t, 512> doubledPermutation() {
    StaticArray<int32_t, 512> table;
    for (int32_t i = 0; i < 512; ++i) {
        table[size_t(i)] = kPermutation[i & 255];
    }
    return table;
}

// The cell below t: truncation toward zero for t > 0, truncation minus 1
// otherwise (an integer 0 or below takes the cell underneath).
Float4 cellOf(const Float4& t) {
    const Float4 truncated(_mm_round_ps(t.native(), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
    // The comparison gives a mask of all ones or all zeros per lane, and masking the bits of 1.0
    // with it yields 1 or 0 to subtract. So 2.3 goes to 2, -0.4 to -1 and 0 to -1.
    const __m128 notPositive = _mm_cmple_ps(t.native(), _mm_setzero_ps());
    return truncated - Float4(_mm_and_ps(notPositive, _mm_set1_ps(1.0f)));
}

// The cell's lattice index modulo 256. A cell past the int32 range (or a NaN)
// converts as the processor's out-of-range integer (0x80000000) would, to 0.
int32_t latticeIndex(float cell) {
    // The test is negated so that NaN, which fails the comparison, also takes this branch instead
    // of reaching the cast.
    if (!(std::fabs(cell) < 2147483648.0f)) {
        return 0;
    }
    // Masking keeps the low eight bits of a negative number too, so -1 becomes 255 and the pattern
    // runs on across zero without a seam.
    return int32_t(cell) & 255;
}

// t^3 (t (6t - 15) + 10), clamped to [0, 1], on four lanes.
Float4 fade(const Float4& t) {
    // The curve has zero slope at 0 and 1, which hides the cell borders; 0.5 maps to 0.5. The
    // clamp also covers rounding at the ends.
    const Float4 f = t * t * t * (t * (t * Float4(6.0f) - Float4(15.0f)) + Float4(10.0f));
    return min(max(f, Float4(0.0f)), Float4(1.0f));
}

float mix(float a, float b, float t) { return (1.0f - t) * a + t * b; }

} // namespace

const StaticArray<int32_t, 512> perlinPermutation = doubledPermutation();
// Each gradient points from a cube's centre to the middle of one of its twelve edges; the fourth
// lane is unused padding.
const StaticArray<Float4, 12> perlinGradients = {
    Float4(1, 1, 0, 0),  Float4(-1, 1, 0, 0),  Float4(1, -1, 0, 0),  Float4(-1, -1, 0, 0),
    Float4(1, 0, 1, 0),  Float4(-1, 0, 1, 0),  Float4(1, 0, -1, 0),  Float4(-1, 0, -1, 0),
    Float4(0, 1, 1, 0),  Float4(0, -1, 1, 0),  Float4(0, 1, -1, 0),  Float4(0, -1, -1, 0)};

float classicPerlinNoise(const Float4& point) {
    const Float4 cell = cellOf(point);
    // The position inside the cell runs from 0 to 1 on each axis. At an integer of 0 or below it
    // is 1 in the cell underneath, which is the same lattice point.
    const Float4 f = withW(point - cell, 0.0f);
    const int32_t i = latticeIndex(cell[0]);
    const int32_t j = latticeIndex(cell[1]);
    const int32_t k = latticeIndex(cell[2]);
    const StaticArray<int32_t, 512>& p = perlinPermutation;

    float corner[2][2][2];
    for (int32_t c = 0; c < 2; ++c) {
        for (int32_t b = 0; b < 2; ++b) {
            // The hash nests z, then y, then x, so the row is shared by the two corners that
            // differ only in x.
            const int32_t row = p[size_t(p[size_t(k + c)] + j + b)];
            for (int32_t a = 0; a < 2; ++a) {
                const int32_t h = p[size_t(row + i + a)];
                // The corner's value is its gradient dotted with the offset from that corner to
                // the point, which is 0 at the corner itself.
                corner[a][b][c] = dot3(perlinGradients[size_t(h % 12)], f - Float4(float(a), float(b), float(c), 0.0f));
            }
        }
    }
    const Float4 w = fade(f);
    float y[2];
    // The eight corners are reduced along x, then y, and last z, each with its own faded weight.
    for (int32_t c = 0; c < 2; ++c) {
        const float x0 = mix(corner[0][0][c], corner[1][0][c], w[0]);
        const float x1 = mix(corner[0][1][c], corner[1][1][c], w[0]);
        y[c] = mix(x0, x1, w[1]);
    }
    return mix(y[0], y[1], w[2]);
}

Expected<SharedPtr<NoiseMapEvaluator>, String> NoiseMapEvaluator::create(UvMapperEvaluation uvMapper,
                                                                         const NoiseMapSettings& settings,
                                                                         ColorOrMapEvaluator color1,
                                                                         ColorOrMapEvaluator color2) {
    // Only FRACTAL sums octaves: any other stored type is one octave.
    return makeSharedPtr<NoiseMapEvaluator>(std::move(uvMapper), settings, std::move(color1), std::move(color2));
}

// A type other than Fractal is fixed at one octave whatever "levels" holds. Only the upper end is
// limited here; computeNoiseValue handles counts of 0 or less.
NoiseMapEvaluator::NoiseMapEvaluator(UvMapperEvaluation uvMapper, const NoiseMapSettings& settings,
                                     ColorOrMapEvaluator color1, ColorOrMapEvaluator color2)
    : m_uvMapper(std::move(uvMapper)), m_color1(std::move(color1)), m_color2(std::move(color2)),
      m_size(settings.size),
      m_levels(settings.type == NoiseType::Fractal ? std::min(settings.levels, kMaxLevels) : 1.0f),
      m_minThreshold(settings.minThreshold), m_maxThreshold(settings.maxThreshold) {}

float NoiseMapEvaluator::computeNoiseValue(const IShadeContext& context) const {
    Float4 q = m_uvMapper.computeUvw(context) / Float4(m_size);
    float sum = 0.0f;
    float amplitude = 1.0f;
    // Each round halves the amplitude and doubles the frequency, so a count of 3 weighs its
    // octaves 1, 0.5 and 0.25. The guard is needed because the loop body runs before its test.
    if (m_levels > 0.0f) {
        int32_t n = 0;
        do {
            sum += classicPerlinNoise(q) * amplitude;
            amplitude *= 0.5f;
            q = q * Float4(2.0f);
            n += 1;
        } while (float(n) < m_levels);
    }
    // A whole count leaves r at 0 and skips this; otherwise q and amplitude already stand at the
    // next octave, which is added with weight r.
    const float r = m_levels - std::floor(m_levels);
    if (r > 0.0f) {
        sum += classicPerlinNoise(q) * (r * amplitude);
    }
    return (sum + 1.0f) * 0.5f;
}

float NoiseMapEvaluator::blendFactor(const IShadeContext& context) const {
    const float v = computeNoiseValue(context);
    // Thresholds 0.25 and 0.75 turn a noise value of 0.6 into 0.7. The floor of 1e-6 avoids a
    // division by zero when both are equal, and the ramp is then almost a step at the lower
    // threshold.
    const float c = (v - m_minThreshold) / std::max(1e-6f, std::fabs(m_maxThreshold - m_minThreshold));
    return std::max(std::min(c, 1.0f), 0.0f);
}

RgbAlpha NoiseMapEvaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    const float c = blendFactor(context);
    // Both slots are asked even when the weight is exactly 0 or 1.
    const RgbAlpha first = m_color1.color(context, cache);
    const RgbAlpha second = m_color2.color(context, cache);
    return lerp(first, second, c);
}

MonoAlpha NoiseMapEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    const float c = blendFactor(context);
    const MonoAlpha first = m_color1.mono(context, cache);
    const MonoAlpha second = m_color2.mono(context, cache);
    return lerp(first, second, c);
}

Dir NoiseMapEvaluator::evalBump(const IShadeContext& context, MapCache*) const {
    // The evaluator passes itself along with its mapper, strength and size, so mapperBump can work
    // on this map; the slots' own bumps are not asked for here.
    return mapperBump(context, *this, m_uvMapper, m_bumpStrength, m_size);
}

} // namespace Norix
