#pragma once
// Operators that scale the linear image before tone mapping: simple and
// photographic exposure, white balance, an RGB tint and a green-magenta tint.
// Settings are read from the operator's data at each preparation.

#include "Tintwork/colorMappingOperators/ColorMappingOperator.h"
#include "Tintwork/colorMappingOperators/OperatorRegistration.h"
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

class TINTWORK_API SimpleExposureOperator : public OperatorEntity<SimpleExposureOperator, ExposureScalingOperator> {
public:
    struct Data : DataObjects::ObjectDeclaration<Data, UnaryColorMappingOperator::Data> {
        DataObjects::PropertyDeclaration<bool> enabled{"enabled", true};
        /// Stops of exposure.
        DataObjects::PropertyDeclaration<Overridable<float>> simpleExposure{
            "simpleExposure", {0.0f, 0.0f, false}, {-20.0f, -20.0f, false}, {20.0f, 20.0f, false}};
    };

protected:
    void applyOverridesImpl(Stack<ToneMappingPropertyOverride>& overrides, ToneMappingOverrideErrorInfo& errors) override;
    void prepareForApplicationImpl(const ColorMappingContext& context) override;
};

/// The exposure of the context's camera (f-number, ISO, shutter speed).
class TINTWORK_API PhotographicExposureOperator
    : public OperatorEntity<PhotographicExposureOperator, ExposureScalingOperator> {
public:
    struct Data : DataObjects::ObjectDeclaration<Data, UnaryColorMappingOperator::Data> {
        DataObjects::PropertyDeclaration<bool> enabled{"enabled", true};
    };
    /// 683 x 0.65 x iso / (78 x fNumber^2 x shutterSpeed); 1 (neutral) when an
    /// f-number or shutter speed of 0 or below, or any value that is no finite
    /// number, would make it infinite or NaN.
    static float computeMultiplier(float fNumber, float iso, float shutterSpeed);

protected:
    void prepareForApplicationImpl(const ColorMappingContext& context) override;
};

class TINTWORK_API WhiteBalanceOperator : public OperatorEntity<WhiteBalanceOperator, UnaryColorMappingOperator> {
public:
    struct Data : DataObjects::ObjectDeclaration<Data, UnaryColorMappingOperator::Data> {
        DataObjects::PropertyDeclaration<bool> enabled{"enabled", true};
        /// Kelvin.
        DataObjects::PropertyDeclaration<float> colorTemperature{"colorTemperature", 6500.0f, 2000.0f, 99999.0f};
    };
    WhiteBalanceOperator();
    Rgb mapImpl(const Rgb& colour, Pixel pixel) const override;
    Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const override;

protected:
    void prepareForApplicationImpl(const ColorMappingContext& context) override;
    Rgb m_multiplier{1, 1, 1, 1};
};

class TINTWORK_API TintOperator : public OperatorEntity<TintOperator, UnaryColorMappingOperator> {
public:
    struct Data : DataObjects::ObjectDeclaration<Data, UnaryColorMappingOperator::Data> {
        DataObjects::PropertyDeclaration<bool> enabled{"enabled", true};
        DataObjects::PropertyDeclaration<Overridable<Rgb>> tint{"tint", {{1, 1, 1, 1}, {1, 1, 1, 1}, false}};
    };
    TintOperator();
    Rgb mapImpl(const Rgb& colour, Pixel pixel) const override;
    Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const override;

protected:
    void applyOverridesImpl(Stack<ToneMappingPropertyOverride>& overrides, ToneMappingOverrideErrorInfo& errors) override;
    void prepareForApplicationImpl(const ColorMappingContext& context) override;
    Rgb m_multiplier{1, 1, 1, 1};
};

class TINTWORK_API GreenMagentaTintOperator
    : public OperatorEntity<GreenMagentaTintOperator, UnaryColorMappingOperator> {
public:
    struct Data : DataObjects::ObjectDeclaration<Data, UnaryColorMappingOperator::Data> {
        DataObjects::PropertyDeclaration<bool> enabled{"enabled", true};
        /// -1 (magenta) to 1 (green).
        DataObjects::PropertyDeclaration<float> greenMagentaTint{"greenMagentaTint", 0.0f, -1.0f, 1.0f};
    };
    GreenMagentaTintOperator();
    Rgb mapImpl(const Rgb& colour, Pixel pixel) const override;
    Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const override;

protected:
    void prepareForApplicationImpl(const ColorMappingContext& context) override;
    float m_tint = 0.0f;
};

} // namespace Norix
