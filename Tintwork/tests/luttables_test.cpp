// LUT tables: interpolation at the domain's ends, tetrahedra, extrapolation,
// and the inverses (serial and parallel alike).

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "LibraryEnvironment.h"
#include "Tintwork/colorMappingOperators/LutSampleTree.h"
#include "Tintwork/colorMappingOperators/LutTables.h"

namespace {

using Norix::Rgb;

Norix::Lut1D make1D(int32_t n, const std::function<float(float)>& curve) {
    Norix::Lut1D table(n, n);
    for (int32_t i = 0; i < n; ++i) {
        const float y = curve(float(i) / float(n - 1));
        table.samples[i] = Rgb{y, y, y, 0};
    }
    return table;
}

Norix::Lut3D make3D(int32_t n, const std::function<Rgb(Rgb)>& transform) {
    Norix::Lut3D table(n * n * n, n);
    for (int32_t b = 0; b < n; ++b)
        for (int32_t g = 0; g < n; ++g)
            for (int32_t r = 0; r < n; ++r)
                table.samples[r + n * g + n * n * b] =
                    transform(Rgb{float(r) / float(n - 1), float(g) / float(n - 1), float(b) / float(n - 1), 0});
    return table;
}

Rgb identity(Rgb c) { return c; }

TEST(Lut1D, TopOfDomainInterpolatesInsideTheLastInterval) {
    Norix::Lut1D table(2, 2);
    table.samples[0] = Rgb{2, 2, 2, 0};
    table.samples[1] = Rgb{4, 4, 4, 0};
    const Rgb out = table.map(Rgb{1, 1, 1, 0});
    EXPECT_FLOAT_EQ(out.r, 0.99999899f * 4 + (1 - 0.99999899f) * 2);
    EXPECT_EQ(out.w, 0.0f);
}

TEST(Lut1D, IdentityAtAndBeyondTheDomain) {
    const Norix::Lut1D table = make1D(17, [](float x) { return x; });
    struct Case { float in, out; } cases[] = {{1.0f, 0.999999f}, {1.5f, 1.4999964f}, {-1.0f, 0.0f}, {0.25f, 0.25f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(table.map(Rgb{c.in, c.in, c.in, 0}).r, c.out, 2e-6f) << c.in;
    }
    const Rgb nan = table.map(Rgb{NAN, 0.5f, 0.5f, 0});
    EXPECT_EQ(nan.r, 0.0f); // a NaN channel clamps to the first sample
}

TEST(Lut3D, IdentityForEveryTetrahedronAndTie) {
    const Norix::Lut3D table = make3D(5, identity);
    const Rgb points[] = {{0.3f, 0.2f, 0.1f, 0}, {0.3f, 0.1f, 0.2f, 0}, {0.2f, 0.1f, 0.3f, 0},
                          {0.1f, 0.2f, 0.3f, 0}, {0.1f, 0.3f, 0.2f, 0}, {0.2f, 0.3f, 0.1f, 0},
                          {0.4f, 0.4f, 0.4f, 0}, {0.6f, 0.6f, 0.1f, 0}, {0.1f, 0.7f, 0.7f, 0}};
    for (const Rgb& p : points) {
        const Rgb out = table.map(p);
        EXPECT_NEAR(out.r, p.r, 1e-6f);
        EXPECT_NEAR(out.g, p.g, 1e-6f);
        EXPECT_NEAR(out.b, p.b, 1e-6f);
    }
    EXPECT_NEAR(table.map(Rgb{1, 1, 1, 0}).r, 0.999999f, 1e-6f);
}

TEST(Lut3D, ExtrapolatesOnlyTheChannelAboveTheDomain) {
    const Norix::Lut3D table = make3D(9, identity);
    const Rgb out = table.map(Rgb{0.5f, 0.25f, 1.5f, 0});
    EXPECT_NEAR(out.r, 0.5f, 1e-6f);
    EXPECT_NEAR(out.g, 0.25f, 1e-6f);
    EXPECT_NEAR(out.b, 1.5f, 1e-5f);
}

TEST(InverseLut1D, UndoesTheTableSerialAndParallelAlike) {
    const Norix::Lut1D table = make1D(257, [](float x) { return x * x; });
    const Norix::InverseLut1D serial(table, false), parallel(table, true);
    for (int32_t i = 0; i < 257; ++i) {
        EXPECT_EQ(serial.samples[i].r, parallel.samples[i].r) << i;
    }
    for (float y : {0.04f, 0.25f, 0.81f}) {
        EXPECT_NEAR(serial.map(Rgb{y, y, y, 0}).r, std::sqrt(y), 2.0f / 257) << y;
    }
}

TEST(InverseLut1D, SearchesTheWholeDomainNotTheSampleRange) {
    // Outputs only reach 0.5: the inverse of 0.4 lies at 0.8, beyond the last sample's value.
    const Norix::Lut1D table = make1D(65, [](float x) { return 0.5f * x; });
    const Norix::InverseLut1D inverse(table, false);
    EXPECT_NEAR(inverse.map(Rgb{0.4f, 0.4f, 0.4f, 0}).r, 0.8f, 2.0f / 65);
}

TEST(InverseLut1D, EndsOnADomainWiderThanFloatsResolveToTheTolerance) {
    // Near 1e30 neighbouring floats lie far more than 1 / 65 apart.
    Norix::Lut1D table = make1D(65, [](float x) { return x; });
    table.domainMax = 1e30f;
    const Norix::InverseLut1D inverse(table, false);
    EXPECT_TRUE(std::isfinite(inverse.samples[64].r));
}

TEST(InverseLut3D, UndoesAGainSerialAndParallelAlike) {
    const auto gain = [](Rgb c) { return Rgb{std::pow(c.r, 0.8f), std::pow(c.g, 1.1f), c.b * 0.9f, 0}; };
    const Norix::Lut3D table = make3D(17, gain);
    const Norix::InverseLut3D serial(table, false), parallel(table, true);
    for (int32_t k = 0; k < serial.samples.size(); ++k) {
        ASSERT_EQ(serial.samples[k].r, parallel.samples[k].r) << k;
        ASSERT_EQ(serial.samples[k].b, parallel.samples[k].b) << k;
    }
    const Rgb x{0.4f, 0.6f, 0.3f, 0};
    const Rgb back = serial.map(table.map(x));
    EXPECT_NEAR(back.r, x.r, 0.03f);
    EXPECT_NEAR(back.g, x.g, 0.03f);
    EXPECT_NEAR(back.b, x.b, 0.03f);
}

TEST(InverseLut3D, FarGridPointsTakeTheNearestOutput) {
    // Every output squeezed into a tiny corner cube: grid points far away take the nearest output's position.
    const Norix::Lut3D table = make3D(5, [](Rgb c) { return Rgb{c.r * 0.01f, c.g * 0.01f, c.b * 0.01f, 0}; });
    const Norix::InverseLut3D inverse(table, false);
    const Rgb far = inverse.samples[4 + 5 * 4 + 25 * 4]; // the grid point (1, 1, 1)
    EXPECT_FLOAT_EQ(far.r, 1.0f);
    EXPECT_FLOAT_EQ(far.g, 1.0f);
    EXPECT_FLOAT_EQ(far.b, 1.0f);
}

TEST(InverseLut3D, SearchWorkDoesNotGrowWithCoincidentOutputs) {
    // A constant table resampled for a display gamma: its outputs fall on
    // a few points a float step apart, each held by thousands of samples.
    // The inverse's searches pass over such clusters by their bounds, so the
    // nodes searched per query stay about the same as the table grows (they
    // grew with it, to hundreds per query at 128^3).
    for (const int n : {16, 48}) {
        Norix::Lut3D table = make3D(n, [](Rgb) { return Rgb{100 / 255.0f, 200 / 255.0f, 300 / 255.0f, 0}; });
        table.resample(1.0f / 1.1f, 1.1f);
        const Norix::LutSampleTree tree(table.samples.data(), table.samples.size());
        const float step = 1.0f / float(n - 1), radius = 2.0f / float(n);
        int64_t visited = 0;
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    Norix::LutSampleTree::Found found[16];
                    const Rgb q{float(i) * step, float(j) * step, float(k) * step, 0};
                    if (tree.findNearest(q, radius, 16, found, 0, &visited) == 0) {
                        ASSERT_EQ(tree.findNearest(q, INFINITY, 1, found, 0, &visited), 1);
                    }
                }
        EXPECT_LT(double(visited) / (double(n) * n * n), 40.0) << n;
    }
}

TEST(InverseLut3D, CoincidentOutputsStillBuild) {
    const Norix::Lut3D table = make3D(9, [](Rgb) { return Rgb{0.5f, 0.5f, 0.5f, 0}; });
    const Norix::InverseLut3D inverse(table, true);
    EXPECT_EQ(inverse.samples.size(), 9 * 9 * 9);
    EXPECT_TRUE(std::isfinite(inverse.samples[0].r));
}

} // namespace
