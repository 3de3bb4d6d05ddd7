/*
 * Prepares a sky for one sun, altitude, turbidity and albedo, then answers radiance and
 * transmittance queries by blending table records. init turns the inputs into grid cells, fetches
 * the matching data and stores 16 record corners per channel; radiance adds the angle cells of the
 * view and blends those corners. transmittance uses the same altitude and visibility cells but its
 * own path and channel factors. Both queries only read the state, and until init has finished they
 * return black and full transmittance.
 */
#include "Tintwork/SkyMap/PrgSkyModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Norix {

using namespace PrgDataLayout;
using namespace PrgGrids;

namespace {

constexpr float kPi = float(std::numbers::pi);
constexpr float kHalfPi = float(std::numbers::pi / 2);
// Blend weights below this count as 0, which saves reconstructing the neighbouring records.
constexpr float kCounts = 0.000001f;

Dir normalize(const Float4& v) {
    const float length = length3(v);
    return Dir(v * Float4(1.0f / length));
}

float lerp(float a, float b, float t) { return a * (1.0f - t) + b * t; }

/// Reconstructs one radiance record at the three angle cells.
float reconstruct(const float* record, const PrgCell& sun, const PrgCell& zenith, const PrgCell& emphasis) {
    // Each record is a sum of nine products, one sun-angle curve times one zenith-angle curve,
    // scaled by the emphasis curve. Entry index + 1 is read in all three, so a cell must not be
    // the last. Angles from acos keep to that: the breaks end at 182 degrees, and the emphasis
    // breaks at 3.141593, just above the float π.
    const float* s0 = record + kRanks * sun.index;
    const float* z0 = record + kZenithStart + kRanks * zenith.index;
    float sum = 0.0f;
    for (int r = 0; r < kRanks; ++r) {
        const float sunPart = s0[r] + (s0[kRanks + r] - s0[r]) * sun.factor;
        const float zenithPart = z0[r] + (z0[kRanks + r] - z0[r]) * zenith.factor;
        sum += sunPart * zenithPart;
    }
    const float* e = record + kEmphasisStart + emphasis.index;
    const float value = (e[0] + (e[1] - e[0]) * emphasis.factor) * sum;
    return value > 0.0f ? value : 0.0f;
}

} // namespace

Dir PrgSkyModel::slerp(const Dir& a, const Dir& b, float t) {
    const float x = dot3(a, b);
    // Equal directions would divide by sin φ = 0 below.
    if (x == 1.0f) {
        return a;
    }
    if (std::fabs(x + 1.0f) > 0.0001f) {
        const float phi = std::acos(x);
        return normalize((Float4(std::sin((1.0f - t) * phi)) * a + Float4(std::sin(t * phi)) * b) *
                         Float4(1.0f / std::sqrt(1.0f - x * x)));
    }
    // Nearly opposite directions define no single arc, so the route goes by way of p, whose dot
    // product with a is 0: first from a towards p, then from t = 0.5 on from p towards b.
    const Dir p = a[0] > a[1] ? Dir(a[2], 0.0f, -a[0]) : Dir(0.0f, a[2], -a[1]);
    if (t < 0.5f) {
        return normalize(Float4(std::cos(t * kPi)) * a + Float4(std::sin(t * kPi)) * p);
    }
    return normalize(Float4(std::cos((t - 0.5f) * kPi)) * p + Float4(std::sin((t - 0.5f) * kPi)) * b);
}

void PrgSkyModel::init(const XYZ& albedo, const Dir& sunDir, const Dir& up, float turbidity, float altitude) {
    init(albedo, sunDir, up, turbidity, altitude, PrgSkyModelData::cache());
}

void PrgSkyModel::init(const XYZ& albedo, const Dir& sunDir, const Dir& up, float turbidity, float altitude,
                       PrgSkyModelData::Cache& cache) {
    m_up = up;
    m_sunDir = sunDir;
    m_altitude = std::isnan(altitude) ? 0.0f : std::clamp(altitude, 0.0f, 15000.0f);
    m_thetaH = PrgGrids::horizonZenith(m_altitude);

    // Holds for unit vectors only; the clamp merely keeps rounding from pushing the cosine out of
    // acos's range.
    float elevation = kHalfPi - std::acos(std::clamp(dot3(m_sunDir, m_up), -1.0f, 1.0f));
    m_shadowDir = Dir(0.0f, 0.0f, 0.0f);
    if (elevation < 0.0f) {
        if (elevation < kLowestElevation) {
            // Lifts a sun below the data's lowest elevation onto it, along the arc towards up.
            // Elevation -0.2 gives t = 0.1267 / 1.7708 ≈ 0.072, which leaves the sun 1.6441 from
            // the zenith. Since m_sunDir changes, the shadow direction has to be derived
            // afterwards.
            m_sunDir = slerp(m_sunDir, m_up, (kLowestElevation - elevation) / (kHalfPi - elevation));
            elevation = kLowestElevation;
        }
        // A quarter turn from the sun towards up, so this direction is perpendicular to the sun.
        // It stays zero for a sun at or above the horizon, where radiance doesn't read it.
        m_shadowDir = slerp(m_sunDir, m_up, kHalfPi / (kHalfPi - elevation));
    }

    const float visibility = visibilityFromTurbidity(turbidity);

    PrgSkyModelData::Configuration configuration;
    const float albedoLanes[3] = {albedo.x, albedo.y, albedo.z};
    for (int c = 0; c < 3; ++c) {
        // Albedo outside [0, 1] (or NaN) is taken at the nearest end of the data.
        const float a = std::isnan(albedoLanes[c]) ? 0.0f : std::clamp(albedoLanes[c], 0.0f, 1.0f);
        // i is 1 only for albedo 1, which uses the upper slice alone. Otherwise the two slices are
        // blended with a slightly bent weight: albedo 0.5 gives about 0.463.
        const int i = int(std::floor(a));
        const float f = a - float(i);
        m_channels[c].albedoFactor = i == 1 ? 0.0f : 0.1486f * f * f + 0.8508f * f + 0.0003f;
        configuration.albedoIndex[c] = i;
    }
    m_elevationCell = elevations().cell(std::clamp(elevation, kLowestElevation, kHighestElevation));
    m_sunAtOrAboveHorizon = m_elevationCell.index >= 9;
    m_visibilityCell = visibilities().cell(std::clamp(visibility, 20.0f, 131.8f));
    m_altitudeCell = altitudes().cell(m_altitude);
    // Only lower indices go into the configuration; the fractions stay in this model. Sun
    // elevation is left out, as the loaded data is indexed by the full elevation grid.
    configuration.visibilityIndex = m_visibilityCell.index;
    configuration.altitudeIndex = m_altitudeCell.index;

    m_data = cache.getOrLoad(configuration);
    for (int c = 0; c < 3; ++c) {
        // The bits of k pick the upper neighbour: 1 altitude, 2 visibility, 4 elevation, 8 albedo.
        // So k = 13 takes the upper albedo, elevation and altitude but the lower visibility. On
        // the last node std::min repeats the lower slice. The corners point into m_data, which
        // must stay held as long as they are used.
        for (int k = 0; k < 16; ++k) {
            const int ai = configuration.albedoIndex[c];
            const int albedoSlot = std::min(ai + ((k >> 3) & 1), 1) - ai;
            const int visibilitySlot = std::min(m_visibilityCell.index + ((k >> 1) & 1), 5) - m_visibilityCell.index;
            const int altitudeSlot = std::min(m_altitudeCell.index + (k & 1), 21) - m_altitudeCell.index;
            const int e = std::min(m_elevationCell.index + ((k >> 2) & 1), 29);
            m_channels[c].corners[k] = m_data->radianceCoefficients[c][albedoSlot][visibilitySlot][altitudeSlot][e];
        }
    }
    m_ready = true;
}

// Blends eight corners along altitude, then visibility, then elevation, following the bit order
// set in init; first is 0 for the lower albedo and 8 for the upper.
float PrgSkyModel::interpolate(const ChannelSlot& slot, int first, const PrgCell& sun, const PrgCell& zenith,
                               const PrgCell& emphasis) const {
    const float fAlt = m_altitudeCell.factor, fVis = m_visibilityCell.factor, fElev = m_elevationCell.factor;
    const bool altitudeCounts = fAlt >= kCounts, visibilityCounts = fVis >= kCounts;
    auto Q = [&](int k) { return reconstruct(slot.corners[first + k], sun, zenith, emphasis); };
    auto alongAltitude = [&](int k) { return altitudeCounts ? lerp(Q(k), Q(k + 1), fAlt) : Q(k); };
    float p0 = alongAltitude(0);
    if (visibilityCounts) {
        p0 = lerp(p0, alongAltitude(2), fVis);
    }
    if (fElev >= kCounts) {
        float p2 = alongAltitude(4);
        if (visibilityCounts) {
            p2 = lerp(p2, alongAltitude(6), fVis);
        }
        p0 = lerp(p0, p2, fElev);
    }
    return p0;
}

XYZ PrgSkyModel::radiance(float theta, const Dir& view) const {
    if (!m_ready || (m_altitude < 2.0f && theta >= m_thetaH)) {
        return XYZ{0.0f, 0.0f, 0.0f, 0.0f};
    }
    Dir corrected = view;
    if (m_altitude > 0.0f) {
        const float z0 = kPlanetRadius + m_altitude;
        // lift is the cosine by which the horizon dips below level at this altitude, about 0.068
        // at 15000 m. Adding it along up brings a view at the true horizon to exactly 90 degrees,
        // where the zenith breaks are dense.
        const float lift = std::sqrt(z0 * z0 - 4.0678885e13f) / z0;
        corrected = normalize(view + m_up * Float4(lift));
    }
    // The sun angle uses the uncorrected view; only the angles to up and to the shadow direction
    // use the shifted one.
    const float gamma = std::acos(std::clamp(dot3(view, m_sunDir), -1.0f, 1.0f));
    const float zeta = std::acos(std::clamp(dot3(corrected, m_up), -1.0f, 1.0f));
    const float alpha =
        m_sunAtOrAboveHorizon ? zeta : std::acos(std::clamp(dot3(corrected, m_shadowDir), -1.0f, 1.0f));
    const PrgCell sun = sunBreaks().cell(gamma);
    const PrgCell zenith = zenithBreaks().cell(alpha);
    const PrgCell emphasis = emphasisBreaks().cell(zeta);
    float out[3];
    for (int c = 0; c < 3; ++c) {
        const ChannelSlot& slot = m_channels[c];
        float a = interpolate(slot, 0, sun, zenith, emphasis);
        if (slot.albedoFactor >= kCounts) {
            a = lerp(a, interpolate(slot, 8, sun, zenith, emphasis), slot.albedoFactor);
        }
        out[c] = a;
    }
    return XYZ{out[0], out[1], out[2], 0.0f};
}

// Takes the product of path and channel factors for one visibility slot v and altitude slot h.
// Path factors depend on altitude alone, so both visibilities share them.
float PrgSkyModel::transmittanceValue(int channel, int v, int h, const PrgTransmittanceCells& cells) const {
    const float* factors = m_data->channelCoefficients[v][h][channel];
    return prgPathValue(cells, kCellsA, kCellsD, [&](int a, int d) {
        const float* path = m_data->pathCoefficients[h][d][a];
        float sum = 0.0f;
        for (int k = 0; k < kSkyFactors; ++k) {
            sum += path[k] * factors[k];
        }
        return sum;
    });
}

XYZ PrgSkyModel::transmittance(float theta, float distance) const {
    if (!m_ready) {
        return XYZ{1.0f, 1.0f, 1.0f, 0.0f};
    }
    if (m_altitude < 2.0f && theta >= m_thetaH) {
        return kMaximumTransmittance;
    }
    const PrgTransmittanceCells cells = prgTransmittanceParameters(theta, distance, m_altitude, kCellsA, kCellsD);
    float out[3];
    for (int c = 0; c < 3; ++c) {
        const float value = prgBlendSlices(m_altitudeCell.factor, m_visibilityCell.factor,
                                           [&](int v, int h) { return transmittanceValue(c, v, h, cells); });
        // Squaring comes after all blending, since the tables are interpolated in the square root:
        // a blended 0.9 gives 0.81.
        out[c] = value * value;
    }
    return XYZ{out[0], out[1], out[2], 0.0f};
}

} // namespace Norix
