/*
 * Turns sky settings into a finished state once, then answers colour queries per direction from
 * it. create picks the model, builds the sun's frame, sets up the model, integrates the ground
 * with the same skyColor that later queries use, and prepares the clouds last; later steps read
 * state left by earlier ones, so the order matters. A colour query passes through skyColor, which
 * branches to analytic or to prgValue and prgDirect, and then through withClouds. The Prague
 * branch works in XYZ until skyColor converts it, while the analytic models blend in RGB.
 */
#include "Tintwork/maps/SkyMapEvaluator.h"

#include <algorithm>
#include <cmath>

#include "NorixLib/base/StopException.h"
#include "NorixLib/io/FileSystem.h"
#include "Tintwork/IShadeContext.h"
#include "Tintwork/colorManagement/ColorSpace.h"
#include "Tintwork/maps/SkyMapAvailability.h"

namespace Norix {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.5707964f;
// The source line a model outside the items names in the stop of a build.
constexpr int32_t kBadModeLine = 727;
constexpr int kGroundRings = 44;
constexpr int kGroundSectors = 88;

// There is no zero test: the caller must rule out a zero vector, or the division yields infinities
// and NaN.
Dir unit(const Float4& v) { return Dir(v * Float4(1.0f / length3(v))); }

Float4 toFloat4(const Rgb& c) { return Float4(c.r, c.g, c.b, 0.0f); }
Rgb toRgb(const Float4& v) { return Rgb{v[0], v[1], v[2], 0.0f}; }
Float4 toFloat4(const XYZ& c) { return Float4(c.x, c.y, c.z, 0.0f); }
XYZ toXyz(const Float4& v) { return XYZ{v[0], v[1], v[2], 0.0f}; }

/// The three rows of a 3x3 matrix and its inverse by cofactors over the determinant.
struct Rows {
    Float4 r[3];
    Float4 apply(const Float4& v) const { return Float4(dot3(r[0], v), dot3(r[1], v), dot3(r[2], v), 0.0f); }
    // The determinant is not tested, so the matrix must be invertible.
    Rows inverse() const {
        const Float4 c0 = cross3(r[1], r[2]), c1 = cross3(r[2], r[0]), c2 = cross3(r[0], r[1]);
        const float invDet = 1.0f / dot3(r[0], c0);
        // The cofactor vectors are the inverse's columns.
        Rows inv;
        inv.r[0] = Float4(c0[0], c1[0], c2[0], 0.0f) * Float4(invDet);
        inv.r[1] = Float4(c0[1], c1[1], c2[1], 0.0f) * Float4(invDet);
        inv.r[2] = Float4(c0[2], c1[2], c2[2], 0.0f) * Float4(invDet);
        return inv;
    }
};

// The literal converts XYZ to linear sRGB; it is inverted on the first call and kept. C++
// initialises a local static once even when several threads reach it together.
const Rows& srgbToXyzRows() {
    static const Rows rows = Rows{{Float4(3.2406f, -1.5372f, -0.4986f, 0.0f), Float4(-0.9689f, 1.8758f, 0.0415f, 0.0f),
                                   Float4(0.0557f, -0.2040f, 1.0570f, 0.0f)}}
                                 .inverse();
    return rows;
}

Float4 xyzToSrgb(const Float4& v) {
    const Rgb c = xyzToLinearSrgb(v[0], v[1], v[2]);
    return toFloat4(c);
}

bool positive(float v) { return v > 0.0f; }

/// The blend of a model value with the ground: S · multiplier · L + (1 − S) · ground.
Float4 blendWithGround(const SkyMapEvaluator::SkyState& s, float c, const Rgb& L) {
    // S rises linearly from 0 at c = -horizonBlur to 1 at c = horizonBlur: with blur 0.1, c =
    // -0.05 gives 0.25 and c = 0 gives 0.5. With blur 0 the callers pass only c > 0, where the
    // quotient is infinite and min yields 1; c = 0 would give NaN.
    const float S = std::min(1.0f, (c / s.horizonBlur + 1.0f) * 0.5f);
    return Float4(S * s.multiplier) * toFloat4(L) + Float4(1.0f - S) * toFloat4(s.ground);
}

CloudsParameters cloudsParameters(const SkyMapSettings& settings) {
    const SkyCloudsSettings& c = settings.clouds;
    CloudsParameters P;
    P.amount = c.amount;
    P.variety = c.variety;
    P.cirrusAmount = c.cirrusAmount;
    P.offset = {c.offset.x, c.offset.y};
    P.altitude = c.altitude;
    P.height = c.height;
    P.phase = c.phase;
    P.seed = c.seed;
    P.contrailsEnabled = c.contrails.enable;
    P.numberOfPlanes = c.contrails.numberOfPlanes;
    P.time = c.contrails.time;
    P.contrailsOffset = {c.contrails.offset.x, c.contrails.offset.y};
    P.strength = c.contrails.strength;
    P.distortionSize = c.contrails.distortionSize;
    P.sunColor = settings.sunColorMultiplier;
    P.applySunTint = c.applySunColorTint && settings.sunUseWhiteColor;
    return P;
}

/// Direction with the azimuth of d about up and the zenith angle a.
Dir atZenithAngle(const SkyMapEvaluator::SkyState& s, const Dir& d, float a) {
    const float l = std::cos(a);
    // At the poles 1 - l * l is zero, so up or its opposite is returned before k would divide by
    // it.
    if (l == 1.0f) {
        return s.up;
    }
    if (l == -1.0f) {
        return Dir(-s.up);
    }
    Float4 m = d - Float4(dot3(d, s.up)) * s.up;
    const float len = length3(m);
    if (len > 0.0f) {
        m = m * Float4(1.0f / len);
    } else {
        const float x = s.up[0], y = s.up[1], z = s.up[2];
        const Float4 E = (x < y && x < z) ? Float4(1, 0, 0, 0) : (y <= x && y < z) ? Float4(0, 1, 0, 0) : Float4(0, 0, 1, 0);
        m = unit(cross3(s.up, E));
    }
    // k is the cotangent of a, so adding k times up to the unit vector m tilts it to the wanted
    // angle. For a = 60 degrees, l = 0.5 and k = 0.577, and the result's cosine is 0.577 / 1.155 =
    // 0.5.
    const float k = (l > 0.0f ? 1.0f : -1.0f) * std::sqrt(l * l / (1.0f - l * l));
    return unit(m + Float4(k) * s.up);
}

} // namespace

Dir effectiveSunDirection(const Dir& up, const Dir& sun, Dir* axisX, Dir* axisY) {
    // The frame needs a start vector not parallel to up, so world Z gives way to X when up lies
    // close to it. For up = (0, 0, 1) this yields Y = (0, 1, 0) and X = (1, 0, 0).
    const Float4 e = std::fabs(up[2]) > 0.999f ? Float4(1.0f, 0.0f, 0.0f, 0.0f) : Float4(0.0f, 0.0f, 1.0f, 0.0f);
    const Dir Y = unit(cross3(up, e));
    const Dir X = unit(cross3(Y, up));
    // F has the columns X, Y, up; its rows are the transposed columns.
    const Rows F{{Float4(X[0], Y[0], up[0], 0.0f), Float4(X[1], Y[1], up[1], 0.0f), Float4(X[2], Y[2], up[2], 0.0f)}};
    Float4 local = F.inverse().apply(sun);
    // std::max would return a NaN passed as its first argument, hence the explicit test. With up
    // on Z, a sun at (0.6, 0, -0.8) becomes (0.6, 0, 0) here and leaves the function as (1, 0, 0).
    const float z = std::isnan(local[2]) ? 0.0f : std::max(local[2], 0.0f);
    local = Float4(local[0], local[1], z, 0.0f);
    if (local[0] == 0.0f && local[1] == 0.0f && local[2] == 0.0f) {
        local = Float4(1.0f, 0.0f, 0.0f, 0.0f);
    }
    if (axisX != nullptr) {
        *axisX = X;
    }
    if (axisY != nullptr) {
        *axisY = Y;
    }
    return unit(F.apply(local));
}

XYZ linearSrgbToXyz(const Rgb& c) { return toXyz(srgbToXyzRows().apply(toFloat4(c))); }

SkyMapEvaluator::SkyMapEvaluator() : m_state(std::make_unique<SkyState>()) {}
SkyMapEvaluator::~SkyMapEvaluator() = default;

Expected<SharedPtr<const SkyMapEvaluator>, String> SkyMapEvaluator::create(const SkyMapSettings& settings) {
    return create(settings, nullptr);
}

Expected<SharedPtr<const SkyMapEvaluator>, String> SkyMapEvaluator::create(const SkyMapSettings& settings,
                                                                           PrgSkyModelData::Cache* cache,
                                                                           const CloudsData* cloudsData) {
    const int32_t mode = int32_t(settings.mode);
    // The range test must come before the model is used: the switch below has no default, so
    // another value would pass through without any setup. A bad mode stops the build through
    // throwStopException, not through the error side of Expected.
    if (mode < 0 || mode > 3) {
        Norix::Detail::throwStopException("Tintwork/maps/SkyMap", kBadModeLine);
    }
    const SharedPtr<SkyMapEvaluator> evaluator = makeSharedPtr<SkyMapEvaluator>();
    SkyState& s = *evaluator->m_state;
    s.model = settings.mode;
    // A cache passed in replaces the process's own, so the installed file is looked for only
    // without one.
    if (s.model == SkyModel::Prg && cache == nullptr && !isPrgSkyDataAvailable()) {
        s.model = SkyModel::Hosek;
    }
    s.up = settings.dirUp;
    s.sunDir = settings.sunDirTo;
    s.horizonBlur = settings.horizonBlur;
    s.multiplier = settings.multiplier;
    // sunEff, kept at or above the horizon, drives the analytic models and the ground's sun term;
    // the Prague model and the clouds receive the raw sunDir.
    s.sunEff = effectiveSunDirection(s.up, s.sunDir, &s.axisX, &s.axisY);
    s.observer = Pos(Float4(0.1f) * s.up);
    // Rounding can push the dot product of two unit vectors just above 1, where acos returns NaN;
    // the inner min prevents that.
    const float thetaS = std::min(kHalfPi, std::acos(std::min(1.0f, dot3(s.sunEff, s.up))));

    const auto groundAlbedo = [&] { return spectrumToXyz(shadingSpaceToReflectance(settings.groundColor)); };
    if (s.model == SkyModel::Prg) {
        s.prg.init(groundAlbedo(), s.sunDir, s.up, settings.turbidity, settings.prgAltitude,
                   cache != nullptr ? *cache : PrgSkyModelData::cache());
        // This must run before the switch, so that a failed load, now marked Hosek, still gets its
        // Hosek setup there. The observer then stays 0.1 along up, because only the loaded branch
        // adds prgAltitude.
        if (!s.prg.data() || !s.prg.data()->loaded()) {
            // Data that failed to load behaves as missing data.
            s.prg = PrgSkyModel();
            s.model = SkyModel::Hosek;
        } else {
            s.affectGround = settings.skyAffectGround;
            s.observer = Pos(s.observer + Float4(settings.prgAltitude) * s.up);
        }
    }
    switch (s.model) {
    case SkyModel::Preetham:
        s.preetham.setup(settings.turbidity, thetaS);
        break;
    case SkyModel::Rawafake:
        s.rawafake.setup(settings.rawafakeSunGlow, settings.rawafakeSunSideGlow, settings.rawafakeHorizon,
                         settings.rawafakeZenith, settings.sunTotalFlux);
        break;
    case SkyModel::Hosek:
        s.hosek.setup(settings.turbidity, groundAlbedo(), thetaS);
        break;
    case SkyModel::Prg:
        break;
    }

    if (!settings.skyAffectGround) {
        s.ground = toRgb(Float4(20.0f * s.multiplier) * toFloat4(settings.groundColor));
    } else {
        // The sky is integrated with a sharp horizon and a black ground, so no earlier ground
        // value feeds into the new one. skyColor reads this same state, so the model must be set
        // up by now, and the blur has to be put back after the loop.
        const float blur = s.horizonBlur;
        s.horizonBlur = 0.0f;
        s.ground = Rgb{};
        Float4 sum;
        for (int i = 0; i < kGroundRings; ++i) {
            // Equal steps in the squared sine of the zenith angle weight the directions by their
            // cosine, so a plain mean equals irradiance over pi. Midpoints keep the samples off
            // the horizon: the last ring has u = 43.5 / 44 and a cosine of about 0.107.
            const float u = (float(i) + 0.5f) / float(kGroundRings);
            const float sinT = std::sqrt(u), cosT = std::sqrt(1.0f - u);
            for (int j = 0; j < kGroundSectors; ++j) {
                const float phi = (float(j) + 0.5f) * 2.0f * kPi / float(kGroundSectors);
                const Dir d(Float4(sinT * std::cos(phi)) * s.axisX + Float4(sinT * std::sin(phi)) * s.axisY +
                            Float4(cosT) * s.up);
                sum += toFloat4(evaluator->skyColor(d));
            }
        }
        // The factor is 1 / (44 * 88) = 1 / 3872, so it must change with the ring and sector
        // counts.
        const Float4 mean = sum * Float4(0.00025826445f);
        // The flux is scaled by the sun's cosine and 1 / pi, which puts it on the same footing as
        // the mean. multiplier is already inside the mean through skyColor and is not applied to
        // the sun.
        const Float4 sunTerm = Float4(dot3(s.sunEff, s.up) * 0.31830987f) * toFloat4(settings.sunTotalFlux);
        s.ground = toRgb(toFloat4(settings.groundColor) * (mean + sunTerm));
        s.horizonBlur = blur;
    }

    const SkyCloudsSettings& clouds = settings.clouds;
    s.cloudsOn = clouds.enable && (positive(clouds.amount) || positive(clouds.cirrusAmount) || clouds.contrails.enable);
    if (s.cloudsOn) {
        if (cloudsData != nullptr) {
            s.clouds.init(s.sunDir, s.up, cloudsParameters(settings), *cloudsData);
        } else {
            s.clouds.init(s.sunDir, s.up, cloudsParameters(settings));
        }
    }
    return SharedPtr<const SkyMapEvaluator>(evaluator);
}

Rgb SkyMapEvaluator::analytic(const Dir& d) const {
    const SkyState& s = *m_state;
    const float c = dot3(d, s.up);
    if (s.model == SkyModel::Rawafake) {
        // Besides returning plain ground below the blend, this keeps c = 0 away from the division
        // by a zero blur.
        if (c <= -s.horizonBlur) {
            return s.ground;
        }
        const float u = std::clamp(dot3(s.sunEff, d), -1.0f, 1.0f);
        return toRgb(blendWithGround(s, c, s.rawafake.eval(c, u)));
    }
    float cosTheta;
    if (c >= 0.001f) {
        cosTheta = c;
    } else if (c > -s.horizonBlur) {
        // h is the part of d across up; lifting it by 0.001 gives a direction just above the
        // horizon at the same azimuth. A cosine of -0.05 thus reaches the model as about 0.001,
        // while the blend still uses the real c.
        const Float4 h = cross3(cross3(s.up, d), s.up);
        const Float4 lifted = dot3(h, h) != 0.0f ? Float4(unit(h + Float4(0.001f) * s.up)) : -s.up;
        cosTheta = dot3(s.up, lifted);
    } else {
        return s.ground;
    }
    const float gamma = std::acos(std::clamp(dot3(s.sunEff, d), -1.0f, 1.0f));
    if (s.model == SkyModel::Preetham) {
        return toRgb(blendWithGround(s, c, s.preetham.eval(cosTheta, gamma)));
    }
    return toRgb(max(Float4(), blendWithGround(s, c, s.hosek.eval(cosTheta, gamma))));
}

XYZ SkyMapEvaluator::prgDirect(float theta, const Dir& d) const {
    const SkyState& s = *m_state;
    const Float4 R = toFloat4(s.prg.radiance(theta, d));
    if (theta < s.prg.horizonZenith()) {
        return toXyz(Float4(s.multiplier) * R);
    }
    const Float4 ground = toFloat4(linearSrgbToXyz(s.ground));
    // Seen through air, the ground is dimmed by the transmittance and the air's own radiance is
    // added. multiplier scales R alone, since the sky's share of s.ground already includes it.
    if (s.affectGround) {
        return toXyz(ground * toFloat4(s.prg.transmittance(theta, PrgGrids::kUnbounded)) + Float4(s.multiplier) * R);
    }
    return toXyz(ground);
}

XYZ SkyMapEvaluator::prgValue(float theta, const Dir& d, bool radianceOnly) const {
    const SkyState& s = *m_state;
    const auto direct = [&](float a, const Dir& dir) {
        return radianceOnly ? s.prg.radiance(a, dir) : prgDirect(a, dir);
    };
    const float x = powApprox(Float4(s.horizonBlur), Float4(0.7f))[0];
    float g = 0.0f, w = 0.0f;
    // Below 0.001 both widths stay 0, so a[1] to a[3] coincide and the direct path is taken
    // instead of dividing by their zero differences. Otherwise w exceeds g by at least 0.01, which
    // keeps the nodes apart: x = 0.005 gives g = 0.0078 and w = 0.0178, x = 0.2 gives 0.0175 and
    // 0.1007.
    if (x >= 0.001f) {
        g = std::min(1.943f * x - 0.001933f, 0.0175f);
        w = std::max((kHalfPi - std::acos(x)) * 0.5f, g + 0.01f);
    }
    const float th = s.prg.horizonZenith();
    const float a[5] = {th - w - 0.01f, th - w, th - g, th + w, th + w + 0.002f};
    if (theta <= a[1] || theta >= a[3]) {
        return direct(theta, d);
    }
    Float4 sum;
    // Lagrange interpolation through five direct values. At a[1] and a[3] one weight is 1 and the
    // others 0, so the curve joins the direct values without a step, and the two nodes outside the
    // band steer its slope there. Weights can be negative, so the sum may fall below zero;
    // skyColor clamps it, evalRadiance does not.
    for (int k = 0; k < 5; ++k) {
        float L = 1.0f;
        for (int j = 0; j < 5; ++j) {
            if (j != k) {
                L *= (theta - a[j]) / (a[k] - a[j]);
            }
        }
        sum += Float4(L) * toFloat4(direct(a[k], atZenithAngle(s, d, a[k])));
    }
    return toXyz(sum);
}

Rgb SkyMapEvaluator::skyColor(const Dir& d) const {
    const SkyState& s = *m_state;
    if (s.model != SkyModel::Prg) {
        return analytic(d);
    }
    const float theta = std::acos(std::clamp(dot3(d, s.up), -1.0f, 1.0f));
    return toRgb(max(Float4(), xyzToSrgb(toFloat4(prgValue(theta, d, false)))));
}

Rgb SkyMapEvaluator::withClouds(const Dir& d, const Rgb& colour, const Vector2& random, CloudsQuality quality) const {
    const SkyState& s = *m_state;
    if (!s.cloudsOn) {
        return colour;
    }
    const Clouds::Ray ray{PrecisePos{s.observer[0], s.observer[1], s.observer[2]}, d};
    return s.clouds.computeColor(ray, random, quality, s.multiplier, colour);
}

Rgb SkyMapEvaluator::eval(const Dir& direction) const {
    return withClouds(direction, skyColor(direction), Vector2{}, CloudsQuality::Coarse);
}

XYZ SkyMapEvaluator::evalRadiance(float theta, const Dir& direction) const {
    if (m_state->model != SkyModel::Prg) {
        return XYZ{};
    }
    return prgValue(theta, direction, true);
}

XYZ SkyMapEvaluator::evalTransmittance(float theta, float distance) const {
    if (m_state->model != SkyModel::Prg) {
        return XYZ{1.0f, 1.0f, 1.0f, 1.0f};
    }
    return m_state->prg.transmittance(theta, distance);
}

RgbAlpha SkyMapEvaluator::evalColor(const IShadeContext& context, MapCache*) const {
    Rgb colour;
    if (context.isUvwOnly()) {
        // The sky over the uvw square: the disc of radius 1 the upper
        // hemisphere, the corners folded below the horizon.
        const Pos uvw = context.getUvw(0);
        const float vx = std::clamp(2.0f * uvw[0] - 1.0f, -1.0f, 1.0f);
        const float vy = std::clamp(2.0f * uvw[1] - 1.0f, -1.0f, 1.0f);
        const float phi = std::atan2(vy, vx);
        const float q = vx * vx + vy * vy;
        float rho = std::sqrt(q), z;
        // The centre (0.5, 0.5) looks along +Z. At the corner (1, 1), q is 2, so rho folds from
        // 1.414 to 0.586 and z becomes about -0.81.
        if (q > 1.0f) {
            rho = 2.0f - rho;
            z = -std::sqrt(1.0f - rho * rho);
        } else {
            z = std::sqrt(1.0f - rho * rho);
        }
        const Dir d(rho * std::cos(phi), rho * std::sin(phi), z);
        const Rgb c = eval(d);
        colour = Rgb{0.2f * c.r, 0.2f * c.g, 0.2f * c.b, 0.0f};
    } else {
        // The clouds march finely where the host asks for accuracy.
        const CloudsQuality quality = context.isAccuracyRequired() ? CloudsQuality::Fine : CloudsQuality::Coarse;
        const Vector2 pair = context.generateRandom2();
        const Dir d = context.getRay().direction;
        colour = withClouds(d, skyColor(d), pair, quality);
    }
    return RgbAlpha{colour.r, colour.g, colour.b, 1.0f};
}

MonoAlpha SkyMapEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    const RgbAlpha c = evalColor(context, cache);
    return MonoAlpha{0.33333334f * c.r + 0.33333334f * c.g + 0.33333334f * c.b, 1.0f};
}

} // namespace Norix
