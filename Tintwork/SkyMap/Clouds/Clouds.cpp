/*
 * Renders a cumulus layer and a cirrus sheet over a background colour, and gives the cumulus
 * transparency along a ray. init must run first: it stores the parameters, the tables and a
 * rotation that turns the up direction to +y, and both queries read that state without checking
 * for it. Rays are moved into this frame in kilometres, while the marches and the density lookups
 * work in metres, hence the factors of 1000. computeColor marches the cumulus, adds the sheet at
 * the layer's top and fades both out towards the horizon.
 */
#include "Tintwork/SkyMap/Clouds/Clouds.h"

#include <cmath>
#include <optional>

#include "Tintwork/SkyMap/Clouds/CloudsGeometry.h"

namespace Norix {

namespace {

using namespace CloudsGeometry;

constexpr int kFineSteps = 120;
constexpr int kCoarseSteps = 40;
constexpr int kLightSamples = 14;
// In metres: 14 samples of 30 reach about 420 m towards the light.
constexpr float kLightStep = 30.0f;
constexpr int kShadowSamples = 40;

bool isFine(CloudsQuality quality) { return quality == CloudsQuality::Fine; }

bool allFinite(const Float4& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && std::isfinite(v[3]);
}

Float4 rotate(const Float4 rows[3], const Float4& v) {
    return Float4(dot3(rows[0], v), dot3(rows[1], v), dot3(rows[2], v), 0.0f);
}

/// The ray in the cloud frame: origin in kilometres, direction unit.
struct FrameRay {
    Float4 origin;
    Float4 direction;
};

FrameRay toFrame(const CloudsState& state, const Clouds::Ray& ray) {
    // Scaled in double before narrowing to float, so large scene coordinates lose less precision.
    const Float4 origin(float(ray.origin.x * 0.001), float(ray.origin.y * 0.001), float(ray.origin.z * 0.001), 0.0f);
    return {rotate(state.frame, origin), rotate(state.frame, ray.direction)};
}

/// The two layer points of a ray: P where it enters the layer (or its
/// origin inside it) and tt, the distance from P to the layer's top.
struct LayerSpan {
    Float4 entry;
    float toTop;
};

LayerSpan layerSpan(const CloudsState& state, const FrameRay& ray) {
    const float rb = kGroundRadius + 0.001f * state.parameters.altitude;
    const float tb = firstHitOr(ray.origin, ray.direction, rb, 0.0f);
    // A distance of 0 or less leaves the entry at the ray's origin. The top is then measured from
    // the entry, not from the origin.
    const Float4 entry = ray.origin + Float4(std::fmax(0.0f, tb)) * ray.direction;
    const float rt = rb + 0.001f * state.parameters.height;
    return {entry, firstHitOr(entry, ray.direction, rt, 0.0f)};
}

/// The fractional height in the layer of a position in metres.
float layerHeight(const CloudsParameters& P, const Float4& pos) {
    const Float4 rel = pos - Float4(1000.0f) * planetCentre();
    // 0 at the layer's base and 1 at its top, without clamping. With altitude 1000 and height 500,
    // a point 1250 m up gives 0.5.
    return (std::sqrt(dot3(rel, rel)) - 6360000.0f - P.altitude) / P.height;
}

// A NaN amount counts as no clouds. Both marches ask this first, so picture and shadow agree.
bool cumulusOff(const CloudsParameters& P) { return P.amount == 0.0f || std::isnan(P.amount); }

/// Two Henyey-Greenstein lobes (g = 0.8 and −0.2, mixed 0.7 : 0.3) for the
/// lanes (cS, 0.9 cS, 0.81 cS, 0).
Float4 phaseVector(float cS) {
    float lanes[4];
    const float scale[4] = {1.0f, 0.9f, 0.81f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        const float l = scale[i] * cS;
        // The constants follow from g: 0.0286479 is (1 - 0.8²) / 4pi, 1.64 is 1 + 0.8² and 1.6 is
        // 2 * 0.8; the second line does the same for -0.2.
        lanes[i] = 0.7f * 0.0286479f / std::pow(1.64f - 1.6f * l, 1.5f) +
                   0.3f * 0.0763944f / std::pow(1.04f + 0.4f * l, 1.5f);
    }
    return Float4(lanes[0], lanes[1], lanes[2], lanes[3]);
}

struct MarchResult {
    Float4 scattered;
    float transmittance = 1.0f;
};

struct MarchInputs {
    Float4 entry;
    Float4 direction;
    float toTop;
    Vector2 random;
    float multiplier;
    Float4 phase;
    Float4 ambient;
    Float4 sunRadiance;
    CloudsQuality quality;
};

/// The view march through the cumulus layer; none when a step gave a
/// non-finite value.
std::optional<MarchResult> march(const CloudsState& state, const MarchInputs& in) {
    const CloudsParameters& P = state.parameters;
    MarchResult result;
    if (cumulusOff(P)) {
        return result;
    }
    const Float4& L = state.sunLocal;
    const float sunLow = smootherstep((0.02f - L[1]) * 33.333336f);

    // The chance of using level 1, growing as the view nears the horizon. One random number serves
    // both choices: with dd = 0.2, a value of 0.6 picks level 0 and is stretched to the jitter
    // (0.6 - 0.2) / 0.8 = 0.5, while 0.1 picks level 1 and also gives 0.5. Neither division can be
    // by zero.
    const float dd = 2.0f * smootherstep((0.3f - in.direction[1]) * 3.3333333f);
    int level = 1;
    float jitter = in.random.x;
    if (dd < 1.0f) {
        if (in.random.x >= dd) {
            level = 0;
            jitter = (in.random.x - dd) / (1.0f - dd);
        } else {
            jitter = in.random.x / dd;
        }
    }

    const float x = 1000.0f * in.toTop;
    const int steps = isFine(in.quality) ? kFineSteps : kCoarseSteps;
    const float h = x / float(steps);
    const Float4 stepVec = Float4(h) * in.direction;
    Float4 pos = Float4(1000.0f) * in.entry + Float4(jitter) * stepVec;
    float w = 1.0f;
    float sum = 0.0f;
    Float4 S;
    // With the sun further below the horizon than this, the light samples go the opposite way.
    const Float4 lightDir = L[1] > -0.025f ? L : -L;
    const Float4 lightStep = Float4(kLightStep) * lightDir;
    // The count bound only guards against a sum that stops growing.
    for (int i = 0; x > 0.0f && w > 0.001f && i <= steps + 1; ++i) {
        const float hf = layerHeight(P, pos);
        const float c = state.density(pos, hf, level, in.quality);
        if (c > 0.0f) {
            const float Dt = std::exp(-c * h);
            // Without a multiplier the scattered light would be scaled to nothing, so only the
            // transmittance is worked out.
            if (in.multiplier > 0.0f) {
                Float4 g = pos + Float4(in.random.y * kLightStep) * lightDir;
                float total = 0.0f;
                for (int k = 0; k < kLightSamples; ++k, g += lightStep) {
                    total += state.density(g, layerHeight(P, g), 0, in.quality);
                }
                const Float4 amb = Float4(std::fmax(0.0f, hf - 0.1f) * 1.5f + 0.8f) * in.ambient;
                // The 30 is the light step written out again, turning the summed densities into an
                // optical depth; change it together with kLightStep.
                const float Lp = scatteredLight(in.phase, 100.0f * sunLow + 30.0f * total);
                const float K = clamp01(6.0f * total + 20.0f * sunLow);
                const float P2 = clamp01(1.0f - 2.0f * std::exp(-80.0f * c));
                // Darkens thin cloud: E2 goes from 0.5 at very low density to 1 in dense cloud. K
                // cancels the effect as the depth towards the light grows.
                const float E2 = (P2 + 1.0f) * 0.5f * (1.0f - K) + K;
                // Weighted by the light that still gets through to the eye times the share this
                // step absorbs, so it must come before w is reduced.
                S += (Float4(E2 * Lp) * in.sunRadiance + amb) * Float4(w * (1.0f - Dt));
            }
            w *= Dt;
            if (!std::isfinite(w) || !allFinite(S)) {
                return std::nullopt;
            }
        }
        sum += h;
        pos += stepVec;
        if (sum >= x) {
            break;
        }
    }
    result.scattered = S;
    // The march stops at 0.001, so that remainder is mapped to 0 and 1 stays practically 1.
    result.transmittance = clamp01((w - 0.001f) * 1.001f);
    return result;
}

} // namespace

// Builds the shortest rotation that takes the up direction to +y, so heights can be read from
// component 1. The input has to be of unit length, as its y component is used as a cosine. For (1,
// 0, 0) the rows are (0, -1, 0), (1, 0, 0) and (0, 0, 1).
void cloudsFrameRows(const Dir& up, Float4 rows[3]) {
    const Float4 v = cross3(up, Float4(0.0f, 1.0f, 0.0f, 0.0f));
    const float c = up[1];
    if (!(1.0f + c > 1e-6f)) {
        // Straight down (or not a direction): the half-turn about x.
        rows[0] = Float4(1.0f, 0.0f, 0.0f, 0.0f);
        rows[1] = Float4(0.0f, -1.0f, 0.0f, 0.0f);
        rows[2] = Float4(0.0f, 0.0f, -1.0f, 0.0f);
        return;
    }
    // R = I + [v]x + [v]x² / (1 + c).
    const float k = 1.0f / (1.0f + c);
    const float x = v[0], y = v[1], z = v[2];
    rows[0] = Float4(1.0f - k * (y * y + z * z), -z + k * x * y, y + k * x * z, 0.0f);
    rows[1] = Float4(z + k * x * y, 1.0f - k * (x * x + z * z), -x + k * y * z, 0.0f);
    rows[2] = Float4(-y + k * x * z, x + k * y * z, 1.0f - k * (x * x + y * y), 0.0f);
}

Clouds::Clouds() = default;
Clouds::~Clouds() = default;

void Clouds::init(const Dir& sunDir, const Dir& up, const Parameters& parameters) {
    // Keeps the tables of an earlier init and falls back to the shared instance on first use.
    init(sunDir, up, parameters, m_state && m_state->data ? *m_state->data : CloudsData::instance());
}

void Clouds::init(const Dir& sunDir, const Dir& up, const Parameters& parameters, const CloudsData& data) {
    if (!m_state) {
        m_state = std::make_unique<CloudsState>();
    }
    // Only the address is kept, so the tables must outlive this object or the next init that
    // replaces them.
    m_state->data = &data;
    cloudsFrameRows(up, m_state->frame);
    m_state->sunLocal = rotate(m_state->frame, sunDir);
    m_state->parameters = parameters;
}

Rgb Clouds::computeColor(const Ray& ray, const Vector2& random, Quality quality, float multiplier,
                         const Rgb& background) const {
    const CloudsState& state = *m_state;
    const CloudsParameters& P = state.parameters;
    const FrameRay view = toFrame(state, ray);
    const Float4& D = view.direction;
    const Float4& L = state.sunLocal;
    const Float4 back(background.r, background.g, background.b, 0.0f);
    const float g = std::fmax(0.0f, 1.0f - 0.5f * P.amount);

    const std::optional<SphereHits> ground = hitSphere(view.origin, D, kGroundRadius);
    // The view meets the ground ahead, so no cloud is drawn and the background is only dimmed: by
    // a quarter at amount 0.5.
    if (ground && ground->nearT > 0.000001f) {
        const Float4 c = Float4(g) * back;
        return Rgb{c[0], c[1], c[2]};
    }

    const LayerSpan span = layerSpan(state, view);
    const Float4 phase = phaseVector(dot3(D, L));
    const Float4 rel = span.entry - planetCentre();
    const float r = std::sqrt(dot3(rel, rel));
    const float mu = dot3(Float4(1.0f / r) * rel, L);
    const CloudsData::Texture& irrTable = state.data->irradiance;
    const Float4 irr = Float4(0.2f) * CloudsData::sample(irrTable, edgeCentred(clamp01((mu + 1.0f) * 0.5f), irrTable.width),
                                                         edgeCentred(clamp01((r - kGroundRadius) * 0.016666668f), irrTable.height));

    MarchResult cumulus;
    // Lower views skip the march and keep the default result, no light and full transmittance, so
    // the sheet still shows.
    if (D[1] > 0.01f && span.toTop > 0.0f) {
        const Float4 sunRadiance = state.sunLight() * Float4(sunVisibility(r, mu)) * state.sunTransmittance(r, mu);
        const std::optional<MarchResult> marched =
            march(state, {span.entry, D, span.toTop, random, multiplier, phase, irr, sunRadiance, quality});
        if (!marched) {
            return background;
        }
        cumulus = *marched;
    }

    const CloudsState::Cirrus sheet =
        state.cirrus(span.entry + Float4(std::fmax(0.0f, span.toTop)) * D, D, multiplier, mu, phase, irr);

    // 0 from D[1] = 0.61 upwards and 1 from 0.01 downwards. The fifth power holds the fade back
    // until close to the horizon: at 0.31, k is 0.5 and k5 only about 0.03.
    const float k = clamp01((D[1] - 0.61f) * -1.6666666f);
    const float k5 = k * k * k * k * k;
    const float sunUp = smootherstep((L[1] + 0.2f) * 50.00001f);
    const Float4 base = Float4(((1.0f - k5) * g + k5) * sunUp) * back;
    const Float4 clampedBase(std::fmax(0.0f, base[0]), std::fmax(0.0f, base[1]), std::fmax(0.0f, base[2]), 0.0f);
    // The cumulus lies in front of the sheet, so its transmittance also dims the sheet's colour.
    // At k5 = 1 the clouds vanish and the base passes unchanged.
    const Float4 c = clampedBase * Float4(cumulus.transmittance * sheet.transmittance * (1.0f - k5) + k5) +
                     (cumulus.scattered + Float4(cumulus.transmittance) * sheet.colour) * Float4((1.0f - k5) * multiplier);
    return Rgb{c[0], c[1], c[2]};
}

float Clouds::getCloudsTransparency(const Ray& ray, float jitter) const {
    const CloudsState& state = *m_state;
    const CloudsParameters& P = state.parameters;
    if (cumulusOff(P)) {
        return 1.0f;
    }
    const FrameRay view = toFrame(state, ray);
    const LayerSpan span = layerSpan(state, view);
    // The step in metres, 1000 * toTop / 40; a span of 2 km gives 50 m. The 25 depends on
    // kShadowSamples.
    const float s = 25.0f * span.toTop;
    const Float4 dir = view.direction[1] > -0.025f ? view.direction : -view.direction;
    const Float4 step = Float4(s) * dir;
    Float4 pos = Float4(1000.0f) * span.entry + Float4(jitter) * step;
    // 6.9077554 is ln 1000: once the sum reaches this limit the transmittance is down to 0.001,
    // which the return line maps to 0, so further samples change nothing.
    const float limit = 6.9077554f / s;
    float sum = 0.0f;
    for (int i = 0; i < kShadowSamples && sum < limit; ++i, pos += step) {
        sum += state.density(pos, layerHeight(P, pos), 1, CloudsQuality::Coarse);
    }
    return clamp01((std::exp(-25.0f * span.toTop * sum) - 0.001f) * 1.001f);
}

} // namespace Norix
