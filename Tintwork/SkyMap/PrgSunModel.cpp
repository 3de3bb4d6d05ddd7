/*
 * Gives the sun's spectral radiance as a solar table value times the transmittance of its 40 nm
 * band. init() must come first: it picks the visibility and altitude cells and fetches the
 * matching data, and until then sunRadiance() returns zeros. sunRadiance() computes the path cells
 * once for the angle, then bandTransmittance() blends the pathValue() of the neighbouring slices.
 */
#include "Tintwork/SkyMap/PrgSunModel.h"

#include <algorithm>
#include <cmath>

namespace Norix {

using namespace PrgDataLayout;
using namespace PrgGrids;

void PrgSunModel::init(float turbidity, float altitude) { init(turbidity, altitude, PrgSunModelData::cache()); }

void PrgSunModel::init(float turbidity, float altitude, PrgSunModelData::Cache& cache) {
    m_visibilityCell = visibilities().cell(std::clamp(visibilityFromTurbidity(turbidity), 20.0f, 131.8f));
    // std::clamp would pass a NaN through, so it is replaced first.
    m_altitude = std::isnan(altitude) ? 0.0f : std::clamp(altitude, 0.0f, 15000.0f);
    m_altitudeCell = altitudes().cell(m_altitude);
    m_thetaH = PrgGrids::horizonZenith(m_altitude);
    m_data = cache.getOrLoad({m_visibilityCell.index, m_altitudeCell.index});
    m_ready = true;
}

float PrgSunModel::pathValue(int band, int v, int h, const PrgTransmittanceCells& cells) const {
    const float* factors = m_data->channelCoefficients[v][h][band];
    return prgPathValue(cells, kCellsA, kCellsD, [&](int a, int d) {
        const float* path = m_data->pathCoefficients[h][d][a];
        float sum = 0.0f;
        for (int k = 0; k < kSunFactors; ++k) {
            sum += path[k] * factors[k];
        }
        return sum;
    });
}

float PrgSunModel::bandTransmittance(int band, const PrgTransmittanceCells& cells) const {
    // The blend runs on the unsquared values; squaring each slice before blending would give a
    // different result.
    const float t = prgBlendSlices(m_altitudeCell.factor, m_visibilityCell.factor,
                                   [&](int v, int h) { return pathValue(band, v, h, cells); });
    return t * t;
}

void PrgSunModel::sunRadiance(float theta, std::span<const float> wavelengths, std::span<float> out) const {
    const size_t n = std::min(wavelengths.size(), out.size());
    if (!m_ready || theta >= m_thetaH) {
        std::fill(out.begin(), out.end(), 0.0f);
        return;
    }
    const PrgTransmittanceCells cells = prgTransmittanceParameters(theta, kUnbounded, m_altitude, kCellsA, kCellsD);
    // Neighbouring wavelengths often share a band, so the last band is kept. Unsorted input gives
    // the same values with more evaluations.
    int cachedBand = -1;
    float cachedTransmittance = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        const float lambda = wavelengths[i];
        // Written as a negation so that a NaN wavelength also gives 0 and never reaches the
        // integer conversions.
        if (!(lambda >= 320.0f && lambda < 760.0f)) {
            out[i] = 0.0f;
            continue;
        }
        // 0.025 is 1/40: 550 nm gives 5.75, hence band 5, which covers 520 to 560 nm.
        const int band = int((lambda - 320.0f) * 0.025f);
        if (band != cachedBand) {
            cachedBand = band;
            cachedTransmittance = bandTransmittance(band, cells);
        }
        // The table starts at 310 nm and fractions are cut off: 550.7 nm reads entry 240, the
        // value for 550 nm.
        out[i] = kSolarRadiance[int(lambda - 310.0f)] * cachedTransmittance;
    }
}

} // namespace Norix
