#pragma once
// Operators that compress the linear high-dynamic-range image into display
// range: filmic, advanced filmic, Reinhard, the fitted ACES output transform
// and the four-slider tone curve.

#include "Tintwork/colorMappingOperators/ColorMappingOperator.h"
#include "Tintwork/colorMappingOperators/ToneCurve.h"

namespace Norix {

/// Preparations recompute only when a setting moved by more than this.
inline constexpr float kPreparationTolerance = 0.0001f;

class TINTWORK_API FilmicOperator : public UnaryColorMappingOperator {
public:
    FilmicOperator();
    StringView getTypeName() const override { return u"FilmicOperator"; }
    Rgb mapImpl(const Rgb& colour, Pixel pixel) const override;
    Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const override;

    float highlightCompression = 0.0f;
    float richShadows = 0.0f;

protected:
    void prepareForApplicationImpl(const ColorMappingContext& context) override;

private:
    float m_h, m_r, m_ceiling;
    bool m_cacheValid = false;
};

class TINTWORK_API AdvancedFilmicOperator : public UnaryColorMappingOperator {
public:
    AdvancedFilmicOperator();
    StringView getTypeName() const override { return u"AdvancedFilmicOperator"; }
    Rgb mapImpl(const Rgb& colour, Pixel pixel) const override;
    Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const override;

    float toeStrength = 0.0f;
    float toeLength = 0.5f;
    float shoulderStrength = 0.0f;
    float shoulderLength = 0.5f;
    float shoulderAngle = 0.0f;

    struct Segment {
        float offsetX = 0, offsetY = 0, scaleX = 1, scaleY = 1, lnA = 0, b = 1;
    };
    struct Curve {
        float whitePoint = 1, inverseWhitePoint = 1;
        float x0 = 0.25f, x1 = 0.75f, y0 = 0.25f, y1 = 0.75f;
        Segment segments[3];
    };
    const Curve& getCurve() const noexcept { return m_curve; }

protected:
    void prepareForApplicationImpl(const ColorMappingContext& context) override;

private:
    float evaluate(float x) const;
    float invert(float y) const;
    bool m_active = false;
    Curve m_curve;
    float m_cached[5] = {};
    bool m_cachedActive = false;
    bool m_cacheValid = false;
};

class TINTWORK_API ReinhardOperator : public UnaryColorMappingOperator {
public:
    ReinhardOperator();
    StringView getTypeName() const override { return u"ReinhardOperator"; }
    Rgb mapImpl(const Rgb& colour, Pixel pixel) const override;
    Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const override;

    /// The white point, 0.01 to 999.
    float highlightCompression = 1.0f;

protected:
    void prepareForApplicationImpl(const ColorMappingContext& context) override;

private:
    float m_k = 1.0f;
    float m_white = 1.0f;
    bool m_cacheValid = false;
};

class TINTWORK_API AcesOtOperator : public UnaryColorMappingOperator {
public:
    AcesOtOperator();
    StringView getTypeName() const override { return u"AcesOtOperator"; }
    Rgb mapImpl(const Rgb& colour, Pixel pixel) const override;
    Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const override;

    /// 0 to 1: the blend of the transform with the input.
    float opacity = 1.0f;

protected:
    void prepareForApplicationImpl(const ColorMappingContext& context) override;

private:
    bool m_active = true;
    float m_opacity = 1.0f;
};

class TINTWORK_API ToneCurveOperator : public UnaryColorMappingOperator {
public:
    ToneCurveOperator();
    StringView getTypeName() const override { return u"ToneCurveOperator"; }
    Rgb mapImpl(const Rgb& colour, Pixel pixel) const override;
    Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const override;

    float highlights = 0.0f;
    float lights = 0.0f;
    float darks = 0.0f;
    float shadows = 0.0f;

protected:
    void prepareForApplicationImpl(const ColorMappingContext& context) override;

private:
    ToneCurve m_curve;
    ToneCurve::ParamsUser m_cached;
    bool m_cacheValid = false;
};

} // namespace Norix
