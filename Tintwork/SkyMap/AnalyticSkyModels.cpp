/*
 * Evaluates three sky models as linear colour per view direction. In each, setup does the work
 * that depends only on the sun and the sky's parameters and stores it in the struct, and eval
 * combines that with the view, so setup has to run first and again whenever an input changes.
 */
#include "Tintwork/SkyMap/AnalyticSkyModels.h"

#include <algorithm>
#include <cmath>

#include "Tintwork/SkyMap/PreethamTables.h"

namespace Norix {

namespace {

float lane(const Float4& v, int i) { return v[i]; }

Float4 atLeast(const Float4& v, float floor) { return max(v, Float4(floor)); }

/// [T², T, 1] · M · [θ³, θ², θ, 1]ᵀ
float zenithChromaticity(const float (&m)[3][4], float t, float theta) {
    const float tv[3] = {t * t, t, 1.0f};
    const float th[4] = {theta * theta * theta, theta * theta, theta, 1.0f};
    float sum = 0.0f;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            sum += tv[r] * m[r][c] * th[c];
        }
    }
    return sum;
}

} // namespace

// Nothing is clamped, so a colour outside the sRGB gamut comes out with negative components: (1,
// 0, 0) gives (3.2406, -0.9689, 0.0557).
Rgb xyzToLinearSrgb(float x, float y, float z) {
    return Rgb{3.2406f * x - 1.5372f * y - 0.4986f * z, -0.9689f * x + 1.8758f * y + 0.0415f * z,
               0.0557f * x - 0.2040f * y + 1.0570f * z, 0.0f};
}

void PreethamSky::setup(float turbidity, float thetaS) {
    const float T = std::isnan(turbidity) ? 1.7f : std::clamp(turbidity, 1.7f, 10.0f);
    Float4* coefficients[5] = {&A, &B, &C, &D, &E};
    for (int k = 0; k < 5; ++k) {
        const auto& p = PreethamTables::kPerez[k];
        *coefficients[k] = Float4(p[0][0] * T + p[0][1], p[1][0] * T + p[1][1], p[2][0] * T + p[2][1], 0.0f);
    }
    // This is (4/9 - T/120) * (pi - 2 * thetaS) multiplied out.
    const float chi = 1.3962635f - 0.8888889f * thetaS - (0.026179941f * T - 0.016666668f * T * thetaS);
    Yz = std::max(0.0f, (4.0453f * T - 4.9710f) * std::tan(chi) - 0.2155f * T + 2.4192f);
    xz = zenithChromaticity(PreethamTables::kZenithX, T, thetaS);
    yz = zenithChromaticity(PreethamTables::kZenithY, T, thetaS);
    const float cosS = std::cos(thetaS);
    const Float4 one(1.0f);
    // The sky function straight up, where the view's cosine is 1 and its angle to the sun is
    // thetaS. Dividing by it makes eval return exactly the zenith value there; the floor keeps the
    // division finite.
    const Float4 F0 = atLeast((one + A * exp(B)) * (one + C * exp(D * Float4(thetaS)) + E * Float4(cosS * cosS)), 1e-6f);
    Z0 = Float4(xz, yz, Yz, 0.0f) / F0;
}

Rgb PreethamSky::eval(float cosTheta, float gamma) const {
    // Keeps B / c finite at the horizon: 0 and -0.00005 both become 0.0001.
    const float c = std::fabs(cosTheta) < 1e-4f ? 1e-4f : cosTheta;
    const float cg = std::cos(gamma);
    const Float4 one(1.0f);
    const Float4 F =
        atLeast((one + A * exp(B / Float4(c))) * (one + C * exp(D * Float4(gamma)) + E * Float4(cg * cg)), 1e-6f);
    const Float4 xyY = F * Z0;
    const float x = lane(xyY, 0), y = lane(xyY, 1), Y = lane(xyY, 2);
    const float scale = Y / y;
    return xyzToLinearSrgb(x * scale, Y, (1.0f - x - y) * scale);
}

void RawafakeSky::setup(float glow, float sideGlow, const Rgb& horizon, const Rgb& zenith, const Rgb& flux) {
    sunGlow = glow;
    sunSideGlow = sideGlow;
    horizonColor = horizon;
    zenithColor = zenith;
    // Written as negated comparisons so that NaN counts as not positive.
    if (!(flux.r > 0.0f) && !(flux.g > 0.0f) && !(flux.b > 0.0f)) {
        sunColor = Rgb{};
        return;
    }
    // The mean of the three components: a flux of (3, 2, 1) has mean 2 and gives (1.5, 1, 0.5).
    const float a = 0.33333334f * flux.r + 0.33333334f * flux.g + 0.33333334f * flux.b;
    sunColor = Rgb{flux.r / a, flux.g / a, flux.b / a, 0.0f};
}

Rgb RawafakeSky::eval(float c, float u) const {
    // Rounding can push a dot product slightly past 1, where acos would give NaN.
    u = std::clamp(u, -1.0f, 1.0f);
    const float side = std::max(u, 0.0f);
    const float glow = 5.0f * sunGlow * std::exp(-2.27f * std::acos(u)) + sunSideGlow * side * side;
    // Runs from 0 at c = 0.29 to 1 at c = 1, so 0.645 mixes horizon and zenith half and half.
    const float t = std::max(0.0f, (c - 0.29f) * 1.4084506f);
    auto channel = [&](float h, float z, float k) { return 12.0f * (1.0f + glow * k) * ((1.0f - t) * h + t * z); };
    return Rgb{channel(horizonColor.r, zenithColor.r, sunColor.r), channel(horizonColor.g, zenithColor.g, sunColor.g),
               channel(horizonColor.b, zenithColor.b, sunColor.b), 0.0f};
}

void HosekSky::setup(float turbidity, const XYZ& albedo, float thetaS) {
    const float lanes[3] = {albedo.x, albedo.y, albedo.z};
    // Turns the zenith angle into the sun's height above the horizon.
    state.initXyz(turbidity, lanes, 1.5707964f - thetaS);
}

Rgb HosekSky::eval(float cosTheta, float gamma) const {
    return xyzToLinearSrgb(state.radiance(cosTheta, gamma, 0), state.radiance(cosTheta, gamma, 1),
                           state.radiance(cosTheta, gamma, 2));
}

} // namespace Norix
