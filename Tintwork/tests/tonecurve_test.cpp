// The tone curve and the colour curves: neutral values, handle shapes,
// enabling, and unmap undoing map.

#include <gtest/gtest.h>

#include <cmath>

#include "LibraryEnvironment.h"
#include "Tintwork/colorMappingOperators/CurvesData.h"
#include "Tintwork/colorMappingOperators/ToneCurve.h"

namespace {

using Norix::Rgb;

// The leading true enables the curve. The four numbers follow in the order initialize expects:
// highlights, lights, darks, shadows.
Norix::ToneCurve curveWith(float highlights, float lights, float darks, float shadows) {
    Norix::ToneCurve curve;
    curve.initialize({true, highlights, lights, darks, shadows});
    return curve;
}

TEST(ToneCurve, NeutralValuesAreTheIdentity) {
    const Norix::ToneCurve curve = curveWith(0, 0, 0, 0);
    // The round trip through unmap is held to a tolerance ten times wider than map itself.
    for (float v : {0.0f, 0.1f, 0.37f, 0.5f, 0.8f, 1.0f}) {
        EXPECT_NEAR(curve.map(Rgb{v, v, v, 1}).g, v, 2e-3f) << v;
        EXPECT_NEAR(curve.unmap(Rgb{v, v, v, 1}).g, v, 0.02f) << v;
    }
    // An enabled curve returns w as 0 even though 1 went in. A disabled one keeps w, as the
    // identity test further down shows.
    EXPECT_EQ(curve.map(Rgb{0.5f, 0.5f, 0.5f, 1}).w, 0.0f);
}

TEST(ToneCurve, HandlesShapeTheEnds) {
    // Highlights 1: the top is reached with zero slope, so values near it are compressed upward.
    EXPECT_GT(curveWith(1, 0, 0, 0).map(Rgb{0.9f, 0.9f, 0.9f, 0}).r, 0.9f);
    EXPECT_LT(curveWith(-1, 0, 0, 0).map(Rgb{0.9f, 0.9f, 0.9f, 0}).r, 0.9f);
    // Shadows 1 lifts the darkest tones.
    EXPECT_GT(curveWith(0, 0, 0, 1).map(Rgb{0.05f, 0.05f, 0.05f, 0}).r, 0.05f);
    // With lights and darks both at 1, the two inner handles meet at (0.4, 1), which pulls the
    // middle of the curve above the diagonal.
    const Norix::ToneCurve both = curveWith(0, 1, 1, 0);
    EXPECT_GT(both.map(Rgb{0.3f, 0.3f, 0.3f, 0}).r, 0.3f);
}

TEST(ToneCurve, HandlePositions) {
    // Offsets h(a) = (0.5 + 0.1 a, 0.5 - 0.5 a) for highlights and lights,
    // g(a) = (0.5 - 0.1 a, 0.5 + 0.5 a) for darks and shadows; the highlight
    // and shadow curves halve theirs. A handle is its point minus (left) or
    // plus (right) the offset: highlights 1 puts (1, 1) - (0.3, 0) = (0.7, 1).
    enum Which { Highlight, LightsDarks, Shadow };
    struct Case {
        float highlights, lights, darks, shadows;
        Which curve;
        // Index into the curve's points. The end at (1, 1) is point 2 of the highlight curve,
        // which has a middle point, but point 1 of the lights and darks curve.
        int point;
        bool right;
        float x, y;
    };
    // Two rows traced: highlights 0.4 gives h = (0.54, 0.3), halved to (0.27, 0.15), and added to
    // (1, 1) that is (1.27, 1.15). Lights -0.5 gives h = (0.45, 0.75), not halved, and (1, 1)
    // minus it is (0.55, 0.25). The last row is the neutral case, where the handle lies on the
    // diagonal.
    const Case cases[] = {
        {1, 0, 0, 0, Highlight, 2, false, 0.7f, 1.0f},
        {-1, 0, 0, 0, Highlight, 2, false, 0.8f, 0.5f},
        {0.4f, 0, 0, 0, Highlight, 2, true, 1.27f, 1.15f},
        {0, 0, 0, 1, Shadow, 0, true, 0.2f, 0.5f},
        {0, 0, 0, -0.6f, Shadow, 0, true, 0.28f, 0.1f},
        {0, 1, 1, 0, LightsDarks, 0, true, 0.4f, 1.0f},
        {0, 1, 1, 0, LightsDarks, 1, false, 0.4f, 1.0f},
        {0, -0.5f, 0.3f, 0, LightsDarks, 1, false, 0.55f, 0.25f},
        {0, 0, 0, 0, Highlight, 1, true, 0.75f, 0.75f},
    };
    for (const Case& c : cases) {
        const Norix::ToneCurve tone = curveWith(c.highlights, c.lights, c.darks, c.shadows);
        const Norix::Curve& curve =
            c.curve == Highlight ? tone.highlightCurve : c.curve == Shadow ? tone.shadowCurve : tone.lightsDarksCurve;
        // Guards the indexing below, and aborts the test if the curve has too few points.
        ASSERT_LT(c.point, curve.pointsData().size());
        const Norix::Vector2 handle = c.right ? curve.pointsData()[c.point].rightHandle
                                              : curve.pointsData()[c.point].leftHandle;
        // c refers into the array, so the pointer difference prints the index of the failing row.
        EXPECT_NEAR(handle.x, c.x, 1e-6f) << (&c - cases);
        EXPECT_NEAR(handle.y, c.y, 1e-6f) << (&c - cases);
    }
}

TEST(ToneCurve, MapRunsHighlightsThenShadowsThenLightsAndDarks) {
    // Values that make every curve bend, so that another order of the three
    // gives another result.
    const Norix::ToneCurve tone = curveWith(0.8f, -0.6f, 0.7f, -0.9f);
    for (float v : {0.05f, 0.3f, 0.62f, 0.9f}) {
        // The innermost call runs first: highlights, then shadows, then lights and darks.
        const float expected = tone.lightsDarksCurve(tone.shadowCurve(tone.highlightCurve(v)));
        const float otherOrder = tone.highlightCurve(tone.shadowCurve(tone.lightsDarksCurve(v)));
        // Checks the test's own premise. If both orders gave nearly the same value, the comparison
        // below would prove nothing about order.
        ASSERT_GT(std::fabs(expected - otherOrder), 1e-3f) << v << ": the order must tell";
        // Green differs from red and blue, so a map that mixed the channels would miss the
        // expected value.
        const Rgb mapped = tone.map(Rgb{v, 0.5f, v, 1});
        EXPECT_FLOAT_EQ(mapped.r, expected) << v;
        EXPECT_FLOAT_EQ(mapped.b, expected) << v;
    }
}

TEST(ToneCurve, UnmapUndoesMapAndDisabledIsTheIdentity) {
    Norix::ToneCurve curve = curveWith(0.4f, -0.3f, 0.2f, 0.5f);
    for (float v : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) {
        const Rgb c{v, v * 0.8f, v * 0.6f, 0};
        const Rgb back = curve.unmap(curve.map(c));
        EXPECT_NEAR(back.r, c.r, 0.02f) << v;
        EXPECT_NEAR(back.b, c.b, 0.02f) << v;
    }
    // Initializes the same object again with the flag off. The extreme values must have no effect,
    // and nothing of the earlier curves may remain.
    curve.initialize({false, 1, 1, 1, 1});
    const Rgb c{0.3f, 0.4f, 0.5f, 0.7f};
    // The comparison is exact and includes w, so a disabled curve has to hand the colour back
    // untouched.
    EXPECT_EQ(curve.map(c), c);
    EXPECT_EQ(curve.unmap(c), c);
    EXPECT_EQ(Norix::ToneCurve().unmap(c), c); // never initialised
}

TEST(CurvesData, DefaultsMasterFlagAndInverses) {
    Norix::CurvesData data;
    // The negative green tells the two states apart: it passes through while the data is disabled
    // and is clamped once enabled.
    const Rgb c{0.3f, -0.2f, 0.8f, 1};
    EXPECT_EQ(data.map(c), c); // disabled
    data.initialize(true, Norix::Curves(4), 2.2f, Norix::CurvesData::InitializeFlag::parallel);
    const Rgb mapped = data.map(c);
    EXPECT_NEAR(mapped.r, 0.3f, 1e-3f);
    EXPECT_EQ(mapped.g, 0.0f); // clamped at 0
    EXPECT_EQ(mapped.w, 0.0f);

    Norix::Curves squares(4);
    // Joined by straight lines, these points take 0.5 to exactly 0.25, the value expected once the
    // master curve is enabled.
    const Norix::Vector2 points[3] = {{0, 0}, {0.5f, 0.25f}, {1, 1}};
    squares.curves[0] = Norix::Curve(Norix::ArrayView<const Norix::Vector2>(points, 3), Norix::CurveInterpolation::PiecewiseLinear);
    // Curve 0 is the master. While its flag is off, 0.5 has to stay 0.5 although the curve itself
    // is bent.
    squares.enabledCurves[0] = false;
    Norix::CurvesData noMaster;
    noMaster.initialize(true, squares, 1.0f, Norix::CurvesData::InitializeFlag::single_threaded);
    EXPECT_NEAR(noMaster.map(Rgb{0.5f, 0.5f, 0.5f, 0}).r, 0.5f, 1e-3f); // master skipped
    squares.enabledCurves[0] = true;
    Norix::CurvesData serial, parallel;
    serial.initialize(true, squares, 1.0f, Norix::CurvesData::InitializeFlag::single_threaded);
    parallel.initialize(true, squares, 1.0f, Norix::CurvesData::InitializeFlag::parallel);
    EXPECT_NEAR(serial.map(Rgb{0.5f, 0.5f, 0.5f, 0}).r, 0.25f, 1e-3f);
    // Both ways of building must fill the inverse table with identical values, so these samples
    // are compared exactly and without a tolerance.
    for (int32_t i = 0; i < 100; ++i) ASSERT_EQ(serial.inverse->samples[i].r, parallel.inverse->samples[i].r) << i;
    // serial already holds an inverse from the earlier call. After disabling, unmap must ignore it
    // and return even the negative green unchanged.
    serial.initialize(false, Norix::Curves(4), 1.0f, Norix::CurvesData::InitializeFlag::single_threaded);
    EXPECT_EQ(serial.unmap(c), c);
}

} // namespace
