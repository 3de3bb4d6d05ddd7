#pragma once
// Spectral power of a black body and of the standard daylight illuminant
// (D65), black-body colours and white-balance factors. Single precision and
// free of state; temperatures in kelvin must be positive (below about 200 K
// every sample underflows and the colours are 0/0).

#include "NorixLib/base/Export.h"
#include "NorixLib/geometry/Color.h"

namespace Norix {

namespace Spectral {

/// Planck's law at `wavelength` nanometres, scaled by 1.1910428e14.
NORIX_API float getBlackBodySpectralPower(float temperature, float wavelength);
/// D65 interpolated linearly between its 5 nm samples, held constant outside
/// 360 nm to 830 nm (a NaN gives the first sample).
NORIX_API float getStandardSpectralPower(float wavelength);

} // namespace Spectral

/// Tristimulus values of a black body, scaled so that X + Y + Z = 3.
NORIX_API XYZ blackbodyColor(float temperature);
/// The black-body colour in linear sRGB, scaled so that its largest component
/// is 1; out-of-gamut components stay negative.
NORIX_API Rgb blackbodyColorRgb(float temperature);
/// Per-channel factors, averaging 1, that move the white of a black body at
/// `sourceTemperature` to that of one at `targetTemperature`.
NORIX_API Rgb colorAdaptation(float sourceTemperature, float targetTemperature);

} // namespace Norix
