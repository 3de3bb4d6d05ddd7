/*
 * Builds the fixed grids once and finds where a value falls in them, as a lower index plus a
 * fraction. Each accessor keeps its table in a function-local static, so the returned reference
 * stays valid until the program's statics are destroyed, and first use is thread-safe. The second
 * half traces a ray through a spherical planet and atmosphere and turns its end point into two
 * cells whose nodes are spaced by a power law. Callers use the resulting cells to weight
 * neighbouring table entries.
 */
#include "Tintwork/SkyMap/PrgGrids.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace Norix {

namespace {

// Owns a grid's numbers together with the PrgGrid that views them. The spans point into this very
// object, so a copy's grid would still refer to the original's arrays; the accessors therefore
// build each table in place.
template <size_t N>
struct GridTable {
    std::array<float, N> values{};
    std::array<float, N + 1> reciprocals{};
    PrgGrid grid;

    explicit GridTable(const std::array<float, N>& g) : values(g) {
        reciprocals[0] = 0.0f;
        for (size_t i = 1; i < N; ++i) {
            reciprocals[i] = 1.0f / (values[i] - values[i - 1]);
        }
        // A zero width past the end makes the factor 0 at and above the last node, so no neighbour
        // gets any weight there.
        reciprocals[N] = 0.0f;
        grid = PrgGrid{values, reciprocals};
    }
};

/// Degrees rounded to six decimals of radians, as the grids store them.
float radians6(double degrees) {
    return float(std::round(degrees * std::numbers::pi / 180.0 * 1.0e6) / 1.0e6);
}

// Expands runs of {first, last, step} in degrees. The 1e-9 keeps a run's last value despite
// rounding, and at() throws if the runs yield more than N values. For the sun breaks 183 + 92 =
// 275.
template <size_t N>
std::array<float, N> breaks(std::initializer_list<std::array<double, 3>> runs) {
    std::array<float, N> out{};
    size_t i = 0;
    for (const auto& run : runs) {
        for (double deg = run[0]; deg <= run[1] + 1e-9; deg += run[2]) {
            out.at(i++) = radians6(deg);
        }
    }
    return out;
}

} // namespace

PrgCell PrgGrid::cell(float x) const {
    if (std::isnan(x)) {
        return PrgCell{0.0f, 0};
    }
    const size_t n = values.size();
    // The search starts at entry 1, so position - 1 is never negative. Visibility 50 stops at 59.4
    // (position 3) and gives index 2 and factor 10 / 19.4 ≈ 0.515; a value equal to a node gives
    // that node with factor 0.
    const float* k = std::upper_bound(values.data() + 1, values.data() + n, x);
    const size_t position = size_t(k - values.data());
    return PrgCell{(x - values[position - 1]) * reciprocals[position], int(position - 1)};
}

namespace PrgGrids {

const PrgGrid& elevations() {
    // Entry 9 must stay the 0: PrgSkyModel::init takes index 9 or more as a sun at or above the
    // horizon.
    static const GridTable<30> table({-0.073304f, -0.069813f, -0.061087f, -0.05236f, -0.043633f, -0.034907f, -0.02618f,
                                      -0.017453f, -0.008727f, 0.0f, 0.017453f, 0.049742f, 0.091281f, 0.140499f, 0.19635f,
                                      0.258134f, 0.325329f, 0.397411f, 0.474206f, 0.555364f, 0.64071f, 0.730071f,
                                      0.823097f, 0.919963f, 1.020319f, 1.123992f, 1.230981f, 1.341111f, 1.454557f,
                                      1.570796f});
    return table.grid;
}

const PrgGrid& visibilities() {
    static const GridTable<6> table({20.0f, 27.6f, 40.0f, 59.4f, 90.0f, 131.8f});
    return table.grid;
}

const PrgGrid& altitudes() {
    static const GridTable<22> table({0.0f, 1.875f, 15.0f, 50.625f, 120.0f, 234.38f, 405.0f, 643.12f, 960.0f, 1366.9f,
                                      1875.0f, 2000.0f, 2495.6f, 3240.0f, 4119.4f, 5145.0f, 6328.1f, 7680.0f, 9211.9f,
                                      10935.0f, 12861.0f, 15000.0f});
    return table.grid;
}

const PrgGrid& sunBreaks() {
    static const GridTable<275> table(breaks<275>({{-1.0, 90.0, 0.5}, {91.0, 182.0, 1.0}}));
    return table.grid;
}

const PrgGrid& zenithBreaks() {
    static const GridTable<205> table(breaks<205>({{-2.0, 80.0, 1.0}, {80.5, 100.0, 0.5}, {101.0, 182.0, 1.0}}));
    return table.grid;
}

const PrgGrid& emphasisBreaks() {
    static const GridTable<118> table(
        breaks<118>({{0.0, 0.0, 1.0}, {87.5, 95.0, 0.25}, {95.5, 96.0, 0.5}, {97.0, 180.0, 1.0}}));
    return table.grid;
}

float visibilityFromTurbidity(float turbidity) {
    // The formula gives about 59.45 at 2.5; returning 59.4 lands exactly on a grid node, so no
    // second visibility is blended in.
    if (turbidity == 2.5f || std::isnan(turbidity)) {
        return 59.4f;
    }
    return 7487.0f * std::exp(-2.57796f * turbidity) + 117.1f * std::exp(-0.3604608f * turbidity);
}

float horizonZenith(float altitude) {
    return float(std::numbers::pi) - std::asin(kPlanetRadius / (kPlanetRadius + altitude));
}

} // namespace PrgGrids

namespace {

// Distance along the ray (s, c) from height z0 to a sphere around the origin. With both crossings
// ahead it returns the nearer one, from inside the sphere the exit; a negative result means a
// miss, a graze or a sphere behind.
float intersectSphere(float s, float c, float z0, float radius) {
    const float A = s * s + c * c;
    const float B = 2.0f * z0 * c;
    const float C = z0 * z0 - radius * radius;
    const float D = B * B - 4.0f * A * C;
    if (D <= 0.0f) {
        return -1.0f;
    }
    const float root = std::sqrt(D);
    const float t1 = (root - B) * (0.5f / A);
    const float t2 = (-B - root) * (0.5f / A);
    return (t1 > 0.0f && t2 > 0.0f) ? std::min(t1, t2) : std::max(t1, t2);
}

// Nodes are evenly spaced in the parameter, but the factor is linear in its power, undoing the
// root the caller took. With 4 cells, Power 3 and parameter 0.6, the index is 2 and the factor
// (0.216 - 0.125) / (0.421875 - 0.125) ≈ 0.307.
template <int Power>
PrgCell powerCell(double parameter, int cells) {
    auto pw = [](double x) { return Power == 3 ? x * x * x : x * x * x * x; };
    double scaled = cells * parameter;
    // The negation also catches NaN, which must not reach the int conversion.
    if (!(scaled >= 0.0)) {
        scaled = 0.0;
    }
    const int index = int(std::min(scaled, double(cells - 1)));
    if (index >= cells - 1) {
        return PrgCell{0.0f, index};
    }
    const double lo = double(index) / cells, hi = double(index + 1) / cells;
    const double factor = std::clamp((pw(parameter) - pw(lo)) / (pw(hi) - pw(lo)), 0.0, 1.0);
    return PrgCell{float(factor), index};
}

} // namespace

PrgTransmittanceCells prgTransmittanceParameters(float theta, float distance, float altitude, int cellsA, int cellsD) {
    using namespace PrgGrids;
    const float s = std::sin(theta), c = std::cos(theta);
    const float z0 = kPlanetRadius + altitude;
    constexpr float kTop = kPlanetRadius + 100000.0f;
    float m;
    // Floats near 6378000 are 0.5 apart, so this close to the ground the angle decides instead: a
    // downward ray has length 0.
    if (altitude >= 0.3f) {
        m = intersectSphere(s, c, z0, kPlanetRadius);
        if (!(m >= 0.0f)) {
            m = intersectSphere(s, c, z0, kTop);
        }
    } else {
        m = theta > float(std::numbers::pi / 2) ? 0.0f : intersectSphere(s, c, z0, kTop);
    }
    m = std::min(m, distance);
    // The end point relative to the planet's centre, in double because the end altitude is a small
    // difference of two large radii.
    const double x = double(m) * s, z = double(m) * c + z0;
    const double r = std::sqrt(x * x + z * z);
    const double planetAngle = std::acos(z / r);
    const double endAltitude = std::clamp(r - double(kPlanetRadius), 0.0, 100000.0);
    const double aParameter = std::cbrt(endAltitude * 0.00001);
    const double dParameter = std::min(1.0, std::pow(planetAngle * 4.058479843814068, 0.25));
    // The powers must match the cube root and fourth root taken above.
    return PrgTransmittanceCells{powerCell<3>(aParameter, cellsA), powerCell<4>(dParameter, cellsD)};
}

} // namespace Norix
