#pragma once
// Operators that scale the linear image before tone mapping: simple and
// photographic exposure, white balance, an RGB tint and a green-magenta tint.

#include "Tintwork/colorMappingOperators/ColorMappingOperator.h"
#include "Tintwork/colorMappingOperators/Overridable.h"

namespace Norix {

/// Scales all four lanes by one prepared multiplier (neutral 1); undone
/// unless exposure is excluded.
class TINTWORK_API ExposureScalingOperator : public UnaryColorMappingOperator {
public:
    Rgb mapImpl(const Rgb& colour, Pixel pixel) const override;
    Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const override;
    float getMultiplier() const noexcept { return m_multiplier; }

protected:
    ExposureScalingOperator();
    float m_multiplier = 1.0f;
};

class TINTWORK_API SimpleExposureOperator : public ExposureScalingOperator {
public:
    StringView getTypeName() const override { return u"SimpleExposureOperator"; }

    /// Stops of exposure, -20 to 20.
    Overridable<float> simpleExposure{0.0f, 0.0f, false};

protected:
    void applyOverridesImpl(Stack<ToneMappingPropertyOverride>& overrides, ToneMappingOverrideErrorInfo& errors) override;
    void prepareForApplicationImpl(const ColorMappingContext& context) override;
};

/// The exposure of the context's camera (f-number, ISO, shutter speed).
class TINTWORK_API PhotographicExposureOperator : public ExposureScalingOperator {
public:
    StringView getTypeName() const override { return u"PhotographicExposureOperator"; }
    /// 683 x 0.65 x iso / (78 x fNumber^2 x shutterSpeed); 1 (neutral) when an
    /// f-number or shutter speed of 0 or below, or any value that is no finite
    /// number, would make it infinite or NaN.
    static float computeMultiplier(float fNumber, float iso, float shutterSpeed);

protected:
    void prepareForApplicationImpl(const ColorMappingContext& context) override;
};

class TINTWORK_API WhiteBalanceOperator : public UnaryColorMappingOperator {
public:
    WhiteBalanceOperator();
    StringView getTypeName() const override { return u"WhiteBalanceOperator"; }
    Rgb mapImpl(const Rgb& colour, Pixel pixel) const override;
    Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const override;

    /// Kelvin, 2000 to 99999.
    float colorTemperature = 6500.0f;

protected:
    void prepareForApplicationImpl(const ColorMappingContext& context) override;
    Rgb m_multiplier{1, 1, 1, 1};
};

class TINTWORK_API TintOperator : public UnaryColorMappingOperator {
public:
    TintOperator();
    StringView getTypeName() const override { return u"TintOperator"; }
    Rgb mapImpl(const Rgb& colour, Pixel pixel) const override;
    Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const override;

    Overridable<Rgb> tint{{1, 1, 1, 1}, {1, 1, 1, 1}, false};

protected:
    void applyOverridesImpl(Stack<ToneMappingPropertyOverride>& overrides, ToneMappingOverrideErrorInfo& errors) override;
    void prepareForApplicationImpl(const ColorMappingContext& context) override;
    Rgb m_multiplier{1, 1, 1, 1};
};

class TINTWORK_API GreenMagentaTintOperator : public UnaryColorMappingOperator {
public:
    GreenMagentaTintOperator();
    StringView getTypeName() const override { return u"GreenMagentaTintOperator"; }
    Rgb mapImpl(const Rgb& colour, Pixel pixel) const override;
    Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const override;

    /// -1 (magenta) to 1 (green).
    float greenMagentaTint = 0.0f;

protected:
    void prepareForApplicationImpl(const ColorMappingContext& context) override;
    float m_tint = 0.0f;
};

} // namespace Norix
