/*
 * Corrects colours and grey values with constants worked out once in the constructor; the
 * evaluation methods are const and only read them. correctColor and correctMono share invert,
 * brighten, contrast and gammaOf in that order, and the colour path adds the steps that need three
 * channels between brightness and contrast. Both end in the LUT and then the curves. Bump and
 * slope results do not run through the chain: they are scaled by bumpFactor, which depends on
 * brightness and inversion alone.
 */
#include "Tintwork/maps/ColorCorrectMap.h"

#include <algorithm>
#include <cmath>

#include "NorixLib/common/Log.h"
#include "NorixLib/geometry/Float4.h"
#include "NorixLib/utility/Spectral.h"
#include "Tintwork/colorMappingOperators/LutOperator.h"
#include "Tintwork/maps/HsvToRgb.h"

namespace Norix {
namespace {

constexpr float kInverseDisplayGamma = 0.45454544f; // 1 / 2.2
constexpr float kDisplayGamma = 2.2f;

float powApprox1(float x, float y) { return powApprox(Float4(x), Float4(y))[0]; }

// A rational fit of the sRGB encoding curve, and the matching decoding fit.
float perceptual(float x) {
    const float n = 0.008176822f + x * (1.7777296f + x * (17.444134f + x * 13.855738f));
    const float d = 0.009335504f + x * (1.7220032f + x * (11.960345f + x * 3.9500558f));
    return n / d - 0.8757956f;
}

float linear(float u) {
    const float n = 0.18229988f + u * (0.51218796f + u * (0.6340534f + u * 3.8048322f));
    const float d = 1.2790123f + u * (3.6338649f + u * (-0.5241436f + u * 0.104376644f));
    return n / d - 0.14250813f;
}

// A fractional power of a negative number is not real, so the sign is taken off first and put back
// after: -4 with exponent 0.5 gives about -2.
float signedPow(float x, float e) {
    const float magnitude = powApprox1(std::fabs(x), e);
    return x >= 0.0f ? magnitude : -magnitude;
}

Rgb mapped(const Rgb& x) { return Rgb{x.r, x.g, x.b, 0.0f}; }

float mean(const Rgb& c) { return (c.r + c.g + c.b) / 3.0f; }

bool shadingSpaceIsLinearSrgb() {
    return getColorSpaceManager()->getShadingSpace().getName() ==
           ColorSpaceId::createFromEnum(ColorSpace::Srgb).getName();
}

} // namespace

// Sorts the channels with at most two swaps while k records which sector of the hue circle the
// swaps stand for. Pure blue (0, 0, 1) swaps twice, k goes from -1 to 2/3, and the hue is 360 *
// 2/3 = 240.
Hsv colorCorrectRgbToHsv(float r, float g, float b) {
    float k = 0.0f;
    if (g < b) {
        std::swap(g, b);
        k = -1.0f;
    }
    if (r < g) {
        std::swap(r, g);
        k = -1.0f / 3.0f - k;
    }
    // After the second swap r is the largest, but g and b may be in either order, so the smallest
    // still has to be picked.
    const float chroma = r - std::min(g, b);
    Hsv hsv;
    hsv.v = r;
    hsv.s = r == 0.0f ? 0.0f : chroma / r;
    // Black would divide by zero in the saturation and any grey in the hue, so both fall back to
    // 0.
    hsv.h = chroma == 0.0f ? 0.0f : 360.0f * std::fabs(k + (g - b) / (6.0f * chroma));
    return hsv;
}

ColorCorrectMapEvaluator::ColorCorrectMapEvaluator(ColorOrMapEvaluator input, const ColorCorrectSettings& settings)
    : m_input(std::move(input)) {
    Rgb tint = settings.tint;
    // The tint is given in the shading space and has to be converted like the input colours. The
    // transform stays null when the shading space already is linear sRGB, and correctColor then
    // skips both conversions.
    if (!shadingSpaceIsLinearSrgb()) {
        m_toLinearSrgb = getTransformFromShadingSpace(ColorSpaceId::createFromEnum(ColorSpace::Srgb));
        if (m_toLinearSrgb)
            tint = m_toLinearSrgb->forward(tint);
    }
    const float exposure = std::exp2(settings.exposure);
    m_multiplier = Float4(exposure * tint.r, exposure * tint.g, exposure * tint.b, exposure * tint.w);
    m_greyMultiplier = (m_multiplier[0] + m_multiplier[1] + m_multiplier[2]) / 3.0f;

    m_invert = settings.invertColors;
    m_brightness = settings.brightness;
    m_brightnessSize = std::fabs(m_brightness);
    // Brightness 0.2 gives the exponent 2 and -0.2 its reciprocal 0.5, so the two signs bend the
    // curve in opposite directions.
    m_brightnessExponent =
        m_brightness >= 0.0f ? 1.0f + 5.0f * m_brightnessSize : 1.0f / (1.0f + 5.0f * m_brightnessSize);

    const float c = settings.contrast;
    // Exactly 1 has to skip the step, since the raising curve at slope -1 would still bend the
    // values.
    m_contrastApplies = c != 1.0f;
    m_contrastRaises = c >= 1.0f;
    m_slope = m_contrastRaises ? -c : (c - 1.0f) * 10.0f;
    // Scale and offset pin the S-curve to 0 at 0 and 1 at 1. For contrast 2 the slope is -2, the
    // scale about 2.164 and the offset about -0.582; at 0 this gives 2.164 / (1 + e) - 0.582 = 0.
    m_scaleA = 0.5f / (0.5f - 1.0f / (std::exp(-0.5f * m_slope) + 1.0f));
    m_offsetB = 0.5f - 0.5f * m_scaleA;
    m_lowBound = std::exp(0.5f * m_slope);
    m_highBound = 1.0f / m_lowBound;

    m_hueShift = settings.hueShift;
    m_saturation = settings.saturation;
    // Skipping the step matters beyond speed: the trip through HSV clamps negative channels to 0,
    // which neutral settings must not do.
    m_hueSaturationApplies = std::fabs(m_hueShift) > 1e-4f || std::fabs(m_saturation) > 1e-4f;
    m_greenMagenta = settings.greenMagentaTint;
    m_whiteBalance = colorAdaptation(settings.temperature, 6500.0f);
    m_gammaExponent = 1.0f / settings.gamma;

    Flags<Lut::Params> flags = Flags<Lut::Params>::fromRaw(4 + 8 + 16);
    flags.set(Lut::Params::Enabled, settings.lutEnable);
    flags.set(Lut::Params::ConvertToLog, settings.lutConvertToLog);
    m_lutResult = m_lut.initialize(settings.lutFileName, settings.lutOpacity, flags, kDisplayGamma, nullptr);
    if (m_lutResult != Lut::Result::Success) {
        // The map goes on without the LUT; its evaluator is built once per map.
        DebugLogger(String(u"Tintwork/maps/ColorCorrectMap"), __LINE__, String(u"Norix::ColorCorrectMap::Evaluator"),
                    String(u"warning"))
            << (String(u"Error loading LUT file '") + StringView(settings.lutFileName.nativeStr()) +
                StringView(u"': \n") + StringView(lutResultMessage(m_lutResult)));
    }
    m_curves.initialize(settings.curvesEnable, settings.curves, settings.gamma,
                        CurvesData::InitializeFlag::single_threaded);
}

float ColorCorrectMapEvaluator::invert(float x) const {
    // The inversion is done on gamma-encoded values, so 0.5 becomes about 0.056, not 0.5. Negative
    // input counts as 0 and gives 1; input above 1 gives 0.
    if (!m_invert)
        return x;
    return std::pow(std::max(0.0f, 1.0f - std::pow(std::max(0.0f, x), kInverseDisplayGamma)), kDisplayGamma);
}

float ColorCorrectMapEvaluator::brighten(float x) const {
    // Values of 1 and above, and NaN, pass unchanged. Below that, brightness 0.2 takes 0.25 to
    // 0.49: r is 0.5, w is 0.75 * 0.8 + 0.2 = 0.8, p is 0.25, and y is 0.1 + 0.6 = 0.7, squared at
    // the end.
    if (m_brightness == 0.0f || !(x < 1.0f))
        return x;
    const float r = std::sqrt(std::max(0.0f, x));
    const float w = (1.0f - (1.0f - r) * (1.0f - r)) * (1.0f - m_brightnessSize) + m_brightnessSize;
    const float p = powApprox1(1.0f - r, m_brightnessExponent);
    const float y = r * (1.0f - w) + w * (1.0f - p);
    return y * y;
}

float ColorCorrectMapEvaluator::contrast(float x) const {
    if (!m_contrastApplies || !(x > 1e-6f && x < 0.999999f))
        return x;
    const float v = perceptual(x);
    float u;
    if (m_contrastRaises) {
        u = m_scaleA / (1.0f + Norix::exp(Float4(m_slope * (v - 0.5f)))[0]) + m_offsetB;
    } else {
        // Lowering contrast runs the S-curve backwards. The clamp keeps the logarithm's argument
        // positive and holds u between 0 and 1, because the low bound maps to 1 and the high bound
        // to 0.
        const float z = std::min(m_highBound, std::max(m_lowBound, m_scaleA / (v - m_offsetB) - 1.0f));
        u = Norix::log(Float4(z))[0] / m_slope + 0.5f;
    }
    return linear(u);
}

float ColorCorrectMapEvaluator::gammaOf(float x) const {
    // Negative values end here even when gamma is 1.
    x = std::max(0.0f, x);
    return m_gammaExponent != 1.0f ? powApprox1(x, m_gammaExponent) : x;
}

Rgb ColorCorrectMapEvaluator::correctColor(const Rgb& colour) const {
    Rgb x = m_toLinearSrgb ? m_toLinearSrgb->forward(colour) : colour;
    float c[3] = {x.r * m_multiplier[0], x.g * m_multiplier[1], x.b * m_multiplier[2]};
    for (float& v : c)
        v = brighten(invert(v));
    if (m_hueSaturationApplies) {
        const Hsv hsv = colorCorrectRgbToHsv(std::max(0.0f, c[0]), std::max(0.0f, c[1]), std::max(0.0f, c[2]));
        // A near-grey colour keeps its saturation: its hue is 0 or mere noise, and adding 0.3 to
        // it would turn a neutral grey red.
        const float s = hsv.s > 1e-4f ? std::max(0.0f, hsv.s + m_saturation) : hsv.s;
        const Rgb shifted = hsvToRgb(hsv.h + m_hueShift, s, hsv.v);
        c[0] = shifted.r;
        c[1] = shifted.g;
        c[2] = shifted.b;
    }
    const float t = m_greenMagenta;
    if (std::fabs(t) >= 1e-4f) {
        // A tint of 0.5 gives red and blue the exponent 1.207 and green 0.854, so for channels
        // below 1 green rises and the others fall; a negative tint swaps the exponents.
        const float p = std::max(t, 0.0f);
        const float m = std::max(-t, 0.0f);
        const float q = 1.0f - std::fabs(t);
        const float redBlue = p * 1.4142135f + m * 0.70710677f + q;
        const float green = m * 1.4142135f + p * 0.70710677f + q;
        c[0] = signedPow(c[0], redBlue);
        c[1] = signedPow(c[1], green);
        c[2] = signedPow(c[2], redBlue);
    }
    c[0] *= m_whiteBalance.r;
    c[1] *= m_whiteBalance.g;
    c[2] *= m_whiteBalance.b;
    for (float& v : c) {
        v = gammaOf(contrast(v));
        // Gamma 0.01 means an exponent of 100, which takes a channel of 10 far past the range of a
        // float. The cap keeps such values finite for the LUT and the curves.
        if (m_gammaExponent != 1.0f)
            v = std::min(v, 1e7f);
    }
    x = m_curves.map(m_lut.map(Rgb{c[0], c[1], c[2], 0.0f}));
    return mapped(m_toLinearSrgb ? m_toLinearSrgb->inverse(x) : x);
}

float ColorCorrectMapEvaluator::correctMono(float value) const {
    const float y = gammaOf(contrast(brighten(invert(value * m_greyMultiplier))));
    // A LUT can turn a grey into a colour, so its mean is taken before the curves, and theirs
    // after.
    const float throughLut = mean(m_lut.map(Rgb{y, y, y, 0.0f}));
    return mean(m_curves.map(Rgb{throughLut, throughLut, throughLut, 0.0f}));
}

RgbAlpha ColorCorrectMapEvaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    const RgbAlpha c = m_input.color(context, cache);
    const Rgb x = correctColor(Rgb{c.r, c.g, c.b, 0.0f});
    return RgbAlpha{x.r, x.g, x.b, c.a};
}

MonoAlpha ColorCorrectMapEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    const MonoAlpha m = m_input.mono(context, cache);
    return MonoAlpha{correctMono(m.value), m.alpha};
}

float ColorCorrectMapEvaluator::bumpFactor() const {
    // Brightness 0 gives 1 and leaves the bump as it is; -1 gives 0 and flattens it.
    const float f = m_brightness > 0.0f ? 999.0f * m_brightness : m_brightness + 1.0f;
    return m_invert ? -f : f;
}

Dir ColorCorrectMapEvaluator::evalBump(const IShadeContext& context, MapCache* cache) const {
    return Dir(m_input.bump(context, cache) * Float4(bumpFactor()));
}

NormalFilteringData ColorCorrectMapEvaluator::evalSlopeMoments(const IShadeContext& context, MapCache* cache) const {
    const float f = bumpFactor();
    NormalFilteringData d = m_input.slopeMoments(context, cache);
    d.slopes = d.slopes * Float4(f, f, 1.0f, 1.0f);
    // Second moments are quadratic in the slopes, hence the square, which also drops the sign that
    // inversion adds.
    d.moments = d.moments * Float4(f * f);
    return d;
}

} // namespace Norix
