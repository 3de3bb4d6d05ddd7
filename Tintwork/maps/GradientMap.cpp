/*
 * Maps a shading point to a scalar t, finds the two sorted stops around t and blends their values.
 * Colour, mono, bump and slope evaluation share one template, evaluate, and differ only in an
 * operation struct that says how to read a stop, combine two values and answer a rejected
 * coordinate. create validates the settings and builds the evaluator; optimize calls create and
 * then adds a constant or substitutes a map when there are fewer than two stops. After
 * construction nothing is modified, so evaluation only reads members.
 */
#include "Tintwork/maps/GradientMap.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "NorixLib/base/StopException.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "Tintwork/maps/EnumRefusal.h"
#include "Tintwork/maps/MapPreparation.h"

namespace Norix {
namespace {

constexpr const char* kSource = "Tintwork/maps/GradientMap";
constexpr int32_t kInterpolationStopLine = 73;
constexpr int32_t kTypeStopLine = 274;
constexpr float kPi = std::numbers::pi_v<float>;

// One evaluator operation: its value type, its result for a rejected
// coordinate, a stop's value, and a value built lane by lane from two.
struct ColorOp {
    using Value = RgbAlpha;
    // Opaque black, the same value optimize reports as the constant of a gradient without stops.
    static Value rejected() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    static Value of(const ColorOrMapEvaluator& e, const IShadeContext& c, MapCache* m) { return e.color(c, m); }
    template <class F>
    static Value lanes(const Value& p, const Value& n, F f) {
        return {f(p.r, n.r), f(p.g, n.g), f(p.b, n.b), f(p.a, n.a)};
    }
};

struct MonoOp {
    using Value = MonoAlpha;
    static Value rejected() { return {0.0f, 1.0f}; }
    static Value of(const ColorOrMapEvaluator& e, const IShadeContext& c, MapCache* m) { return e.mono(c, m); }
    template <class F>
    static Value lanes(const Value& p, const Value& n, F f) {
        return {f(p.value, n.value), f(p.alpha, n.alpha)};
    }
};

struct BumpOp {
    using Value = Dir;
    static Value rejected() { return Dir(); }
    static Value of(const ColorOrMapEvaluator& e, const IShadeContext& c, MapCache* m) { return e.bump(c, m); }
    template <class F>
    static Value lanes(const Value& p, const Value& n, F f) {
        // The fourth lane is blended too, so whatever a bump value carries there follows the same
        // weights as the other three.
        return Dir(f(p[0], n[0]), f(p[1], n[1]), f(p[2], n[2]), f(p[3], n[3]));
    }
};

struct SlopeOp {
    using Value = NormalFilteringData;
    static Value rejected() { return {}; }
    static Value of(const ColorOrMapEvaluator& e, const IShadeContext& c, MapCache* m) {
        return e.slopeMoments(c, m);
    }
    template <class F>
    static Value lanes(const Value& p, const Value& n, F f) {
        const auto four = [&](const Float4& a, const Float4& b) {
            return Float4(f(a[0], b[0]), f(a[1], b[1]), f(a[2], b[2]), f(a[3], b[3]));
        };
        return Value{four(p.slopes, n.slopes), four(p.moments, n.moments)};
    }
};

// p belongs to the lower stop and n to the next one; the caller passes x above 0 and up to 1. At x
// = 0.5, EaseIn gives n a weight of 0.5^5 = 0.03125, EaseOut gives that weight to p instead, and
// EaseInOut gives 0.1875 - 0.9375 + 1.25 = 0.5, an even mix.
template <class Op>
typename Op::Value interpolate(const typename Op::Value& p, const typename Op::Value& n, float x,
                               GradientInterpolation interpolation) {
    switch (interpolation) {
    case GradientInterpolation::EaseIn: {
        const float e = x * x * x * x * x;
        return Op::lanes(p, n, [e](float a, float b) { return (1.0f - e) * a + e * b; });
    }
    case GradientInterpolation::EaseOut: {
        const float o = 1.0f - x;
        const float e = o * o * o * o * o;
        return Op::lanes(p, n, [e](float a, float b) { return (1.0f - e) * b + e * a; });
    }
    case GradientInterpolation::EaseInOut: {
        const float c = std::clamp(x, 0.0f, 1.0f);
        const float c3 = c * c * c;
        const float c4 = c3 * c;
        const float c5 = c4 * c;
        const float e = std::clamp(6.0f * c5 - 15.0f * c4 + 10.0f * c3, 0.0f, 1.0f);
        return Op::lanes(p, n, [e](float a, float b) { return (1.0f - e) * a + e * b; });
    }
    case GradientInterpolation::Linear:
        return Op::lanes(p, n, [x](float a, float b) { return (1.0f - x) * a + x * b; });
    case GradientInterpolation::Solid:
        // Holds p over the whole segment, x = 1 included, so the next stop's value takes over only
        // just past its position.
        return p;
    }
    Detail::throwStopException(kSource, kInterpolationStopLine);
}

// The fractional part with the sign bit cleared: 1 becomes 0, -0 becomes 0.
float fraction(float x) { return std::fabs(x - std::floor(x)); }

// The declared limits of a stop position; a position that is not a number counts as 0.
float limitPosition(float position) { return position >= 0.0f ? std::min(position, 1.0f) : 0.0f; }

} // namespace

String gradientStopName(int32_t index) {
    SimpleTextSerializer serializer(u"");
    serializer.serializeInt(index, 32);
    String name;
    name << "Stop #" << serializer.getResult();
    return name;
}

GradientMapSettings GradientMapSettings::makeNew() {
    GradientMapSettings settings;
    UvMapperSettings uvMapper;
    uvMapper.mode = UvMapperMode::Uvw;
    uvMapper.mapping.uvwMapChannel = 1;
    settings.uvMapper = uvMapper;
    const float positions[3] = {0.0f, 0.5f, 1.0f};
    // Each position doubles as the grey level, so with linear interpolation a new gradient returns
    // t itself as its grey. Names count from 1.
    for (int32_t i = 0; i < 3; ++i) {
        GradientStopSettings stop;
        stop.name = gradientStopName(i + 1);
        stop.color.color = Rgb{positions[i], positions[i], positions[i], 0.0f};
        stop.position = positions[i];
        settings.stops.add(std::move(stop));
    }
    return settings;
}

GradientMapEvaluator::GradientMapEvaluator(const GradientMapSettings& settings, UvMapperEvaluation uvMapper)
    : m_type(settings.type), m_uvMapper(std::move(uvMapper)) {
    // The source is built only for the Mapped type, the one case in parameter that dereferences
    // it.
    if (settings.type == GradientType::Mapped)
        m_source = ColorOrMapEvaluator(settings.sourceMap);
    m_stops.reserve(std::max(settings.stops.size(), int32_t(1)));
    for (const GradientStopSettings& stop : settings.stops) {
        const GradientInterpolation interpolation =
            settings.customInterpolation ? stop.interpolation : settings.defaultInterpolation;
        m_stops.add(Stop{limitPosition(stop.position), interpolation, ColorOrMapEvaluator(stop.color)});
    }
    // A placeholder stop keeps the list non-empty, which evaluate relies on when it takes the
    // first or last stop. With a single stop each t gives that stop's colour, so the position 0.5
    // has no effect on the result.
    if (m_stops.isEmpty()) {
        m_stops.add(Stop{0.5f, settings.defaultInterpolation, ColorOrMapEvaluator(ColorOrMapSettings())});
    } else {
        // Stability makes hard edges predictable. With A and then B both at 0.5, a t of 0.5 or
        // just below blends towards A, while a t just above starts from B. limitPosition has
        // already replaced positions that are not numbers, so the comparison is a valid ordering.
        std::stable_sort(m_stops.begin(), m_stops.end(),
                         [](const Stop& a, const Stop& b) { return a.position < b.position; });
    }
}

Expected<SharedPtr<const GradientMapEvaluator>, String>
GradientMapEvaluator::create(const GradientMapSettings& settings) {
    // Checked before anything is built, because parameter has no case for another type and would
    // end in the stop exception.
    if (!isValid(settings.type))
        return refuseEnumValue("gradient map", "type", int32_t(settings.type), "Type");
    Expected<UvMapperEvaluation, String> uvMapper = prepareMapUvMapper(settings.uvMapper);
    if (!uvMapper.hasValue())
        return Unexpected(uvMapper.error());
    const SharedPtr<const GradientMapEvaluator> evaluator =
        makeSharedPtr<GradientMapEvaluator>(settings, uvMapper.value());
    // An interpolation is looked up only for a stop that begins a segment:
    // one followed, in sorted order, by a stop at a greater position.
    const Stack<Stop>& stops = evaluator->stops();
    // The last stop and all but the last of a group at equal positions never begin a segment, so
    // their interpolation may hold any value. For positions 0, 0.5, 0.5, 1 the loop checks the
    // first and third stops.
    for (int32_t i = 0; i + 1 < stops.size(); ++i) {
        if (!(stops[i].position < stops[i + 1].position) || isValid(stops[i].interpolation))
            continue;
        if (settings.customInterpolation)
            return refuseEnumValue("gradient stop", "interpolation", int32_t(stops[i].interpolation),
                                   "Interpolation");
        return refuseEnumValue("gradient map", "defaultInterpolation", int32_t(settings.defaultInterpolation),
                               "Interpolation");
    }
    return evaluator;
}

Expected<OptimizedEvaluation, String> GradientMapEvaluator::optimize(const GradientMapSettings& settings) {
    Expected<SharedPtr<const GradientMapEvaluator>, String> evaluator = create(settings);
    if (!evaluator.hasValue())
        return Unexpected(evaluator.error());
    OptimizedEvaluation result;
    result.evaluator = evaluator.value();
    // Counts the stops in the settings, since the evaluator's own list holds the placeholder and
    // is never empty.
    if (settings.stops.size() == 0) {
        result.constant = MapConstant{{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f}};
    } else if (settings.stops.size() == 1) {
        // With one stop the colour doesn't depend on t, so the gradient can step aside: a map is
        // handed over as the evaluator, and a plain colour becomes the constant.
        const ColorOrMapEvaluator& only = evaluator.value()->stops()[0].color;
        if (only.map() != nullptr)
            result.evaluator = only.sharedMap();
        else
            result.constant = MapConstant{only.constantColor(), only.constantMono()};
    }
    return result;
}

// The wrap modes act on u and v only; w goes straight to fraction. Afterwards a, b and c are
// positions within one tile, and x and y are a and b recentred to run from -1 to 1, with 0 at the
// tile's middle.
Optional<float> GradientMapEvaluator::parameter(const IShadeContext& context, MapCache* cache) const {
    const Pos uvw = m_uvMapper.computeUvw(context);
    const Optional<float> u = UvMapperEvaluation::applyWrapMode(uvw[0], m_uvMapper.wrapU);
    const Optional<float> v = UvMapperEvaluation::applyWrapMode(uvw[1], m_uvMapper.wrapV);
    if (!u || !v)
        return NONE;
    const float a = fraction(*u);
    const float b = fraction(*v);
    const float c = fraction(uvw[2]);
    const float x = 2.0f * (a - 0.5f);
    const float y = 2.0f * (b - 0.5f);
    switch (m_type) {
    case GradientType::Box:
        // Distance to the tile's centre measured as a square: a = 0.25, b = 0.5 gives x = -0.5, y
        // = 0 and t = 0.5.
        return std::max(std::fabs(x), std::fabs(y));
    case GradientType::Diagonal:
        return std::fabs(a - b);
    case GradientType::Linear:
        return b;
    case GradientType::Mapped:
        return m_source->mono(context, cache).value;
    case GradientType::Pong: {
        const float high = std::max(a, b);
        // The ratio of the smaller to the larger coordinate, so 0.2 and 0.8 give 0.25; the test
        // avoids dividing zero by zero at the tile's corner.
        return high == 0.0f ? 0.0f : std::min(a, b) / high;
    }
    case GradientType::Radial:
        // c is doubled but not recentred, so whole values of w add nothing and t is then the plain
        // distance from the tile's centre, cut off at 1.
        return std::clamp(std::sqrt(x * x + y * y + (2.0f * c) * (2.0f * c)), 0.0f, 1.0f);
    case GradientType::Spiral: {
        const float length = std::sqrt(x * x + y * y + (2.0f * c) * (2.0f * c));
        const float phi = std::acos(x / length) / (2.0f * kPi);
        // acos covers only half a turn, 0 to 0.5, and the sign of y picks the half: x = 0 gives
        // 0.25 for y = 1 and 0.75 for y = -1.
        return y >= 0.0f ? phi : 1.0f - phi;
    }
    case GradientType::Sweep:
        // A quarter turn minus acos, scaled so that a quarter turn is 1. With a = b and c = 0 the
        // acos is pi/4, so t = 0.5.
        return (kPi / 2.0f - std::acos(std::fabs(a) / std::sqrt(a * a + b * b + c * c))) * 2.0f / kPi;
    case GradientType::Tartan:
        // Reaches 1 on both centre lines of the tile and falls to 0 at its corners, where a and b
        // are both 0.5 away from the middle.
        return 1.0f - 2.0f * std::min(std::fabs(a - 0.5f), std::fabs(b - 0.5f));
    }
    Detail::throwStopException(kSource, kTypeStopLine);
}

template <class Op>
typename Op::Value GradientMapEvaluator::evaluate(const IShadeContext& context, MapCache* cache) const {
    const Optional<float> parameterAtPoint = parameter(context, cache);
    if (!parameterAtPoint)
        return Op::rejected();
    const float t = *parameterAtPoint;
    const Stop* first = m_stops.begin();
    // Finds the first stop at or above t. Outside the stops' range the nearest end stop's value is
    // used unblended.
    const Stop* k = std::lower_bound(first, m_stops.end(), t, [](const Stop& s, float x) { return s.position < x; });
    if (k == first)
        return Op::of(first->color, context, cache);
    if (k == m_stops.end())
        return Op::of(m_stops.back().color, context, cache);
    const Stop* j = k - 1;
    // j lies strictly below t and k at or above it, so the divisor is positive. With the default
    // stops, t = 0.25 falls between 0 and 0.5, giving x = 0.5 and a grey of 0.25.
    const float x = (t - j->position) / (k->position - j->position);
    // Both stops are evaluated before the interpolation is chosen, so even a Solid segment
    // evaluates the upper stop's map. The interpolation used is the lower stop's, the one create
    // has checked.
    return interpolate<Op>(Op::of(j->color, context, cache), Op::of(k->color, context, cache), x, j->interpolation);
}

RgbAlpha GradientMapEvaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    return evaluate<ColorOp>(context, cache);
}

MonoAlpha GradientMapEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    return evaluate<MonoOp>(context, cache);
}

Dir GradientMapEvaluator::evalBump(const IShadeContext& context, MapCache* cache) const {
    return evaluate<BumpOp>(context, cache);
}

NormalFilteringData GradientMapEvaluator::evalSlopeMoments(const IShadeContext& context, MapCache* cache) const {
    return evaluate<SlopeOp>(context, cache);
}

} // namespace Norix
