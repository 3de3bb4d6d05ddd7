/*
 * Declares five operators of one shape. A nested Data struct holds the settings, each float with
 * its default, lower and upper bound; prepareForApplicationImpl turns them into private members,
 * and the const mapImpl and unmapImpl work from those for each colour. The mapping calls cannot
 * refresh that state themselves, so preparation has to come first, and again after a setting
 * changes. mapImpl is handed the pixel, while unmapImpl gets exclusion flags and no position, so
 * the inverse cannot depend on where a colour lies in the image.
 */
#pragma once
// Operators that compress the linear high-dynamic-range image into display
// range: filmic, advanced filmic, Reinhard, the fitted ACES output transform
// and the four-slider tone curve.

#include "Tintwork/colorMappingOperators/ColorMappingOperator.h"
#include "Tintwork/colorMappingOperators/OperatorRegistration.h"
#include "Tintwork/colorMappingOperators/ToneCurve.h"

namespace Norix {

/// Preparations recompute only when a setting moved by more than this.
inline constexpr float kPreparationTolerance = 0.0001f;

class TINTWORK_API FilmicOperator : public OperatorEntity<FilmicOperator, UnaryColorMappingOperator> {
public:
    struct Data : DataObjects::ObjectDeclaration<Data, UnaryColorMappingOperator::Data> {
        DataObjects::PropertyDeclaration<bool> enabled{"enabled", true};
        DataObjects::PropertyDeclaration<float> highlightCompression{"highlightCompression", 0.0f, 0.0f, 1.0f};
        DataObjects::PropertyDeclaration<float> richShadows{"richShadows", 0.0f, 0.0f, 1.0f};
    };
    FilmicOperator();
    Rgb mapImpl(const Rgb& colour, Pixel pixel) const override;
    Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const override;

protected:
    void prepareForApplicationImpl(const ColorMappingContext& context) override;

private:
    float m_h, m_r, m_ceiling;
    // Starts false so that the first preparation computes the values instead of comparing the
    // settings with ones that were never prepared.
    bool m_cacheValid = false;
};

class TINTWORK_API AdvancedFilmicOperator : public OperatorEntity<AdvancedFilmicOperator, UnaryColorMappingOperator> {
public:
    struct Data : DataObjects::ObjectDeclaration<Data, UnaryColorMappingOperator::Data> {
        DataObjects::PropertyDeclaration<bool> enabled{"enabled", true};
        DataObjects::PropertyDeclaration<float> toeStrength{"toeStrength", 0.0f, 0.0f, 1.0f};
        DataObjects::PropertyDeclaration<float> toeLength{"toeLength", 0.5f, 0.0f, 1.0f};
        DataObjects::PropertyDeclaration<float> shoulderStrength{"shoulderStrength", 0.0f, 0.0f, 50.0f};
        DataObjects::PropertyDeclaration<float> shoulderLength{"shoulderLength", 0.5f, 0.0f, 1.0f};
        DataObjects::PropertyDeclaration<float> shoulderAngle{"shoulderAngle", 0.0f, 0.0f, 1.0f};
    };
    AdvancedFilmicOperator();
    Rgb mapImpl(const Rgb& colour, Pixel pixel) const override;
    Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const override;

    // The defaults are neutral: offsets of 0 and scales of 1 leave a coordinate where it is.
    struct Segment {
        float offsetX = 0, offsetY = 0, scaleX = 1, scaleY = 1, lnA = 0, b = 1;
    };
    struct Curve {
        // Stored as a pair: code that sets one must set the other, so that their product stays 1
        // as it is with the defaults.
        float whitePoint = 1, inverseWhitePoint = 1;
        float x0 = 0.25f, x1 = 0.75f, y0 = 0.25f, y1 = 0.75f;
        Segment segments[3];
    };
    // Refers to the member itself, so a caller sees the next preparation's values through it and
    // must not keep it beyond the operator's lifetime.
    const Curve& getCurve() const noexcept { return m_curve; }

protected:
    void prepareForApplicationImpl(const ColorMappingContext& context) override;

private:
    float evaluate(float x) const;
    float invert(float y) const;
    bool m_active = false;
    Curve m_curve;
    // One slot for each of the five float settings in Data. All five may be 0 within their ranges,
    // so zeroed slots cannot signal an empty cache; m_cacheValid does that.
    float m_cached[5] = {};
    bool m_cachedActive = false;
    bool m_cacheValid = false;
};

class TINTWORK_API ReinhardOperator : public OperatorEntity<ReinhardOperator, UnaryColorMappingOperator> {
public:
    struct Data : DataObjects::ObjectDeclaration<Data, UnaryColorMappingOperator::Data> {
        DataObjects::PropertyDeclaration<bool> enabled{"enabled", true};
        // The lower bound is 0.01 rather than 0, so a value within range is never zero.
        DataObjects::PropertyDeclaration<float> highlightCompression{"highlightCompression", 1.0f, 0.01f, 999.0f};
    };
    ReinhardOperator();
    Rgb mapImpl(const Rgb& colour, Pixel pixel) const override;
    Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const override;

protected:
    void prepareForApplicationImpl(const ColorMappingContext& context) override;

private:
    float m_k = 1.0f;
    float m_white = 1.0f;
    bool m_cacheValid = false;
};

class TINTWORK_API AcesOtOperator : public OperatorEntity<AcesOtOperator, UnaryColorMappingOperator> {
public:
    struct Data : DataObjects::ObjectDeclaration<Data, UnaryColorMappingOperator::Data> {
        DataObjects::PropertyDeclaration<bool> enabled{"enabled", true};
        DataObjects::PropertyDeclaration<float> opacity{"opacity", 1.0f, 0.0f, 1.0f};
    };
    AcesOtOperator();
    Rgb mapImpl(const Rgb& colour, Pixel pixel) const override;
    Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const override;

protected:
    void prepareForApplicationImpl(const ColorMappingContext& context) override;

private:
    // Unlike the other operators here, this one keeps no cache flag: its prepared state is just
    // this switch and the opacity.
    bool m_active = true;
    float m_opacity = 1.0f;
};

class TINTWORK_API ToneCurveOperator : public OperatorEntity<ToneCurveOperator, UnaryColorMappingOperator> {
public:
    struct Data : DataObjects::ObjectDeclaration<Data, UnaryColorMappingOperator::Data> {
        DataObjects::PropertyDeclaration<bool> enabled{"enabled", true};
        DataObjects::PropertyDeclaration<float> highlights{"highlights", 0.0f, -1.0f, 1.0f};
        DataObjects::PropertyDeclaration<float> lights{"lights", 0.0f, -1.0f, 1.0f};
        DataObjects::PropertyDeclaration<float> darks{"darks", 0.0f, -1.0f, 1.0f};
        DataObjects::PropertyDeclaration<float> shadows{"shadows", 0.0f, -1.0f, 1.0f};
    };
    ToneCurveOperator();
    Rgb mapImpl(const Rgb& colour, Pixel pixel) const override;
    Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const override;

protected:
    void prepareForApplicationImpl(const ColorMappingContext& context) override;

private:
    ToneCurve m_curve;
    // The slider values behind the present curve. All four sliders default to 0, so m_cacheValid
    // has to tell a prepared neutral curve from one that was never prepared.
    ToneCurve::ParamsUser m_cached;
    bool m_cacheValid = false;
};

} // namespace Norix
