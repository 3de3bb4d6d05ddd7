#pragma once
// Wavelength sampling for spectral rendering over 360 nm to 830 nm: the
// colour-matching lookup, weights in the rendering space (D65 treated as
// white), stratified and uniform sampling, and a Cauchy index of refraction.

#include <cstdint>
#include <tuple>

#include "NorixLib/base/LinearIterator.h"
#include "NorixLib/geometry/Color.h"
#include "Tintwork/Export.h"
#include "Tintwork/colorManagement/ColorSpace.h"

namespace Norix::Spectral {

TINTWORK_API XYZ wavelengthToXYZ(float wavelength);
TINTWORK_API Spectrum wavelengthToSpectrum(float wavelength);
TINTWORK_API Spectrum wavelengthToSpectrumWithPower(float wavelength);
/// `count` wavelengths at (i + offset) / count of the range, with their weights.
TINTWORK_API void equidistantSampling(float offset, int32_t count, LinearIterator<float> wavelengths,
                                      LinearIterator<Spectrum> weights);
TINTWORK_API void uniformSampling(LinearIterator<const float> randomNumbers, int32_t count, LinearIterator<float> wavelengths,
                                  LinearIterator<Spectrum> weights);
TINTWORK_API std::tuple<Spectrum, float> sampleOne(float randomNumber);
TINTWORK_API float randomToWavelength(float randomNumber);
TINTWORK_API float wavelengthToRandom(float wavelength);
/// 0 (no wavelength) or inside 360 nm to 830 nm.
TINTWORK_API bool isValidWavelength(float wavelength);
TINTWORK_API float getIorForWavelength(float wavelength, float iorAtSodiumD, float abbeNumber);

} // namespace Norix::Spectral
