/*
 * Scales or bends linear colour for exposure, white balance and tints. Each operator's
 * `prepareForApplicationImpl` condenses its settings or the context into one stored multiplier or
 * tint value, and `mapImpl` and `unmapImpl` read only that value. Preparation must therefore come
 * before mapping and be repeated after a setting, an override or the context changes. An inactive
 * operator stores a neutral value instead of being skipped, and unmapping returns the colour
 * untouched when the caller excludes that operator's effect.
 */
#include "Tintwork/colorMappingOperators/ExposureOperators.h"

#include <cmath>

#include "NorixLib/utility/Spectral.h"
#include "Tintwork/colorMappingOperators/OperatorMath.h"
#include "Tintwork/colorMappingOperators/OperatorPropertyNotes.h"

namespace Norix {

using namespace ColorMappingMath;

namespace {
const OperatorRegistration<SimpleExposureOperator> g_simpleExposure;
const OperatorRegistration<PhotographicExposureOperator> g_photographicExposure;
const OperatorRegistration<WhiteBalanceOperator> g_whiteBalance;
const OperatorRegistration<TintOperator> g_tint;
const OperatorRegistration<GreenMagentaTintOperator> g_greenMagentaTint;

using namespace OperatorNotes;
// Named arrays because these keys are also template arguments of `overridable`, where a string
// literal is not allowed. The notes that use `flags` can take their names as plain literals.
constexpr char16_t kSimpleExposureKey[] = u"simpleExposure";
constexpr char16_t kTintKey[] = u"tint";
constexpr Tintwork::PropertyNote kSimpleExposureNotes[] = {
    {kSimpleExposureKey, &overridable<float, 5, kSimpleExposureKey>}};
constexpr Tintwork::PropertyNote kWhiteBalanceNotes[] = {{u"colorTemperature", &flags<5>}};
constexpr Tintwork::PropertyNote kTintNotes[] = {{kTintKey, &overridable<Rgb, 1, kTintKey>}};
constexpr Tintwork::PropertyNote kGreenMagentaNotes[] = {{u"greenMagentaTint", &flags<5>}};
const Tintwork::PropertyNotes<SimpleExposureOperator::Data> g_simpleExposureNotes(kSimpleExposureNotes);
const Tintwork::PropertyNotes<WhiteBalanceOperator::Data> g_whiteBalanceNotes(kWhiteBalanceNotes);
const Tintwork::PropertyNotes<TintOperator::Data> g_tintNotes(kTintNotes);
const Tintwork::PropertyNotes<GreenMagentaTintOperator::Data> g_greenMagentaNotes(kGreenMagentaNotes);
} // namespace

ExposureScalingOperator::ExposureScalingOperator()
    : UnaryColorMappingOperator(ColorEncoding::Linear, ColorEncoding::Linear, OperatorCategory::Basic) {}

Rgb ExposureScalingOperator::mapImpl(const Rgb& colour, Pixel) const { return scale(colour, m_multiplier); }

// Excluding exposure leaves it in the result; otherwise all four lanes are divided by the
// multiplier.
Rgb ExposureScalingOperator::unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const {
    if (exclude.has(ColorMappingExclude::Exposure)) {
        return colour;
    }
    const float k = m_multiplier;
    return Rgb{colour.r / k, colour.g / k, colour.b / k, colour.w / k};
}

void SimpleExposureOperator::prepareForApplicationImpl(const ColorMappingContext& context) {
    // The setting counts in stops: 1 doubles the colour, -2 gives a multiplier of 0.25, and 0
    // gives 1, the same as an inactive operator.
    m_multiplier = isActive(context) ? std::exp2(setting<Overridable<float>>(u"simpleExposure").effective()) : 1.0f;
}

void SimpleExposureOperator::applyOverridesImpl(Stack<ToneMappingPropertyOverride>& overrides,
                                                ToneMappingOverrideErrorInfo& errors) {
    applyOverride<float>(u"simpleExposure", overrides, errors);
}

// Works out to 683 * 0.65 * iso / (78 * fNumber² * shutterSpeed). With fNumber 1, iso 100 and
// shutterSpeed 1, that is 683 / (78 / 65), about 569. Doubling `fNumber` quarters the result and
// doubling `shutterSpeed` halves it, so `shutterSpeed` acts as a rate, not a duration.
float PhotographicExposureOperator::computeMultiplier(float fNumber, float iso, float shutterSpeed) {
    if (!isPositive(fNumber) || !isPositive(shutterSpeed) || !std::isfinite(iso)) {
        return 1.0f;
    }
    const float n = fNumber;
    const float multiplier = 683.0f / ((n * 78.0f * n) / ((0.65f / shutterSpeed) * iso));
    // Valid inputs can still leave the float range: an `fNumber` of 1e-30 squares to 0, the
    // division gives infinity, and the multiplier falls back to 1.
    return std::isfinite(multiplier) ? multiplier : 1.0f;
}

void PhotographicExposureOperator::prepareForApplicationImpl(const ColorMappingContext& context) {
    // The camera values come from the context, not from the operator's settings, so a new context
    // needs a new preparation.
    m_multiplier = isActive(context) ? computeMultiplier(context.fNumber, context.iso, context.shutterSpeed) : 1.0f;
}

WhiteBalanceOperator::WhiteBalanceOperator()
    : OperatorEntity(ColorEncoding::Linear, ColorEncoding::Linear, OperatorCategory::Basic) {}

TintOperator::TintOperator()
    : OperatorEntity(ColorEncoding::Linear, ColorEncoding::Linear, OperatorCategory::Basic) {}

Rgb TintOperator::mapImpl(const Rgb& colour, Pixel) const { return multiply(colour, m_multiplier); }

Rgb WhiteBalanceOperator::mapImpl(const Rgb& colour, Pixel) const { return multiply(colour, m_multiplier); }

Rgb WhiteBalanceOperator::unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const {
    return exclude.has(ColorMappingExclude::WhiteBalance) ? colour : divide(colour, m_multiplier);
}

void WhiteBalanceOperator::prepareForApplicationImpl(const ColorMappingContext& context) {
    if (isActive(context)) {
        m_multiplier = colorAdaptation(setting<float>(u"colorTemperature"), 6500.0f);
        // The adaptation is meant for the three colour channels; w gets the same neutral 1 as in
        // the inactive case.
        m_multiplier.w = 1.0f;
    } else {
        m_multiplier = Rgb{1, 1, 1, 1};
    }
}

Rgb TintOperator::unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const {
    if (exclude.has(ColorMappingExclude::Tint)) {
        return colour;
    }
    // A channel tinted with 0 is lost in mapping and cannot be recovered, so it becomes 0 instead
    // of a division by zero. With a tint of 0.5, a mapped 0.2 goes back to 0.4.
    const auto channel = [](float x, float k) { return k > 0.0f ? x / k : 0.0f; };
    return Rgb{channel(colour.r, m_multiplier.r), channel(colour.g, m_multiplier.g),
               channel(colour.b, m_multiplier.b), 0.0f};
}

void TintOperator::prepareForApplicationImpl(const ColorMappingContext& context) {
    m_multiplier = isActive(context) ? setting<Overridable<Rgb>>(u"tint").effective() : Rgb{1, 1, 1, 1};
}

void TintOperator::applyOverridesImpl(Stack<ToneMappingPropertyOverride>& overrides,
                                      ToneMappingOverrideErrorInfo& errors) {
    applyOverride<Rgb>(u"tint", overrides, errors);
}

GreenMagentaTintOperator::GreenMagentaTintOperator()
    : OperatorEntity(ColorEncoding::Linear, ColorEncoding::Linear, OperatorCategory::Basic) {}

namespace {

// `std::pow` gives NaN for a negative base with a fractional exponent, so the power is taken of
// the magnitude and the sign put back: -0.25 with exponent 2 gives -0.0625. `zeroIsPositive` makes
// no difference for a positive exponent, as zero then stays zero.
float signedPower(float x, float e, bool zeroIsPositive) {
    const float sign = x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : (zeroIsPositive ? 1.0f : 0.0f));
    return sign * std::pow(std::fabs(x), e);
}

// Red, blue and w share exponent `e1` and green has `e2`. For t = 0.5, `e1` is about 1.207 and
// `e2` about 0.854, so a grey of 0.25 becomes about 0.188 in red and blue and 0.306 in green. For
// t = -0.5 the two exponents change places.
Rgb greenMagenta(const Rgb& colour, float t, bool inverse) {
    // A tint this close to zero would give exponents of almost 1, so the colour is returned
    // exactly and the four powers are saved.
    if (std::fabs(t) < 0.0001f) {
        return colour;
    }
    const float p = std::max(0.0f, t);
    const float n = std::max(0.0f, -t);
    const float g = 1.0f - std::fabs(t);
    float e1 = p * 1.41421354f + n * 0.707106769f + g;
    float e2 = n * 1.41421354f + p * 0.707106769f + g;
    // Reciprocal exponents undo the mapping, since (x^e)^(1/e) = x for the magnitudes, and the
    // sign is kept both ways.
    if (inverse) {
        e1 = 1.0f / e1;
        e2 = 1.0f / e2;
    }
    return Rgb{signedPower(colour.r, e1, true), signedPower(colour.g, e2, false), signedPower(colour.b, e1, true),
               signedPower(colour.w, e1, true)};
}

} // namespace

Rgb GreenMagentaTintOperator::mapImpl(const Rgb& colour, Pixel) const { return greenMagenta(colour, m_tint, false); }

Rgb GreenMagentaTintOperator::unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const {
    return exclude.has(ColorMappingExclude::GreenMagentaTint) ? colour : greenMagenta(colour, m_tint, true);
}

void GreenMagentaTintOperator::prepareForApplicationImpl(const ColorMappingContext& context) {
    // The 0 of an inactive operator falls under the threshold in `greenMagenta`, so mapping and
    // unmapping both return the colour unchanged.
    m_tint = isActive(context) ? setting<float>(u"greenMagentaTint") : 0.0f;
}

} // namespace Norix
