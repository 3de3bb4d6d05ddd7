/*
 * Evaluates two layers at a shading point: slot values are scaled and offset, blended lane by lane
 * with scalar formulas, then interpolated with the bottom layer. Two routes lead to the same
 * formulas: create() picks a subclass from a table, with mode and space fixed as template
 * arguments, while the plain constructor stores a function pointer. Both routes share colorBy()
 * and monoBy(), which take the blend as a parameter, so a change to the arithmetic there reaches
 * both. Bump queries use the stored pointer on either route, so the subclasses need it filled in
 * too.
 */
#include "Tintwork/maps/MixMap.h"

#include <smmintrin.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "NorixLib/base/StopException.h"
#include "Tintwork/maps/EnumRefusal.h"
#include "Tintwork/maps/ResultLanes.h"

namespace Norix {

namespace {

// Indexed by the numeric value of MixMode, so the order must follow the enum and the item list in
// MixMapEntity.cpp.
constexpr const char* kModeNames[kMixModeCount] = {
    "add",        "subtract",     "multiply",   "divide",     "minimum",      "maximum",     "mix",
    "gamma",      "difference",   "screen",     "overlay",    "color_dodge",  "color_burn",  "linear_burn",
    "linear_light", "soft_light", "hard_light", "vivid_light", "pin_light",   "hard_mix",    "exclusion"};

// 1 / 2.2 and 2.2, as floats.
constexpr float kToGamma = 0.45454544f;
constexpr float kFromGamma = 2.2f;

// Color burn with 2t below t = 0.5, color dodge with 2t - 1 from there on. For b = 0.25 and t =
// 0.75, d is 0.5 and the result is 0.25 / 0.5 = 0.5.
float vividLight(float b, float t) {
    if (t < 0.5f) {
        const float t2 = 2.0f * t;
        return std::fabs(t2) <= 1e-6f ? t2 : std::max(1.0f - (1.0f - b) / t2, 0.0f);
    }
    const float d = 2.0f - 2.0f * t;
    // d equals 1 - (2t - 1), the dodge divisor; when it is nearly zero the result is 2t - 1, about
    // 1, instead of a division by zero.
    return std::fabs(d) <= 1e-6f ? 2.0f * t - 1.0f : std::min(b / d, 1.0f);
}

// 1 - 2 (1 - B)(1 - T): the upper half of overlay and hard light.
float lightUpper(float b, float t) { return 1.0f - 2.0f * (1.0f - b) * (1.0f - t); }

} // namespace

const char* mixModeName(MixMode mode) {
    // The unsigned cast turns negative values into large ones, so one comparison rejects both ends
    // of the range; the caller then gets an empty string, not null.
    return uint32_t(mode) < uint32_t(kMixModeCount) ? kModeNames[int32_t(mode)] : "";
}

namespace {

// Has to stay constexpr, because the templates below branch on it at compile time. For
// non-negative inputs a power curve applied before and undone after would cancel out in multiply,
// minimum, maximum and mix anyway.
constexpr bool gammaSpaceMode(MixMode mode) {
    switch (mode) {
    case MixMode::Multiply:
    case MixMode::Divide:
    case MixMode::Minimum:
    case MixMode::Maximum:
    case MixMode::Mix:
        return false;
    default:
        return true;
    }
}

} // namespace

bool blendsInGammaSpace(MixMode mode) { return gammaSpaceMode(mode); }

namespace {

// One channel of each mode, without any space conversion. When the mode is a template argument the
// switch can fold down to a single formula. Several modes leave their result unclamped, so add
// gives 1.5 for 0.75 and 0.75.
inline float blendOne(MixMode mode, float b, float t) {
    switch (mode) {
    case MixMode::Add:
        return b + t;
    case MixMode::Subtract:
        return std::max(b - t, 0.0f);
    case MixMode::Multiply:
        return b * t;
    case MixMode::Divide:
        // The divisor's floor bounds the gain at 500: b = 0.5 over t = 0 gives 250 rather than
        // infinity.
        return b / std::max(t, 0.002f);
    case MixMode::Minimum:
        return std::min(b, t);
    case MixMode::Maximum:
        return std::max(b, t);
    case MixMode::Mix:
        return t;
    case MixMode::Gamma:
        return std::pow(b, 1.0f / t);
    case MixMode::Difference:
        return std::fabs(b - t);
    case MixMode::Screen:
        return 1.0f - (1.0f - b) * (1.0f - t);
    case MixMode::Overlay:
        return b < 0.5f ? 2.0f * b * t : lightUpper(b, t);
    case MixMode::ColorDodge:
        // At t = 1 the divisor vanishes, so t itself is returned, which makes the result about 1
        // even for b = 0.
        return std::fabs(1.0f - t) <= 1e-6f ? t : std::min(b / (1.0f - t), 1.0f);
    case MixMode::ColorBurn:
        return std::fabs(t) <= 1e-6f ? t : std::max(1.0f - (1.0f - b) / t, 0.0f);
    case MixMode::LinearBurn:
        return std::max(b + t - 1.0f, 0.0f);
    case MixMode::LinearLight:
        return b + 2.0f * t - 1.0f;
    case MixMode::SoftLight:
        // Runs from b squared at t = 0 to the square root of b at t = 1; both halves give exactly
        // b at t = 0.5, so there is no jump where they meet.
        return t < 0.5f ? (1.0f - 2.0f * t) * (b * b) + 2.0f * t * b
                        : (2.0f * t - 1.0f) * std::sqrt(b) + 2.0f * (1.0f - t) * b;
    case MixMode::HardLight:
        return t < 0.5f ? 2.0f * b * t : lightUpper(b, t);
    case MixMode::VividLight:
        return vividLight(b, t);
    case MixMode::PinLight:
        // Replaces b only where it passes a limit set by t: b = 0.8 with t = 0.3 drops to 0.6, and
        // b = 0.2 with t = 0.9 rises to 0.8.
        return t < 0.5f ? std::min(b, 2.0f * t) : std::max(b, 2.0f * t - 1.0f);
    case MixMode::HardMix:
        return vividLight(b, t) < 0.5f ? 0.0f : 1.0f;
    case MixMode::Exclusion:
        return b + t - 2.0f * b * t;
    }
    // Every enumerator returns above, so only a value cast from outside the enum arrives here.
    Detail::throwStopException("Tintwork/maps/MixMap", 215);
}

// The blend of the mode on all four lanes (the gamma mode's fourth is 0),
// in the gamma-2.2 space when asked.
template <MixMode M, bool Gamma>
inline Float4 blendLanes(Float4 b, Float4 t) {
    // The conversion changes the outcome of these modes: add of 0.1 and 0.1 yields 2^2.2 x 0.1,
    // about 0.46, where the direct sum is 0.2.
    if constexpr (Gamma) {
        b = powApprox(b, Float4(kToGamma));
        t = powApprox(t, Float4(kToGamma));
    }
    // _mm_store_ps requires 16-byte aligned memory, hence the alignas.
    alignas(16) float bl[4], tl[4];
    _mm_store_ps(bl, b.native());
    _mm_store_ps(tl, t.native());
    // Whatever lands in lane 3 never reaches a result: colorBy() overwrites it with the bottom's
    // alpha and meanOfColor() skips it.
    const Float4 f(blendOne(M, bl[0], tl[0]), blendOne(M, bl[1], tl[1]), blendOne(M, bl[2], tl[2]),
                   M == MixMode::Gamma ? 0.0f : blendOne(M, bl[3], tl[3]));
    if constexpr (Gamma) {
        return powApprox(f, Float4(kFromGamma));
    }
    return f;
}

// The blend of a mode fixed at compile time.
template <MixMode M, bool Gamma>
struct FixedBlend {
    // Shares its call signature with ChosenBlend, so the evaluation templates accept either; here
    // the target is known at compile time and can be inlined.
    Float4 operator()(const Float4& b, const Float4& t) const { return blendLanes<M, Gamma>(b, t); }
};

using BlendChoice = Float4 (*)(Float4, Float4);

// The blend chosen when the evaluator was built.
struct ChosenBlend {
    BlendChoice function;
    Float4 operator()(const Float4& b, const Float4& t) const {
        if (function == nullptr) {
            // A mode outside its items; create() refuses it.
            Detail::throwStopException("Tintwork/maps/MixMap", 215);
        }
        return function(b, t);
    }
};

// The blend of mode M, in the gamma-2.2 space when asked and the mode
// blends there.
template <int32_t M>
constexpr BlendChoice blendOf(bool inGammaSpace) {
    // For the modes that ignore the space, the gamma variant is not instantiated here and both
    // tables in blendFor() hold the same function.
    if constexpr (gammaSpaceMode(MixMode(M))) {
        if (inGammaSpace) {
            return &blendLanes<MixMode(M), true>;
        }
    }
    return &blendLanes<MixMode(M), false>;
}

// Expands the sequence into two compile-time tables indexed by mode. The range test must come
// before the lookup; a null result postpones the failure to the first blend, where ChosenBlend
// throws.
template <int32_t... M>
BlendChoice blendFor(int32_t mode, bool inGammaSpace, std::integer_sequence<int32_t, M...>) {
    constexpr BlendChoice linear[] = {blendOf<M>(false)...};
    constexpr BlendChoice gamma[] = {blendOf<M>(true)...};
    if (uint32_t(mode) >= uint32_t(kMixModeCount)) {
        return nullptr;
    }
    return inGammaSpace ? gamma[mode] : linear[mode];
}

BlendChoice blendFor(MixMode mode, bool inGammaSpace) {
    return blendFor(int32_t(mode), inGammaSpace, std::make_integer_sequence<int32_t, kMixModeCount>());
}

// multiplier x colour + contrast on red, green and blue; alpha kept.
Float4 adjusted(const Float4& c, float multiplier, float contrast) {
    const Float4 v = Float4(multiplier) * c + Float4(contrast);
    // The mask's single set bit takes lane 3 from c, undoing the scale and offset there.
    return Float4(_mm_blend_ps(v.native(), c.native(), 0b1000));
}

// The mean of lanes 0 to 2, each weighted by the float 0.33333334.
float meanOfColor(const Float4& v) {
    alignas(16) float l[4];
    _mm_store_ps(l, v.native());
    return monoOf(l[0], l[1], l[2]);
}

} // namespace

// Works on the values as given: a caller wanting the gamma-space result converts the inputs and
// the output itself. Throws on a mode outside the enum.
float blendChannel(MixMode mode, float b, float t) { return blendOne(mode, b, t); }

MixMapEvaluator::MixMapEvaluator(const MixMapSettings& s, ColorOrMapEvaluator mix, ColorOrMapEvaluator top,
                                 ColorOrMapEvaluator bottom)
    : m_uvwChannel(s.uvwChannel), m_blend(blendFor(s.mode, s.mixInSRgb)), m_mix(std::move(mix)), m_top(std::move(top)),
      m_topMultiplier(s.topMultiplier), m_topContrast(s.topContrast), m_bottom(std::move(bottom)),
      m_bottomMultiplier(s.bottomMultiplier), m_bottomContrast(s.bottomContrast) {
    if (s.mixingCurveEnable) {
        m_mixingCurve = Curve{s.mixingCurveTopSaturationPosition, s.mixingCurveBottomSaturationPosition};
    }
    // Must follow the curve setup, since shapeMixAmount() reads m_mixingCurve. It reads m_mix
    // because the parameter mix has already been moved from.
    m_constantMixAmount = shapeMixAmount(m_mix.constantMono().value);
}

// Clamps first, then applies a smoothstep between the two positions if there is a curve. With
// positions 0.3 and 0.7, an input of 0.4 gives t = 0.25 and a result of 0.0625 x 2.5 = 0.15625.
float MixMapEvaluator::shapeMixAmount(float value) const {
    const float x = std::max(std::min(value, 1.0f), 0.0f);
    if (!m_mixingCurve) {
        return x;
    }
    const float hi = m_mixingCurve->top;
    const float lo = m_mixingCurve->bottom;
    // Past both tests lo <= x < hi holds, so the division below cannot be by zero. Equal positions
    // turn the curve into a hard step.
    if (x < lo) {
        return 0.0f;
    }
    if (x >= hi) {
        return 1.0f;
    }
    const float t = (x - lo) / (hi - lo);
    return t * t * (3.0f - 2.0f * t);
}

// A map's value is shaped at each query, whereas the constant was shaped once in the constructor
// and must not be shaped again.
float MixMapEvaluator::mixAmount(const IShadeContext& context, MapCache* cache) const {
    const IMapEvaluator* map = m_mix.map();
    return map != nullptr ? shapeMixAmount(map->evalMono(context, cache).value) : m_constantMixAmount;
}

// Expects layers that are already adjusted. The average comes after blending and mixing, so
// colored layers are blended per channel and not as grey.
template <class Blend>
float MixMapEvaluator::mixedMono(const Blend& blend, const Float4& b, const Float4& t, const IShadeContext& context,
                                 MapCache* cache) const {
    const Float4 f = blend(b, t);
    const float x = mixAmount(context, cache);
    return meanOfColor(Float4(1.0f - x) * b + Float4(x) * f);
}

// The bottom slot is asked first, then the top one, then the mix amount.
template <class Blend>
RgbAlpha MixMapEvaluator::colorBy(const Blend& blend, const IShadeContext& context, MapCache* cache) const {
    using namespace ResultLanes;
    const Float4 bottom = slotColor(m_bottom, context, cache);
    const Float4 top = slotColor(m_top, context, cache);
    const Float4 b = adjusted(bottom, m_bottomMultiplier, m_bottomContrast);
    const Float4 f = blend(b, adjusted(top, m_topMultiplier, m_topContrast));
    const float x = mixAmount(context, cache);
    // With x = 0.25, b = 0.4 and f = 0.8 this gives 0.5. Lane 3 is interpolated as well, which is
    // why the return statement puts the bottom's alpha back.
    const Float4 mixed = Float4(1.0f - x) * b + Float4(x) * f;
    return rgbAlpha(Float4(_mm_blend_ps(mixed.native(), bottom.native(), 0b1000)));
}

// Spreads each layer's single value over all lanes so that the same blend functions serve mono
// queries; the mean then brings it back to one number.
template <class Blend>
MonoAlpha MixMapEvaluator::monoBy(const Blend& blend, const IShadeContext& context, MapCache* cache) const {
    const MonoAlpha bottom = m_bottom.mono(context, cache);
    const MonoAlpha top = m_top.mono(context, cache);
    const float bv = m_bottomMultiplier * bottom.value + m_bottomContrast;
    const float tv = m_topMultiplier * top.value + m_topContrast;
    return MonoAlpha{mixedMono(blend, Float4(bv), Float4(tv), context, cache), bottom.alpha};
}

RgbAlpha MixMapEvaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    return colorBy(ChosenBlend{m_blend}, context, cache);
}

MonoAlpha MixMapEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    return monoBy(ChosenBlend{m_blend}, context, cache);
}

// Takes the gradient of the mixed mono value by forward differences: one evaluation at the point
// and one with the layers shifted along each tangent. The mix amount is queried with the same
// context each time, so the mix slot's own slope adds nothing.
Dir MixMapEvaluator::evalBump(const IShadeContext& context, MapCache* cache) const {
    using namespace ResultLanes;
    const ChosenBlend blend{m_blend};
    const Float4 b = adjusted(slotColor(m_bottom, context, cache), m_bottomMultiplier, m_bottomContrast);
    const Float4 t = adjusted(slotColor(m_top, context, cache), m_topMultiplier, m_topContrast);
    const Dir bumpBottom = m_bottom.bump(context, cache);
    const Dir bumpTop = m_top.bump(context, cache);

    const Matrix33 base = context.getBumpBase(m_uvwChannel);
    const Float4 column0(base.at(0, 0), base.at(1, 0), base.at(2, 0), 0.0f);
    const Float4 column1(base.at(0, 1), base.at(1, 1), base.at(2, 1), 0.0f);
    // Unit length makes the dot products below slopes per unit distance and keeps the base's scale
    // out of the returned vector.
    const Float4 tu = column0 / Float4(length3(column0));
    const Float4 tv = column1 / Float4(length3(column1));
    const Dir footprint = context.getDUvw(m_uvwChannel);
    // Both steps are divisors at the end, so a zero footprint must not get through.
    const float hu = std::max(1e-6f, footprint[0]);
    const float hv = std::max(1e-6f, footprint[1]);

    // Both layers shifted on all four lanes by their bump along a tangent.
    const auto shifted = [](const Float4& layer, const Dir& bump, const Float4& tangent, float h) {
        return layer + Float4(dot3(bump, tangent) * h);
    };
    const float vc = mixedMono(blend, b, t, context, cache);
    const float vu = mixedMono(blend, shifted(b, bumpBottom, tu, hu), shifted(t, bumpTop, tu, hu), context, cache);
    const float vv = mixedMono(blend, shifted(b, bumpBottom, tv, hv), shifted(t, bumpTop, tv, hv), context, cache);
    // A rise from 0.4 to 0.404 over a step of 0.01 contributes 0.4 along that tangent.
    return Dir(Float4((vu - vc) / hu) * tu + Float4((vv - vc) / hv) * tv);
}

// Averages the two layers with equal weight, whatever the mode, mix amount, multipliers or
// contrasts.
NormalFilteringData MixMapEvaluator::evalSlopeMoments(const IShadeContext& context, MapCache* cache) const {
    const NormalFilteringData top = m_top.slopeMoments(context, cache);
    const NormalFilteringData bottom = m_bottom.slopeMoments(context, cache);
    const Float4 half(0.5f);
    return NormalFilteringData{half * top.slopes + half * bottom.slopes, half * top.moments + half * bottom.moments};
}

namespace {

// The mix evaluator of a fixed mode and space; its colour and mono queries
// are one function each (flatten).
template <MixMode M, bool Gamma>
class MixEvaluatorOf final : public MixMapEvaluator {
public:
    using MixMapEvaluator::MixMapEvaluator;
    [[gnu::flatten]] RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override {
        return colorBy(FixedBlend<M, Gamma>{}, context, cache);
    }
    [[gnu::flatten]] MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override {
        return monoBy(FixedBlend<M, Gamma>{}, context, cache);
    }
};

using MixFactory = SharedPtr<MixMapEvaluator> (*)(const MixMapSettings&, ColorOrMapEvaluator, ColorOrMapEvaluator,
                                                  ColorOrMapEvaluator);

// Turns the runtime space flag into a template argument. Modes that ignore the space always take
// the last return, so no duplicate subclass is instantiated for them.
template <int32_t M>
SharedPtr<MixMapEvaluator> makeMix(const MixMapSettings& s, ColorOrMapEvaluator mix, ColorOrMapEvaluator top,
                                   ColorOrMapEvaluator bottom) {
    constexpr MixMode mode = MixMode(M);
    if constexpr (gammaSpaceMode(mode)) {
        if (s.mixInSRgb) {
            return makeSharedPtr<MixEvaluatorOf<mode, true>>(s, std::move(mix), std::move(top), std::move(bottom));
        }
    }
    return makeSharedPtr<MixEvaluatorOf<mode, false>>(s, std::move(mix), std::move(top), std::move(bottom));
}

// Element M holds makeMix<M>, which lets create() index the table directly with the mode's value.
template <int32_t... M>
constexpr StaticArray<MixFactory, sizeof...(M)> mixFactories(std::integer_sequence<int32_t, M...>) {
    return {&makeMix<M>...};
}

constexpr auto kMixFactories = mixFactories(std::make_integer_sequence<int32_t, kMixModeCount>());

} // namespace

Expected<SharedPtr<MixMapEvaluator>, String> MixMapEvaluator::create(const MixMapSettings& settings,
                                                                     ColorOrMapEvaluator mix, ColorOrMapEvaluator top,
                                                                     ColorOrMapEvaluator bottom) {
    // Guards the table lookup below, negative values included; the refusal is returned as a
    // message and nothing is thrown here.
    if (uint32_t(settings.mode) >= uint32_t(kMixModeCount)) {
        return refuseEnumValue("mix map", "mode", int32_t(settings.mode), "Mode");
    }
    return kMixFactories[size_t(settings.mode)](settings, std::move(mix), std::move(top), std::move(bottom));
}

} // namespace Norix
