/*
 * Answers colour, mono, bump and slope-moment queries for a set of small maps that mostly blend or
 * pass on the answers of other slots. A query works out a weight or a slot index from the shading
 * context, asks the slots for the same kind of answer, then blends or returns it. In falloff,
 * Fresnel, front/back and ray switcher the four queries share that weight or index, so their
 * answers agree at a point. Falloff and colour math also have create() functions that turn
 * run-time switches into template arguments. The queries write no members; bounds, scales and key
 * hashes are worked out at construction.
 */
#include "Tintwork/maps/MiscMaps.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "NorixLib/base/StopException.h"
#include "Tintwork/NullShadeContext.h"
#include "Tintwork/Randomization.h"
#include "Tintwork/maps/BumpConverterMap.h"
#include "Tintwork/maps/EnumRefusal.h"
#include "Tintwork/maps/ResultLanes.h"
#include "Tintwork/maps/UserPropertyValue.h"

namespace Norix {

namespace {

// |t - floor(t) - 0.5|: a triangle wave of period 1.
float triangleWave(float t) { return std::fabs(t - std::floor(t) - 0.5f); }

// Whether an integer-valued float is odd. Non-finite values and values past
// the int32 range count as even, as their truncation to int32 would.
bool isOddInteger(float k) { return std::fabs(std::fmod(k, 2.0f)) == 1.0f && std::fabs(k) < 2147483648.0f; }

RgbAlpha withOpaqueAlpha(RgbAlpha c) {
    c.a = 1.0f;
    return c;
}

// (1 - w) a + w b on all four lanes.
Float4 lerpLanes(const Float4& a, const Float4& b, float w) { return Float4(1.0f - w) * a + Float4(w) * b; }

// Blends all four lanes linearly and does not renormalise: two unit directions at a right angle
// give a length of about 0.71 at w = 0.5. A weight below 0 extrapolates past a.
Dir lerpDir(const Dir& a, const Dir& b, float w) { return Dir(lerpLanes(a, b, w)); }

// The lanes with lane L set to 1.
template <int L>
Float4 opaque(const Float4& v) {
    // Bit L of the mask takes lane L from the ones: L = 3 gives mask 8, the alpha lane of a
    // colour, and L = 1 gives mask 2, the alpha lane of a mono value.
    return Float4(_mm_blend_ps(v.native(), _mm_set1_ps(1.0f), 1 << L));
}

// w b + (1 - w) a, both vectors.
NormalFilteringData lerpMoments(const NormalFilteringData& a, const NormalFilteringData& b, float w) {
    const Float4 k(1.0f - w), wb(w);
    return NormalFilteringData{wb * b.slopes + k * a.slopes, wb * b.moments + k * a.moments};
}

} // namespace

// ---- checker ----------------------------------------------------------------

float CheckerEvaluator::weightOfColor2(float u, float v) const {
    const float s = m_softenFactor;
    // A NaN factor takes the hard-edged path together with 0, and 0 must not reach the 1 / s
    // below. At (0.1, 0.1) the floors sum to 0, even, so the weight is 1; at (0.6, 0.1) they sum
    // to 1, odd, so it is 0.
    if (s == 0.0f || std::isnan(s)) {
        return isOddInteger(std::floor(2.0f * u) + std::floor(2.0f * v)) ? 0.0f : 1.0f;
    }
    // The soft path is a box filter of width s: the difference of two triangle waves taken h to
    // either side, divided by s, is the average of a +1/-1 square wave of period 1. With s = 0.2,
    // x = 0.25 gives (0.35 - 0.15) / 0.2 = 1, while x = 0, the middle of an edge, gives (0.4 -
    // 0.4) / 0.2 = 0.
    const float h = s * 0.5f;
    const float x = (u * 2.0f) * 0.5f;
    const float y = (v * 2.0f) * 0.5f;
    const float fu = (triangleWave(x - h) - triangleWave(x + h)) * (1.0f / s) * 0.5f;
    const float fv = (triangleWave(y - h) - triangleWave(y + h)) * (1.0f / s);
    // Only fu carries the factor 0.5, so the product lies in [-0.5, 0.5] and the sum in [0, 1].
    // Equal signs lean to color2, opposite signs to color1. Past s = 0.5 the full weights are no
    // longer reached, and at s = 1 the weight is 0.5 everywhere.
    float m = fu * fv + 0.5f;
    // Rounding in the divisions can push the sum slightly past either end, and a weight outside
    // [0, 1] would make the blend extrapolate.
    m = std::min(m, 1.0f);
    m = std::max(m, 0.0f);
    return m;
}

// The shared body of the colour and mono queries; ask decides which kind of answer a slot gives.
// Within about a millionth of 0 or 1 only the winning slot is asked, so the flat part of a square
// costs one slot query instead of two.
template <class Result, class Ask>
Result CheckerEvaluator::evaluate(const IShadeContext& context, MapCache* cache, Ask ask) const {
    const Pos p = m_uvMapper.computeUvw(context);
    const float m = weightOfColor2(p[0], p[1]);
    if (m < 0.000001f) {
        return ask(m_color1, context, cache);
    }
    if (m > 0.999999f) {
        return ask(m_color2, context, cache);
    }
    const Result second = ask(m_color2, context, cache);
    const Result first = ask(m_color1, context, cache);
    return lerp(first, second, m);
}

RgbAlpha CheckerEvaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    return evaluate<RgbAlpha>(context, cache, [](const ColorOrMapEvaluator& slot, const IShadeContext& c, MapCache* m) {
        return slot.color(c, m);
    });
}

MonoAlpha CheckerEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    return evaluate<MonoAlpha>(context, cache, [](const ColorOrMapEvaluator& slot, const IShadeContext& c, MapCache* m) {
        return slot.mono(c, m);
    });
}

// The bump comes from the pattern itself: mapperBump receives this evaluator, its mapper and the
// fixed strength of 25. The bumps of the two slots are not asked for here, and the cache is not
// passed on.
Dir CheckerEvaluator::evalBump(const IShadeContext& context, MapCache*) const {
    return mapperBump(context, *this, m_uvMapper, m_bumpStrength, 1.0f);
}

// ---- falloff ----------------------------------------------------------------

template <FalloffMode Mode, bool AbsValue>
float FalloffMapEvaluator::weightWith(const IShadeContext& context) const {
    // Tested before the normal, ray or object matrix is asked for. A weight of 0 makes the blend
    // give the facing slot, although both slots are still queried.
    if (context.getContextType() != IShadeContext::kSurfaceHit) {
        return 0.0f;
    }
    const Dir n = context.getNormal(1);
    Float4 d;
    if constexpr (Mode == FalloffMode::View) {
        d = context.getRay().direction;
    } else if constexpr (Mode == FalloffMode::Local) {
        const Dir turned = context.getObjectMatrix().transform(m_axis);
        // Divided by its length after the transform, so a scale in the object matrix does not
        // scale the cosine.
        d = turned / Float4(length3(turned));
    } else {
        // Used at its stored length: an axis of length 2 doubles the cosine, and the min below
        // caps the result only from above.
        d = m_axis;
    }
    const float c = dot3(n, d);
    // For a ray straight against the normal c = -1, and both variants give 1. For c = 0.6 the
    // absolute variant gives 0.6 and the signed one -0.6, with which the blend becomes 1.6 facing
    // - 0.6 away.
    const float x = AbsValue ? std::fabs(c) : -c;
    // A long axis or rounding can exceed 1, which would give the facing slot a negative share.
    return std::min(x, 1.0f);
}

float FalloffMapEvaluator::weight(const IShadeContext& context) const {
    // The run-time route to the same weightWith instances that the specialised evaluators call
    // directly, which is why both kinds of evaluator give equal results.
    switch (m_mode) {
    case FalloffMode::View:
        return m_absValue ? weightWith<FalloffMode::View, true>(context) : weightWith<FalloffMode::View, false>(context);
    case FalloffMode::Local:
        return m_absValue ? weightWith<FalloffMode::Local, true>(context)
                          : weightWith<FalloffMode::Local, false>(context);
    case FalloffMode::World:
        return m_absValue ? weightWith<FalloffMode::World, true>(context)
                          : weightWith<FalloffMode::World, false>(context);
    }
    // A mode outside its items, on a surface; create() refuses it.
    if (context.getContextType() != IShadeContext::kSurfaceHit) {
        return 0.0f;
    }
    // Reached only by an evaluator built through the public constructor with a mode outside the
    // enumeration, and then only on a surface hit; elsewhere such an evaluator answers 0 like the
    // others.
    Detail::throwStopException("Tintwork/maps/MiscMaps", 210);
}

// The away slot is asked before the facing one; (1 - w) facing + w away,
// alpha 1.
RgbAlpha FalloffMapEvaluator::colorAt(float w, const IShadeContext& context, MapCache* cache) const {
    const Float4 away = ResultLanes::slotColor(m_away, context, cache);
    return ResultLanes::rgbAlpha(opaque<3>(lerpLanes(ResultLanes::slotColor(m_facing, context, cache), away, w)));
}

MonoAlpha FalloffMapEvaluator::monoAt(float w, const IShadeContext& context, MapCache* cache) const {
    const Float4 away = ResultLanes::slotMono(m_away, context, cache);
    return ResultLanes::monoAlpha(opaque<1>(lerpLanes(ResultLanes::slotMono(m_facing, context, cache), away, w)));
}

Dir FalloffMapEvaluator::bumpAt(float w, const IShadeContext& context, MapCache* cache) const {
    const Dir away = m_away.bump(context, cache);
    const Dir facing = m_facing.bump(context, cache);
    return lerpDir(facing, away, w);
}

NormalFilteringData FalloffMapEvaluator::slopeMomentsAt(float w, const IShadeContext& context, MapCache* cache) const {
    const NormalFilteringData away = m_away.slopeMoments(context, cache);
    const NormalFilteringData facing = m_facing.slopeMoments(context, cache);
    return lerpMoments(facing, away, w);
}

// Each base-class query works out the weight once and hands it to the matching blend helper.
// FalloffEvaluatorOf overrides all four queries and changes only where the weight comes from.
RgbAlpha FalloffMapEvaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    return colorAt(weight(context), context, cache);
}
MonoAlpha FalloffMapEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    return monoAt(weight(context), context, cache);
}
Dir FalloffMapEvaluator::evalBump(const IShadeContext& context, MapCache* cache) const {
    return bumpAt(weight(context), context, cache);
}
NormalFilteringData FalloffMapEvaluator::evalSlopeMoments(const IShadeContext& context, MapCache* cache) const {
    return slopeMomentsAt(weight(context), context, cache);
}

namespace {

// The falloff evaluator of a fixed mode and "absValue"; each query is one
// function with the weight and the blend inlined (flatten).
template <FalloffMode Mode, bool AbsValue>
class FalloffEvaluatorOf final : public FalloffMapEvaluator {
public:
    using FalloffMapEvaluator::FalloffMapEvaluator;
    // The base still stores the mode and "absValue" from the settings, and weight() reads those,
    // so the template arguments must match them. makeFalloff and create() see to that by choosing
    // both from one settings object.
    [[gnu::flatten]] RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override {
        return colorAt(weightWith<Mode, AbsValue>(context), context, cache);
    }
    [[gnu::flatten]] MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override {
        return monoAt(weightWith<Mode, AbsValue>(context), context, cache);
    }
    [[gnu::flatten]] Dir evalBump(const IShadeContext& context, MapCache* cache) const override {
        return bumpAt(weightWith<Mode, AbsValue>(context), context, cache);
    }
    [[gnu::flatten]] NormalFilteringData evalSlopeMoments(const IShadeContext& context, MapCache* cache) const override {
        return slopeMomentsAt(weightWith<Mode, AbsValue>(context), context, cache);
    }
};

// Turns the run-time "absValue" into a template argument; the caller has already fixed the mode.
// The slots are moved in one branch only, so neither is used after its move.
template <FalloffMode Mode>
SharedPtr<FalloffMapEvaluator> makeFalloff(const FalloffMapSettings& settings, ColorOrMapEvaluator facing,
                                           ColorOrMapEvaluator away) {
    if (settings.absValue) {
        return makeSharedPtr<FalloffEvaluatorOf<Mode, true>>(settings, std::move(facing), std::move(away));
    }
    return makeSharedPtr<FalloffEvaluatorOf<Mode, false>>(settings, std::move(facing), std::move(away));
}

} // namespace

// The switch has no default, so a stored value such as 3 falls through to the refusal and comes
// back as an error text. Refusing here keeps a bad mode from reaching the throw in weight() during
// rendering.
Expected<SharedPtr<FalloffMapEvaluator>, String> FalloffMapEvaluator::create(const FalloffMapSettings& settings,
                                                                             ColorOrMapEvaluator facing,
                                                                             ColorOrMapEvaluator away) {
    switch (settings.mode) {
    case FalloffMode::View:
        return makeFalloff<FalloffMode::View>(settings, std::move(facing), std::move(away));
    case FalloffMode::Local:
        return makeFalloff<FalloffMode::Local>(settings, std::move(facing), std::move(away));
    case FalloffMode::World:
        return makeFalloff<FalloffMode::World>(settings, std::move(facing), std::move(away));
    }
    return refuseEnumValue("falloff map", "mode", int32_t(settings.mode), "Mode");
}

// ---- Fresnel ----------------------------------------------------------------

float fresnelReflectance(float cosine, float ior) {
    // The sign is dropped, so it does not matter whether the normal points towards or against the
    // ray; the same index serves both sides.
    const float c = std::fabs(cosine);
    const float inverse = 1.0f / ior;
    // By Snell's law this is the squared cosine of the refracted ray. With ior = 0.5 and c = 0.5
    // it is 1 - 0.75 * 4 = -2: no refracted ray exists.
    const float k = 1.0f - (1.0f - c * c) * (inverse * inverse);
    // Zero is included as well: with ior = 1 and c = 0, s would be 0 and both quotients below
    // would be 0 / 0.
    if (k <= 0.0f) {
        return 1.0f; // total internal reflection
    }
    const float s = std::sqrt(k);
    // rs and rp are the amplitudes of the two polarisations, and the mean of their squares is the
    // reflectance of unpolarised light. Head-on with ior = 1.5 both are -0.5 / 2.5 = -0.2, which
    // gives 0.04; at grazing incidence, c = 0, they are -1 and 1, which gives 1.
    const float rs = (c - ior * s) / (c + ior * s);
    const float rp = (s - ior * c) / (s + ior * c);
    return (rs * rs + rp * rp) * 0.5f;
}

float FresnelEvaluator::weight(const IShadeContext& context) const {
    const Dir d = context.getRay().direction;
    const Dir n = context.getNormal(1);
    return fresnelReflectance(dot3(n, d), m_ior);
}

// At a reflectance of 0.04 the result is 96% parallel slot and 4% perpendicular slot. The alphas
// of the slots are blended too, but then replaced by 1.
RgbAlpha FresnelEvaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    const float f = weight(context);
    const RgbAlpha parallel = m_parallel.color(context, cache);
    const RgbAlpha perpendicular = m_perpendicular.color(context, cache);
    return withOpaqueAlpha(lerp(parallel, perpendicular, f));
}

MonoAlpha FresnelEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    const float f = weight(context);
    const MonoAlpha parallel = m_parallel.mono(context, cache);
    const MonoAlpha perpendicular = m_perpendicular.mono(context, cache);
    return MonoAlpha{lerp(parallel, perpendicular, f).value, 1.0f};
}

Dir FresnelEvaluator::evalBump(const IShadeContext& context, MapCache* cache) const {
    const float f = weight(context);
    const Dir parallel = m_parallel.bump(context, cache);
    const Dir perpendicular = m_perpendicular.bump(context, cache);
    return lerpDir(parallel, perpendicular, f);
}

NormalFilteringData FresnelEvaluator::evalSlopeMoments(const IShadeContext& context, MapCache* cache) const {
    const float f = weight(context);
    const NormalFilteringData parallel = m_parallel.slopeMoments(context, cache);
    const NormalFilteringData perpendicular = m_perpendicular.slopeMoments(context, cache);
    return lerpMoments(parallel, perpendicular, f);
}

// ---- front/back -------------------------------------------------------------

bool FrontBackMapEvaluator::showsBack(const IShadeContext& context) const {
    if (context.isUvwOnly()) {
        // Written as a negated "less than", so both u = 0.5 and a NaN u show the back.
        return !(context.getUvw(0)[0] < 0.5f);
    }
    // The hit type is tested first, so isBacksideHit() is asked only on surfaces; any other
    // context shows the front.
    return context.getContextType() == IShadeContext::kSurfaceHit && context.isBacksideHit();
}

// chosen() returns a reference to one slot, so the slot not shown is not evaluated. The other
// three queries work the same way.
RgbAlpha FrontBackMapEvaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    return chosen(context).color(context, cache);
}
MonoAlpha FrontBackMapEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    return chosen(context).mono(context, cache);
}
Dir FrontBackMapEvaluator::evalBump(const IShadeContext& context, MapCache* cache) const {
    return chosen(context).bump(context, cache);
}
NormalFilteringData FrontBackMapEvaluator::evalSlopeMoments(const IShadeContext& context, MapCache* cache) const {
    return chosen(context).slopeMoments(context, cache);
}

// ---- select and ray switcher ------------------------------------------------

RgbAlpha SlotEvaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    return m_slot.color(context, cache);
}
MonoAlpha SlotEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    return m_slot.mono(context, cache);
}
Dir SlotEvaluator::evalBump(const IShadeContext& context, MapCache* cache) const {
    return m_slot.bump(context, cache);
}
NormalFilteringData SlotEvaluator::evalSlopeMoments(const IShadeContext& context, MapCache* cache) const {
    return m_slot.slopeMoments(context, cache);
}

// The empty list has to be handled first, because std::clamp needs its lower bound not to exceed
// its upper one and count - 1 would be -1. With three entries, index 7 gives 2 and index -2 gives
// 0.
Optional<int32_t> selectedEntry(int32_t count, int32_t index) {
    if (count <= 0) {
        return NONE;
    }
    return std::clamp(index, 0, count - 1);
}

// Both paths must end in 0 to 3, because the four queries index m_slots with the result unchecked.
int32_t RaySwitcherMapEvaluator::slotIndex(const IShadeContext& context) {
    if (context.isUvwOnly()) {
        // Quarters of u; the remainder is taken on floats so that no value
        // of u reaches an integer conversion out of range, and a negative
        // one continues the pattern.
        const float quarter = std::trunc(context.getUvw(0)[0] * 4.0f);
        // u = 0.6 gives quarter 2 and slot 2; u = 1.5 gives quarter 6 and wraps to slot 2; u =
        // -0.3 gives quarter -1, which becomes 3 below. Truncation goes towards zero, so u between
        // -0.25 and 0 still lands in slot 0.
        const float k = std::fmod(quarter, 4.0f);
        // An infinite u ends here too, as fmod of an infinity is NaN, and converting a NaN to an
        // integer is undefined.
        if (std::isnan(k)) {
            return 0;
        }
        return int32_t(k < 0.0f ? k + 4.0f : k);
    }
    // Ray types past direct visibility wrap round the four slots.
    return int32_t(context.hostReserved2() & 3u);
}

RgbAlpha RaySwitcherMapEvaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    return m_slots[size_t(slotIndex(context))].color(context, cache);
}
MonoAlpha RaySwitcherMapEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    return m_slots[size_t(slotIndex(context))].mono(context, cache);
}
Dir RaySwitcherMapEvaluator::evalBump(const IShadeContext& context, MapCache* cache) const {
    return m_slots[size_t(slotIndex(context))].bump(context, cache);
}
NormalFilteringData RaySwitcherMapEvaluator::evalSlopeMoments(const IShadeContext& context, MapCache* cache) const {
    return m_slots[size_t(slotIndex(context))].slopeMoments(context, cache);
}

// ---- colour math ------------------------------------------------------------

ColorMathMapEvaluator::ColorMathMapEvaluator(const ColorMathMapSettings& s, ColorOrMapEvaluator input)
    : m_input(std::move(input)) {
    const Rgb& mul = s.multiplierRgb;
    // The mono path scales by one number, so the multiplier is reduced to mono once here and
    // repeated over the three colour lanes. The additive constant is treated the same way.
    const float monoMul = monoOf(mul.r, mul.g, mul.b);
    m_colorMultiplier = Float4(mul.r, mul.g, mul.b, s.multiplierAlpha);
    m_monoMultiplier = Float4(monoMul, monoMul, monoMul, s.multiplierAlpha);
    m_bumpMultiplier = s.multiplierBump;
    const Rgb& add = s.additiveConstant;
    const float monoAdd = monoOf(add.r, add.g, add.b);
    // Alpha is multiplied but has nothing added, hence the 0 in the last lane.
    m_colorAdd = Float4(add.r, add.g, add.b, 0.0f);
    m_monoAdd = Float4(monoAdd, monoAdd, monoAdd, 0.0f);
    m_invert = s.invert;
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // Infinite bounds turn the clamp into a no-op on the colour lanes, so apply() can run the same
    // min and max with the switch on or off.
    const float colorLower = s.clamp ? 0.0f : -kInfinity;
    const float colorUpper = s.clamp ? 1.0f : kInfinity;
    m_lower = Float4(colorLower, colorLower, colorLower, 0.0f);
    m_upper = Float4(colorUpper, colorUpper, colorUpper, 1.0f);
    m_alphaFromRgb = s.alphaFromRgb;
    // A mask for XOR: -0.0f has only the sign bit set and negates a lane, while 0.0f has no bits
    // set and leaves it alone. That spares the bump and slope queries a branch on "invert".
    const float sign = s.invert ? -0.0f : 0.0f;
    m_bumpSign = Float4(sign);
    m_slopeSign = Float4(sign, sign, 0.0f, 0.0f);
    // A zero z would make both factors infinite or NaN; it flattens instead.
    const float z = s.multiplierBump[2];
    // A slope is a ratio to z, so scaling the bump by (2, 4, 2) scales the slopes by 2 / 2 = 1 and
    // 4 / 2 = 2.
    const float sx = z == 0.0f ? 0.0f : s.multiplierBump[0] / z;
    const float sy = z == 0.0f ? 0.0f : s.multiplierBump[1] / z;
    m_slopeScale = Float4(sx, sy, 1.0f, 1.0f);
    // Each moment is a product of two slopes and so takes the product of their factors: slope
    // factors 1 and 2 give (1, 4, 2). Inverting flips both slopes and the signs cancel, which is
    // why the moments have no sign mask.
    m_momentScale = Float4(sx * sx, sy * sy, sx * sy, 1.0f);
}

template <bool Invert, bool AlphaFromRgb>
Float4 ColorMathMapEvaluator::apply(Float4 d, const Float4& mul, const Float4& add) const {
    using namespace ResultLanes;
    // Scaling and adding come first, then inversion, then the bounds. With multiplier 2 and addend
    // -0.1, a channel of 0.8 becomes 1.5, inverts to -0.5, and ends as 0 with the clamp on or
    // stays -0.5 with it off.
    d = d * mul + add;
    if constexpr (Invert) {
        // The mask selects the inverted value for red, green and blue only; alpha passes through.
        d = select(laneMask(true, true, true, false), Float4(1.0f) - d, d);
    }
    // min with the upper bound first, then max with the lower one.
    d = max(m_lower, min(m_upper, d));
    // Taken after the bounds, so the mean uses the clamped channels. The alpha bound does not
    // apply to it: with the clamp off, (6, 0, 0) gives an alpha of 2.
    if constexpr (AlphaFromRgb) {
        // The mean of red, green and blue, each weighted, summed in that order.
        const Float4 weighted = d * Float4(0.33333334f);
        const Float4 mean = broadcast<0>(weighted) + broadcast<1>(weighted) + broadcast<2>(weighted);
        d = select(laneMask(false, false, false, true), mean, d);
    }
    return d;
}

template <bool Invert, bool AlphaFromRgb>
RgbAlpha ColorMathMapEvaluator::colorWith(const IShadeContext& context, MapCache* cache) const {
    using namespace ResultLanes;
    return rgbAlpha(apply<Invert, AlphaFromRgb>(slotColor(m_input, context, cache), m_colorMultiplier, m_colorAdd));
}

// Mono is widened to a colour layout so that the same apply() serves both, with alpha in lane 3
// where the masks and bounds expect it. With AlphaFromRgb the three colour lanes are equal, so
// alpha becomes the value itself, up to rounding.
template <bool Invert, bool AlphaFromRgb>
MonoAlpha ColorMathMapEvaluator::monoWith(const IShadeContext& context, MapCache* cache) const {
    using namespace ResultLanes;
    const __m128 m = slotMono(m_input, context, cache).native();
    // (v, v, v, a) in, (value, alpha) from lanes 0 and 3 out.
    const Float4 d = apply<Invert, AlphaFromRgb>(Float4(_mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 0, 0))),
                                                 m_monoMultiplier, m_monoAdd);
    return monoAlpha(Float4(_mm_shuffle_ps(d.native(), d.native(), _MM_SHUFFLE(3, 3, 3, 0))));
}

namespace {

// The colour-math evaluator of fixed switches.
template <bool Invert, bool AlphaFromRgb>
class ColorMathEvaluatorOf final : public ColorMathMapEvaluator {
public:
    using ColorMathMapEvaluator::ColorMathMapEvaluator;
    // Only colour and mono are overridden. Bump and slope moments need no specialising, as their
    // switch is already folded into the sign masks.
    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override {
        return colorWith<Invert, AlphaFromRgb>(context, cache);
    }
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override {
        return monoWith<Invert, AlphaFromRgb>(context, cache);
    }
};

// The settings go to the base constructor as well, which folds "invert" into the sign masks;
// Invert must therefore equal s.invert, or colour and bump would disagree.
template <bool Invert>
SharedPtr<ColorMathMapEvaluator> makeColorMath(const ColorMathMapSettings& s, ColorOrMapEvaluator input) {
    if (s.alphaFromRgb) {
        return makeSharedPtr<ColorMathEvaluatorOf<Invert, true>>(s, std::move(input));
    }
    return makeSharedPtr<ColorMathEvaluatorOf<Invert, false>>(s, std::move(input));
}

} // namespace

SharedPtr<ColorMathMapEvaluator> ColorMathMapEvaluator::create(const ColorMathMapSettings& s,
                                                               ColorOrMapEvaluator input) {
    return s.invert ? makeColorMath<true>(s, std::move(input)) : makeColorMath<false>(s, std::move(input));
}

// An input without a map gives one answer for all points, so the ordinary queries are run once
// with a null context and no cache. An input with a map depends on the point and yields NONE.
Optional<MapConstant> ColorMathMapEvaluator::constant() const {
    if (m_input.map() != nullptr) {
        return NONE;
    }
    const NullShadeContext unused;
    return MapConstant{evalColor(unused, nullptr), evalMono(unused, nullptr)};
}

// The base class tests the switches at each query and then calls the same colorWith instances;
// evaluators from create() override this.
RgbAlpha ColorMathMapEvaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    if (m_invert) {
        return m_alphaFromRgb ? colorWith<true, true>(context, cache) : colorWith<true, false>(context, cache);
    }
    return m_alphaFromRgb ? colorWith<false, true>(context, cache) : colorWith<false, false>(context, cache);
}

MonoAlpha ColorMathMapEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    if (m_invert) {
        return m_alphaFromRgb ? monoWith<true, true>(context, cache) : monoWith<true, false>(context, cache);
    }
    return m_alphaFromRgb ? monoWith<false, true>(context, cache) : monoWith<false, false>(context, cache);
}

// The XOR negates all four lanes after the scaling when inverting, and changes nothing otherwise.
Dir ColorMathMapEvaluator::evalBump(const IShadeContext& context, MapCache* cache) const {
    const Float4 b = m_input.bump(context, cache) * m_bumpMultiplier;
    return Dir(Float4(_mm_xor_ps(b.native(), m_bumpSign.native())));
}

// Only the two slope lanes can change sign; the remaining lanes of the slopes have scale 1 and no
// sign bit, so they pass through.
NormalFilteringData ColorMathMapEvaluator::evalSlopeMoments(const IShadeContext& context, MapCache* cache) const {
    const NormalFilteringData s = m_input.slopeMoments(context, cache);
    const Float4 slopes = s.slopes * m_slopeScale;
    return NormalFilteringData{Float4(_mm_xor_ps(slopes.native(), m_slopeSign.native())), s.moments * m_momentScale};
}

// ---- user property ------------------------------------------------------------

namespace {

// The name "tint" gives the key "tintwk.instUser.tint". The replacement of characters outside
// ASCII runs over the joined string, so what is hashed is exactly what key() returns.
String::CharBuffer<char> userPropertyKey(const String& name) {
    String key = String::fromAscii(kUserPropertyPrefix);
    key << name;
    return key.toAscii('_');
}

} // namespace

// The hash reads m_key, so m_key has to stay declared before m_keyHash: members are initialised in
// declaration order. Hashing once here means a shading query needs no string work.
UserPropertyMapEvaluator::UserPropertyMapEvaluator(const String& name, ColorOrMapEvaluator defaultColor,
                                                   ColorOrMapEvaluator defaultMono)
    : m_key(userPropertyKey(name)), m_keyHash(hashUserPropertyName(std::string_view(m_key.text()))),
      m_defaultColor(std::move(defaultColor)), m_defaultMono(std::move(defaultMono)) {}

// A property found on the object is opaque; the default slot keeps its own alpha.
RgbAlpha UserPropertyMapEvaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    if (const Optional<Rgb> value = findUserPropertyColor(context, m_keyHash)) {
        return RgbAlpha{value->r, value->g, value->b, 1.0f};
    }
    return m_defaultColor.color(context, cache);
}
// A property value is reduced with monoOf, while the fallback is a separate mono slot and not the
// mono of the default colour.
MonoAlpha UserPropertyMapEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    if (const Optional<Rgb> value = findUserPropertyColor(context, m_keyHash)) {
        return MonoAlpha{monoOf(value->r, value->g, value->b), 1.0f};
    }
    return m_defaultMono.mono(context, cache);
}
// The property is not looked up here, so the default colour slot shapes the surface even where the
// property supplies the colour.
Dir UserPropertyMapEvaluator::evalBump(const IShadeContext& context, MapCache* cache) const {
    return m_defaultColor.bump(context, cache);
}
NormalFilteringData UserPropertyMapEvaluator::evalSlopeMoments(const IShadeContext& context, MapCache* cache) const {
    return m_defaultColor.slopeMoments(context, cache);
}

// ---- tonemap control ----------------------------------------------------------

namespace {

constexpr uint32_t kAlwaysExcluded = 0x0200;
constexpr uint32_t kExposureParts = 0x0001;
constexpr uint32_t kLutParts = 0x0080;
constexpr uint32_t kToneMappingParts = 0x3D7E;
// The four masks above share no bits and together make up exactly this word. unmaps() relies on
// that: if a mask changes, this value must change with it, or the shortcut for "every switch on"
// stops matching.
constexpr uint32_t kEveryPart = 0x3FFF;

} // namespace

Flags<ColorMappingExclude> tonemapControlExclusions(const TonemapControlMapSettings& settings) {
    // A switch that is on adds its parts to those left in place. With only the LUT switch off the
    // word is 0x0200 | 0x0001 | 0x3D7E = 0x3F7F, which differs from kEveryPart, so un-mapping
    // takes place.
    uint32_t word = kAlwaysExcluded;
    word |= settings.exposureAffected ? kExposureParts : 0u;
    word |= settings.lutAffected ? kLutParts : 0u;
    word |= settings.toneMappingAffected ? kToneMappingParts : 0u;
    return Flags<ColorMappingExclude>::fromRaw(word);
}

bool TonemapControlMapEvaluator::unmaps() const { return m_exclude.raw() != kEveryPart; }

// Alpha goes round the un-mapping: only red, green and blue are passed to colorUnMap, and the
// input's alpha is put back afterwards.
RgbAlpha TonemapControlMapEvaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    const RgbAlpha c = m_input.color(context, cache);
    if (!unmaps()) {
        return c;
    }
    const Rgb unmapped = context.colorUnMap(Rgb{c.r, c.g, c.b, 0.0f}, m_exclude);
    return RgbAlpha{unmapped.r, unmapped.g, unmapped.b, c.a};
}
// The value is un-mapped as a grey, since colorUnMap works on colours, and monoOf brings the three
// channels back to one number.
MonoAlpha TonemapControlMapEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    const MonoAlpha v = m_input.mono(context, cache);
    Rgb c{v.value, v.value, v.value, 0.0f};
    if (unmaps()) {
        c = context.colorUnMap(c, m_exclude);
    }
    return MonoAlpha{monoOf(c.r, c.g, c.b), v.alpha};
}
Dir TonemapControlMapEvaluator::evalBump(const IShadeContext& context, MapCache* cache) const {
    return m_input.bump(context, cache);
}
NormalFilteringData TonemapControlMapEvaluator::evalSlopeMoments(const IShadeContext& context, MapCache* cache) const {
    return m_input.slopeMoments(context, cache);
}

// ---- unsupported ----------------------------------------------------------------

RgbAlpha UnsupportedMapEvaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    constexpr uint8_t kGlobalIlluminationRay = 0;
    RgbAlpha c;
    // For a global illumination ray the text slot is not asked, and c keeps its default value.
    if (context.hostReserved2() != kGlobalIlluminationRay) {
        c = m_text.color(context, cache);
    }
    // The empty set of exclusions leaves no part of the colour mapping in place, the opposite
    // extreme from a tonemap control map with every switch on, which skips the call.
    const Rgb shown = context.colorUnMap(Rgb{c.r, c.g, c.b, 0.0f}, Flags<ColorMappingExclude>());
    return RgbAlpha{shown.r, shown.g, shown.b, 1.0f};
}
// Only the colour query looks at the ray type and un-maps; mono, bump and slope moments are the
// text slot's answers unchanged.
MonoAlpha UnsupportedMapEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    return m_text.mono(context, cache);
}
Dir UnsupportedMapEvaluator::evalBump(const IShadeContext& context, MapCache* cache) const {
    return m_text.bump(context, cache);
}
NormalFilteringData UnsupportedMapEvaluator::evalSlopeMoments(const IShadeContext& context, MapCache* cache) const {
    return m_text.slopeMoments(context, cache);
}

} // namespace Norix
