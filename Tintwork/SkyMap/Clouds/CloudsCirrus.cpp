/*
 * Turns a view ray into the light and transmittance of the thin high clouds. Two cirrus patterns,
 * looked up by the ray's direction and the offset but not by its start, and the contrails at the
 * point where the ray meets their sphere add up to one density. That density scales the scattered
 * sunlight and sky light, and its exponential gives what remains of the background. The sunlight
 * is the product of the sun's colour, its visible share and a table lookup of the air's
 * transmittance.
 */
#include <cmath>

#include "Tintwork/SkyMap/Clouds/CloudsDensity.h"
#include "Tintwork/SkyMap/Clouds/CloudsGeometry.h"

namespace Norix {

namespace {

using namespace CloudsGeometry;

// The sun's irradiance at the top of the atmosphere times its scale, lane by lane.
const Float4 kSunColour = Float4(1.474f, 1.8504f, 1.91198f, 0.0f) * Float4(143.84010f, 102.42225f, 97.32798f, 0.0f);

} // namespace

float sunVisibility(float r, float mu) {
    const float s = kGroundRadius / r;
    const float a = kSunAngularRadius * s;
    // The root is minus the cosine of the horizon's angle at r, so the ramp runs from 0 with the
    // disc just below the horizon to 1 with it just above; at ground level mu = 0 gives 0.5.
    return smootherstep((std::sqrt(std::fmax(0.0f, 1.0f - s * s)) + mu + a) / (2.0f * a));
}

float scatteredLight(const Float4& ph, float tau) {
    static const float ke[4] = {0.8f, 0.1f, 0.002f, 0.0f};
    static const float kw[4] = {2.0f, 0.8f, 0.4f, 0.0f};
    float sum = 0.0f;
    for (int i = 0; i < 4; ++i) {
        sum += ph[i] * kw[i] * std::exp(-ke[i] * tau);
    }
    return sum;
}

Float4 CloudsState::sunTransmittance(float r, float mu) const {
    const float rho = std::sqrt(std::fmax(0.0f, r * r - kGroundRadiusSquared));
    const float dTop = std::sqrt(std::fmax(0.0f, (mu * mu - 1.0f) * r * r + kTopRadiusSquared)) - r * mu;
    const float dMin = kTopRadius - r;
    // 0 for a sun straight overhead, where dTop equals dMin, and 1 at the horizon: r = 6360 and mu
    // = 0 give (875.67 − 60) / (0 + 875.67 − 60) = 1.
    const float xMu = clamp01((std::fmax(0.0f, dTop) - dMin) / (rho + kHorizonToTop - dMin));
    const CloudsData::Texture& table = data->transmittance;
    return CloudsData::sample(table, edgeCentred(xMu, table.width), edgeCentred(rho / kHorizonToTop, table.height));
}

Float4 CloudsState::sunLight() const {
    if (!parameters.applySunTint) {
        return kSunColour;
    }
    const Rgb& tint = parameters.sunColor;
    const float a = (kSunColour[0] + kSunColour[1] + kSunColour[2]) * 0.33333334f;
    const float t = (tint.r + tint.g + tint.b) * 0.33333334f;
    if (t > 0.0f) {
        // Keeps the mean brightness a and takes only the hue: a tint of (1, 0.5, 0) has t = 0.5
        // and gives (2a, a, 0).
        return Float4(a / t) * Float4(tint.r, tint.g, tint.b, 0.0f);
    }
    return Float4(a, a, a, 0.0f);
}

CloudsState::Cirrus CloudsState::cirrus(const Float4& x, const Float4& d, float multiplier, float mu,
                                        const Float4& ph, const Float4& irr) const {
    const CloudsParameters& P = parameters;
    float density = 0.0f;
    const float ca = P.cirrusAmount;
    if (ca > 0.0f) {
        // Projects the direction onto a flat sheet; the 0.02 limits the stretch to 50 for a level
        // ray.
        const float k = 1.0f / (std::fabs(d[1]) + 0.02f);
        const float U = 0.8f * k * d[2] + 0.0003f * P.offset.y;
        const float V = 0.8f * k * d[0] + 0.0003f * P.offset.x;
        const float nA = data->sampleVolume(0, 0.0f, 0.03f * U, 0.03f * (V + 0.24f));
        // Only noise above 1 − 0.6 · ca shows: with ca = 1, nA = 0.9 gives 0.5, and with ca = 0.5
        // the threshold rises to 0.7.
        const float s1 = smootherstep(clamp01(nA + 0.6f * ca - 1.0f) / (ca + 1e-9f));
        const float A = 1.2f * s1 * CloudsData::sample(data->cirrus, 0.5f * U, 0.5f * (V + 0.24f))[0];
        const float U2 = U + 0.04f, V2 = V + 0.04f;
        const float nB = data->sampleVolume(0, 0.7f, 0.02f * U2, 0.02f * V2);
        const float s2 = smootherstep(clamp01(nB + 0.7f * ca - 1.0f) / (ca + 1e-9f));
        density = A + 0.6f * s2 * CloudsData::sample(data->cirrus, 0.4f * U2, 0.4f * V2)[1];
    }
    if (P.contrailsEnabled && P.strength > 0.0f) {
        // A ray that passes above the contrails' sphere takes its point of
        // closest approach to it (never behind x).
        const float t = firstHitOr(x, d, kContrailsRadius, std::fmax(0.0f, closestApproach(x, d)));
        density += contrails(Float4(1000.0f) * (x + Float4(t) * d - planetCentre()));
    }
    Cirrus result;
    if (multiplier > 0.0f && density > 0.0f) {
        // One point 6 km along the ray from x stands for the whole sheet when its sunlight is
        // worked out.
        const Float4 y = x + Float4(6.0f) * d - planetCentre();
        const float r = std::sqrt(dot3(y, y));
        const Float4 light = sunLight() * Float4(sunVisibility(r, mu)) * sunTransmittance(r, mu);
        result.colour = (Float4(scatteredLight(ph, 0.002f)) * light + irr) * Float4(density);
    }
    result.transmittance = std::exp(-2.0f * density);
    return result;
}

} // namespace Norix
