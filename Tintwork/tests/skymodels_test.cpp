// The sky and sun models: the Prague grids and models on constant data
// files, the Prague sun, Hosek-Wilkie, Preetham and rawafake.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "Tintwork/SkyMap/AnalyticSkyModels.h"
#include "Tintwork/SkyMap/HosekTables.h"
#include "Tintwork/SkyMap/PreethamTables.h"
#include "Tintwork/SkyMap/PrgSkyModel.h"
#include "Tintwork/SkyMap/PrgSunModel.h"
#include "Tintwork/SkyMap/tools/SkyDataFileWriter.h"
#include "support/PrgTestData.h"

using namespace Norix;
namespace Writer = Norix::SkyDataFileWriter;
using SkyTest::ConstantData;

namespace {

// NaN compares false with everything, so a clamp or a cell search written with plain comparisons
// can let it through to an index. The cases below pass it as angle, turbidity, altitude, albedo,
// direction and wavelength.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const Dir kUp(0.0f, 0.0f, 1.0f);

// Normalises by the length, so the three arguments must not all be zero: 0 / 0 would give a
// direction of NaNs. The cases can then state a direction by its slope, such as (1, 0, 0.2), and
// still hand the models a unit vector.
Dir unit(float x, float y, float z) {
    const float l = std::sqrt(x * x + y * y + z * z);
    return Dir(x / l, y / l, z / l);
}

// The loader returns an error instead of data. Set-up can then be tested without a data file, and
// lookups show the values the models fall back to.
PrgSkyModelData::Cache missingSky() {
    return PrgSkyModelData::Cache([]() -> SkyDataFileResult { return Unexpected(String(u"missing")); });
}

} // namespace

// A grid keeps one more reciprocal than it has values. Entry i is 1 / (values[i] - values[i - 1]),
// and the extra last entry is 0, so a position at the last value gets factor 0 and no division by
// a cell width that does not exist.
TEST(PrgGrids, HoldTheirValuesAndReciprocals) {
    struct Case {
        const char* name;
        const PrgGrid& grid;
        size_t count;
        float first, last;
    };
    for (const Case& c : {Case{"elevations", PrgGrids::elevations(), 30, -0.073304f, 1.570796f},
                          {"visibilities", PrgGrids::visibilities(), 6, 20.0f, 131.8f},
                          {"altitudes", PrgGrids::altitudes(), 22, 0.0f, 15000.0f},
                          {"sun breaks", PrgGrids::sunBreaks(), 275, -0.017453f, 3.176499f},
                          {"zenith breaks", PrgGrids::zenithBreaks(), 205, -0.034907f, 3.176499f},
                          {"emphasis breaks", PrgGrids::emphasisBreaks(), 118, 0.0f, 3.141593f}}) {
        SCOPED_TRACE(c.name);
        // Both sizes are asserted, not just expected, because front(), back() and the [1] reads
        // below are undefined on vectors that are too short.
        ASSERT_EQ(c.grid.values.size(), c.count);
        ASSERT_EQ(c.grid.reciprocals.size(), c.count + 1);
        EXPECT_EQ(c.grid.values.front(), c.first);
        EXPECT_EQ(c.grid.values.back(), c.last);
        EXPECT_EQ(c.grid.reciprocals.back(), 0.0f);
        // Exact equality holds because the test repeats the same float expression. A reciprocal
        // taken in double and then rounded could differ in the last bit.
        EXPECT_EQ(c.grid.reciprocals[1], 1.0f / (c.grid.values[1] - c.grid.values[0]));
    }
    // Single entries inside the long tables are pinned as well, since a dropped or doubled entry
    // could leave both ends right while shifting what lies between.
    EXPECT_EQ(PrgGrids::sunBreaks().values[182], 1.570796f);   // 90°, the end of the half-degree run
    EXPECT_EQ(PrgGrids::zenithBreaks().values[83], 1.40499f);  // 80.5°
    EXPECT_EQ(PrgGrids::emphasisBreaks().values[1], 1.527163f);  // 87.5°
    // Index 9 is the horizon, so the nine entries before it, starting at -0.073304 (about -4.2°),
    // serve a sun that has already set.
    EXPECT_EQ(PrgGrids::elevations().values[9], 0.0f);
}

// A cell is an index and a fraction of the way to the next grid value. 2000 m is value 11 and
// 1937.5 m lies halfway through cell 10, so that cell starts at 1875 m: (1937.5 - 1875) / 125 =
// 0.5. A position exactly on a grid value belongs to the cell that starts there with factor 0, not
// to the one before with factor 1.
TEST(PrgGrids, CellLookup) {
    struct Case {
        const char* name;
        const PrgGrid& grid;
        float x;
        int index;
        float factor;
    };
    for (const Case& c : {Case{"turbidity 2.5", PrgGrids::visibilities(), PrgGrids::visibilityFromTurbidity(2.5f), 3, 0.0f},
                          {"NaN turbidity", PrgGrids::visibilities(), PrgGrids::visibilityFromTurbidity(kNaN), 3, 0.0f},
                          {"last visibility", PrgGrids::visibilities(), 131.8f, 5, 0.0f},
                          {"last altitude", PrgGrids::altitudes(), 15000.0f, 21, 0.0f},
                          {"first altitude", PrgGrids::altitudes(), 0.0f, 0, 0.0f},
                          {"2000 m", PrgGrids::altitudes(), 2000.0f, 11, 0.0f},
                          {"mid altitude", PrgGrids::altitudes(), 1937.5f, 10, 0.5f},
                          {"elevation 0", PrgGrids::elevations(), 0.0f, 9, 0.0f},
                          {"NaN", PrgGrids::zenithBreaks(), kNaN, 0, 0.0f}}) {
        // NaN must give a usable cell, index 0 with factor 0. A NaN factor would spread through
        // the later blends even with a valid index.
        const PrgCell cell = c.grid.cell(c.x);
        EXPECT_EQ(cell.index, c.index) << c.name;
        EXPECT_FLOAT_EQ(cell.factor, c.factor) << c.name;
    }
    // The lookup does not clamp below the grid: -1 m gives a negative factor, which extrapolates.
    // A caller that needs a factor from 0 to 1 has to limit the position first.
    EXPECT_LT(PrgGrids::altitudes().cell(-1.0f).factor, 0.0f);
    // The horizon angle is measured from the zenith and grows with altitude: 90° on the ground and
    // about 93.9° at 15000 m, where the observer sees past the horizontal plane.
    EXPECT_FLOAT_EQ(PrgGrids::horizonZenith(0.0f), float(std::numbers::pi / 2));
    EXPECT_FLOAT_EQ(PrgGrids::horizonZenith(15000.0f), 1.6393125f);
}

TEST(PrgGrids, TransmittanceParameters) {
    // Straight up: no planet angle, the d cell is 0 with factor 0.
    PrgTransmittanceCells up = prgTransmittanceParameters(0.0f, PrgGrids::kUnbounded, 0.0f, 172, 202);
    // A vertical path has no horizontal extent, so d has to come out as exactly 0 here and not as
    // the result of 0 / 0.
    EXPECT_EQ(up.d.index, 0);
    EXPECT_EQ(up.d.factor, 0.0f);
    // 171 is the last index of an axis with 172 entries, the first of the two sizes passed in.
    EXPECT_EQ(up.a.index, 171);  // to the top of the atmosphere
    // Below the horizon at the ground the path has length 0.
    PrgTransmittanceCells down = prgTransmittanceParameters(2.0f, PrgGrids::kUnbounded, 0.0f, 172, 202);
    // The distance is unbounded here too, yet the path does not reach the last cell: from altitude
    // 0 a zenith angle of 2.0, beyond π/2, meets the ground at once.
    EXPECT_EQ(down.a.index, 0);
    EXPECT_EQ(down.d.index, 0);
    // A short path ends low: its altitude cell stays near the start.
    PrgTransmittanceCells shortPath = prgTransmittanceParameters(1.0f, 1000.0f, 500.0f, 172, 202);
    // 1000 m at zenith angle 1.0 climbs about 1000 · cos 1 = 540 m, so the path ends near 1040 m.
    // The 60 is a loose upper bound, not a computed index.
    EXPECT_LT(shortPath.a.index, 60);
    EXPECT_GE(shortPath.a.factor, 0.0f);
    EXPECT_LE(shortPath.a.factor, 1.0f);
    // This path is slanted, so unlike the two before it the path covers some distance along the
    // planet and d must leave cell 0.
    EXPECT_GT(shortPath.d.index, 0);
}

TEST(PrgSkyModel, ConstantDataGiveTheirReconstruction) {
    // Halves of 0.5 with zenith scales 1: each record reconstructs to
    // 0.5 · 9 · 0.25; each transmittance value to (8 · 0.25)².
    const PrgSkyModelData::Configuration cells[] = {{{0, 0, 0}, 3, 0}, {{1, 1, 1}, 3, 0}, {{0, 0, 0}, 3, 8}};
    // The cases below need these three configurations: turbidity 2.5 is visibility index 3, an
    // albedo of 1 uses albedo index 1 where smaller ones use 0, and the 960 m case uses altitude
    // index 8. A new case with other cells needs its configuration added here.
    ConstantData data(0.5f, {cells[0], cells[1], cells[2]});
    struct Case {
        const char* name;
        XYZ albedo;
        Dir sun;
        float altitude;
    };
    for (const Case& c : {Case{"sun high", XYZ{0.2f, 0.2f, 0.2f, 0}, unit(0.3f, 0.1f, 0.9f), 0.0f},
                          {"albedo 1", XYZ{1.0f, 1.0f, 1.0f, 0}, unit(0.3f, 0.1f, 0.9f), 0.0f},
                          {"sun below the horizon", XYZ{0.5f, 0.5f, 0.5f, 0}, unit(1.0f, 0.0f, -0.03f), 0.0f},
                          {"960 m", XYZ{0.0f, 0.0f, 0.0f, 0}, unit(0.0f, 1.0f, 0.2f), 960.0f}}) {
        SCOPED_TRACE(c.name);
        PrgSkyModel model;
        model.init(c.albedo, c.sun, kUp, 2.5f, c.altitude, data.skyCache);
        ASSERT_TRUE(model.ready());
        // Asserted first because data that failed to load still give a radiance, 9 instead of
        // 1.125, which would look like a wrong reconstruction and not like a missing
        // configuration.
        ASSERT_TRUE(model.data()->loaded());
        for (const Dir& view : {unit(0.0f, 0.0f, 1.0f), unit(1.0f, 0.0f, 0.2f), unit(-0.5f, 0.5f, 0.1f)}) {
            // Zenith angle and view are separate arguments and have to agree. acos(view[2]) is
            // right only because the view has unit length and up is +z.
            const XYZ radiance = model.radiance(std::acos(view[2]), view);
            // With constant data the direction must not matter. The same 1.125 in three views
            // shows that the blend weights add up to 1 wherever the view falls in the grids.
            EXPECT_FLOAT_EQ(radiance.x, 1.125f);
            EXPECT_FLOAT_EQ(radiance.z, 1.125f);
        }
        const XYZ t = model.transmittance(0.7f, PrgGrids::kUnbounded);
        EXPECT_FLOAT_EQ(t.x, 4.0f);
        EXPECT_FLOAT_EQ(t.y, 4.0f);
        // The fourth lane carries no colour and must stay exactly 0.
        EXPECT_EQ(t.w, 0.0f);
    }
}

TEST(PrgSkyModel, BelowTheHorizonAtTheGround) {
    ConstantData data(0.5f, {PrgSkyModelData::Configuration{{0, 0, 0}, 3, 0}});
    PrgSkyModel model;
    model.init(XYZ{0.3f, 0.3f, 0.3f, 0}, unit(0.2f, 0.0f, 1.0f), kUp, 2.5f, 0.0f, data.skyCache);
    // Compared exactly, because the next call passes this same angle to land on the boundary
    // itself.
    EXPECT_EQ(model.horizonZenith(), float(std::numbers::pi / 2));
    // The horizon angle already counts as below the horizon, so the result is 0 where the constant
    // data would give 1.125. A strict greater-than test in the model would let this view through.
    const XYZ r = model.radiance(float(std::numbers::pi / 2), unit(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(r.y, 0.0f);
    const XYZ t = model.transmittance(2.0f, 10.0f);
    // A path of length 0 does not read the data, which would give 4 in each lane. It loses no
    // light, but only y is exactly 1; x and z are slightly above it, so code must not take 1 in
    // all three lanes as the value for no loss.
    EXPECT_EQ(t.x, 1.0058254f);
    EXPECT_EQ(t.y, 1.0f);
    EXPECT_EQ(t.z, 1.015046f);
}

// Cells and factors follow from the inputs alone, so they are valid even though the cache fails to
// load. The three albedo lanes differ to show that each gets its own index and factor.
TEST(PrgSkyModel, SetUpCells) {
    auto cache = missingSky();
    PrgSkyModel model;
    model.init(XYZ{0.0f, 1.0f, 0.5f, 0}, unit(0.0f, 1.0f, 1.0f), kUp, 2.5f, 15000.0f, cache);
    // The factor is 0.1486·a² + 0.8508·a + 0.0003. Albedo 0 therefore gives 0.0003 and not 0, and
    // albedo 0.5 gives 0.03715 + 0.4254 + 0.0003 = 0.46285.
    EXPECT_FLOAT_EQ(model.albedoFactor(0), 0.0003f);
    // Albedo 1 moves to index 1 with factor 0 instead of keeping index 0 with a factor near 1, so
    // a single record is enough for it.
    EXPECT_EQ(model.albedoFactor(1), 0.0f);
    EXPECT_FLOAT_EQ(model.albedoFactor(2), 0.1486f * 0.25f + 0.8508f * 0.5f + 0.0003f);
    EXPECT_EQ(model.data()->configuration().albedoIndex[1], 1);
    EXPECT_EQ(model.visibilityCell().index, 3);
    EXPECT_EQ(model.visibilityCell().factor, 0.0f);
    EXPECT_EQ(model.altitudeCell().index, 21);
    EXPECT_EQ(model.altitudeCell().factor, 0.0f);
    EXPECT_TRUE(model.sunAtOrAboveHorizon());
    // Sun and up both lie in the plane x = 0, so a shadow direction at right angles to the sun on
    // the zenith's side stays in that plane.
    EXPECT_EQ(model.shadowDir()[0], 0.0f);
    EXPECT_FLOAT_EQ(model.horizonZenith(), 1.6393125f);
}

// The elevation grid starts at -0.073304, about -4.2°. A sun at -2° is inside it, while -30° and
// the nadir have to be lifted to its edge. The nadir is the hard case: it has no azimuth, so the
// lifted sun needs one chosen for it, and both directions must still be usable.
TEST(PrgSkyModel, ALowSunIsRaisedAndCastsItsShadowDirection) {
    auto cache = missingSky();
    struct Case {
        const char* name;
        Dir sun;
    };
    for (const Case& c : {Case{"-2°", unit(1.0f, 0.0f, std::tan(-0.0349f))}, {"-30°", unit(1.0f, 0.0f, -0.57735f)},
                          {"nadir", Dir(0.0f, 0.0f, -1.0f)}}) {
        SCOPED_TRACE(c.name);
        PrgSkyModel model;
        model.init(XYZ{}, c.sun, kUp, 3.0f, 0.0f, cache);
        // Lifting the sun must not make it count as risen: it still lies below the horizon.
        EXPECT_FALSE(model.sunAtOrAboveHorizon());
        const float elevation = float(std::numbers::pi / 2) - std::acos(dot3(model.sunDir(), kUp));
        // The 1e-5 allows for the rounding of the dot product and acos.
        EXPECT_GE(elevation, -0.073304f - 1e-5f);
        EXPECT_NEAR(dot3(model.shadowDir(), model.sunDir()), 0.0f, 1e-4f);  // 90° away from the sun
        EXPECT_GT(dot3(model.shadowDir(), kUp), 0.99f);                    // on the zenith's side
        EXPECT_NEAR(length3(model.shadowDir()), 1.0f, 1e-5f);
    }
}

// Without data the model computes on ones, so the usual formulas give 9 · 1 · 1 = 9 for radiance
// and (8 · 1)² = 64 for transmittance. These numbers are the sign of the fallback in the checks
// below.
TEST(PrgSkyModel, MissingDataAndNaNInputs) {
    auto cache = missingSky();
    PrgSkyModel model;
    model.init(XYZ{0.2f, 0.2f, 0.2f, 0}, unit(0.0f, 0.3f, 1.0f), kUp, kNaN, 100.0f, cache);
    EXPECT_FALSE(model.data()->loaded());
    const XYZ r = model.radiance(0.5f, unit(0.0f, std::sin(0.5f), std::cos(0.5f)));
    EXPECT_FLOAT_EQ(r.y, 9.0f);  // the fill of ones
    EXPECT_FLOAT_EQ(model.transmittance(0.5f, PrgGrids::kUnbounded).y, 64.0f);
    EXPECT_EQ(model.visibilityCell().index, 3);  // NaN turbidity: 59.4 km

    // A NaN angle or view finds the first cells, inside the data.
    EXPECT_FLOAT_EQ(model.radiance(kNaN, Dir(kNaN, 0.0f, 1.0f)).y, 9.0f);
    EXPECT_FLOAT_EQ(model.transmittance(kNaN, 5.0f).y, 64.0f);
    // Only the absence of NaN is required for a NaN distance; no particular value is promised.
    EXPECT_FALSE(std::isnan(model.transmittance(0.5f, kNaN).y));

    PrgSkyModel nanSun;
    // Every kind of bad input at once: NaN sun, up and altitude, and albedos that are NaN, above 1
    // and below 0. One NaN factor would reach the result even over constant ones, so the exact 9
    // in each lane shows that the cells as well as their factors are finite.
    nanSun.init(XYZ{kNaN, 2.0f, -1.0f, 0}, Dir(kNaN, kNaN, kNaN), Dir(kNaN, 0.0f, 0.0f), 3.0f, kNaN, cache);
    const XYZ firstCells = nanSun.radiance(0.3f, unit(0.0f, std::sin(0.3f), std::cos(0.3f)));
    EXPECT_FLOAT_EQ(firstCells.x, 9.0f);
    EXPECT_FLOAT_EQ(firstCells.y, 9.0f);
    EXPECT_FLOAT_EQ(firstCells.z, 9.0f);
    // A NaN altitude is the ground: its horizon is at 90° and below it the sky is dark.
    EXPECT_EQ(nanSun.horizonZenith(), float(std::numbers::pi / 2));
    // The angle 2.0 lies beyond π/2, so the dark branch has to be taken before the fill of ones
    // could give 9.
    EXPECT_EQ(nanSun.radiance(2.0f, unit(0.0f, std::sin(2.0f), std::cos(2.0f))).y, 0.0f);
}

// The constant data give (8 · 0.25)² = 4, more than real air could transmit. A clamp to 1 inside
// the model would hide such values, so the test pins that they pass through.
TEST(PrgSkyModel, TransmittanceAboveOneIsKept) {
    ConstantData data(0.5f, {PrgSkyModelData::Configuration{{0, 0, 0}, 3, 0}});
    PrgSkyModel model;
    model.init(XYZ{}, kUp, kUp, 2.5f, 0.0f, data.skyCache);
    EXPECT_GT(model.transmittance(0.2f, PrgGrids::kUnbounded).x, 1.0f);
}

TEST(PrgSunModel, RadianceInBands) {
    // Constant 0.5: each band value is 12 · 0.25 = 3, squared 9.
    ConstantData data(0.5f, {}, {PrgSunModelData::Configuration{3, 0}});
    PrgSunModel model;
    model.init(2.5f, 0.0f, data.sunCache);
    ASSERT_TRUE(model.data()->loaded());
    // The range is half open: 320 nm is inside, 760 nm is not. 830 nm still has an entry in the
    // solar table but gives 0, because the bands end earlier. A NaN wavelength also gives 0.
    const float wavelengths[] = {319.9f, 320.0f, 400.5f, 759.9f, 760.0f, kNaN, 830.0f};
    float out[std::size(wavelengths)];
    model.sunRadiance(0.3f, wavelengths, out);
    // The solar entry is that of the whole nanometre below: 400.5 reads 400 nm and 759.9 reads 759
    // nm, with no blending between neighbours.
    const float expected[] = {0.0f, 9.0f * 11860.4f, 9.0f * 24062.1f, 9.0f * 17447.4f, 0.0f, 0.0f, 0.0f};
    for (size_t i = 0; i < std::size(out); ++i) {
        EXPECT_FLOAT_EQ(out[i], expected[i]) << wavelengths[i];
    }
    // As for the sky, the horizon angle itself is already dark.
    model.sunRadiance(model.horizonZenith(), wavelengths, out);
    for (float v : out) {
        EXPECT_EQ(v, 0.0f);
    }
    model.sunRadiance(kNaN, wavelengths, out);
    // The previous call left zeros in the buffer, so this value can only come from the call with
    // the NaN angle.
    EXPECT_FLOAT_EQ(out[1], expected[1]);  // a NaN angle finds the first cells

    PrgSunModel atNaN;
    atNaN.init(2.5f, kNaN, data.sunCache);  // a NaN altitude is the ground
    // One wavelength, 320 nm, goes in, and its result lands in out[0]; that is why it is compared
    // with expected[1] below.
    atNaN.sunRadiance(0.3f, std::span(wavelengths + 1, 1), std::span(out, 1));
    EXPECT_FLOAT_EQ(out[0], expected[1]);
    atNaN.sunRadiance(2.0f, std::span(wavelengths + 1, 1), std::span(out, 1));
    EXPECT_EQ(out[0], 0.0f);  // below its horizon

    PrgSunModelData::Cache missing([]() -> SkyDataFileResult { return Unexpected(String(u"missing")); });
    PrgSunModel fallback;
    // 20000 m is above the last altitude, so it has to end on index 21, the 15000 m entry.
    fallback.init(4.0f, 20000.0f, missing);
    EXPECT_EQ(fallback.altitudeCell().index, 21);
    fallback.sunRadiance(0.0f, std::span(wavelengths + 1, 1), std::span(out, 1));
    // The fill of ones gives 12 · 1 = 12 per band, squared 144.
    EXPECT_FLOAT_EQ(out[0], 144.0f * 11860.4f);
}

TEST(PrgSunModel, BandsAndSlicesOfBandedData) {
    // Path factors 0.5 and channel factors c(v, h, band) (sunBandedChannel):
    // each band value is 12 * 0.5 * c, blended over the altitude and
    // visibility cells, and the radiance is the solar table's entry times
    // its square (320 nm 11860.4, 400 nm 24062.1, 759 nm 17447.4). The cells
    // come from the grids (pinned above); turbidity 2.5 and the altitudes 0
    // and 15000 m fall on grid values.
    namespace Writer = SkyDataFileWriter;
    struct Case {
        float turbidity, altitude;
    };
    // The first two cases sit on grid values, the second on the last altitude. The other two bring
    // in turbidities and an altitude from elsewhere, so that the blends in both directions are
    // exercised as well.
    for (const Case& c : {Case{2.5f, 0.0f}, {2.5f, 15000.0f}, {2.0f, 0.0f}, {3.1f, 7000.0f}}) {
        SCOPED_TRACE(c.turbidity);
        SCOPED_TRACE(c.altitude);
        PrgSunModelData::Cache missing([]() -> SkyDataFileResult { return Unexpected(String(u"missing")); });
        PrgSunModel cells;
        // This first model never gets data; it only tells which cells the inputs fall into. They
        // must be known before the data are made, since the file is written for that
        // configuration.
        cells.init(c.turbidity, c.altitude, missing);
        const int v = cells.visibilityCell().index, h = cells.altitudeCell().index;
        ConstantData data(0.5f, Writer::banded(0.5f), {}, {PrgSunModelData::Configuration{v, h}});
        PrgSunModel model;
        model.init(c.turbidity, c.altitude, data.sunCache);
        ASSERT_TRUE(model.data()->loaded());
        const float fv = model.visibilityCell().factor, fh = model.altitudeCell().factor;
        // The expected band value: 6 is 12 · 0.5, the part that does not depend on the band, and
        // the channel factor is blended over altitude first, then visibility.
        const auto band = [&](int channel) {
            const auto at = [&](int vi, int hi) { return 6.0f * Writer::sunBandedChannel(vi, hi, channel); };
            // The upper neighbour is evaluated only when its weight is above 0. At 15000 m h is
            // 21, the last altitude, and h + 1 would be no entry at all.
            const auto row = [&](int vi) { return at(vi, h) * (1 - fh) + (fh > 0 ? at(vi, h + 1) * fh : 0.0f); };
            const float t = row(v) * (1 - fv) + (fv > 0 ? row(v + 1) * fv : 0.0f);
            // Squared after the blend, not before. Halfway between 2 and 4 the result is 3² = 9,
            // whereas blending the squares would give 10.
            return t * t;
        };
        const float wavelengths[] = {320.0f, 400.5f, 759.9f};
        // The channels follow from bands 40 nm wide starting at 320: (400.5 - 320) / 40 is just
        // above 2 and (759.9 - 320) / 40 just below 11, hence 2 and 10.
        const float expected[] = {11860.4f * band(0), 24062.1f * band(2), 17447.4f * band(10)};
        float out[std::size(wavelengths)];
        model.sunRadiance(0.3f, wavelengths, out);
        for (size_t i = 0; i < std::size(out); ++i) {
            // The tolerance is relative because the values run to tens of thousands, where float
            // rounding is far larger than any small fixed bound.
            EXPECT_NEAR(out[i], expected[i], 2e-5f * expected[i]) << wavelengths[i];
        }
    }
}

TEST(SkyTables, PublishedRows) {
    struct Case {
        int nm;
        float value;
    };
    for (const Case& c : {Case{310, 9829.41f}, {311, 10184.0f}, {320, 11860.4f}, {360, 15923.5f}, {400, 24062.1f},
                          {450, 29043.1f}, {455, 29163.2f}, {500, 27266.8f}, {550, 26478.0f}, {600, 25080.3f},
                          {700, 19952.9f}, {759, 17447.4f}, {800, 16011.2f}, {830, 14992.9f}}) {
        // One entry per nanometre from 310, so 830 nm is index 520. A missing row would shift
        // every later one, which samples spread over the whole table reveal.
        EXPECT_EQ(PrgSunModel::kSolarRadiance[c.nm - 310], c.value) << c.nm;
    }
    // The peak is the 455 nm entry. An entry with a misplaced decimal point that made it too large
    // would exceed it.
    EXPECT_EQ(*std::max_element(std::begin(PrgSunModel::kSolarRadiance), std::end(PrgSunModel::kSolarRadiance)),
              29163.2f);
    const float limb320[] = {0.087657f, 0.767174f, 0.658123f, -1.02953f, 0.703297f, -0.186735f};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(HosekTables::kLimbDarkening[0][k], limb320[k]);
    }
    // Preetham: lane Y of A and E, lane x of A, lane y of A; the matrices' first rows.
    EXPECT_EQ(PreethamTables::kPerez[0][2][0], 0.1787f);
    // The first index is the coefficient, 0 for A and 4 for E, and the second the lane, 0 for x, 1
    // for y and 2 for Y. In the last index 0 is the factor of the turbidity and 1 the constant
    // term.
    EXPECT_EQ(PreethamTables::kPerez[0][2][1], -1.4630f);
    EXPECT_EQ(PreethamTables::kPerez[4][2][0], -0.0670f);
    EXPECT_EQ(PreethamTables::kPerez[4][2][1], 0.3703f);
    EXPECT_EQ(PreethamTables::kPerez[0][0][0], -0.0193f);
    EXPECT_EQ(PreethamTables::kPerez[0][1][1], -0.2608f);
    const float mx0[] = {0.00166f, -0.00375f, 0.00209f, 0.0f}, my0[] = {0.00275f, -0.00610f, 0.00317f, 0.0f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(PreethamTables::kZenithX[0][k], mx0[k]);
        EXPECT_EQ(PreethamTables::kZenithY[0][k], my0[k]);
    }
    EXPECT_EQ(HosekTables::kXyz[0][0], -1.117001f);  // the first X configuration value
}

TEST(HosekSkyModel, RadianceFromTheTableRows) {
    // Elevation π/2 weighs only control point 5; an integer turbidity and
    // albedo 0 read the single row 54·(T − 1) + 45.
    for (int turbidity : {1, 4, 10}) {
        HosekSkyModelState state;
        const float albedo[3] = {0.0f, 0.0f, 0.0f};
        state.initXyz(float(turbidity), albedo, 1.5707964f);
        for (int c = 0; c < 3; ++c) {
            // A row is 9 values and a turbidity has 6 control points, hence 54 values per
            // turbidity, and 45 = 5 · 9 reaches control point 5. Turbidity 4 starts at 54 · 3 + 45
            // = 207.
            const float* k = HosekTables::kXyz[c] + 54 * (turbidity - 1) + 45;
            // The radiances have one value per control point, so the same step is 6 per turbidity
            // plus 5, counted from their own offset.
            const float expectedRadiance = HosekTables::kXyz[c][HosekTables::kRadianceOffset + 6 * (turbidity - 1) + 5];
            for (int i = 0; i < 9; ++i) {
                // The small absolute part keeps the bound usable for coefficients close to 0,
                // where a purely relative one would shrink to nothing.
                EXPECT_NEAR(state.configs[c][i], k[i], 1e-5f * std::fabs(k[i]) + 1e-6f);
            }
            EXPECT_NEAR(state.radiances[c], expectedRadiance, 1e-5f * expectedRadiance);
            const float cosTheta = 0.6f, gamma = 0.8f;
            const float q = k[8] * k[8] + 1.0f - 2.0f * k[8] * std::cos(gamma);
            const float chi = (1.0f + std::cos(gamma) * std::cos(gamma)) / std::pow(q, 1.5f);
            // The formula is written out again here so that the model is not checked against
            // itself. The 0.01 keeps the division finite at the horizon, where cosTheta is 0. The
            // order of coefficients matters: k[7] belongs to the square root and k[8] goes into
            // chi.
            const float value = (1.0f + k[0] * std::exp(k[1] / (cosTheta + 0.01f))) *
                                (k[2] + k[3] * std::exp(k[4] * gamma) + k[5] * std::cos(gamma) * std::cos(gamma) +
                                 k[6] * chi + k[7] * std::sqrt(cosTheta));
            EXPECT_NEAR(state.radiance(cosTheta, gamma, c), value * expectedRadiance,
                        1e-4f * std::fabs(value * expectedRadiance));
        }
    }
}

// A stored turbidity outside 1..10 (the data keep any value a scene holds)
// reads the end rows of the tables, not rows beyond them.
TEST(HosekSkyModel, TurbidityBeyondTheTableRowsReadsTheEndRows) {
    const float albedo[3] = {0.3f, 0.3f, 0.3f};
    // Unlimited, a turbidity of 40 would start at 54 · 39 = 2106, while the row for 10 starts at
    // 54 · 9 = 486. 1e9 and NaN must be limited before any conversion to int, which is undefined
    // for values that do not fit. NaN goes to the low end.
    for (const auto& [stored, end] : {std::pair{40.0f, 10.0f}, {1e9f, 10.0f}, {0.25f, 1.0f}, {-3.0f, 1.0f}, {kNaN, 1.0f}}) {
        HosekSkyModelState held, expected;
        held.initXyz(stored, albedo, 0.6f);
        expected.initXyz(end, albedo, 0.6f);
        for (int c = 0; c < 3; ++c) {
            // Exact equality is right: once limited, both states go through the same arithmetic on
            // the same inputs. Albedo 0.3 and elevation 0.6 make the blends take part too.
            EXPECT_EQ(held.radiances[c], expected.radiances[c]) << stored;
            for (int i = 0; i < 9; ++i) {
                EXPECT_EQ(held.configs[c][i], expected.configs[c][i]) << stored;
            }
        }
    }
}

TEST(HosekSkyModel, SolarRadianceBandsAndDisc) {
    HosekSkyModelState state;
    state.initSpectral(0.6f, 10.0f, 0.3f);
    // Here both ends are included: 320 and 720 nm give light, 319 and 720.5 give 0. This differs
    // from the Prague sun, whose upper end is excluded.
    const float wavelengths[] = {319.0f, 320.0f, 700.0f, 720.0f, 720.5f};
    float centre[5], edge[5];
    state.solarRadiance(0.9f, 0.0f, wavelengths, centre);
    state.solarRadiance(0.9f, 0.01f, wavelengths, edge);  // off the disc: u = 0
    EXPECT_EQ(centre[0], 0.0f);
    EXPECT_EQ(centre[4], 0.0f);
    EXPECT_GT(centre[1], 0.0f);
    EXPECT_GT(centre[3], 0.0f);
    // Off the disc the limb darkening is its constant term ld[0] (band 720 nm: f = 1).
    const float ratio = edge[3] / centre[3];
    const float* ld = HosekTables::kLimbDarkening[10];
    // At the centre u is 1, so every power of u is 1 and the polynomial is the plain sum of its
    // coefficients.
    const float full = ld[0] + ld[1] + ld[2] + ld[3] + ld[4] + ld[5];
    EXPECT_NEAR(ratio, ld[0] / full, 1e-5f);
    float zenith[5];
    state.solarRadiance(0.0f, 0.0f, wavelengths, zenith);  // elevation π/2: piece 44
    EXPECT_TRUE(std::isfinite(zenith[2]));
}

TEST(PreethamSky, ZenithAndTurbidityClamps) {
    PreethamSky sky;
    sky.setup(3.0f, 0.0f);
    // View and sun at the zenith: F equals F0, so x, y, Y are the zenith values.
    const Rgb atZenith = sky.eval(1.0f, 0.0f);
    // Turns x, y and Y into X, Y and Z: X = x · Y / y and Z = (1 - x - y) · Y / y. Yz and yz
    // differ only in case: the first is the luminance, the second the chromaticity.
    const float scale = sky.Yz / sky.yz;
    const Rgb expected = xyzToLinearSrgb(sky.xz * scale, sky.Yz, (1.0f - sky.xz - sky.yz) * scale);
    EXPECT_NEAR(atZenith.r, expected.r, 1e-4f * std::fabs(expected.r));
    EXPECT_NEAR(atZenith.g, expected.g, 1e-4f * std::fabs(expected.g));
    EXPECT_NEAR(atZenith.b, expected.b, 1e-4f * std::fabs(expected.b));

    struct Case {
        float turbidity, same;
    };
    // Turbidity is held to 1.7..10, and NaN goes to the lower end. The results are compared
    // exactly because the limited inputs are the same.
    for (const Case& c : {Case{1.0f, 1.7f}, {12.0f, 10.0f}, {kNaN, 1.7f}}) {
        PreethamSky a, b;
        a.setup(c.turbidity, 0.7f);
        b.setup(c.same, 0.7f);
        EXPECT_EQ(a.eval(0.3f, 1.0f), b.eval(0.3f, 1.0f)) << c.turbidity;
    }
    const Rgb horizon = sky.eval(0.0f, 1.4f);  // |cosθ| < 1e-4 uses 1e-4
    EXPECT_TRUE(std::isfinite(horizon.r) && std::isfinite(horizon.b));
}

TEST(RawafakeSky, GlowAndGradient) {
    const Rgb horizon{0.5f, 0.6f, 0.7f, 0}, zenith{16 / 255.0f, 59 / 255.0f, 132 / 255.0f, 0};
    RawafakeSky sky;
    sky.setup(1.0f, 0.2f, horizon, zenith, Rgb{});
    // Without flux the sun colour must be zero and not the NaN that scaling by a zero brightness
    // would give.
    EXPECT_EQ(sky.sunColor, Rgb{});
    // The second argument is the cosine of the angle to the sun, unlike PreethamSky::eval above,
    // which takes the angle itself.
    const Rgb top = sky.eval(1.0f, 0.3f);  // defaults at the zenith, no flux: 12 · zenith colour
    EXPECT_FLOAT_EQ(top.r, 12.0f * 16 / 255.0f);
    EXPECT_FLOAT_EQ(top.g, 12.0f * 59 / 255.0f);
    EXPECT_FLOAT_EQ(top.b, 12.0f * 132 / 255.0f);
    EXPECT_FLOAT_EQ(sky.eval(0.29f, 0.0f).g, 12.0f * 0.6f);  // t = 0: the horizon colour

    // A second setup on the same object has to replace the state of the first.
    sky.setup(1.0f, 0.2f, horizon, zenith, Rgb{3.0f, 1.0f, 2.0f, 0});
    // 3 and 1 become 1.5 and 0.5, the flux divided by its mean (3 + 1 + 2) / 3 = 2.
    EXPECT_FLOAT_EQ(sky.sunColor.r, 1.5f);
    EXPECT_FLOAT_EQ(sky.sunColor.g, 0.5f);
    // The glow falls off with the angle. Cosine -1 is the angle π, which leaves 5 · exp(-7.13),
    // about 0.004.
    const float away = 5.0f * std::exp(-2.27f * float(std::numbers::pi));  // opposite the sun: no side glow
    EXPECT_FLOAT_EQ(sky.eval(0.29f, -1.0f).r, 12.0f * (1.0f + away * 1.5f) * 0.5f);
    // At angle 0 the exponential is 1, so the glow is 5 plus the side glow of 0.2. Green is then
    // 12 · (1 + 5.2 · 0.5) · 0.6 = 25.92.
    const float toward = 5.0f + 0.2f;
    EXPECT_FLOAT_EQ(sky.eval(0.29f, 1.0f).g, 12.0f * (1.0f + toward * 0.5f) * 0.6f);
}
