/*
 * Turns table data into a sky that can be evaluated with a short closed formula per view
 * direction. initXyz or initSpectral blends the tables over sun elevation, turbidity and albedo
 * into configs and radiances, and radiance then reads one channel of both. solarRadiance goes
 * another way: it reads the solar tables by wavelength and takes only turbidity, solar radius and
 * the sun corrections from the state. Set-up must come first, and solarRadiance relies on
 * initSpectral setting the sun corrections to 1, as they start at 0.
 */
#include "Tintwork/SkyMap/HosekSkyModel.h"

#include <algorithm>
#include <cmath>

#include "Tintwork/SkyMap/HosekTables.h"

namespace Norix {

namespace {

// The six Bernstein weights of a fifth-degree Bezier curve, which sum to 1. The curve parameter is
// the cube root of the elevation as a share of a right angle, so low suns get more of the curve.
// Elevation 0 puts all the weight on w[0], a right angle on w[5].
struct BezierWeights {
    float w[6];
    explicit BezierWeights(float elevation) {
        const float x = std::cbrt(elevation * 0.63661975f);
        const float y = 1.0f - x;
        w[0] = y * y * y * y * y;
        w[1] = 5.0f * x * y * y * y * y;
        w[2] = 10.0f * x * x * y * y * y;
        w[3] = 10.0f * x * x * x * y * y;
        w[4] = 5.0f * x * x * x * x * y;
        w[5] = x * x * x * x * x;
    }
};

/// Blends `count` values per control point over albedo and turbidity (the
/// configuration's nine coefficients, or the one radiance value).
template <int Count>
void cook(const float* table, int albedoStride, int turbidityStride, float turbidity, float albedo,
          const BezierWeights& weights, float* out) {
    // The callers clamp; a value outside 1..10 (or NaN) is held at the ends
    // here only so that the table rows stay in range.
    turbidity = turbidity >= 1.0f ? std::min(turbidity, 10.0f) : 1.0f;
    // Turbidity 3.25 gives n = 3 and t = 0.25, so row 3 counts 0.75 and row 4 counts 0.25.
    const int n = int(turbidity);
    const float t = turbidity - float(n);
    auto bezier = [&](int a, int m, int i) {
        const float* row = table + albedoStride * a + turbidityStride * (m - 1);
        float sum = 0.0f;
        for (int k = 0; k < 6; ++k) {
            sum += weights.w[k] * row[Count * k + i];
        }
        return sum;
    };
    for (int i = 0; i < Count; ++i) {
        float value = (1.0f - albedo) * (1.0f - t) * bezier(0, n, i) + albedo * (1.0f - t) * bezier(1, n, i);
        // At turbidity 10 t is 0 and there is no row 11: reading one would run on into the other
        // albedo's block or out of this section.
        if (n != 10) {
            value += (1.0f - albedo) * t * bezier(0, n + 1, i) + albedo * t * bezier(1, n + 1, i);
        }
        out[i] = value;
    }
}

void cookChannel(const float* table, float turbidity, float albedo, const BezierWeights& weights, float* config,
                 float* radiance) {
    // Nine coefficients at six control points make 54 floats per turbidity and 540 per albedo; one
    // radiance value makes 6 and 60.
    cook<9>(table, 540, 54, turbidity, albedo, weights, config);
    cook<1>(table + HosekTables::kRadianceOffset, 60, 6, turbidity, albedo, weights, radiance);
}

} // namespace

void HosekSkyModelState::initXyz(float t, const float albedo[3], float e) {
    storeSetUp(t, e);
    const BezierWeights weights(e);
    for (int c = 0; c < 3; ++c) {
        cookChannel(HosekTables::kXyz[c], t, albedo[c], weights, configs[c], &radiances[c]);
    }
}

void HosekSkyModelState::storeSetUp(float t, float e) {
    elevation = e;
    turbidity = t;
    solarRadius = 0.0044505894f;
    solarRadiusSine = 0.0044505745f;
}

// Elevation comes before turbidity here, the reverse of initXyz, and a swap of the two floats
// would still compile.
void HosekSkyModelState::initSpectral(float e, float t, float albedo) {
    storeSetUp(t, e);
    const BezierWeights weights(e);
    for (int c = 0; c < 11; ++c) {
        cookChannel(HosekTables::kSpectral[c], t, albedo, weights, configs[c], &radiances[c]);
        emissionCorrectionSky[c] = 1.0f;
        emissionCorrectionSun[c] = 1.0f;
    }
}

float HosekSkyModelState::radiance(float cosTheta, float gamma, int channel) const {
    const float* k = configs[channel];
    const float cg = std::cos(gamma);
    const float q = k[8] * k[8] + 1.0f - 2.0f * k[8] * cg;
    const float chi = (1.0f + cg * cg) / (q * std::sqrt(q));
    // The 0.01 keeps the division finite at the horizon, where cosTheta is 0; a negative cosTheta
    // would make the square root NaN.
    const float value = (1.0f + k[0] * std::exp(k[1] / (cosTheta + 0.01f))) *
                        (k[2] + k[3] * std::exp(k[4] * gamma) + k[5] * cg * cg + k[6] * chi + k[7] * std::sqrt(cosTheta));
    return value * radiances[channel];
}

void HosekSkyModelState::solarRadiance(float theta, float gamma, std::span<const float> wavelengths,
                                       std::span<float> out) const {
    const float e = 1.5707964f - theta;
    const float x = std::cbrt(e * 0.63661975f);
    // Pieces are spaced by the cube of their index, finest near the horizon. The clamp holds the
    // zenith, where 45x reaches 45, in piece 44.
    const int piece = std::clamp(int(45.0f * x), 0, 44);
    // 1.723782e-5 is a right angle divided by 45³, so ep is the elevation above the start of the
    // piece.
    const float ep = e - float(piece * piece * piece) * 1.723782e-5f;
    const float s = std::sin(gamma);
    const float sr = std::sin(solarRadius);
    const float u = std::max(0.0f, 1.0f - s * s / (sr * sr));
    const float v = std::sqrt(u);
    const int n = turbidity >= 1.0f ? int(std::min(turbidity, 10.0f)) : 1;
    // S(m + 1) is read below, so m stops at 8; turbidity 10 is reached as m = 8 with t = 1.
    const int m = n == 10 ? 8 : std::clamp(n - 1, 0, 8);
    const float t = n == 10 ? 1.0f : turbidity - float(n);

    int previous = -1;
    float ld[2] = {}, direct[2] = {};
    const size_t count = std::min(wavelengths.size(), out.size());
    for (size_t i = 0; i < count; ++i) {
        const float lambda = wavelengths[i];
        // Written as a negation so that NaN also yields 0.
        if (!(lambda >= 320.0f && lambda <= 720.0f)) {
            out[i] = 0.0f;
            continue;
        }
        int b = int((lambda - 320.0f) * 0.025f);
        float f = (lambda - 320.0f) * 0.025f - float(b);
        // 720 nm gives b = 10, which has no upper neighbour; b = 9 with f = 1 reads the same last
        // row.
        if (b == 10) {
            b = 9;
            f = 1.0f;
        }
        // Neighbouring wavelengths in one 40 nm band reuse ld and direct, so sorted input saves
        // work.
        if (b != previous) {
            previous = b;
            for (int j = 0; j < 2; ++j) {
                const float* L = HosekTables::kLimbDarkening[b + j];
                ld[j] = L[0] + L[2] * u + L[4] * u * u + v * (L[1] + L[3] * u + L[5] * u * u);
                auto S = [&](int turbidityIndex) {
                    const float* P = HosekTables::kSolar[b + j] + 180 * turbidityIndex + 4 * piece;
                    return P[0] * ep * ep * ep + P[1] * ep * ep + P[2] * ep + P[3];
                };
                direct[j] = ((1.0f - t) * S(m) + t * S(m + 1)) * emissionCorrectionSun[b + j];
            }
        }
        out[i] = ((1.0f - f) * ld[0] + f * ld[1]) * ((1.0f - f) * direct[0] + f * direct[1]);
    }
}

} // namespace Norix
