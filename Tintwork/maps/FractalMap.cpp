/*
 * Computes an escape-time fractal as a grey value from 0 to 1. create checks the settings and
 * prepares the UV mapper; after that each query maps the shading point to uv, wraps both
 * coordinates and passes them through valueAt to one of three formulas. Each formula supplies a
 * step and an escape test to escapeCount and divides the count by the iteration limit. Colour,
 * mono and bump all rest on that value, and evaluation changes no member.
 */
#include "Tintwork/maps/FractalMap.h"

#include <algorithm>
#include <cmath>

#include "NorixLib/base/StopException.h"
#include "NorixLib/geometry/Float4.h"
#include "Tintwork/maps/BumpConverterMap.h"
#include "Tintwork/maps/EnumRefusal.h"
#include "Tintwork/maps/MapPreparation.h"

namespace Norix {
namespace {

constexpr const char* kSource = "Tintwork/maps/FractalMap";
constexpr int32_t kTypeStopLine = 162;
// The declared limits of "iterations"; they also bound the work per point.
constexpr int32_t kMinIterations = 1;
constexpr int32_t kMaxIterations = 999;

struct Complex2 {
    float x;
    float y;
};

// The squared length saves a square root, so the escape limits below are squares too: 4 stands for
// a radius of 2.
float norm2(Complex2 z) { return z.x * z.x + z.y * z.y; }

// The count of new values that stayed inside: step, stop on escape, count,
// stop at the limit.
template <class Step, class Escapes>
float escapeCount(Complex2 z, float limit, Step step, Escapes escapes) {
    // The start value is never tested or counted, only the results of steps. For the Mandelbrot
    // point c = (1, 0), reached at u = 0.75, v = 0.5, the first step gives 1 and counts, the
    // second gives 2 and escapes, so n is 1 and a limit of 100 yields 0.01.
    float n = 0.0f;
    for (;;) {
        z = step(z);
        if (escapes(z))
            break;
        n += 1.0f;
        if (!(n < limit))
            break;
    }
    return n;
}

} // namespace

// Clamping keeps the limit at 1 or more, so the division by it is sound: 0 iterations become 1,
// and 5000 become 999. A power of 2.0005 counts as 2 and takes the cheaper quadratic step.
FractalMapEvaluator::FractalMapEvaluator(const FractalMapSettings& settings, UvMapperEvaluation uvMapper)
    : m_uvMapper(std::move(uvMapper)), m_type(settings.type),
      m_limit(float(std::clamp(settings.iterations, kMinIterations, kMaxIterations))),
      m_power(settings.mandelbrotPower), m_powerIsTwo(std::fabs(2.0f - settings.mandelbrotPower) < 0.001f),
      m_r(settings.mandelrectR), m_s(settings.mandelrectS), m_f(settings.mandelrectF),
      m_julia(settings.juliaConstant) {}

Expected<SharedPtr<const FractalMapEvaluator>, String> FractalMapEvaluator::create(const FractalMapSettings& settings) {
    // Checked here so that the switch in valueAt meets only the three named types.
    if (!isValid(settings.type))
        return refuseEnumValue("fractal map", "type", int32_t(settings.type), "Type");
    Expected<UvMapperEvaluation, String> uvMapper = prepareMapUvMapper(settings.uvMapper);
    if (!uvMapper.hasValue())
        return Unexpected(uvMapper.error());
    return SharedPtr<const FractalMapEvaluator>(makeSharedPtr<FractalMapEvaluator>(settings, uvMapper.value()));
}

Optional<float> FractalMapEvaluator::value(const IShadeContext& context) const {
    const Pos uvw = m_uvMapper.computeUvw(context);
    const Optional<float> u = UvMapperEvaluation::applyWrapMode(uvw[0], m_uvMapper.wrapU);
    const Optional<float> v = UvMapperEvaluation::applyWrapMode(uvw[1], m_uvMapper.wrapV);
    // One rejected coordinate is enough to leave the point without a value; colour and mono then
    // answer with zero alpha.
    if (!u || !v)
        return NONE;
    return valueAt(*u, *v);
}

float FractalMapEvaluator::valueAt(float u, float v) const {
    switch (m_type) {
    case FractalType::Mandelbrot:
        return mandelbrot(u, v);
    case FractalType::Mandelrect:
        return mandelrect(u, v);
    case FractalType::Julia:
        return julia(u, v);
    }
    // Reached only by a type that names no item, which is possible when the constructor is used
    // without create.
    Detail::throwStopException(kSource, kTypeStopLine);
}

float FractalMapEvaluator::mandelbrot(float u, float v) const {
    // Spreads the unit square over -2 to 2 on both axes, so uv (0.5, 0.5) is the origin.
    const Complex2 c{4.0f * u - 2.0f, 4.0f * v - 2.0f};
    const auto escapes = [](Complex2 z) { return norm2(z) >= 4.0f; };
    if (m_powerIsTwo) {
        // Points in the main cardioid or the circle of radius 1/4 around -1 never escape, so they
        // get the full value without running to the limit. For c = 0, cx is -0.25 and q is 0.0625;
        // the product is about -0.012, below 0, and the answer is 1. These shapes hold for power 2
        // only.
        const float cx = c.x - 0.25f;
        const float q = cx * cx + c.y * c.y;
        const bool cardioid = q * (q + cx) < c.y * c.y / 4.0f;
        const bool bulb = (c.x + 1.0f) * (c.x + 1.0f) + c.y * c.y < 0.0625f;
        if (cardioid || bulb)
            return 1.0f;
        const auto step = [c](Complex2 z) { return Complex2{z.x * z.x - z.y * z.y + c.x, 2.0f * z.x * z.y + c.y}; };
        return escapeCount(Complex2{0.0f, 0.0f}, m_limit, step, escapes) / m_limit;
    }
    const float p = m_power;
    // Raises z to any real power in polar form: the length to the power p, the angle times p. The
    // pair from sincos holds the sine first and the cosine second.
    const auto step = [c, p](Complex2 z) {
        const float rho = std::sqrt(z.x * z.x + z.y * z.y);
        const float theta = std::atan2(z.y, z.x);
        const float rhoP = std::pow(rho, p);
        const std::pair<Float4, Float4> sc = sincos(Float4(p * theta));
        return Complex2{rhoP * sc.second[0] + c.x, rhoP * sc.first[0] + c.y};
    };
    return escapeCount(Complex2{0.0f, 0.0f}, m_limit, step, escapes) / m_limit;
}

float FractalMapEvaluator::mandelrect(float u, float v) const {
    const Complex2 c{8.0f * u - 4.0f, 8.0f * v - 4.0f};
    // Reflects a coordinate once at 1 or -1: 1.5 becomes 0.5, and 3.5 becomes -1.5, which is not
    // folded again.
    const auto fold = [](float x) { return x > 1.0f ? 2.0f - x : (x < -1.0f ? -2.0f - x : x); };
    const float r = m_r;
    const float s = m_s;
    const float f = m_f;
    const auto step = [c, r, s, f, fold](Complex2 z) {
        z = Complex2{f * fold(z.x), f * fold(z.y)};
        const float m = norm2(z);
        // Lengths below r grow by the factor 1/r; those from r up to 1 are inverted in the unit
        // circle, so 0.8 becomes 1.25. With r = 0.5, a length of 0.4 becomes 0.8. Longer ones pass
        // unchanged.
        if (m < r * r) {
            const float k = 1.0f / r;
            z = Complex2{z.x * k, z.y * k};
        } else if (m < 1.0f) {
            const float k = 1.0f / m;
            z = Complex2{z.x * k, z.y * k};
        }
        return Complex2{s * z.x + c.x, s * z.y + c.y};
    };
    const auto escapes = [](Complex2 z) { return norm2(z) >= 1000.0f; };
    // Starts from c itself, not from zero, so the first step already folds the point.
    return escapeCount(c, m_limit, step, escapes) / m_limit;
}

float FractalMapEvaluator::julia(float u, float v) const {
    // The constant is the same for the whole map and the uv point is the start value, the reverse
    // of the Mandelbrot case.
    const Vector2 k = m_julia;
    const auto step = [k](Complex2 z) { return Complex2{z.x * z.x - z.y * z.y + k.x, 2.0f * z.x * z.y + k.y}; };
    const auto escapes = [](Complex2 z) { return norm2(z) >= 4.0f; };
    return escapeCount(Complex2{4.0f * u - 2.0f, 4.0f * v - 2.0f}, m_limit, step, escapes) / m_limit;
}

RgbAlpha FractalMapEvaluator::evalColor(const IShadeContext& context, MapCache*) const {
    const Optional<float> t = value(context);
    return t ? RgbAlpha{*t, *t, *t, 1.0f} : RgbAlpha{0.0f, 0.0f, 0.0f, 0.0f};
}

MonoAlpha FractalMapEvaluator::evalMono(const IShadeContext& context, MapCache*) const {
    const Optional<float> t = value(context);
    return t ? MonoAlpha{*t, 1.0f} : MonoAlpha{0.0f, 0.0f};
}

Dir FractalMapEvaluator::evalBump(const IShadeContext& context, MapCache*) const {
    // Passes the mapper that value also reads, so the bump follows the same placement as the
    // colour.
    return mapperBump(context, *this, m_uvMapper, 1.0f, 1.0f);
}

} // namespace Norix
