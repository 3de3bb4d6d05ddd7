/*
 * Declares operators that each pair a nested Data, holding the stored settings, with members
 * derived from it. Settings are not read while colours are mapped: prepareForApplicationImpl
 * copies what it needs into the members, and mapImpl and unmapImpl are const and work from those.
 * Contrast and curves also remember their last inputs, so that preparing again with the same
 * settings costs little. The two display conversions share their mapping through PowerOperator and
 * differ in the exponent and in clamping.
 */
#pragma once
// Operators that grade the image around tone mapping: contrast, saturation,
// vignette, the pass-through and the display power functions.

#include "Tintwork/colorMappingOperators/ColorMappingOperator.h"
#include "Tintwork/colorMappingOperators/OperatorRegistration.h"
#include "Tintwork/colorMappingOperators/CurvesData.h"
#include "Tintwork/colorMappingOperators/Overridable.h"

namespace Norix {

/// An S-curve in a perceptual encoding; 1 leaves colours as they are.
class TINTWORK_API ContrastOperator : public OperatorEntity<ContrastOperator, UnaryColorMappingOperator> {
public:
    struct Data : DataObjects::ObjectDeclaration<Data, UnaryColorMappingOperator::Data> {
        DataObjects::PropertyDeclaration<bool> enabled{"enabled", true};
        // 1 is neutral, higher values steepen and lower ones flatten. The two sides are scaled
        // differently: 2 and 0.8 both give m_k = -2, so 0.8 applies the inverse of the curve for
        // 2.
        DataObjects::PropertyDeclaration<float> contrast{"contrast", 1.0f, 0.0f, 99.0f};
    };
    ContrastOperator();
    Rgb mapImpl(const Rgb& colour, Pixel pixel) const override;
    Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const override;

    /// How often the prepared curve was computed (a cache miss).
    int32_t getPreparationCount() const noexcept { return m_preparations; }

protected:
    void prepareForApplicationImpl(const ColorMappingContext& context) override;

private:
    // With steepen set, runs the S-curve, otherwise its inverse. With clamp set, negative results
    // become 0; mapping asks for this and unmapping does not.
    Rgb apply(const Rgb& colour, bool steepen, bool clamp) const;
    // m_k is negative, so m_lo = exp(m_k / 2) lies below 1 and m_hi, its reciprocal, above.
    float m_k = 0, m_b = 0, m_c = 0, m_lo = 0, m_hi = 0;
    bool m_adjusting = false;
    bool m_increasing = true;
    float m_lastContrast = 0;
    // Needed besides m_lastContrast, whose initial 0 is itself a permitted contrast and would
    // otherwise look like a hit.
    bool m_cacheValid = false;
    int32_t m_preparations = 0;
};

/// Adds an offset to the HSV saturation.
class TINTWORK_API SaturationOperator : public OperatorEntity<SaturationOperator, UnaryColorMappingOperator> {
public:
    struct Data : DataObjects::ObjectDeclaration<Data, UnaryColorMappingOperator::Data> {
        DataObjects::PropertyDeclaration<bool> enabled{"enabled", true};
        // Added to the saturation, not multiplied with it: 0.25 turns 0.5 into 0.75, and -1 makes
        // ordinary colours grey.
        DataObjects::PropertyDeclaration<float> saturation{"saturation", 0.0f, -1.0f, 1.0f};
    };
    SaturationOperator();
    Rgb mapImpl(const Rgb& colour, Pixel pixel) const override;
    Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const override;

protected:
    void prepareForApplicationImpl(const ColorMappingContext& context) override;
    float m_offset = 0.0f;
};

/// The user's colour curves, applied to display-encoded values.
class TINTWORK_API CurvesOperator : public OperatorEntity<CurvesOperator, UnaryColorMappingOperator> {
public:
    struct Data : DataObjects::ObjectDeclaration<Data, UnaryColorMappingOperator::Data> {
        DataObjects::PropertyDeclaration<bool> enabled{"enabled", true};
        DataObjects::PropertyDeclaration<Curves> curve{"curve", Curves(4)};
        // Part of the cache comparison, so switching it rebuilds active curves.
        DataObjects::PropertyDeclaration<CurvesData::InitializeFlag> flag{"flag", CurvesData::InitializeFlag::parallel};
    };
    CurvesOperator();
    Rgb mapImpl(const Rgb& colour, Pixel pixel) const override;
    Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const override;

protected:
    void prepareForApplicationImpl(const ColorMappingContext& context) override;

private:
    CurvesData m_data;
    // The inputs of the last CurvesData::initialize call. A new input to that call must be added
    // here and to the comparison in prepareForApplicationImpl, or changes to it would go
    // unnoticed.
    struct Cache {
        bool active = false;
        Curves curves = Curves(4);
        float gamma = 0;
        CurvesData::InitializeFlag flag = CurvesData::InitializeFlag::parallel;
    };
    // Empty until the first preparation, which therefore always initialises m_data.
    Optional<Cache> m_cache;
};

/// Radial darkening by pixel position; never undone.
class TINTWORK_API VignetteOperator : public OperatorEntity<VignetteOperator, UnaryColorMappingOperator> {
public:
    struct Data : DataObjects::ObjectDeclaration<Data, UnaryColorMappingOperator::Data> {
        DataObjects::PropertyDeclaration<bool> enabled{"enabled", true};
        // 0 turns the vignette off. Up to 1 it shrinks the untouched inner radius to 0; above 1 it
        // strengthens the darkening instead.
        DataObjects::PropertyDeclaration<Overridable<float>> intensity{
            "intensity", {0.0f, 0.0f, false}, {0.0f, 0.0f, false}, {10.0f, 10.0f, false}};
        // Enters as exp(2.5 x falloff), so 0 multiplies the darkening term by 1 and 1 by about
        // 12.2.
        DataObjects::PropertyDeclaration<Overridable<float>> falloff{
            "falloff", {0.0f, 0.0f, false}, {0.0f, 0.0f, false}, {1.0f, 1.0f, false}};
    };
    VignetteOperator();
    Rgb mapImpl(const Rgb& colour, Pixel pixel) const override;
    Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const override;

protected:
    void applyOverridesImpl(Stack<ToneMappingPropertyOverride>& overrides, ToneMappingOverrideErrorInfo& errors) override;
    void prepareForApplicationImpl(const ColorMappingContext& context) override;

private:
    bool m_on = false;
    // m_s converts pixels to units of the longer side; m_centre and m_r0Squared are in those
    // units, while m_offset is still in pixels.
    float m_r0Squared, m_k, m_centre[2], m_offset[2], m_s;
};

// Returns colours unchanged in both directions and takes part in a chain without altering its
// encoding.
class TINTWORK_API IdentityOperator : public OperatorEntity<IdentityOperator, UnaryColorMappingOperator> {
public:
    struct Data : DataObjects::ObjectDeclaration<Data, UnaryColorMappingOperator::Data> {
    };
    IdentityOperator();
    Rgb mapImpl(const Rgb& colour, Pixel pixel) const override;
    Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const override;
    /// The predecessor's output encoding, or Linear without one.
    ColorEncoding getOutputEncoding() const override;

protected:
    void prepareForApplicationImpl(const ColorMappingContext&) override {}
};

/// One power per lane: x^e forward (x clamped at 0 first where the class
/// says so), x^(1/e) back, unless the sRGB conversion is excluded.
class TINTWORK_API PowerOperator : public UnaryColorMappingOperator {
public:
    Rgb mapImpl(const Rgb& colour, Pixel pixel) const override;
    Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const override;
    float getExponent() const noexcept { return m_exponent; }
    /// A display gamma of 0 or below, or no finite number, prepares 1.
    static float usableGamma(float displayGamma);

protected:
    PowerOperator(ColorEncoding input, ColorEncoding output);
    // Stays positive because it is derived from usableGamma, so unmapImpl can take its reciprocal.
    float m_exponent = 1.0f;
    bool m_clampForward = true;
};

// Raises to 1 / gamma after clamping negatives to 0. Its Data adds no settings because the gamma
// comes from the context.
class TINTWORK_API LinearToSrgbOperator : public OperatorEntity<LinearToSrgbOperator, PowerOperator> {
public:
    struct Data : DataObjects::ObjectDeclaration<Data, UnaryColorMappingOperator::Data> {
    };
    LinearToSrgbOperator();

protected:
    void prepareForApplicationImpl(const ColorMappingContext& context) override;
};

// Raises to the display gamma itself, so 0.5 becomes about 0.218 at gamma 2.2, and leaves
// negatives unclamped.
class TINTWORK_API SrgbToLinearOperator : public OperatorEntity<SrgbToLinearOperator, PowerOperator> {
public:
    struct Data : DataObjects::ObjectDeclaration<Data, UnaryColorMappingOperator::Data> {
    };
    SrgbToLinearOperator();

protected:
    void prepareForApplicationImpl(const ColorMappingContext& context) override;
};

} // namespace Norix
