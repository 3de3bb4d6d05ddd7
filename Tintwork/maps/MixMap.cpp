#include "Tintwork/maps/MixMap.h"

#include <smmintrin.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "NorixLib/base/StopException.h"
#include "Tintwork/maps/EnumRefusal.h"

namespace Norix {

namespace {

constexpr const char* kModeNames[kMixModeCount] = {
    "add",        "subtract",     "multiply",   "divide",     "minimum",      "maximum",     "mix",
    "gamma",      "difference",   "screen",     "overlay",    "color_dodge",  "color_burn",  "linear_burn",
    "linear_light", "soft_light", "hard_light", "vivid_light", "pin_light",   "hard_mix",    "exclusion"};

// 1 / 2.2 and 2.2, as floats.
constexpr float kToGamma = 0.45454544f;
constexpr float kFromGamma = 2.2f;

float vividLight(float b, float t) {
    if (t < 0.5f) {
        const float t2 = 2.0f * t;
        return std::fabs(t2) <= 1e-6f ? t2 : std::max(1.0f - (1.0f - b) / t2, 0.0f);
    }
    const float d = 2.0f - 2.0f * t;
    return std::fabs(d) <= 1e-6f ? 2.0f * t - 1.0f : std::min(b / d, 1.0f);
}

// 1 - 2 (1 - B)(1 - T): the upper half of overlay and hard light.
float lightUpper(float b, float t) { return 1.0f - 2.0f * (1.0f - b) * (1.0f - t); }

} // namespace

const char* mixModeName(MixMode mode) {
    return uint32_t(mode) < uint32_t(kMixModeCount) ? kModeNames[int32_t(mode)] : "";
}

bool blendsInGammaSpace(MixMode mode) {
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

namespace {

inline float blendOne(MixMode mode, float b, float t) {
    switch (mode) {
    case MixMode::Add:
        return b + t;
    case MixMode::Subtract:
        return std::max(b - t, 0.0f);
    case MixMode::Multiply:
        return b * t;
    case MixMode::Divide:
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
        return std::fabs(1.0f - t) <= 1e-6f ? t : std::min(b / (1.0f - t), 1.0f);
    case MixMode::ColorBurn:
        return std::fabs(t) <= 1e-6f ? t : std::max(1.0f - (1.0f - b) / t, 0.0f);
    case MixMode::LinearBurn:
        return std::max(b + t - 1.0f, 0.0f);
    case MixMode::LinearLight:
        return b + 2.0f * t - 1.0f;
    case MixMode::SoftLight:
        return t < 0.5f ? (1.0f - 2.0f * t) * (b * b) + 2.0f * t * b
                        : (2.0f * t - 1.0f) * std::sqrt(b) + 2.0f * (1.0f - t) * b;
    case MixMode::HardLight:
        return t < 0.5f ? 2.0f * b * t : lightUpper(b, t);
    case MixMode::VividLight:
        return vividLight(b, t);
    case MixMode::PinLight:
        return t < 0.5f ? std::min(b, 2.0f * t) : std::max(b, 2.0f * t - 1.0f);
    case MixMode::HardMix:
        return vividLight(b, t) < 0.5f ? 0.0f : 1.0f;
    case MixMode::Exclusion:
        return b + t - 2.0f * b * t;
    }
    NORIX_STOP();
}

template <MixMode M>
RgbAlpha blendAll(const RgbAlpha& b, const RgbAlpha& t) {
    return RgbAlpha{blendOne(M, b.r, t.r), blendOne(M, b.g, t.g), blendOne(M, b.b, t.b),
                    M == MixMode::Gamma ? 0.0f : blendOne(M, b.a, t.a)};
}

template <int32_t... M>
constexpr StaticArray<RgbAlpha (*)(const RgbAlpha&, const RgbAlpha&), sizeof...(M)> blendTable(
    std::integer_sequence<int32_t, M...>) {
    return {blendAll<MixMode(M)>...};
}

constexpr auto kBlendAll = blendTable(std::make_integer_sequence<int32_t, kMixModeCount>());

Float4 toFloat4(const RgbAlpha& c) { return Float4(c.r, c.g, c.b, c.a); }
RgbAlpha toRgbAlpha(const Float4& v) {
    RgbAlpha c;
    _mm_storeu_ps(&c.r, v.native());
    return c;
}

// multiplier x colour + contrast on red, green and blue; alpha kept.
RgbAlpha adjusted(const RgbAlpha& c, float multiplier, float contrast) {
    return RgbAlpha{multiplier * c.r + contrast, multiplier * c.g + contrast, multiplier * c.b + contrast, c.a};
}

RgbAlpha plus(const RgbAlpha& c, float s) { return RgbAlpha{c.r + s, c.g + s, c.b + s, c.a + s}; }

} // namespace

float blendChannel(MixMode mode, float b, float t) { return blendOne(mode, b, t); }

Expected<SharedPtr<MixMapEvaluator>, String> MixMapEvaluator::create(const MixMapSettings& settings,
                                                                     ColorOrMapEvaluator mix, ColorOrMapEvaluator top,
                                                                     ColorOrMapEvaluator bottom) {
    if (uint32_t(settings.mode) >= uint32_t(kMixModeCount)) {
        return refuseEnumValue("mix map", "mode", int32_t(settings.mode), "Mode");
    }
    return makeSharedPtr<MixMapEvaluator>(settings, std::move(mix), std::move(top), std::move(bottom));
}

MixMapEvaluator::MixMapEvaluator(const MixMapSettings& s, ColorOrMapEvaluator mix, ColorOrMapEvaluator top,
                                 ColorOrMapEvaluator bottom)
    : m_uvwChannel(s.uvwChannel), m_mode(s.mode),
      m_blend(uint32_t(s.mode) < uint32_t(kMixModeCount) ? kBlendAll[size_t(s.mode)] : nullptr),
      m_mixInSRgb(s.mixInSRgb), m_mix(std::move(mix)), m_top(std::move(top)), m_topMultiplier(s.topMultiplier),
      m_topContrast(s.topContrast), m_bottom(std::move(bottom)), m_bottomMultiplier(s.bottomMultiplier),
      m_bottomContrast(s.bottomContrast) {
    if (s.mixingCurveEnable) {
        m_mixingCurve = Curve{s.mixingCurveTopSaturationPosition, s.mixingCurveBottomSaturationPosition};
    }
}

RgbAlpha MixMapEvaluator::blend(const RgbAlpha& bottom, const RgbAlpha& top) const {
    if (m_blend == nullptr) {
        NORIX_STOP(); // a mode outside its items; create() refuses it
    }
    if (!(m_mixInSRgb && blendsInGammaSpace(m_mode))) {
        return m_blend(bottom, top);
    }
    const RgbAlpha b = toRgbAlpha(powApprox(toFloat4(bottom), Float4(kToGamma)));
    const RgbAlpha t = toRgbAlpha(powApprox(toFloat4(top), Float4(kToGamma)));
    return toRgbAlpha(powApprox(toFloat4(m_blend(b, t)), Float4(kFromGamma)));
}

float MixMapEvaluator::shapeMixAmount(float value) const {
    const float x = std::max(std::min(value, 1.0f), 0.0f);
    if (!m_mixingCurve) {
        return x;
    }
    const float hi = m_mixingCurve->top;
    const float lo = m_mixingCurve->bottom;
    if (x < lo) {
        return 0.0f;
    }
    if (x >= hi) {
        return 1.0f;
    }
    const float t = (x - lo) / (hi - lo);
    return t * t * (3.0f - 2.0f * t);
}

float MixMapEvaluator::mixAmount(const IShadeContext& context, MapCache* cache) const {
    return shapeMixAmount(m_mix.mono(context, cache).value);
}

float MixMapEvaluator::mixedMono(const RgbAlpha& b, const RgbAlpha& t, const IShadeContext& context,
                                 MapCache* cache) const {
    const RgbAlpha f = blend(b, t);
    const float x = mixAmount(context, cache);
    const float k = 1.0f - x;
    return monoOf(k * b.r + x * f.r, k * b.g + x * f.g, k * b.b + x * f.b);
}

RgbAlpha MixMapEvaluator::evalColor(const IShadeContext& context, MapCache* cache) const {
    const RgbAlpha bottom = m_bottom.color(context, cache);
    const RgbAlpha top = m_top.color(context, cache);
    const RgbAlpha b = adjusted(bottom, m_bottomMultiplier, m_bottomContrast);
    const RgbAlpha f = blend(b, adjusted(top, m_topMultiplier, m_topContrast));
    const float x = mixAmount(context, cache);
    const float k = 1.0f - x;
    return RgbAlpha{k * b.r + x * f.r, k * b.g + x * f.g, k * b.b + x * f.b, bottom.a};
}

MonoAlpha MixMapEvaluator::evalMono(const IShadeContext& context, MapCache* cache) const {
    const MonoAlpha bottom = m_bottom.mono(context, cache);
    const MonoAlpha top = m_top.mono(context, cache);
    const float bv = m_bottomMultiplier * bottom.value + m_bottomContrast;
    const float tv = m_topMultiplier * top.value + m_topContrast;
    return MonoAlpha{mixedMono(RgbAlpha{bv, bv, bv, bv}, RgbAlpha{tv, tv, tv, tv}, context, cache), bottom.alpha};
}

Dir MixMapEvaluator::evalBump(const IShadeContext& context, MapCache* cache) const {
    const RgbAlpha b = adjusted(m_bottom.color(context, cache), m_bottomMultiplier, m_bottomContrast);
    const RgbAlpha t = adjusted(m_top.color(context, cache), m_topMultiplier, m_topContrast);
    const Dir bumpBottom = m_bottom.bump(context, cache);
    const Dir bumpTop = m_top.bump(context, cache);

    const Matrix33 base = context.getBumpBase(m_uvwChannel);
    const Float4 column0(base.at(0, 0), base.at(1, 0), base.at(2, 0), 0.0f);
    const Float4 column1(base.at(0, 1), base.at(1, 1), base.at(2, 1), 0.0f);
    const Float4 tu = column0 / Float4(length3(column0));
    const Float4 tv = column1 / Float4(length3(column1));
    const Dir footprint = context.getDUvw(m_uvwChannel);
    const float hu = std::max(1e-6f, footprint[0]);
    const float hv = std::max(1e-6f, footprint[1]);

    const float vc = mixedMono(b, t, context, cache);
    const float vu = mixedMono(plus(b, dot3(bumpBottom, tu) * hu), plus(t, dot3(bumpTop, tu) * hu), context, cache);
    const float vv = mixedMono(plus(b, dot3(bumpBottom, tv) * hv), plus(t, dot3(bumpTop, tv) * hv), context, cache);
    return Dir(Float4((vu - vc) / hu) * tu + Float4((vv - vc) / hv) * tv);
}

NormalFilteringData MixMapEvaluator::evalSlopeMoments(const IShadeContext& context, MapCache* cache) const {
    const NormalFilteringData top = m_top.slopeMoments(context, cache);
    const NormalFilteringData bottom = m_bottom.slopeMoments(context, cache);
    const Float4 half(0.5f);
    return NormalFilteringData{half * top.slopes + half * bottom.slopes, half * top.moments + half * bottom.moments};
}

} // namespace Norix
