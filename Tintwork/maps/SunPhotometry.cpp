/*
 * Computes how bright the sun disc is, both as a mean over the disc and along a single direction.
 * Both routes ask for a Prague model first and fall back to the legacy one when none comes back,
 * get a spectrum from it, integrate that to XYZ and convert to RGB. Both also apply the colour
 * multiplier and the size compensation, so that a larger disc becomes dimmer. The mean ends in the
 * shading space, but the sampler answers in linear sRGB, so the two results are not directly
 * interchangeable.
 */
#include "Tintwork/maps/SunPhotometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "NorixLib/base/StopException.h"
#include "NorixLib/utility/SeededRandom.h"
#include "Tintwork/SkyMap/AnalyticSkyModels.h"
#include "Tintwork/colorManagement/ColorMatching.h"
#include "Tintwork/colorManagement/ColorSpace.h"
#include "Tintwork/maps/SkyMapAvailability.h"
#include "Tintwork/maps/SkyMapEvaluator.h"

namespace Norix {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.5707964f;
/// 1 − cos(r) in single precision.
constexpr float kOneMinusCosRadius = 9.894371e-6f;
// Twice kSunAngularRadius; the two constants have to change together, and kOneMinusCosRadius with
// them.
constexpr float kDiscDiameter = 0.008901179f;
constexpr uint32_t kAverageSeed = 0x1234567u;
constexpr int kBands = Spectral::Detail::kColorMatchingRowCount;
constexpr float kFirstNm = 360.0f;
constexpr float kStepNm = 5.0f;

using Spectrum95 = std::array<float, kBands>;

// The grid is built once, on first use, and then shared; band 0 is 360 nm, band 1 is 365 nm.
const Spectrum95& wavelengths() {
    static const Spectrum95 grid = [] {
        Spectrum95 g{};
        for (int j = 0; j < kBands; ++j) {
            g[size_t(j)] = kFirstNm + kStepNm * float(j);
        }
        return g;
    }();
    return grid;
}

Float4 toXyz(const Spectrum95& s) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    for (int j = 0; j < kBands; ++j) {
        x += Spectral::Detail::kColorMatchingRows[j][0] * s[size_t(j)];
        y += Spectral::Detail::kColorMatchingRows[j][1] * s[size_t(j)];
        z += Spectral::Detail::kColorMatchingRows[j][2] * s[size_t(j)];
    }
    // The factor 5 is the band width in nanometres, which turns the sums into integrals; it has to
    // follow kStepNm.
    return Float4(5.0f * x, 5.0f * y, 5.0f * z, 0.0f);
}

// Puts 23 random bits in the mantissa of a float in [1, 2) and subtracts 1, giving [0, 1). For
// example, next() = 0x80000000 gives the bits 0x3fc00000, which is 1.5, so the result is 0.5.
float uniform(Xorshift128Rng& rng) {
    const uint32_t bits = (rng.next() >> 9) | 0x3f800000u;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f - 1.0f;
}

/// θs + a uniform offset across the disc's diameter at size s, as a zenith angle in [0, π].
float spreadZenith(float thetaS, float u, float s) {
    // The absolute value folds an angle that passes the zenith back down the other side: θs = 0, u
    // = 0 and s = 1 give -0.00445, which becomes 0.00445.
    return std::clamp(std::fabs(thetaS + (u * kDiscDiameter - kSunAngularRadius) * s), 0.0f, kPi);
}

std::unique_ptr<HosekSkyModelState> legacyModel(const Irrin::SunSettings& sun) {
    const float c = std::max(0.0f, dot3(sun.dirToSun, sun.dirUp));
    // A sun below the horizon is held at it, so the elevation passed to the model is never
    // negative. Capping the cosine at 1 keeps rounding in the dot product from making acos return
    // NaN.
    const float thetaS = std::min(kHalfPi, std::acos(std::min(1.0f, c)));
    auto model = std::make_unique<HosekSkyModelState>();
    model->initSpectral(kHalfPi - thetaS, sun.turbidity, 0.0f);
    return model;
}

/// The Prague sun set up from the cache's data; none without a cache or when its data failed to load.
std::unique_ptr<PrgSunModel> pragueModel(const Irrin::SunSettings& sun, PrgSunModelData::Cache* cache) {
    // The legacyColor switch forces the legacy model even when Prague data is present.
    if (cache == nullptr || sun.legacyColor) {
        return nullptr;
    }
    auto model = std::make_unique<PrgSunModel>();
    model->init(sun.turbidity, sun.altitude, *cache);
    // Can only be checked after init; a null result tells both callers to build the legacy model
    // instead.
    if (!model->data() || !model->data()->loaded()) {
        return nullptr;
    }
    return model;
}

PrgSunModelData::Cache* installedPragueCache() {
    return isPrgSunDataAvailable() ? &PrgSunModelData::cache() : nullptr;
}

Rgb toShadingSpace(const Float4& xyz) {
    return getColorSpaceManager()->getXyzToShadingSpaceTransform()->forward(Rgb{xyz[0], xyz[1], xyz[2], 0.0f});
}

} // namespace

float getSunSolidAngleArea(float s) { return 6.2831855f * (1.0f - std::cos(s * kSunAngularRadius)); }

// Falls roughly with the square of the size: at s = 2 the denominator is about four times larger,
// so the factor is about 1/4.
float sunSizeCompensation(float s) { return kOneMinusCosRadius / (1.0f - std::cos(s * kSunAngularRadius)); }

Rgb getAverageSunLuminance(const Irrin::SunSettings& sun, int n) {
    return getAverageSunLuminance(sun, n, installedPragueCache());
}

Rgb getAverageSunLuminance(const Irrin::SunSettings& sun, int n, PrgSunModelData::Cache* cache) {
    const Rgb& cm = sun.colorMultiplier;
    // Written as negated comparisons so that a NaN channel counts as black. One positive channel
    // is enough to go on.
    if (!(cm.r > 0.0f) && !(cm.g > 0.0f) && !(cm.b > 0.0f)) {
        return Rgb{};
    }
    const float x = dot3(sun.dirToSun, sun.dirUp);
    const float s = sun.sizeMultiplier;
    Float4 base;
    switch (sun.colorMode) {
    case Irrin::SunSettings::ColorMode::ConstantWhite:
        base = Float4(2000000.0f);
        break;
    case Irrin::SunSettings::ColorMode::Realistic:
    case Irrin::SunSettings::ColorMode::RealisticTextured: {
        // Only the sampled modes need n, because the mean divides by it.
        if (n <= 0) {
            return Rgb{};
        }
        Xorshift128Rng rng;
        // A fixed seed makes the result repeatable for equal settings, n and model data.
        rng.init(kAverageSeed);
        Spectrum95 spectrum{};
        Float4 sum;
        if (const auto prg = pragueModel(sun, cache)) {
            const float thetaS = std::acos(x);
            // The first draw of each pair is discarded. The legacy loop spends it on rho, so
            // sample i takes its zenith angle from the same random number in both loops.
            for (int i = 0; i < n; ++i) {
                (void)uniform(rng);
                const float theta = spreadZenith(thetaS, uniform(rng), s);
                prg->sunRadiance(theta, wavelengths(), spectrum);
                sum += toXyz(spectrum);
            }
        } else {
            const auto legacy = legacyModel(sun);
            // The floor of 0.01 keeps the centre at most about 89.4 degrees from the zenith, just
            // above the horizon.
            const float thetaS = std::acos(std::max(0.01f, x));
            for (int i = 0; i < n; ++i) {
                // The square root spreads samples evenly over the disc's area: a draw of 0.25
                // gives half the radius, which encloses a quarter of the area. Rho stays in size 1
                // units, as in sample().
                const float rho = std::sqrt(uniform(rng)) * kSunAngularRadius;
                const float theta = std::min(spreadZenith(thetaS, uniform(rng), s), kHalfPi);
                legacy->solarRadiance(theta, rho, wavelengths(), spectrum);
                sum += toXyz(spectrum);
            }
        }
        const Rgb shading = toShadingSpace(sum * Float4(1.0f / float(n)));
        base = Float4(shading.r, shading.g, shading.b, 0.0f);
        break;
    }
    default:
        Detail::throwStopException("Tintwork/maps/SkyMap", 530);
    }
    const Float4 result = base * Float4(cm.r, cm.g, cm.b, 0.0f) * Float4(sunSizeCompensation(s));
    return Rgb{result[0], result[1], result[2], 0.0f};
}

// The size cancels out, because the solid angle grows by the factor that sunSizeCompensation takes
// away. Constant white with a multiplier of 1 gives about 124.3 at size 1 and at size 2 alike.
Rgb getTotalSunFlux(const Irrin::SunSettings& sun, int n) {
    const Rgb L = getAverageSunLuminance(sun, n);
    const float area = getSunSolidAngleArea(sun.sizeMultiplier);
    return Rgb{L.r * area, L.g * area, L.b * area, 0.0f};
}

SunSampler::SunSampler(const Irrin::SunSettings& sun) : SunSampler(sun, installedPragueCache()) {}

SunSampler::SunSampler(const Irrin::SunSettings& sun, PrgSunModelData::Cache* cache)
    : m_sun(sun), m_prg(pragueModel(sun, cache)), m_scale(sunSizeCompensation(sun.sizeMultiplier)) {
    // Exactly one model is set from here on, and sample() relies on it by using m_legacy whenever
    // m_prg is null. With the legacy model the disc's centre comes from effectiveSunDirection, so
    // sunDir() may differ from dirToSun.
    if (m_prg) {
        m_sunDir = sun.dirToSun;
    } else {
        m_legacy = legacyModel(sun);
        m_sunDir = effectiveSunDirection(sun.dirUp, sun.dirToSun);
    }
}

SunSampler::~SunSampler() = default;

Rgb SunSampler::sample(const Dir& d) const {
    const float gamma = std::acos(std::min(1.0f, dot3(d, m_sunDir)));
    const float s = m_sun.sizeMultiplier;
    const float theta = std::acos(std::max(-1.0f, dot3(d, m_sun.dirUp)));
    // Dividing by the size maps an enlarged disc back to size 1: at s = 2, a direction 0.006
    // radians off centre counts as 0.003 and is inside. The negated test also sends a NaN angle to
    // black.
    if (!(gamma / s <= kSunAngularRadius)) {
        return Rgb{};
    }
    Spectrum95 spectrum{};
    if (m_prg) {
        m_prg->sunRadiance(theta, wavelengths(), spectrum);
    } else {
        // The scaled angle stretches the model's centre-to-edge profile over the whole enlarged
        // disc, while theta is held at the horizon.
        m_legacy->solarRadiance(std::min(theta, kHalfPi), gamma / s, wavelengths(), spectrum);
    }
    const Float4 xyz = toXyz(spectrum);
    const Rgb c = xyzToLinearSrgb(xyz[0], xyz[1], xyz[2]);
    const Rgb& cm = m_sun.colorMultiplier;
    return Rgb{c.r * cm.r * m_scale, c.g * cm.g * m_scale, c.b * cm.b * m_scale, 0.0f};
}

} // namespace Norix
