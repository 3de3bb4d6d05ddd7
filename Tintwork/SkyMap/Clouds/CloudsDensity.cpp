/*
 * Computes how dense the clouds are at a point. For the cumulus layer, a coverage map sets where
 * clouds stand and which height profile they follow, and noise then eats into that cover; points
 * with hardly any cover return before the costlier noise lookups. Contrails are computed without
 * textures, as a sum over straight tracks whose place and heading come from a hash. Both read the
 * parameters and change nothing.
 */
#include "Tintwork/SkyMap/Clouds/CloudsDensity.h"

#include <algorithm>
#include <cmath>

#include "Tintwork/SkyMap/Clouds/CloudsGeometry.h"

namespace Norix {

namespace {

// Per metre, so the coverage map repeats about every 14.3 km.
constexpr float kCoverageScale = 6.9999995e-5f;
// Fractional heights at which a cloud starts, reaches full cover, ends, and begins to thin out
// towards that end, in lane order.
const Float4 kProfile0(0.0f, 0.06f, 0.13f, 0.08f);
const Float4 kProfile1(0.0f, 0.2f, 0.7f, 0.4f);
const Float4 kProfile2(0.1f, 0.4f, 1.0f, 0.8f);

using CloudsGeometry::clamp01;

} // namespace

uint32_t jenkinsMix(uint32_t a, uint32_t b, uint32_t c) {
    a -= b; a -= c; a ^= c >> 13;
    b -= c; b -= a; b ^= a << 8;
    c -= a; c -= b; c ^= b >> 13;
    a -= b; a -= c; a ^= c >> 12;
    b -= c; b -= a; b ^= a << 16;
    c -= a; c -= b; c ^= b >> 5;
    a -= b; a -= c; a ^= c >> 3;
    b -= c; b -= a; b ^= a << 10;
    c -= a; c -= b; c ^= b >> 15;
    return c;
}

float smootherstep(float x) {
    x = clamp01(x);
    return clamp01(x * x * x * (x * (6.0f * x - 15.0f) + 10.0f));
}

Float4 CloudsState::shiftedCoverage(const Float4& p, uint32_t ka, uint32_t kb) const {
    const uint32_t lo = uint32_t(parameters.seed), hi = uint32_t(parameters.seed >> 32);
    // A shift of 0 to 9999 whole metres; ka decides the one along x and kb the one along z.
    const float du = float(jenkinsMix(lo, hi, ka) % 10000u);
    const float dv = float(jenkinsMix(lo, hi, kb) % 10000u);
    return CloudsData::sample(data->coverage, (du + p[0]) * kCoverageScale, (dv + p[2]) * kCoverageScale);
}

float CloudsState::density(const Float4& position, float hf, int level, CloudsQuality quality) const {
    if (!(hf >= 0.0f && hf <= 1.0f) || data == nullptr) {
        return 0.0f;
    }
    const CloudsParameters& P = parameters;
    const Float4 p = position + Float4(P.offset.x, 0.0f, P.offset.y, 0.0f);

    float d, f, c, e;
    if (P.seed == 0) {
        const Float4 t = CloudsData::sample(data->coverage, p[0] * kCoverageScale, p[2] * kCoverageScale);
        d = t[0], f = t[1], c = t[2], e = t[0];
    } else {
        const Float4 t1 = shiftedCoverage(p, 0x1337u, 0xdeadu);
        const Float4 t2 = shiftedCoverage(p, 0xacdcu, 0x12345678u);
        d = t1[0], c = t1[2], f = t2[1], e = t2[0];
    }

    // Cover must exceed g, which rises with height so that clouds narrow upwards: amount 0.5 and
    // hf 0.4 give g = 0.7, and a map value of 0.85 then becomes 0.5.
    const float g = clamp01(1.0f - P.amount + 0.5f * hf);
    float cov = clamp01((P.variety * f + (1.0f - P.variety) * c - g) / (1.000001f - g));

    const float h = 2.0f * P.variety * e + 2.0f * (1.0f - P.variety) * d;
    const float m = std::min(h, 1.0f);
    const float l = std::max(0.0f, h - 1.0f);
    // h runs through the three profiles: 0 gives the first, 1 the second, 2 the third.
    const Float4 profile =
        (Float4(1.0f - m) * kProfile0 + Float4(m) * kProfile1) * Float4(1.0f - l) + Float4(l) * kProfile2;
    const float a = clamp01((hf - profile[0]) / (profile[1] - profile[0]));
    // The divisor is negative, so this falls with height: for h = 1 and hf = 0.55, (0.55 − 0.7) /
    // (0.4 − 0.7) = 0.5.
    const float b = clamp01((hf - profile[2]) / (profile[3] - profile[2]));
    cov *= a * b;
    if (!(cov >= 0.01f)) {
        return 0.0f;
    }

    const float B = 1.0f / std::max(250.0f, 1.5f * P.height);
    const float E = P.phase * P.phase - 3.0f * P.phase + 0.7f;
    Float4 q(p[0] * B + P.phase, p[1] / (1.5f * P.height) + E, p[2] * B, p[3]);
    if (quality == CloudsQuality::Fine) {
        const Float4 t1 = CloudsData::sample(data->distortion, 3.0f * q[0] - P.phase, 3.0f * q[2] - E);
        q = q + Float4(0.15f * hf) * t1;
        // Uses the q already moved by t1, so the two steps can't be swapped. The first acts most
        // at the top of the layer, this one at its base.
        const Float4 t2 = CloudsData::sample(data->distortion, 3.0f * q[1] - P.phase, 3.0f * q[0] - E);
        q = q + Float4(0.15f * (1.0f - hf)) * Float4(t2[1], t2[2], t2[0], 0.0f);
    }
    const float n = data->sampleVolume(level, q[0], q[1], q[2]);
    const float S = 0.6f * (1.0f - n);
    // Low noise removes more cover: n = 0.5 gives S = 0.3, which takes a cover of 0.65 down to
    // 0.5.
    const float cov2 = clamp01((cov - S) / (1.000001f - S));
    return std::pow(5.0f * cov2, 1.0f - hf) * ((1.0f - hf) * std::max(0.0f, 1.0f - h) + hf) * 0.12f;
}

float CloudsState::contrails(const Float4& position) const {
    const CloudsParameters& P = parameters;
    const float cx = position[0] + P.contrailsOffset.x;
    const float cz = position[2] + P.contrailsOffset.y;
    const float w0 = P.distortionSize * std::sin(0.033f * cz), w1 = P.distortionSize * std::sin(0.025f * cx);
    const float w2 = P.distortionSize * std::sin(-0.036f * cz), w3 = P.distortionSize * std::sin(-0.04f * cx);
    const float q1 = 13.0f * w1 + 16.0f * w0;
    const float q2 = 15.0f * w3 + 18.0f * w2;
    float sum = 0.0f;
    const uint32_t planes = std::min(P.numberOfPlanes, kMaxContrailPlanes);
    for (uint32_t i = 0; i < planes; ++i) {
        const float m = 27.93225f * float(i) + 0.1f * P.time;
        // The whole part numbers the pass and seeds its track; the fraction moves it 80 km along.
        // Each pass lasts 10 units of time, then a new track is drawn.
        const float r = std::floor(m);
        const float fr = m - r;
        const float hash = std::sin(r) * 43758.547f;
        const float t = (hash - std::floor(hash) - 0.5f) * 20000.0f;
        const float ct = std::cos(t), st = std::sin(t);
        float side = cx * ct - cz * st + t;
        float along = cx * st + cz * ct + (fr - 0.5f) * 80000.0f;
        // Waviness sets in gradually, from 0 at along = −4000 to full at about −667.
        const float E = clamp01(0.0003f * along + 1.2f);
        side += E * q1;
        along += E * q2;
        const float W = std::max(0.001f, 0.01f * along + 70.0f);
        // Two parallel strands 40 m apart, each W wide to either side; W is 70 m at along = 0 and
        // grows along the trail.
        const float G = smootherstep((W - std::fabs(side)) / W) + smootherstep((W - std::fabs(side + 40.0f)) / W);
        // Starts abruptly at −5000 with 0.0625 and thins to 0 at 20000; beyond that it is negative
        // and the clamp below drops it.
        const float fade = along >= -5000.0f ? 0.05f - 0.0000025f * along : 0.0f;
        sum += clamp01(fade * G);
    }
    return sum * P.strength;
}

} // namespace Norix
