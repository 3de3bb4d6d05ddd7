// The cellular map: the point-count table and seeds as the pattern has
// always made them, the nearest-point search against a search of all 27
// cells, CIRCULAR and CHIPS, negative cells, the colour blend, the
// mapper a new map holds and the stop at a shape outside its items.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "MapTestSupport.h"
#include "Tintwork/maps/CellularMap.h"

namespace Norix {
namespace {

using MapTest::fixedMap;

// EXPECT rather than ASSERT, because the fatal form returns without a value and cannot stand in a
// function that returns one.
SharedPtr<const CellularMapEvaluator> make(const CellularMapSettings& settings) {
    Expected<SharedPtr<const CellularMapEvaluator>, String> e = CellularMapEvaluator::create(settings);
    EXPECT_TRUE(e.hasValue());
    return e.value();
}

// Every feature-point distance of the 27 cells around p, ascending.
std::vector<float> allDistances(float px, float py, float pz) {
    // Holds squared distances; callers take the root themselves. Entry 0 is the nearest point and
    // entry 1 the second nearest after the sort.
    std::vector<float> out;
    const float cx = std::floor(px), cy = std::floor(py), cz = std::floor(pz);
    for (int dz = -1; dz <= 1; ++dz) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const float kx = cx + float(dx), ky = cy + float(dy), kz = cz + float(dz);
                uint32_t s = cellularCellSeed(kx, ky, kz);
                // The count is read from the seed before any draw advances it. Drawing first would
                // change both the count and the points.
                const int32_t n = cellularPointCount(s);
                for (int32_t i = 0; i < n; ++i) {
                    float q[3];
                    for (float& c : q) {
                        // Each coordinate takes one step of the generator, x then y then z, and s
                        // runs on from point to point. Another order would move the points away
                        // from those of the evaluator.
                        s = s * 1664525u + 1013904223u;
                        // The factor is 1 / 2^32 in single precision, so a draw lands between 0
                        // and 1 within its cell.
                        c = float(s) * 2.3283064e-10f;
                    }
                    const float ex = px - (kx + q[0]), ey = py - (ky + q[1]), ez = pz - (kz + q[2]);
                    out.push_back(ex * ex + ey * ey + ez * ez);
                }
            }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(CellularMap, PointCountTableHoldsSingleProbabilities) {
    // The values are rounded to four digits, hence the tolerance just above 5e-5. A table of
    // running sums would already fail at the second entry, with 0.3734.
    const float expected[8] = {0.1494f, 0.2240f, 0.2240f, 0.1680f, 0.1008f, 0.0504f, 0.0216f, 0.0081f};
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_NEAR(cellularPointCountTable()[i], expected[i], 6e-5f) << i;
}

TEST(CellularMap, CountsCompareWithSingleEntries) {
    struct Case {
        double u;
        int32_t count;
    };
    // Entries, not running sums: past 0.224 no entry is larger, so nine points.
    const Case cases[] = {{0.0, 1}, {0.149, 1}, {0.15, 2}, {0.2239, 2}, {0.2241, 9}, {0.5, 9}, {0.9999, 9}};
    for (const Case& c : cases)
        EXPECT_EQ(cellularPointCount(uint32_t(c.u * 4294967296.0)), c.count) << c.u;
}

TEST(CellularMap, SeedsFromASinglePrecisionSum) {
    EXPECT_EQ(cellularCellSeed(0, 0, 0), 1013904223u);
    // The cell sum is 541 here, and 541 * 1664525 + 1013904223 = 1914412248. For cell -1 the same
    // product is subtracted, giving 113396198.
    EXPECT_EQ(cellularCellSeed(1, 0, 0), 1914412248u);
    EXPECT_EQ(cellularCellSeed(-1, 0, 0), 113396198u);
    EXPECT_EQ(cellularCellSeed(1, 1, 1), 2097509998u);
    // 541e6 + 31 rounds back to 541e6: far out, neighbours share a seed.
    EXPECT_EQ(cellularCellSeed(1e6f, 0, 0), 425821087u);
    // Single-precision values near 541e6 are 64 apart, so adding 31, less than half a step,
    // changes nothing.
    EXPECT_EQ(cellularCellSeed(1e6f, 0, 1), 425821087u);
    // Beyond any integer, or not a number: no undefined conversion.
    (void)cellularCellSeed(3e30f, 0, 0);
    (void)cellularCellSeed(std::nanf(""), 0, 0);
}

TEST(CellularMap, NearestSearchMatchesAllTwentySevenCells) {
    CellularMapSettings circular, chips;
    chips.shape = CellShape::Chips;
    const SharedPtr<const CellularMapEvaluator> a = make(circular), b = make(chips);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
    for (int32_t i = 0; i < 500; ++i) {
        const float x = coordinate(random), y = coordinate(random), z = coordinate(random);
        const std::vector<float> d = allDistances(x, y, z);
        // The CHIPS comparison reads d[1], so fewer than two distances must stop the test here.
        ASSERT_GE(d.size(), 2u);
        EXPECT_FLOAT_EQ(a->valueAt(Pos(x, y, z)), std::sqrt(d[0])) << x << " " << y << " " << z;
        // CHIPS is the second nearest distance minus the nearest, a difference of roots and not
        // the root of a difference. The ascending order keeps it from going below 0.
        EXPECT_FLOAT_EQ(b->valueAt(Pos(x, y, z)), std::sqrt(d[1]) - std::sqrt(d[0]));
        EXPECT_GE(b->valueAt(Pos(x, y, z)), 0.0f);
    }
}

TEST(CellularMap, NegativeCellsByFloorAndContinuousAcrossZero) {
    const SharedPtr<const CellularMapEvaluator> e = make(CellularMapSettings());
    // The two points lie in cells -1 and 0 but only 2e-5 apart. A nearest distance cannot change
    // by more than the point moves, so 1e-4 leaves room for rounding.
    const float below = e->valueAt(Pos(-1e-5f, 0.3f, 0.7f));
    const float above = e->valueAt(Pos(1e-5f, 0.3f, 0.7f));
    EXPECT_NEAR(below, above, 1e-4f);
    // Floor puts this point in cell (-1, -4, 0); cutting off the fraction would give (0, -3, 0).
    EXPECT_FLOAT_EQ(e->valueAt(Pos(-0.25f, -3.5f, 0.5f)), std::sqrt(allDistances(-0.25f, -3.5f, 0.5f)[0]));
}

TEST(CellularMap, BlendsLowMidHighByValue) {
    CellularMapSettings settings;
    settings.lowColor.map = fixedMap({0, 0, 0, 1}, {0, 1});
    settings.midColor.color = Rgb{0.2f, 0.4f, 0.6f, 0};
    settings.highColor.map = fixedMap({1, 2, 3, 0.5f}, {2, 0.5f});
    const SharedPtr<const CellularMapEvaluator> e = make(settings);
    const RgbAlpha mid{0.2f, 0.4f, 0.6f, 1.0f};
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f);
    int32_t lows = 0, highs = 0;
    for (int32_t i = 0; i < 200; ++i) {
        Zuno::HostShadeContext context;
        context.setContextType(IShadeContext::kSurfaceHit);
        const float x = coordinate(random), y = coordinate(random), z = coordinate(random);
        context.setUvw(0, Pos(x, y, z));
        const float v = e->value(context);
        const RgbAlpha c = e->evalColor(context, nullptr);
        const MonoAlpha m = e->evalMono(context, nullptr);
        // The two halves meet at the middle colour: v = 0.5 gives t = 0 in the upper one, and t
        // nears 1 just below it. For v = 0.75, t is 0.5, so blue is 1.8, alpha 0.75 and the mono
        // value 1.2.
        if (v < 0.5f) {
            const float t = 2.0f * v;
            ++lows;
            EXPECT_FLOAT_EQ(c.b, t * mid.b);
            EXPECT_FLOAT_EQ(m.value, (1.0f - t) * 0.0f + t * 0.4f);
        } else {
            const float t = 2.0f * v - 1.0f;
            ++highs;
            EXPECT_FLOAT_EQ(c.b, (1.0f - t) * mid.b + t * 3.0f);
            EXPECT_FLOAT_EQ(c.a, (1.0f - t) * 1.0f + t * 0.5f);
            EXPECT_FLOAT_EQ(m.value, (1.0f - t) * 0.4f + t * 2.0f);
        }
    }
    // Without these counts a run that landed in one half alone would pass with the other
    // unchecked.
    EXPECT_GT(lows, 0);
    EXPECT_GT(highs, 0);
}

TEST(CellularMap, NewMapPlacesInObjectSpaceAndClearedMapperInUvw) {
    const CellularMapSettings fresh = CellularMapSettings::makeNew();
    ASSERT_TRUE(fresh.uvMapper);
    EXPECT_EQ(fresh.uvMapper->mode, UvMapperMode::Local);
    Zuno::HostShadeContext context;
    context.setContextType(IShadeContext::kSurfaceHit);
    // World position, object position and uvw all differ, so the value shows which one the map
    // used.
    context.setPosition(PrecisePos{9, 9, 9}, PrecisePos{0.3, 0.6, -0.9});
    context.setUvw(0, Pos(1.2f, 0.15f, 0.6f));
    EXPECT_FLOAT_EQ(make(fresh)->value(context),
                    make(fresh)->valueAt(Pos(Pos(0.3f, 0.6f, -0.9f) * Float4(1.0f / 0.3f))));
    CellularMapSettings cleared = fresh;
    // With no mapper the map falls back to uvw channel 0, here scaled to about (1200, 150, 600).
    cleared.uvMapper = NONE;
    cleared.size = 0.001f;
    EXPECT_FLOAT_EQ(make(cleared)->value(context), make(cleared)->valueAt(Pos(Pos(1.2f, 0.15f, 0.6f) * Float4(1.0f / 0.001f))));
    // The evaluator scales by 1 / size as given, below the declared minimum too.
    cleared.size = 0.0004f;
    EXPECT_FLOAT_EQ(make(cleared)->value(context), make(cleared)->valueAt(Pos(Pos(1.2f, 0.15f, 0.6f) * Float4(1.0f / 0.0004f))));
}

TEST(CellularMap, AShapeOutsideItsItemsStopsTheBuild) {
    CellularMapSettings settings;
    settings.shape = CellShape(2);
    try {
        (void)CellularMapEvaluator::create(settings);
        // Reached when create() returns normally, even with an error in its Expected: this case
        // has to throw.
        ADD_FAILURE() << "built";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "NORIX_STOP @ Tintwork/maps/CellularMap(267)");
    }
}

} // namespace
} // namespace Norix
