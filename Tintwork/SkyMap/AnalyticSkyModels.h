#pragma once
// The analytic sky models: Preetham, the artistic gradient "rawafake" and
// Hosek-Wilkie (CIE XYZ variant). Each is set up once per evaluator and then
// gives the model value L (linear sRGB) per view direction; the sky map's
// horizon rules, multiplier and ground blend wrap it.

#include "NorixLib/geometry/Color.h"
#include "NorixLib/geometry/Float4.h"
#include "Tintwork/Export.h"
#include "Tintwork/SkyMap/HosekSkyModel.h"

namespace Norix {

/// XYZ to linear sRGB (IEC 61966-2-1).
TINTWORK_API Rgb xyzToLinearSrgb(float x, float y, float z);

struct TINTWORK_API PreethamSky {
    /// Perez coefficients and the normalised zenith value, lanes (x, y, Y).
    Float4 A, B, C, D, E, Z0;
    /// Zenith chromaticities and luminance before normalisation.
    float xz = 0.0f, yz = 0.0f, Yz = 0.0f;

    /// Turbidity is clamped to [1.7, 10] (NaN gives 1.7); θs is the sun's zenith angle.
    void setup(float turbidity, float thetaS);
    /// cosθ of the (possibly lifted) view, γ its angle to the effective sun.
    Rgb eval(float cosTheta, float gamma) const;
};

struct TINTWORK_API RawafakeSky {
    float sunGlow = 1.0f;
    float sunSideGlow = 0.2f;
    Rgb horizonColor, zenithColor;
    /// The sun colour normalised to mean 1, or 0 without a positive flux lane.
    Rgb sunColor;

    void setup(float glow, float sideGlow, const Rgb& horizon, const Rgb& zenith, const Rgb& totalSunFlux);
    /// c = d · up of the unlifted view, u = sunEff · d.
    Rgb eval(float c, float u) const;
};

struct TINTWORK_API HosekSky {
    HosekSkyModelState state;

    /// albedo: the CIE XYZ of the ground reflectance; turbidity is not clamped.
    void setup(float turbidity, const XYZ& albedo, float thetaS);
    Rgb eval(float cosTheta, float gamma) const;
};

} // namespace Norix
