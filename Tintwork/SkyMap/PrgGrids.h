#pragma once
// The parameter grids and angle breaks of the Prague sky and sun models,
// their reciprocal-width tables, the cell lookup and the transmittance path
// parameters that both models share.

#include <span>

#include "Tintwork/Export.h"

namespace Norix {

/// A position in a grid: the lower index and the fraction towards the next.
struct PrgCell {
    float factor = 0.0f;
    int index = 0;
};

/// A grid g of n values and its n + 1 reciprocal widths (entry i is
/// 1 / (g[i] − g[i − 1]), entry n is 0).
struct PrgGrid {
    std::span<const float> values;
    std::span<const float> reciprocals;
    /// Upper-bound lookup: values below g[0] give index 0 and a negative
    /// factor; not-a-number gives index 0 and factor 0.
    TINTWORK_API PrgCell cell(float x) const;
};

namespace PrgGrids {
TINTWORK_API const PrgGrid& elevations();    ///< 30 sun elevations, radians
TINTWORK_API const PrgGrid& visibilities();  ///< 6 visibilities, km
TINTWORK_API const PrgGrid& altitudes();     ///< 22 altitudes, m
TINTWORK_API const PrgGrid& sunBreaks();     ///< 275 sun-angle breaks
TINTWORK_API const PrgGrid& zenithBreaks();  ///< 205 zenith-angle breaks
TINTWORK_API const PrgGrid& emphasisBreaks();  ///< 118 emphasis breaks

inline constexpr float kPlanetRadius = 6378000.0f;
inline constexpr float kLowestElevation = -0.073304f;
inline constexpr float kHighestElevation = 1.570796f;
inline constexpr float kUnbounded = 3.4028235e38f;

/// Visibility in km from turbidity (59.4 at exactly 2.5 or for NaN), not clamped.
TINTWORK_API float visibilityFromTurbidity(float turbidity);
/// The zenith angle of the horizon seen from `altitude` metres.
TINTWORK_API float horizonZenith(float altitude);
} // namespace PrgGrids

struct PrgTransmittanceCells {
    PrgCell a;
    PrgCell d;
};

/// The altitude-parameter and distance-parameter cells of a ray of zenith
/// angle θ over `distance` metres seen from `altitude`.
TINTWORK_API PrgTransmittanceCells prgTransmittanceParameters(float theta, float distance, float altitude, int cellsA,
                                                             int cellsD);

} // namespace Norix

namespace Norix {

/// One transmittance value over the path cells: `dot(a, d)` gives the
/// product of path and channel factors at a grid corner; corners beyond the
/// grid are not fetched (their weight is 0 there).
template <class Dot>
float prgPathValue(const PrgTransmittanceCells& cells, int cellsA, int cellsD, Dot&& dot) {
    auto V = [&](int a, int d) { return a < cellsA && d < cellsD ? dot(a, d) : 0.0f; };
    auto lerp = [](float x, float y, float t) { return x * (1.0f - t) + y * t; };
    const int ja = cells.a.index, jd = cells.d.index;
    const float low = lerp(V(ja, jd), V(ja, jd + 1), cells.d.factor);
    float value = low > 0.0f ? low : 0.0f;
    if (cells.a.factor > 0.0f) {
        const float high = lerp(V(ja + 1, jd), V(ja + 1, jd + 1), cells.d.factor);
        value = lerp(value, high > 0.0f ? high : 0.0f, cells.a.factor);
    }
    return value;
}

/// U(visibility slot, altitude slot) blended over the loaded slices; a
/// factor counts when it is above 0, so a last slice is never read.
template <class Slice>
float prgBlendSlices(float altitudeFactor, float visibilityFactor, Slice&& U) {
    auto lerp = [](float x, float y, float t) { return x * (1.0f - t) + y * t; };
    float value = U(0, 0);
    if (altitudeFactor > 0.0f) {
        value = lerp(value, U(0, 1), altitudeFactor);
    }
    if (visibilityFactor > 0.0f) {
        float w = U(1, 0);
        if (altitudeFactor > 0.0f) {
            w = lerp(w, U(1, 1), altitudeFactor);
        }
        value = lerp(value, w, visibilityFactor);
    }
    return value;
}

} // namespace Norix
