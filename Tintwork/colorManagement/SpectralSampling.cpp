// Spectral sampling through the process-wide colour-space manager.

#include "Tintwork/colorManagement/SpectralSampling.h"

#include <algorithm>
#include <cmath>

#include "NorixLib/utility/Spectral.h"
#include "Tintwork/colorManagement/ColorMatching.h"

namespace Norix::Spectral {
namespace {

// The range is 360 nm plus 470 nm, ending at 830 nm. The bounds in isValidWavelength and the
// factor in wavelengthToRandom repeat these values and must change with them.
constexpr float kFirst = 360.0f;
constexpr float kWidth = 470.0f;

/// The colour-matching row at u 5-nm steps above 360 nm, held at the ends, times 5.
XYZ lookup(float u) {
    const auto& rows = Detail::kColorMatchingRows;
    const float* row;
    // Declared outside the branches because row may point to it until the return.
    float blended[4];
    // Negated so that NaN also takes the first row; converting NaN to int below would be
    // undefined.
    if (!(u > 0.0f)) {
        row = rows[0];
    } else if (u >= 94.0f) {
        // Step 94 is 830 nm (94 * 5 = 470). Stopping here keeps rows[i + 1] inside the table.
        row = rows[94];
    } else {
        const int i = int(u);
        const float t = u - float(i);
        for (int k = 0; k < 4; ++k) {
            // At 452 nm, u is 18.4, so the result is 0.6 of row 18 plus 0.4 of row 19.
            blended[k] = (1.0f - t) * rows[i][k] + t * rows[i + 1][k];
        }
        row = blended;
    }
    return XYZ{row[0] * 5.0f, row[1] * 5.0f, row[2] * 5.0f, row[3] * 5.0f};
}

// Colours of single wavelengths can lie outside the rendering space's gamut and then have negative
// components, which are cut to 0.
Spectrum positive(const Spectrum& s) {
    return Spectrum{std::max(s.r, 0.0f), std::max(s.g, 0.0f), std::max(s.b, 0.0f), std::max(s.w, 0.0f)};
}

Spectrum times(const Spectrum& a, const Spectrum& b) { return Spectrum{a.r * b.r, a.g * b.g, a.b * b.b, a.w * b.w}; }
Spectrum times(float f, const Spectrum& a) { return Spectrum{f * a.r, f * a.g, f * a.b, f * a.w}; }

/// D65 times the clamped rendering-space colour times the normalisation, times s.
Spectrum weight(float wavelength, float u, const Spectrum& normalization, float s) {
    // Both wavelength and u are passed to save a conversion; they must describe the same
    // wavelength, u being (wavelength - 360) / 5.
    const Spectrum colour = positive(xyzToSpectrum(lookup(u)));
    return times(s, times(times(getStandardSpectralPower(wavelength), colour), normalization));
}

} // namespace

XYZ wavelengthToXYZ(float wavelength) { return lookup((wavelength - kFirst) * 0.2f); }

Spectrum wavelengthToSpectrum(float wavelength) { return positive(xyzToSpectrum(wavelengthToXYZ(wavelength))); }

Spectrum wavelengthToSpectrumWithPower(float wavelength) {
    const Spectrum normalization = getColorSpaceManager()->getNormalizationForD65Illuminant();
    return times(times(getStandardSpectralPower(wavelength), wavelengthToSpectrum(wavelength)), normalization);
}

void equidistantSampling(float offset, int32_t count, LinearIterator<float> wavelengths, LinearIterator<Spectrum> weights) {
    if (count <= 0) {
        return;
    }
    // Each weight carries 1 / count, so the caller sums the samples without dividing again.
    const float s = 1.0f / float(count);
    const Spectrum normalization = getColorSpaceManager()->getNormalizationForD65Illuminant();
    for (int32_t i = 0; i < count; ++i) {
        // With count 4 and offset 0.5 the wavelengths are 418.75, 536.25, 653.75 and 771.25 nm.
        const float a = (float(i) + offset) * s * kWidth;
        const float wavelength = a + kFirst;
        wavelengths[i] = wavelength;
        weights[i] = weight(wavelength, a * 0.2f, normalization, s);
    }
}

void uniformSampling(LinearIterator<const float> randomNumbers, int32_t count, LinearIterator<float> wavelengths,
                     LinearIterator<Spectrum> weights) {
    if (count < 1) {
        return;
    }
    const float s = 1.0f / float(count);
    const Spectrum normalization = getColorSpaceManager()->getNormalizationForD65Illuminant();
    for (int32_t i = 0; i < count; ++i) {
        const float a = randomNumbers[i] * kWidth;
        const float wavelength = a + kFirst;
        wavelengths[i] = wavelength;
        weights[i] = weight(wavelength, a * 0.2f, normalization, s);
    }
}

std::tuple<Spectrum, float> sampleOne(float randomNumber) {
    float wavelength = 0;
    Spectrum w;
    // The locals serve as one-element arrays; with a count of 1 the weight is not scaled down.
    uniformSampling(&randomNumber, 1, &wavelength, &w);
    return {w, wavelength};
}

float randomToWavelength(float r) { return r * kWidth + kFirst; }
// The factor is 1 / 470, which makes this the inverse of randomToWavelength up to rounding.
float wavelengthToRandom(float wavelength) { return (wavelength - kFirst) * 0.0021276595f; }

bool isValidWavelength(float wavelength) { return wavelength == 0.0f || (wavelength >= 360.0f && wavelength <= 830.0f); }

float getIorForWavelength(float wavelength, float n, float abbe) {
    // An Abbe number of 0 means no dispersion here, and it must not reach the division below.
    if (abbe == 0.0f) {
        return n;
    }
    // An index between 0 and 1 is handled as the reciprocal of the inverse index: 0.5 becomes 1
    // over the result for 2. The inverse is at least 1, so this recurses only once.
    if (n < 1.0f) {
        // A negative index (-0 among them) is returned as it is: its
        // reciprocal is below 1 again, so the rule would recurse for ever.
        return std::signbit(n) ? n : 1.0f / getIorForWavelength(wavelength, 1.0f / n, abbe);
    }
    // The small factor in the return is 1 / 589.3 squared, so at the sodium D line both b terms
    // cancel and n comes back. With n 1.5 and abbe 50, b is about 5234.5, and at 450 nm the index
    // is about 1.511.
    const float b = (n - 1.0f) / abbe * 523453.78f;
    return (n - 1.0f - b * 0.0000028795666f) + 1.0f + b / (wavelength * wavelength);
}

} // namespace Norix::Spectral
