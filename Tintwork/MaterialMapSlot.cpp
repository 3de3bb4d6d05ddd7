/*
 * Compares, blends and checks material slots, and turns a slot into an evaluator for shading. The
 * evaluator's constructor scales tint and colour by the intensity multiplier, derives radiance and
 * reflectance forms, and then either keeps the map's evaluator or folds the map into those
 * constants. From then on an empty `m_evaluator` means the constants are the final answer, and
 * `evalColor` and `evalMono` return them directly. Otherwise both combine the map's value with the
 * base by the same rule that `fold` uses.
 */
#include "Tintwork/MaterialMapSlot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "NorixLib/base/StopException.h"
#include "Tintwork/colorManagement/ColorSpace.h"

namespace Norix {
namespace {

using Interpolation = MaterialMapSlot::Interpolation;

// The source line that names a mode outside its items in the stop report.
constexpr int32_t kBadModeLine = 217;

// All bits set means a full exponent and a nonzero mantissa, which is a NaN in every lane.
Float4 quietNanLanes() {
    float nan;
    const uint32_t bits = 0xFFFFFFFFu;
    std::memcpy(&nan, &bits, sizeof nan);
    return Float4(nan);
}

float quietNan() {
    float nan;
    const uint32_t bits = 0x7FC00001u;
    std::memcpy(&nan, &bits, sizeof nan);
    return nan;
}

Float4 lanes(const Rgb& c) { return Float4(c.r, c.g, c.b, c.w); }
Float4 lanes(const RgbAlpha& c) { return Float4(c.r, c.g, c.b, c.a); }
Float4 lanes(const Spectrum& c, float w) { return Float4(c.r, c.g, c.b, w); }
Rgb rgbOf(const Float4& v) { return Rgb{v[0], v[1], v[2], v[3]}; }
Float4 clamp01(const Float4& v) { return min(max(v, Float4(0.0f)), Float4(1.0f)); }
// A NaN passes through, since both comparisons with it are false and `std::max` and `std::min`
// then return their first argument.
float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

/// A map value x (already tinted) with alpha a over the base by the mode.
Float4 combine(Interpolation mode, const Float4& x, float a, const Float4& base, float blend) {
    // With x = 0.4, a = 0.5, base = 0.8 and blend = 0.5, None gives 0.4 and ignores the rest.
    // AlphaBlend has k = 0.25 and gives 0.6 + 0.1 = 0.7, Add gives 0.1 + 0.8 = 0.9, and Subtract
    // gives 0.1 - 0.8 = -0.7, so results can be negative and callers clamp where they need to.
    switch (mode) {
    case Interpolation::None:
        return x;
    case Interpolation::AlphaBlend: {
        const float k = a * blend;
        return Float4(1.0f - k) * base + Float4(k) * x;
    }
    case Interpolation::Add:
        return Float4(a) * x * Float4(blend) + base;
    case Interpolation::Subtract:
        return Float4(a) * x * Float4(blend) - base;
    }
    // Reached only when the mode holds a number outside the four enumerators, as a cast from an
    // integer can produce.
    Norix::Detail::throwStopException("Tintwork/MaterialMapSlot", kBadModeLine);
}

float combine(Interpolation mode, float x, float a, float base, float blend) {
    return combine(mode, Float4(x), a, Float4(base), blend)[0];
}

/// One value's step of the slot order: floats are unordered when either is
/// NaN (-0 and +0 are equivalent); bytes and addresses compare unsigned.
template <class T>
int8_t order(const T& a, const T& b) {
    if (a < b) {
        return MaterialMapSlot::kLess;
    }
    if (b < a) {
        return MaterialMapSlot::kGreater;
    }
    return a == b ? MaterialMapSlot::kEquivalent : MaterialMapSlot::kUnordered;
}

// An empty map gives 0 and so sorts before a set one. Addresses differ between runs, so an order
// that depends on them must not be stored.
uint64_t addressOf(const EntityHolder<IMap>& map) { return uint64_t(reinterpret_cast<uintptr_t>(map.get())); }

bool finite3(const Rgb& c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b); }
bool finiteNonNegative(float v) { return std::isfinite(v) && v >= 0.0f; }

} // namespace

MaterialMapSlot::MaterialMapSlot(const Variant<Rgb, float>& color, EntityHolder<IMap> map, bool mapOn,
                                 const Rgb& mapTint, float intensityMultiplier, Interpolation interpolationMode,
                                 float alphaBlendMultiplier)
    : mapTint(mapTint), map(std::move(map)), mapOn(mapOn), intensityMultiplier(intensityMultiplier),
      interpolationMode(interpolationMode), alphaBlendMultiplier(alphaBlendMultiplier) {
    // The float fills the fourth component too. A variant holding neither type leaves `color` as
    // its default initialisation made it.
    if (color.is<float>()) {
        const float v = color.get<float>();
        this->color = Rgb{v, v, v, v};
    } else if (color.is<Rgb>()) {
        this->color = color.get<Rgb>();
    }
}

bool MaterialMapSlot::operator==(const MaterialMapSlot& other) const {
    // The fourth components of colour and tint are ignored, as in `compare`. A NaN in a compared
    // value makes a slot unequal even to itself.
    return color.r == other.color.r && color.g == other.color.g && color.b == other.color.b &&
           map.get() == other.map.get() && mapOn == other.mapOn && mapTint.r == other.mapTint.r &&
           mapTint.g == other.mapTint.g && mapTint.b == other.mapTint.b &&
           intensityMultiplier == other.intensityMultiplier && interpolationMode == other.interpolationMode &&
           alphaBlendMultiplier == other.alphaBlendMultiplier;
}

int8_t MaterialMapSlot::compare(const MaterialMapSlot& other) const {
    const int8_t steps[] = {
        order(color.r, other.color.r),
        order(color.g, other.color.g),
        order(color.b, other.color.b),
        order(addressOf(map), addressOf(other.map)),
        order(uint8_t(mapOn), uint8_t(other.mapOn)),
        order(mapTint.r, other.mapTint.r),
        order(mapTint.g, other.mapTint.g),
        order(mapTint.b, other.mapTint.b),
        order(intensityMultiplier, other.intensityMultiplier),
        order(uint8_t(interpolationMode), uint8_t(other.interpolationMode)),
        order(alphaBlendMultiplier, other.alphaBlendMultiplier),
    };
    // Equal reds with greens 0.2 and 0.5 give less, whatever follows; a NaN in a later field is
    // not noticed then.
    for (const int8_t step : steps) {
        if (step != kEquivalent) {
            return step;
        }
    }
    return kEquivalent;
}

MaterialMapSlot MaterialMapSlot::lerp(const MaterialMapSlot& a, const MaterialMapSlot& b, float t) {
    // `t` is not clamped, so values outside 0 to 1 extrapolate. For 2 and 6 at t = 0.25 the result
    // is 1.5 + 1.5 = 3.
    const auto mix = [t](float x, float y) { return (1.0f - t) * x + t * y; };
    MaterialMapSlot result = a;
    result.color = Rgb{mix(a.color.r, b.color.r), mix(a.color.g, b.color.g), mix(a.color.b, b.color.b),
                       mix(a.color.w, b.color.w)};
    result.mapTint = Rgb{mix(a.mapTint.r, b.mapTint.r), mix(a.mapTint.g, b.mapTint.g), mix(a.mapTint.b, b.mapTint.b),
                         mix(a.mapTint.w, b.mapTint.w)};
    result.intensityMultiplier = mix(a.intensityMultiplier, b.intensityMultiplier);
    result.alphaBlendMultiplier = mix(a.alphaBlendMultiplier, b.alphaBlendMultiplier);
    return result;
}

bool isValid(const MaterialMapSlot& slot) {
    if (!finite3(slot.color) || !finite3(slot.mapTint)) {
        return false;
    }
    if (!finiteNonNegative(slot.intensityMultiplier) || !finiteNonNegative(slot.alphaBlendMultiplier)) {
        return false;
    }
    // Above 1 the base weight could turn negative: a multiplier of 1.5 with map alpha 1 gives 1 -
    // 1.5 = -0.5.
    return !(slot.interpolationMode == MaterialMapSlot::Interpolation::AlphaBlend && slot.alphaBlendMultiplier > 1.0f);
}

MaterialMapSlot::Evaluator::Evaluator()
    : m_tint(quietNanLanes()), m_alphaBlendMultiplier(quietNan()), m_interpolationMode(Interpolation::AlphaBlend),
      m_colour(quietNanLanes()), m_radiance(quietNanLanes()), m_reflectance(quietNanLanes()) {}

MaterialMapSlot::Evaluator::Evaluator(const MaterialMapSlot& slot)
    : m_alphaBlendMultiplier(slot.alphaBlendMultiplier), m_interpolationMode(slot.interpolationMode) {
    const float k = slot.intensityMultiplier;
    const Float4 tinted = Float4(k) * lanes(slot.mapTint);
    // The fourth lane holds the mono value of the scaled tint, which later multiplies the map's
    // mono value.
    m_tint = Float4(tinted[0], tinted[1], tinted[2], monoOf(tinted[0], tinted[1], tinted[2]));
    m_colour = Float4(k) * lanes(slot.color);
    const float baseMono = monoOf(m_colour[0], m_colour[1], m_colour[2]);
    const Rgb c = rgbOf(m_colour);
    m_radiance = max(lanes(shadingSpaceToRadiance(c), 0.0f), Float4(0.0f));
    // Set after the clamp, so the mono value that `evalMono` reads keeps its sign and range; only
    // the copy in `m_reflectance` is limited to 0 to 1.
    m_radiance.set(3, baseMono);
    m_reflectance = clamp01(lanes(shadingSpaceToReflectance(c), 0.0f));
    m_reflectance.set(3, clamp01(baseMono));

    if (slot.map && slot.mapOn) {
        const IMap::OptimizedResult result = slot.map->getEvaluator();
        m_evaluator = result.evaluator;
        if (result.constant) {
            fold(result.constant->color, result.constant->mono);
            return;
        }
    }
    // The tint already contains the intensity multiplier, so a multiplier of 0 counts as black
    // too.
    const bool blackTint = m_tint[0] == 0.0f && m_tint[1] == 0.0f && m_tint[2] == 0.0f;
    if (m_evaluator &&
        (blackTint || (m_interpolationMode != Interpolation::None && m_alphaBlendMultiplier < 0.000001f))) {
        // Zero colour and zero alpha leave the base unchanged under AlphaBlend and Add, negate it
        // under Subtract and give zero under None. None is exempt from the small-weight test
        // because it never uses the blend multiplier.
        fold(RgbAlpha{0, 0, 0, 0}, MonoAlpha{0, 0});
    }
}

void MaterialMapSlot::Evaluator::fold(const RgbAlpha& mapColour, const MonoAlpha& mapMono) {
    m_evaluator.reset();
    const Interpolation mode = m_interpolationMode;
    const float blend = m_alphaBlendMultiplier;
    const float a = mapColour.a;
    const Float4 x = lanes(mapColour) * m_tint;
    const Rgb tinted = rgbOf(x);
    // Both base mono values are saved here because the combines below overwrite all four lanes,
    // including the one that holds them.
    const float baseMono = m_radiance[3];
    const float clampedBaseMono = m_reflectance[3];

    m_colour = combine(mode, x, a, m_colour, blend);
    // The tinted map colour is converted and clamped before it meets the base, which is already in
    // radiance form; the reflectance step does likewise.
    const Float4 radiance = max(lanes(shadingSpaceToRadiance(tinted), 0.0f), Float4(0.0f));
    m_radiance = max(combine(mode, radiance, a, m_radiance, blend), Float4(0.0f));
    const Float4 reflectance = clamp01(lanes(shadingSpaceToReflectance(tinted), 0.0f));
    m_reflectance = clamp01(combine(mode, reflectance, a, m_reflectance, blend));

    const float v = mapMono.value * m_tint[3];
    // The mono result is weighted by the map's mono alpha, not by its colour alpha.
    m_radiance.set(3, combine(mode, v, mapMono.alpha, baseMono, blend));
    m_reflectance.set(3, clamp01(combine(mode, clamp01(v), mapMono.alpha, clampedBaseMono, blend)));
}

RgbAlpha MaterialMapSlot::Evaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    Float4 result = m_colour;
    if (m_evaluator) {
        const RgbAlpha m = m_evaluator->evalColor(context, cache);
        // With a white tint, blend 0.5 and map alpha 1, red over blue under AlphaBlend gives (0.5,
        // 0, 0.5).
        result = combine(m_interpolationMode, lanes(m) * m_tint, m.a, m_colour, m_alphaBlendMultiplier);
    }
    return RgbAlpha{result[0], result[1], result[2], result[3]};
}

float MaterialMapSlot::Evaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    if (!m_evaluator) {
        // This lane already includes any folded map.
        return m_radiance[3];
    }
    const MonoAlpha m = m_evaluator->evalMono(context, cache);
    return combine(m_interpolationMode, m.value * m_tint[3], m.alpha, m_radiance[3], m_alphaBlendMultiplier);
}

} // namespace Norix
