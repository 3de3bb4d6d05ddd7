// The Prague sky radiance on a data file whose every record holds values of
// its own, against a float64 reconstruction in this file: the half values
// decoded from their bits, the zenith scales, the set-up cells over the
// grids, the three angle cells over the breaks and the 16 corners blended
// by altitude, visibility, elevation and albedo. Nothing of the model's own
// code is called for the expected values; only the data generator is shared.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Tintwork/SkyMap/PrgSkyModel.h"
#include "Tintwork/SkyMap/tools/SkyDataFileWriter.h"
#include "support/PrgTestData.h"

using namespace Norix;
namespace Writer = Norix::SkyDataFileWriter;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kPlanetRadius = 6378000.0;
constexpr float kLowestElevation = -0.073304f;
constexpr float kHighestElevation = 1.570796f;
constexpr double kCounts = 0.000001;

// Grids and breaks as stored: float values, radians rounded to six decimals.
const std::vector<float> kElevations = {
    -0.073304f, -0.069813f, -0.061087f, -0.05236f, -0.043633f, -0.034907f, -0.02618f, -0.017453f,
    -0.008727f, 0.0f,       0.017453f,  0.049742f, 0.091281f,  0.140499f,  0.19635f,  0.258134f,
    0.325329f,  0.397411f,  0.474206f,  0.555364f, 0.64071f,   0.730071f,  0.823097f, 0.919963f,
    1.020319f,  1.123992f,  1.230981f,  1.341111f, 1.454557f,  1.570796f};
const std::vector<float> kVisibilities = {20.0f, 27.6f, 40.0f, 59.4f, 90.0f, 131.8f};
const std::vector<float> kAltitudes = {0.0f,    1.875f,  15.0f,   50.625f, 120.0f,  234.38f, 405.0f,  643.12f,
                                       960.0f,  1366.9f, 1875.0f, 2000.0f, 2495.6f, 3240.0f, 4119.4f, 5145.0f,
                                       6328.1f, 7680.0f, 9211.9f, 10935.0f, 12861.0f, 15000.0f};

struct Run {
    double first, last, step;
};

std::vector<float> breaks(std::initializer_list<Run> runs) {
    std::vector<float> out;
    for (const Run& run : runs) {
        const int count = int(std::lround((run.last - run.first) / run.step)) + 1;
        for (int i = 0; i < count; ++i) {
            const double degrees = run.first + i * run.step;
            out.push_back(float(std::round(degrees * kPi / 180.0 * 1e6) / 1e6));
        }
    }
    return out;
}

const std::vector<float>& sunBreaks() {
    static const std::vector<float> b = breaks({{-1, 90, 0.5}, {91, 182, 1}});
    return b;
}
const std::vector<float>& zenithBreaks() {
    static const std::vector<float> b = breaks({{-2, 80, 1}, {80.5, 100, 0.5}, {101, 182, 1}});
    return b;
}
const std::vector<float>& emphasisBreaks() {
    static const std::vector<float> b = breaks({{0, 0, 1}, {87.5, 95, 0.25}, {95.5, 96, 0.5}, {97, 180, 1}});
    return b;
}

struct Cell {
    int index;
    double factor;
};

/// Upper bound over g[1..n-1]; the factor against the stored widths.
Cell cellOf(const std::vector<float>& g, double x) {
    const int n = int(g.size());
    int k = 1;
    while (k < n && !(double(g[k]) > x)) {
        ++k;
    }
    const double width = k < n ? 1.0 / (double(float(g[k] - g[k - 1]))) : 0.0;
    return Cell{k - 1, (x - double(g[k - 1])) * width};
}

/// IEEE 754 half precision from its bits.
double decodeHalf(uint16_t h) {
    const int exponent = (h >> 10) & 0x1f, mantissa = h & 0x3ff;
    double value;
    if (exponent == 0) {
        value = std::ldexp(double(mantissa), -24);
    } else if (exponent == 31) {
        value = mantissa == 0 ? INFINITY : NAN;
    } else {
        value = std::ldexp(double(mantissa + 1024), exponent - 25);
    }
    return (h & 0x8000) ? -value : value;
}

using Vec = std::array<double, 3>;
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec axpy(double a, const Vec& x, const Vec& y) { return {a * x[0] + y[0], a * x[1] + y[1], a * x[2] + y[2]}; }
Vec normalized(const Vec& v) {
    const double l = std::sqrt(dot(v, v));
    return {v[0] / l, v[1] / l, v[2] / l};
}
double angle(const Vec& a, const Vec& b) { return std::acos(std::clamp(dot(a, b), -1.0, 1.0)); }
double lerp(double a, double b, double t) { return a * (1 - t) + b * t; }

/// One radiance record at file indices, decoded from the bits the file holds.
struct RecordAt {
    int channel, albedo, v, h, e;
    double sun(int b, int r) const {
        return decodeHalf(Writer::floatToHalf(Writer::skyDistinctSun(channel, albedo, v, h, e, b, r)));
    }
    double zenith(int b, int r) const {
        const double half = decodeHalf(Writer::floatToHalf(Writer::skyDistinctZenith(channel, albedo, v, h, e, b, r)));
        return half * (1.0 / Writer::skyDistinctScale(channel, albedo, v, h, e, r));
    }
    double emphasis(int k) const {
        return decodeHalf(Writer::floatToHalf(Writer::skyDistinctEmphasis(channel, albedo, v, h, e, k)));
    }
};

/// A part of a record at a cell; the last break stands alone.
template <class At>
double along(const Cell& cell, int count, At&& at) {
    const double low = at(cell.index);
    return cell.index + 1 < count ? low + (at(cell.index + 1) - low) * cell.factor : low;
}

struct AngleCells {
    Cell sun, zenith, emphasis;
};

double reconstruct(const RecordAt& record, const AngleCells& cells) {
    double sum = 0.0;
    for (int r = 0; r < 9; ++r) {
        const double sunPart = along(cells.sun, 275, [&](int b) { return record.sun(b, r); });
        const double zenithPart = along(cells.zenith, 205, [&](int b) { return record.zenith(b, r); });
        sum += sunPart * zenithPart;
    }
    const double emphasis = along(cells.emphasis, 118, [&](int k) { return record.emphasis(k); });
    return std::max(emphasis * sum, 0.0);
}

/// The set-up of the model: cells of the parameters, the sun and the shadow direction.
struct Reference {
    Vec up{0, 0, 1};
    Vec sun, shadow{0, 0, 0};
    double altitude;
    Cell elevation, visibility, altitudeCell;
    int albedoIndex[3];
    double albedoFactor[3];
    bool sunAbove;

    Reference(const Vec& albedo, const Vec& sunDir, double turbidity, double altitudeMetres) {
        altitude = std::clamp(altitudeMetres, 0.0, 15000.0);
        sun = sunDir;
        double e = kPi / 2 - angle(sun, up);
        if (e < 0) {
            // The vertical plane through the sun: the sun at most 4.2° down, the shadow direction 90° above it.
            const Vec across = normalized(axpy(-dot(sun, up), up, sun));
            if (e < kLowestElevation) {
                e = kLowestElevation;
                sun = axpy(std::sin(e), up, {std::cos(e) * across[0], std::cos(e) * across[1], std::cos(e) * across[2]});
            }
            shadow = axpy(std::cos(e), up, {-std::sin(e) * across[0], -std::sin(e) * across[1], -std::sin(e) * across[2]});
        }
        const double visibilityKm = turbidity == 2.5 ? double(59.4f)
                                                     : 7487.0 * std::exp(-2.57796 * turbidity) +
                                                           117.1 * std::exp(-0.3604608 * turbidity);
        for (int c = 0; c < 3; ++c) {
            albedoIndex[c] = int(std::floor(albedo[c]));
            const double f = albedo[c] - albedoIndex[c];
            albedoFactor[c] = albedoIndex[c] == 1 ? 0.0 : 0.1486 * f * f + 0.8508 * f + 0.0003;
        }
        elevation = cellOf(kElevations, std::clamp(e, double(kLowestElevation), double(kHighestElevation)));
        sunAbove = elevation.index >= 9;
        visibility = cellOf(kVisibilities, std::clamp(visibilityKm, 20.0, double(131.8f)));
        altitudeCell = cellOf(kAltitudes, altitude);
    }

    PrgSkyModelData::Configuration configuration() const {
        return {{albedoIndex[0], albedoIndex[1], albedoIndex[2]}, visibility.index, altitudeCell.index};
    }

    /// Corner k of channel c: bit 0 next altitude, bit 1 next visibility, bit 2 next elevation, bit 3 next albedo.
    RecordAt corner(int c, int k) const {
        return RecordAt{c, std::min(albedoIndex[c] + ((k >> 3) & 1), 1), std::min(visibility.index + ((k >> 1) & 1), 5),
                        std::min(altitudeCell.index + (k & 1), 21), std::min(elevation.index + ((k >> 2) & 1), 29)};
    }

    double interpolate(int c, int first, const AngleCells& cells) const {
        const auto Q = [&](int k) { return reconstruct(corner(c, first + k), cells); };
        const double fAlt = altitudeCell.factor, fVis = visibility.factor, fElev = elevation.factor;
        const auto alongAltitude = [&](int k) { return fAlt >= kCounts ? lerp(Q(k), Q(k + 1), fAlt) : Q(k); };
        double p0 = alongAltitude(0);
        if (fVis >= kCounts) {
            p0 = lerp(p0, alongAltitude(2), fVis);
        }
        if (fElev >= kCounts) {
            double p2 = alongAltitude(4);
            if (fVis >= kCounts) {
                p2 = lerp(p2, alongAltitude(6), fVis);
            }
            p0 = lerp(p0, p2, fElev);
        }
        return p0;
    }

    Vec radiance(const Vec& view) const {
        Vec corrected = view;
        if (altitude > 0) {
            const double z0 = kPlanetRadius + altitude;
            corrected = normalized(axpy(std::sqrt(z0 * z0 - kPlanetRadius * kPlanetRadius) / z0, up, view));
        }
        const double gamma = angle(view, sun), zeta = angle(corrected, up);
        const double alpha = sunAbove ? zeta : angle(corrected, shadow);
        const AngleCells cells{cellOf(sunBreaks(), gamma), cellOf(zenithBreaks(), alpha), cellOf(emphasisBreaks(), zeta)};
        Vec out;
        for (int c = 0; c < 3; ++c) {
            out[c] = interpolate(c, 0, cells);
            if (albedoFactor[c] >= kCounts) {
                out[c] = lerp(out[c], interpolate(c, 8, cells), albedoFactor[c]);
            }
        }
        return out;
    }
};

Vec toVec(const Dir& d) { return {d[0], d[1], d[2]}; }
Dir unit(float x, float y, float z) {
    const float l = std::sqrt(x * x + y * y + z * z);
    return Dir(x / l, y / l, z / l);
}

} // namespace

TEST(PrgSkyRadiance, BreakGridsAsStored) {
    // The reconstruction's own break lists against the values the grids are described with.
    ASSERT_EQ(sunBreaks().size(), 275u);
    ASSERT_EQ(zenithBreaks().size(), 205u);
    ASSERT_EQ(emphasisBreaks().size(), 118u);
    EXPECT_EQ(sunBreaks()[182], 1.570796f);
    EXPECT_EQ(sunBreaks()[274], 3.176499f);
    EXPECT_EQ(zenithBreaks()[0], -0.034907f);
    EXPECT_EQ(zenithBreaks()[83], 1.40499f);
    EXPECT_EQ(emphasisBreaks()[1], 1.527163f);
    EXPECT_EQ(emphasisBreaks()[117], 3.141593f);
    // The generator's halves are exact: the decoded bits give the values back.
    for (int b : {0, 17, 274}) {
        for (int r : {0, 8}) {
            const float v = Writer::skyDistinctSun(2, 1, 3, 7, 29, b, r);
            EXPECT_EQ(decodeHalf(Writer::floatToHalf(v)), double(v));
            const float z = Writer::skyDistinctZenith(0, 0, 5, 21, 0, b, r);
            EXPECT_EQ(decodeHalf(Writer::floatToHalf(z)), double(z));
        }
    }
}

TEST(PrgSkyRadiance, DistinctRecordsFollowTheFormulas) {
    struct Case {
        const char* name;
        float albedo[3];
        Dir sun;
        float turbidity, altitude;
    };
    // Between grid values on every axis, on grid values (factor 0), the three
    // albedo cases (0: the 0.0003 share of the next slice, between, exactly 1),
    // a sun below the horizon (the shadow angle) and one raised to -4.2°.
    const Case cases[] = {
        {"between every grid value", {0.2f, 0.5f, 0.9f}, unit(0.6f, 0.3f, 0.9f), 3.0f, 700.0f},
        {"on the grids, albedo 0 and 1", {0.0f, 1.0f, 0.35f}, unit(-0.2f, 0.9f, 0.35f), 2.5f, 0.0f},
        {"high, hazy, high up", {0.7f, 0.1f, 0.0f}, unit(0.1f, -0.2f, 0.97f), 6.3f, 9800.0f},
        {"sun 2.2° down", {0.4f, 0.4f, 0.4f}, unit(std::cos(-0.0384f), 0.0f, std::sin(-0.0384f)), 2.0f, 0.0f},
        {"sun 10° down, raised", {0.3f, 0.6f, 1.0f}, unit(0.0f, std::cos(-0.1745f), std::sin(-0.1745f)), 4.0f, 150.0f},
    };
    const Dir views[] = {unit(0.1f, 0.2f, 0.97f), unit(0.6f, 0.25f, 0.75f), unit(-0.7f, 0.4f, 0.3f),
                         unit(0.2f, 0.95f, 0.08f), unit(-0.3f, -0.9f, 0.021f), unit(0.95f, -0.1f, 0.3f)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reference reference({c.albedo[0], c.albedo[1], c.albedo[2]}, toVec(c.sun), c.turbidity, c.altitude);
        SkyTest::PrgTestFiles files(Writer::distinct(0.5f), Writer::constant(0.5f), {reference.configuration()}, {});
        PrgSkyModel model;
        model.init(XYZ{c.albedo[0], c.albedo[1], c.albedo[2], 0.0f}, c.sun, Dir(0, 0, 1),
                   c.turbidity, c.altitude, files.skyCache);
        ASSERT_TRUE(model.data()->loaded());
        ASSERT_EQ(model.data()->configuration(), reference.configuration());
        for (const Dir& view : views) {
            const Vec expected = reference.radiance(toVec(view));
            const XYZ got = model.radiance(std::acos(view[2]), view);
            const float lanes[3] = {got.x, got.y, got.z};
            for (int lane = 0; lane < 3; ++lane) {
                EXPECT_NEAR(lanes[lane], expected[lane], 5e-5 * std::fabs(expected[lane]))
                    << "view " << view[0] << " " << view[1] << " " << view[2] << ", lane " << lane;
            }
        }
    }
}
