/*
 * Integrates black-body power against the colour-matching table and turns the sum into XYZ, linear
 * sRGB or white-balance factors. Both RGB functions start from normalizedBlackbody(), then apply
 * toSrgb() and a final scaling of their own. The fourth component is padding that sum3() and
 * toRgb() leave out.
 */
#include "NorixLib/utility/Spectral.h"

#include <algorithm>
#include <cmath>

#include "NorixLib/geometry/Float4.h"
#include "NorixLib/utility/SpectralTables.h"

namespace Norix {

namespace {

/// XYZ to linear sRGB (IEC 61966-2-1), one row per output channel.
const Float4 kXyzToSrgb[3] = {
    Float4(3.2406f, -1.5372f, -0.4986f, 0.0f),
    Float4(-0.9689f, 1.8758f, 0.0415f, 0.0f),
    Float4(0.0557f, -0.2040f, 1.0570f, 0.0f),
};

float sum3(const Float4& v) { return v[0] + v[1] + v[2]; }

Float4 toSrgb(const Float4& xyz) {
    return Float4(sum3(kXyzToSrgb[0] * xyz), sum3(kXyzToSrgb[1] * xyz), sum3(kXyzToSrgb[2] * xyz), 0.0f);
}

/// Sum over the table of power times the colour-matching functions.
Float4 blackbodyTristimulus(float temperature) {
    Float4 sum;
    for (int32_t i = 0; i < Detail::kSpectralSamples; ++i) {
        const float wavelength = float(i) * Detail::kSpectralStepNm + Detail::kSpectralFirstNm;
        const float* cmf = Detail::kColorMatching[i];
        sum += Float4(Spectral::getBlackBodySpectralPower(temperature, wavelength) * Detail::kSpectralStepNm) *
               Float4(cmf[0], cmf[1], cmf[2], 0.0f);
    }
    return sum;
}

Float4 normalizedBlackbody(float temperature) {
    const Float4 sum = blackbodyTristimulus(temperature);
    // Dividing by the mean cancels any constant factor of the power, including the step width.
    return sum / Float4(sum3(sum) / 3.0f);
}

Rgb toRgb(const Float4& v) { return Rgb{v[0], v[1], v[2], 0.0f}; }

} // namespace

namespace Spectral {

float getBlackBodySpectralPower(float temperature, float wavelength) {
    const float l4 = wavelength * wavelength * wavelength * wavelength;
    const float microns = wavelength * 0.001f;
    // The first divisor is close to the fifth power of the wavelength in micrometres, since nm^4
    // times 1e-12 is um^4. At 500 nm and 5000 K the exponent is 14387.77 / 2500 = 5.755.
    return 1.1910428e14f / (l4 * (microns * 1.0000002e-12f)) / (std::exp(14387.77f / (microns * temperature)) - 1.0f);
}

float getStandardSpectralPower(float wavelength) {
    const float x = (wavelength - Detail::kSpectralFirstNm) * 0.2f;
    // Written negated so that NaN stops here too, before the conversion to int32_t.
    if (!(x > 0.0f)) {
        return Detail::kStandardIlluminant[0];
    }
    if (x >= float(Detail::kSpectralSamples - 1)) {
        return Detail::kStandardIlluminant[Detail::kSpectralSamples - 1];
    }
    // x is below 94 here, so i + 1 stays in the table. 562 nm gives x = 40.4: 0.6 of sample 40
    // plus 0.4 of sample 41.
    const int32_t i = int32_t(x);
    const float f = x - float(i);
    return (1.0f - f) * Detail::kStandardIlluminant[i] + f * Detail::kStandardIlluminant[i + 1];
}

} // namespace Spectral

XYZ blackbodyColor(float temperature) {
    const Float4 v = normalizedBlackbody(temperature);
    return XYZ{v[0], v[1], v[2], 0.0f};
}

Rgb blackbodyColorRgb(float temperature) {
    const Float4 rgb = toSrgb(normalizedBlackbody(temperature));
    return toRgb(rgb / Float4(std::max({rgb[0], rgb[1], rgb[2]})));
}

Rgb colorAdaptation(float sourceTemperature, float targetTemperature) {
    const Float4 source = toSrgb(normalizedBlackbody(sourceTemperature));
    const Float4 target = toSrgb(normalizedBlackbody(targetTemperature));
    // Equal temperatures give 1 in each channel. The fourth components are both 0, so their
    // quotient has no meaning.
    const Float4 ratio = target / source;
    return toRgb(ratio / Float4(sum3(ratio) / 3.0f));
}

} // namespace Norix
