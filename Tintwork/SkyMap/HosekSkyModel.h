#pragma once
// The Hosek-Wilkie analytic sky model: clear-sky radiance in a CIE XYZ
// variant (3 channels) and a spectral one (11 channels, 320 to 720 nm), and
// the solar radiance of the sun disc with limb darkening.

#include <span>

#include "Tintwork/Export.h"

namespace Norix {

struct TINTWORK_API HosekSkyModelState {
    float configs[11][9] = {};
    float radiances[11] = {};
    float turbidity = 0.0f;
    float solarRadius = 0.0044505894f;
    float solarRadiusSine = 0.0044505745f;
    float emissionCorrectionSky[11] = {};
    float emissionCorrectionSun[11] = {};
    float elevation = 0.0f;

    /// Turbidity 1..10, albedo per channel 0..1, elevation 0..π/2 (callers clamp).
    void initXyz(float turbidity, const float albedo[3], float elevation);
    void initSpectral(float elevation, float turbidity, float albedo);
    /// cosθ ≥ 0: the cosine of the view's zenith angle; γ the angle to the sun.
    float radiance(float cosTheta, float gamma, int channel) const;
    void solarRadiance(float theta, float gamma, std::span<const float> wavelengths, std::span<float> out) const;

private:
    void storeSetUp(float turbidity, float elevation);
};

} // namespace Norix
