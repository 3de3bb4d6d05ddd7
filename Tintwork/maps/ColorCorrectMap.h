#pragma once
// The colour correct map's settings and evaluator: the input's colour run
// through a fixed chain (exposure and tint, inversion, brightness, hue and
// saturation, green-magenta tint, white balance, contrast, gamma, a LUT file
// and colour curves) in linear sRGB, converting from and back to the
// shading space when that is another space. The evaluator prepares every
// constant, the LUT and the curves once and only reads them afterwards; a
// LUT file that does not load leaves the LUT step without effect and is
// reported once, when the evaluator is built.

#include <cstdint>

#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/geometry/Color.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/utility/Curve.h"
#include "Tintwork/Export.h"
#include "Tintwork/colorManagement/ColorSpace.h"
#include "Tintwork/colorMappingOperators/CurvesData.h"
#include "Tintwork/colorMappingOperators/Lut.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix {

/// "ownControls", "anotherMap".
enum class ColorCorrectSettingsSource : int32_t { OwnControls = 0, AnotherMap = 1 };

/// The correction settings of one data object (its own controls), with
/// their declared defaults; only the tint's colour is read.
struct ColorCorrectSettings {
    float brightness = 0.0f;  ///< -1 to 1
    float contrast = 1.0f;    ///< 0 to 99
    float saturation = 0.0f;  ///< -1 to 1, added to the saturation
    float hueShift = 0.0f;    ///< degrees
    bool invertColors = false;
    float gamma = 1.0f;
    float temperature = 6500.0f; ///< kelvin
    float greenMagentaTint = 0.0f;
    float exposure = 0.0f; ///< stops
    Rgb tint{1.0f, 1.0f, 1.0f, 1.0f};
    bool lutEnable = false;
    Io::Path lutFileName;
    bool lutConvertToLog = false;
    float lutOpacity = 1.0f;
    bool curvesEnable = false;
    Curves curves = Curves(4);
};

/// The hexcone conversion of red, green and blue to hue (degrees in [0, 360),
/// 0 without chroma), saturation and value, without branches on the
/// channel order. The same conversion as rgbToHsv (HsvToRgb.h), in the
/// colour correct map's own arithmetic: its hues differ from rgbToHsv's in
/// the last bits, and corrected scenes keep their exact colours.
TINTWORK_API Hsv colorCorrectRgbToHsv(float r, float g, float b);

class TINTWORK_API ColorCorrectMapEvaluator final : public IMapEvaluator {
public:
    /// Prepares the chain and loads the LUT (reporting a load failure to the log).
    ColorCorrectMapEvaluator(ColorOrMapEvaluator input, const ColorCorrectSettings& settings);

    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override;
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override;
    /// The input's bump times 999 b for a brightness b above 0, else b + 1; negated when inverting.
    Dir evalBump(const IShadeContext& context, MapCache* cache) const override;
    /// The input's slopes times that factor, its second moments times its square.
    NormalFilteringData evalSlopeMoments(const IShadeContext& context, MapCache* cache) const override;

    /// The chain on one colour in the shading space (steps after the input).
    Rgb correctColor(const Rgb& colour) const;
    /// The chain on one grey value.
    float correctMono(float value) const;

    /// What loading the LUT gave (Success when none is enabled or named).
    Lut::Result lutResult() const { return m_lutResult; }
    const Lut& lut() const { return m_lut; }

private:
    float bumpFactor() const;
    // The steps the colour and mono chains share, on one value.
    float invert(float x) const;
    float brighten(float x) const;
    float contrast(float x) const;
    float gammaOf(float x) const;

    ColorOrMapEvaluator m_input;
    SharedPtr<const IColorSpaceTransform> m_toLinearSrgb;
    Float4 m_multiplier;
    float m_greyMultiplier;
    bool m_invert;
    float m_brightness;
    float m_brightnessSize;
    float m_brightnessExponent;
    bool m_contrastApplies;
    bool m_contrastRaises;
    float m_slope;
    float m_scaleA;
    float m_offsetB;
    float m_lowBound;
    float m_highBound;
    float m_hueShift;
    float m_saturation;
    bool m_hueSaturationApplies;
    float m_greenMagenta;
    Rgb m_whiteBalance;
    float m_gammaExponent;
    Lut m_lut;
    Lut::Result m_lutResult = Lut::Result::Success;
    CurvesData m_curves;
};

} // namespace Norix
