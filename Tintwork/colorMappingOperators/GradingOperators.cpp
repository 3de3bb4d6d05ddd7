/*
 * Computes the grading operators in two steps. prepareForApplicationImpl turns the settings and
 * the context into a few member values, and the const mapImpl and unmapImpl then only read those
 * values for every colour, so preparation has to come first and again after a change. An operator
 * that is switched off still runs, but with neutral inputs such as contrast 1, saturation offset 0
 * or vignette intensity 0. Where an operator can be undone, unmapImpl reverses mapImpl unless the
 * caller excludes it. Objects in the unnamed namespace register the classes and their property
 * notes.
 */
#include "Tintwork/colorMappingOperators/GradingOperators.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Tintwork/EnumRegistration.h"
#include "Tintwork/colorMappingOperators/DisplayPower.h"
#include "Tintwork/colorMappingOperators/OperatorMath.h"
#include "NorixLib/model/dataObjects/types/Alias.h"
#include "Tintwork/colorMappingOperators/OperatorPropertyNotes.h"

namespace Norix {

using namespace ColorMappingMath;

namespace {

using Tintwork::Detail::NamedEnum;

const GenericEnumItem kInitializeFlagItems[] = {{0, u"single_threaded"}, {1, u"parallel"}};
const NamedEnum kInitializeFlag{u"Pellam.CurvesData.InitializeFlag", TypeIndex::of<CurvesData::InitializeFlag>(), 4,
                                kInitializeFlagItems};
// Reads kInitializeFlag.type and takes the object itself as a template argument, so
// kInitializeFlag must be defined above and have static storage duration.
const Tintwork::Detail::NamedEnumRegistration g_initializeFlag(
    &Tintwork::Detail::registerNamedEnumCallback<kInitializeFlag>, kInitializeFlag.type);

// These constructors run during static initialisation. PowerOperator has no entry because it is
// only the base that the last two classes share.
const OperatorRegistration<ContrastOperator> g_contrast;
const OperatorRegistration<SaturationOperator> g_saturation;
const OperatorRegistration<CurvesOperator> g_curves;
const OperatorRegistration<VignetteOperator> g_vignette;
const OperatorRegistration<IdentityOperator> g_identity;
const OperatorRegistration<LinearToSrgbOperator> g_linearToSrgb;
const OperatorRegistration<SrgbToLinearOperator> g_srgbToLinear;

using namespace OperatorNotes;
// Named arrays, because a string literal cannot be a template argument while a constexpr array at
// namespace scope can.
constexpr char16_t kIntensityKey[] = u"intensity";
constexpr char16_t kFalloffKey[] = u"falloff";
constexpr Tintwork::PropertyNote kContrastNotes[] = {{u"contrast", &flags<5>}};
constexpr Tintwork::PropertyNote kSaturationNotes[] = {{u"saturation", &flags<5>}};
constexpr Tintwork::PropertyNote kVignetteNotes[] = {{kIntensityKey, &overridable<float, 5, kIntensityKey>},
                                                     {kFalloffKey, &overridable<float, 0, kFalloffKey>}};
const Tintwork::PropertyNotes<ContrastOperator::Data> g_contrastNotes(kContrastNotes);
const Tintwork::PropertyNotes<SaturationOperator::Data> g_saturationNotes(kSaturationNotes);
const Tintwork::PropertyNotes<VignetteOperator::Data> g_vignetteNotes(kVignetteNotes);

/// Pipelines stored before "curve" was renamed keep their curves.
void noteCurveAlias(DataObjects::PropertyDefinition& definition) {
    Alias::handleDeclaration(definition.getMutableUserData(), Alias{"curveData"});
}
constexpr Tintwork::PropertyNote kCurvesNotes[] = {{u"curve", &noteCurveAlias}};
const Tintwork::PropertyNotes<CurvesOperator::Data> g_curvesNotes(kCurvesNotes);

// Marks the vignette geometry as not yet computed. The values are not read in that state, because
// m_on starts false and mapImpl returns before using them.
constexpr float kNotPrepared = std::numeric_limits<float>::quiet_NaN();

// The perceptual encoding of the contrast curve and its inverse.
float encode(float x) {
    // A ratio of two cubics in Horner form. It spreads the dark values: 0 gives about 0.0001, 0.18
    // about 0.459 and 1 about 0.9996, so the contrast curve pivots near middle grey.
    const float p = (0.00817682222f + x * (1.77772963f + x * (17.4441338f + x * 13.8557377f))) /
                    (0.00933550391f + x * (1.72200322f + x * (11.9603453f + x * 3.95005584f)));
    return p - 0.8757956f;
}
float decode(float y) {
    return (0.182299882f + y * (0.512187958f + y * (0.634053409f + y * 3.80483222f))) /
               (1.27901232f + y * (3.63386488f + y * (-0.524143577f + y * 0.104376644f))) -
           0.142508134f;
}

// Hue is in degrees from 0 to 360, value is the largest lane, and the fourth lane is carried
// through. A grey has no hue and gets 0. For example (1, 0, 0.5) gives hue -30, wrapped to 330,
// saturation 1 and value 1.
Hsv rgbToHsv(const Rgb& c) {
    const float maximum = std::max({c.r, c.g, c.b});
    const float minimum = std::min({c.r, c.g, c.b});
    const float delta = maximum - minimum;
    // Black or all-negative colours get saturation 0, which avoids a division by zero.
    Hsv hsv{0.0f, maximum > 0.0f ? delta / maximum : 0.0f, maximum, c.w};
    if (delta > 0.0f) {
        if (maximum == c.r) {
            hsv.h = 60.0f * ((c.g - c.b) / delta);
        } else if (maximum == c.g) {
            hsv.h = 60.0f * ((c.b - c.r) / delta + 2.0f);
        } else {
            hsv.h = 60.0f * ((c.r - c.g) / delta + 4.0f);
        }
        if (hsv.h < 0.0f) {
            hsv.h += 360.0f;
        }
    }
    return hsv;
}

// Inverse of rgbToHsv. Hue 330 with saturation and value 1 gives 5.5, so sector 5 with f = 0.5,
// and the default case returns (1, 0, 0.5).
Rgb hsvToRgb(const Hsv& hsv) {
    const float v = hsv.v;
    const float s = hsv.s;
    float h = std::fmod(hsv.h, 360.0f);
    if (h < 0.0f) {
        h += 360.0f;
    }
    h /= 60.0f;
    const float sector = std::floor(h);
    const float f = h - sector;
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    switch (int(sector)) {
    case 0: return Rgb{v, t, p, hsv.w};
    case 1: return Rgb{q, v, p, hsv.w};
    case 2: return Rgb{p, v, t, hsv.w};
    case 3: return Rgb{p, q, v, hsv.w};
    case 4: return Rgb{t, p, v, hsv.w};
    default: return Rgb{v, p, q, hsv.w};
    }
}

} // namespace

// Contrast

ContrastOperator::ContrastOperator()
    : OperatorEntity(ColorEncoding::Linear, ColorEncoding::Linear, OperatorCategory::Basic) {}

void ContrastOperator::prepareForApplicationImpl(const ColorMappingContext& context) {
    const float a = isActive(context) ? setting<float>(u"contrast") : 1.0f;
    // Compares with the contrast last computed, not the last one seen, so many tiny changes still
    // add up to a new computation.
    if (m_cacheValid && std::fabs(a - m_lastContrast) <= 0.0001f) {
        return;
    }
    m_cacheValid = true;
    m_lastContrast = a;
    ++m_preparations;
    m_increasing = a >= 1.0f;
    m_adjusting = a != 1.0f;
    // Never 0, which m_b and the inverse curve would divide by: contrast 1 gives -1, and values
    // below 1 give (a - 1) x 10, so 0.5 gives -5.
    m_k = a >= 1.0f ? -a : (a - 1.0f) * 10.0f;
    // Scales and shifts the sigmoid so that 0, 0.5 and 1 stay fixed. For contrast 2, m_k is -2,
    // m_b about 2.164 and m_c about -0.582; at 1 the curve gives 2.164 / 1.368 - 0.582 = 1.
    m_b = 0.5f / (0.5f - 1.0f / (std::exp(-0.5f * m_k) + 1.0f));
    m_c = 0.5f - 0.5f * m_b;
    m_lo = std::exp(0.5f * m_k);
    m_hi = 1.0f / m_lo;
}

Rgb ContrastOperator::apply(const Rgb& colour, bool steepen, bool clamp) const {
    const auto lane = [&](float x) {
        // The curve covers only the range between 0 and 1. Brighter values pass unchanged, and
        // since the curve keeps both ends in place the join shows no visible step.
        if (x <= 0.000001f || x >= 0.999999f) {
            return clamp ? std::max(x, 0.0f) : x;
        }
        const float e = encode(x);
        // The second branch solves the first for e. Holding the logarithm's argument between m_lo
        // and m_hi keeps it positive and the result within 0 to 1.
        const float y = steepen ? m_b / (std::exp(m_k * (e - 0.5f)) + 1.0f) + m_c
                                : std::log(std::min(m_hi, std::max(m_lo, m_b / (e - m_c) - 1.0f))) / m_k + 0.5f;
        const float result = decode(y);
        return clamp ? std::max(result, 0.0f) : result;
    };
    return perLane(colour, lane);
}

Rgb ContrastOperator::mapImpl(const Rgb& colour, Pixel) const {
    return m_adjusting ? apply(colour, m_increasing, true) : clampBelow(colour);
}

Rgb ContrastOperator::unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const {
    if (exclude.has(ColorMappingExclude::Contrast) || !m_adjusting) {
        return colour;
    }
    // Undoing a steepening needs the flattening branch and the other way round, with the same
    // prepared constants.
    return apply(colour, !m_increasing, false);
}

// Saturation

SaturationOperator::SaturationOperator()
    : OperatorEntity(ColorEncoding::Linear, ColorEncoding::Linear, OperatorCategory::Basic) {}

void SaturationOperator::prepareForApplicationImpl(const ColorMappingContext& context) {
    m_offset = isActive(context) ? setting<float>(u"saturation") : 0.0f;
}

namespace {

// Saturation has no upper cap: 0.8 plus 0.5 gives 1.3, which makes the smallest lane negative but
// lets the opposite offset restore 0.8. The floor at 0 does lose information, so a colour reduced
// to grey stays grey when undone.
Rgb offsetSaturation(const Rgb& colour, float offset) {
    Hsv hsv = rgbToHsv(colour);
    // Greys are left alone. Their hue reads as 0, so an offset of 0.3 would turn (0.5, 0.5, 0.5)
    // into the reddish (0.5, 0.35, 0.35).
    if (hsv.s > 0.0001f) {
        hsv.s += offset;
    }
    hsv.s = std::max(hsv.s, 0.0f);
    return hsvToRgb(hsv);
}

} // namespace

Rgb SaturationOperator::mapImpl(const Rgb& colour, Pixel) const {
    return offsetSaturation(clampBelow(colour), m_offset);
}

Rgb SaturationOperator::unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const {
    if (exclude.has(ColorMappingExclude::Saturation)) {
        return colour;
    }
    return clampBelow(offsetSaturation(colour, -m_offset));
}

// Curves

CurvesOperator::CurvesOperator()
    : OperatorEntity(ColorEncoding::Srgb, ColorEncoding::Srgb, OperatorCategory::CurveControl) {}

void CurvesOperator::prepareForApplicationImpl(const ColorMappingContext& context) {
    Cache next{isActive(context), setting<Curves>(u"curve"), context.displayGamma,
               setting<CurvesData::InitializeFlag>(u"flag")};
    if (m_cache) {
        const Cache& last = *m_cache;
        // While the curves were and remain inactive, changes to their settings do not matter and
        // cause no rebuild.
        const bool either = next.active || last.active;
        const bool same = next.active == last.active &&
                          (!either || (next.curves == last.curves && std::fabs(next.gamma - last.gamma) <= 0.0001f &&
                                       next.flag == last.flag));
        if (same) {
            return;
        }
    }
    m_data.initialize(next.active, next.curves, next.gamma, next.flag);
    // Moved only after initialize has used next; the cache then describes what m_data was built
    // from.
    m_cache = std::move(next);
}

Rgb CurvesOperator::mapImpl(const Rgb& colour, Pixel) const { return m_data.map(colour); }

Rgb CurvesOperator::unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const {
    return exclude.has(ColorMappingExclude::Curves) ? colour : m_data.unmap(colour);
}

// Vignette

VignetteOperator::VignetteOperator()
    : OperatorEntity(ColorEncoding::Linear, ColorEncoding::Linear, OperatorCategory::Basic),
      m_r0Squared(kNotPrepared), m_k(kNotPrepared), m_centre{kNotPrepared, kNotPrepared},
      m_offset{kNotPrepared, kNotPrepared}, m_s(kNotPrepared) {}

void VignetteOperator::prepareForApplicationImpl(const ColorMappingContext& context) {
    const bool active = isActive(context);
    const float i = active ? setting<Overridable<float>>(u"intensity").effective() : 0.0f;
    const float f = active ? setting<Overridable<float>>(u"falloff").effective() : 0.0f;
    m_offset[0] = active ? context.frameOffset[0] : 0.0f;
    m_offset[1] = active ? context.frameOffset[1] : 0.0f;
    const float width = context.frameSize[0];
    const float height = context.frameSize[1];
    // Distances are measured in units of the longer side, which keeps the vignette circular. A
    // 1920 x 1080 frame has its centre at (0.5, 0.28125).
    m_s = 1.0f / std::max(width, height);
    m_centre[0] = width * 0.5f * m_s;
    m_centre[1] = height * 0.5f * m_s;
    const float r0 = std::max(0.0f, 1.0f - i);
    m_r0Squared = r0 * r0;
    // An empty frame makes m_s infinite and the centre NaN, so the vignette is turned off instead.
    if (i > 0.0f && context.vignetteAllowed && std::isfinite(m_s)) {
        m_on = true;
        // The divisor stays above 0: up to intensity 1 it is 2 - m_r0Squared, at least 1, and
        // beyond that m_r0Squared is 0 and it is 2 / i.
        m_k = std::exp(2.5f * f) / (2.0f / std::max(1.0f, i) - m_r0Squared);
    } else {
        m_on = false;
        m_k = 0.0f;
    }
}

Rgb VignetteOperator::mapImpl(const Rgb& colour, Pixel pixel) const {
    if (!m_on) {
        return colour;
    }
    const float dx = (float(pixel.x) + m_offset[0]) * m_s - m_centre[0];
    const float dy = (float(pixel.y) + m_offset[1]) * m_s - m_centre[1];
    // Inside the radius 1 - intensity this is 0 and the colour keeps its full brightness.
    const float e = std::clamp((dx * dx + dy * dy - m_r0Squared) * m_k, 0.0f, 1.0f);
    const float t = 1.0f - e;
    const float u = t * t * t * t;
    // A smoothstep polynomial of t^4, equal to 1 at e = 0 and 0 at e = 1. In the corner of a 1920
    // x 1080 frame with intensity 1, falloff 0 and no offset, e is about 0.165 and the factor
    // about 0.476.
    const float factor = u * u * u * (6.0f * u * u - 15.0f * u + 10.0f);
    return scale(colour, factor);
}

void VignetteOperator::applyOverridesImpl(Stack<ToneMappingPropertyOverride>& overrides,
                                          ToneMappingOverrideErrorInfo& errors) {
    applyOverride<float>(u"intensity", overrides, errors);
    applyOverride<float>(u"falloff", overrides, errors);
}

// The factor depends on the pixel position, which unmapping does not receive.
Rgb VignetteOperator::unmapImpl(const Rgb& colour, Flags<ColorMappingExclude>) const { return colour; }

// Identity

IdentityOperator::IdentityOperator()
    : OperatorEntity(ColorEncoding::Any, ColorEncoding::Any, OperatorCategory::Hidden, false) {}

Rgb IdentityOperator::mapImpl(const Rgb& colour, Pixel) const { return colour; }
Rgb IdentityOperator::unmapImpl(const Rgb& colour, Flags<ColorMappingExclude>) const { return colour; }

// The constructor declares Any, which tells a successor nothing, so the actual encoding is looked
// up along the chain.
ColorEncoding IdentityOperator::getOutputEncoding() const {
    const ColorMappingPipeline predecessor = getPredecessor();
    return predecessor ? predecessor->getOutputEncoding() : ColorEncoding::Linear;
}

// Display powers

PowerOperator::PowerOperator(ColorEncoding input, ColorEncoding output)
    : UnaryColorMappingOperator(input, output, OperatorCategory::Hidden, false) {}

float PowerOperator::usableGamma(float displayGamma) { return isPositive(displayGamma) ? displayGamma : 1.0f; }

Rgb PowerOperator::mapImpl(const Rgb& colour, Pixel) const {
    return displayPower(m_clampForward ? clampBelow(colour) : colour, m_exponent);
}

Rgb PowerOperator::unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const {
    if (exclude.has(ColorMappingExclude::SrgbConversion)) {
        return colour;
    }
    return displayPower(colour, 1.0f / m_exponent);
}

LinearToSrgbOperator::LinearToSrgbOperator() : OperatorEntity(ColorEncoding::Linear, ColorEncoding::Srgb) {}

void LinearToSrgbOperator::prepareForApplicationImpl(const ColorMappingContext& context) {
    // With gamma 2.2 the exponent is about 0.4545 and 0.5 becomes about 0.73.
    m_exponent = 1.0f / usableGamma(context.displayGamma);
}

SrgbToLinearOperator::SrgbToLinearOperator() : OperatorEntity(ColorEncoding::Srgb, ColorEncoding::Linear) {
    // Negative lanes reach displayPower unclamped, just as in PowerOperator::unmapImpl, so this
    // forward step matches the undoing of LinearToSrgbOperator at the same gamma.
    m_clampForward = false;
}

void SrgbToLinearOperator::prepareForApplicationImpl(const ColorMappingContext& context) {
    m_exponent = usableGamma(context.displayGamma);
}

} // namespace Norix
