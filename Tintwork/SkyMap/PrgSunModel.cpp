#include "Tintwork/SkyMap/PrgSunModel.h"

#include <algorithm>
#include <cmath>

namespace Norix {

using namespace PrgDataLayout;
using namespace PrgGrids;

namespace {
float lerp(float a, float b, float t) { return a * (1.0f - t) + b * t; }
} // namespace

void PrgSunModel::init(float turbidity, float altitude) { init(turbidity, altitude, PrgSunModelData::cache()); }

void PrgSunModel::init(float turbidity, float altitude, PrgSunModelData::Cache& cache) {
    m_visibilityCell = visibilities().cell(std::clamp(visibilityFromTurbidity(turbidity), 20.0f, 131.8f));
    m_altitude = std::isnan(altitude) ? 0.0f : std::clamp(altitude, 0.0f, 15000.0f);
    m_altitudeCell = altitudes().cell(m_altitude);
    m_thetaH = PrgGrids::horizonZenith(m_altitude);
    m_data = cache.getOrLoad({m_visibilityCell.index, m_altitudeCell.index});
    m_ready = true;
}

float PrgSunModel::pathValue(int band, int v, int h, const PrgTransmittanceCells& cells) const {
    const float* factors = m_data->channelCoefficients[v][h][band];
    auto V = [&](int a, int d) {
        if (a >= kCellsA || d >= kCellsD) {
            return 0.0f;
        }
        const float* path = m_data->pathCoefficients[h][d][a];
        float sum = 0.0f;
        for (int k = 0; k < kSunFactors; ++k) {
            sum += path[k] * factors[k];
        }
        return sum;
    };
    const int ja = cells.a.index, jd = cells.d.index;
    float value = std::max(lerp(V(ja, jd), V(ja, jd + 1), cells.d.factor), 0.0f);
    if (cells.a.factor > 0.0f) {
        value = lerp(value, std::max(lerp(V(ja + 1, jd), V(ja + 1, jd + 1), cells.d.factor), 0.0f), cells.a.factor);
    }
    return value;
}

float PrgSunModel::bandTransmittance(int band, const PrgTransmittanceCells& cells) const {
    const float fAlt = m_altitudeCell.factor, fVis = m_visibilityCell.factor;
    float t = pathValue(band, 0, 0, cells);
    if (fAlt > 0.0f) {
        t = lerp(t, pathValue(band, 0, 1, cells), fAlt);
    }
    if (fVis > 0.0f) {
        float w = pathValue(band, 1, 0, cells);
        if (fAlt > 0.0f) {
            w = lerp(w, pathValue(band, 1, 1, cells), fAlt);
        }
        t = lerp(t, w, fVis);
    }
    return t * t;
}

void PrgSunModel::sunRadiance(float theta, std::span<const float> wavelengths, std::span<float> out) const {
    const size_t n = std::min(wavelengths.size(), out.size());
    if (!m_ready || !(theta < m_thetaH)) {
        std::fill(out.begin(), out.end(), 0.0f);
        return;
    }
    const PrgTransmittanceCells cells = prgTransmittanceParameters(theta, kUnbounded, m_altitude, kCellsA, kCellsD);
    int cachedBand = -1;
    float cachedTransmittance = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        const float lambda = wavelengths[i];
        if (!(lambda >= 320.0f && lambda < 760.0f)) {
            out[i] = 0.0f;
            continue;
        }
        const int band = std::min(int((lambda - 320.0f) * 0.025f), kSunChannels - 1);
        if (band != cachedBand) {
            cachedBand = band;
            cachedTransmittance = bandTransmittance(band, cells);
        }
        out[i] = kSolarRadiance[int(lambda - 310.0f)] * cachedTransmittance;
    }
}

} // namespace Norix
