/*
 * Pins down how Curve and Histogram behave by building small examples and comparing them with
 * values worked out beforehand. One helper turns a list of points into a Curve, which is then
 * called like a function inside, at and beyond its end points. Further cases cover validity,
 * sorting, equality and the Curves container. The histogram case turns bin counts into cumulative
 * shares and an equalizing Curve, then reads its control points back. The cases share no state, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <thread>
#include <vector>

#include "NorixLib/utility/Curve.h"
#include "NorixLib/utility/Histogram.h"

using namespace Norix;

namespace {
// The vector behind the view dies on return, so the Curve must not depend on the view after its
// construction.
Curve curveOf(std::initializer_list<Vector2> points, CurveInterpolation kind) {
    const std::vector<Vector2> list(points);
    return Curve(ArrayView<const Vector2>(list.data(), int64_t(list.size())), kind);
}
} // namespace

TEST(Curve, DefaultLinearAndBounds) {
    const Curve identity;
    EXPECT_FLOAT_EQ(identity(0.3f), 0.3f);
    EXPECT_FLOAT_EQ(identity(2.0f), 2.0f);
    EXPECT_TRUE(identity.isIdentity());
    const Vector2 pts[] = {{0, 0}, {1, 1}};
    // The last argument caps the result: the extension of this curve would give 2 at x = 2, and
    // the cap brings it down to 1.
    const Curve bounded(ArrayView<const Vector2>(pts), CurveInterpolation::PiecewiseCubic, NONE, 1.0f);
    EXPECT_FLOAT_EQ(bounded(2.0f), 1.0f);
    const Curve linear = curveOf({{0, 0}, {1, 2}}, CurveInterpolation::PiecewiseLinear);
    EXPECT_FLOAT_EQ(linear(0.5f), 1.0f);
    // The slope of 2 carries on past both ends: -1 gives 0 - 2 = -2, and 3 gives 2 + 2 * 2 = 6.
    EXPECT_FLOAT_EQ(linear(-1.0f), -2.0f);
    EXPECT_FLOAT_EQ(linear(3.0f), 6.0f);
    // This curve also returns x for x, yet it does not count as the identity, so isIdentity is not
    // a test of values.
    EXPECT_FALSE(curveOf({{0, 0}, {1, 1}}, CurveInterpolation::PiecewiseLinear).isIdentity());
    // A single point makes no segment, and the result is 0 rather than the point's own y.
    EXPECT_EQ(curveOf({{0.5f, 0.5f}}, CurveInterpolation::PiecewiseLinear)(0.7f), 0.0f);
}

TEST(Curve, CubicKindsPassThroughTheKnotsAndExtendStraight) {
    for (const CurveInterpolation kind : {CurveInterpolation::PiecewiseCubic, CurveInterpolation::PiecewiseCubicUniform,
                                          CurveInterpolation::PiecewiseCubicChordal}) {
        const Curve c = curveOf({{0, 0}, {0.5f, 0.8f}, {1, 1}}, kind);
        EXPECT_NEAR(c(0.0f), 0.0f, 1e-6f);
        EXPECT_NEAR(c(0.5f), 0.8f, 1e-6f);
        EXPECT_NEAR(c(1.0f), 1.0f, 1e-6f);
        // Zero curvature at the ends: across each end point (where the curve
        // goes on as a line) the second difference is small, unlike inside.
        const float h = 0.01f;
        // Second difference over h squared, an estimate of the second derivative. At an end point
        // one sample lies on the straight extension, so a small remainder of the order of h is
        // left even when the end curvature is zero; the tolerance of 0.5 allows for it.
        const auto curvature = [&](float x) { return (c(x + h) - 2 * c(x) + c(x - h)) / (h * h); };
        EXPECT_NEAR(curvature(0.0f), 0.0f, 0.5f);
        EXPECT_NEAR(curvature(1.0f), 0.0f, 0.5f);
        // The bend at the inner knot shows that the small values at the ends do not come from a
        // curve that is flat throughout.
        EXPECT_GT(std::fabs(curvature(0.5f)), 1.0f);
        // Straight beyond both ends.
        EXPECT_NEAR(c(2.0f) - c(1.5f), c(1.5f) - c(1.0f), 1e-4f);
        EXPECT_NEAR(c(-1.0f) - c(-0.5f), c(-0.5f) - c(0.0f), 1e-4f);
    }
    const float cubic = curveOf({{0, 0}, {0.5f, 0.8f}, {1, 1}}, CurveInterpolation::PiecewiseCubic)(0.25f);
    const float uniform = curveOf({{0, 0}, {0.5f, 0.8f}, {1, 1}}, CurveInterpolation::PiecewiseCubicUniform)(0.25f);
    // The chords are about 0.94 and 0.54 long, so a rule that weighs by chord gives another middle
    // tangent than the uniform one.
    EXPECT_NE(cubic, uniform);
}

// Values of the three cubic kinds over four points with unequal chords,
// computed independently in double precision from the segment matrices and
// the three tangent rules (square roots of the chord lengths, central
// differences, chord lengths), inside, at the knots and beyond both ends.
TEST(Curve, CubicKindsMatchReferenceValues) {
    // The expected arrays follow this order and length; another x needs another number in each
    // row.
    const float xs[] = {-0.5f, 0.1f, 0.2f, 0.45f, 0.6f, 0.85f, 1.0f, 1.5f};
    const struct {
        CurveInterpolation kind;
        double expected[8];
    } cases[] = {
        {CurveInterpolation::PiecewiseCubic,
         {-1.5414241, 0.2937136, 0.5, 0.5853037, 0.5617044, 0.7682813, 1.0, 1.8076388}},
        {CurveInterpolation::PiecewiseCubicUniform,
         {-1.6607143, 0.3116071, 0.5, 0.5645089, 0.5633143, 0.7601562, 1.0, 1.84375}},
        {CurveInterpolation::PiecewiseCubicChordal,
         {-1.5453467, 0.2943020, 0.5, 0.5841494, 0.5612756, 0.7684375, 1.0, 1.8069443}},
    };
    for (const auto& c : cases) {
        // Traced for the uniform kind: the tangent at 0.2 is 0.6 / 0.7 = 0.857, the end slope for
        // zero curvature is 1.5 * 2.5 - 0.5 * 0.857 = 3.321, and x = -0.5 gives -1.6607.
        const Curve curve = curveOf({{0, 0}, {0.2f, 0.5f}, {0.7f, 0.6f}, {1, 1}}, c.kind);
        for (size_t i = 0; i < std::size(xs); ++i)
            EXPECT_NEAR(curve(xs[i]), c.expected[i], 2e-5) << int(c.kind) << " at " << xs[i];
    }
}

TEST(Curve, BezierSamplesOnceAndIsSafeOnManyThreads) {
    // Not evaluated before the threads start, so the first evaluations may overlap.
    const Curve bezier = curveOf({{0, 0}, {1, 1}}, CurveInterpolation::BezierCubic);
    std::vector<std::thread> threads;
    std::vector<float> results(8);
    for (int t = 0; t < 8; ++t) {
        // Each thread writes its own element of a vector that already has its full size, so the
        // results need no lock. t is captured by value because the loop changes it.
        threads.emplace_back([&, t] { results[t] = bezier(0.4f); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (float r : results) {
        EXPECT_NEAR(r, 0.4f, 1e-3f);
    }
    EXPECT_NEAR(bezier(1.0f), 1.0f, 1e-3f);
    // Fewer handles than points: the points stand in for the missing ones.
    const Vector2 pts[] = {{0, 0}, {0.5f, 0.5f}, {1, 1}};
    // Data for the first of three points. The segment from 0.5 to 1 has none, its handles fall on
    // its end points, and it stays straight: 0.75 gives 0.75.
    const Curve::PointData data[] = {{{0, 0}, {0, 0}}};
    const Curve shortData(ArrayView<const Vector2>(pts), ArrayView<const Curve::PointData>(data),
                          CurveInterpolation::BezierCubic);
    EXPECT_NEAR(shortData(0.75f), 0.75f, 1e-2f);
}

TEST(Curve, ValiditySortAndEquality) {
    EXPECT_TRUE(Curve(ArrayView<const Vector2>(), CurveInterpolation::PiecewiseLinear).isValid());
    Curve empty;
    empty.editControlPoints().clear();
    EXPECT_TRUE(empty.isValid());
    EXPECT_FALSE(curveOf({{0, 0}}, CurveInterpolation::PiecewiseLinear).isValid());
    // Two points at x = 0 would give one x two values.
    EXPECT_FALSE(curveOf({{0, 0}, {0, 1}}, CurveInterpolation::PiecewiseLinear).isValid());
    // Falling x is still valid; order is the business of sort(), not of isValid().
    Curve reversed = curveOf({{1, 1}, {0, 0}}, CurveInterpolation::PiecewiseLinear);
    EXPECT_TRUE(reversed.isValid());
    reversed.sort();
    EXPECT_EQ(reversed.controlPoints()[0].x, 0.0f);
    EXPECT_EQ(reversed.pointsData().size(), 2);
    Curves a(2), b(2);
    b.enabledCurves[1] = false;
    // Equality holds although curve 1 is switched off in b, and applyCurve then returns its input.
    EXPECT_TRUE(a == b);
    EXPECT_FLOAT_EQ(b.applyCurve(0.5f, 1), 0.5f);
    for (const int outside : {7, -1, 1 << 28}) { // no such curve: read past the storage otherwise
        EXPECT_FLOAT_EQ(b.applyCurve(0.5f, outside), 0.5f) << outside;
    }
    Curve copy = reversed;
    EXPECT_TRUE(copy == reversed);
}

TEST(Histogram, CumulativeAndEqualizingCurves) {
    const auto make = [](std::initializer_list<uint64_t> counts, Range<float> range) {
        Array<uint64_t> bins(int32_t(counts.size()));
        int i = 0;
        for (uint64_t c : counts) {
            bins[i++] = c;
        }
        return Histogram(std::move(bins), range);
    };
    // Entry i is the share of counts in the bins before i, so the list starts at 0 and stops short
    // of 1. A total of zero gives zeros instead of a division by zero.
    const Stack<float> quarters = make({1, 1, 1, 1}, {0, 1}).getCumulativeHistogram();
    EXPECT_EQ(quarters, (Stack<float>{0, 0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(make({0, 0, 0}, {0, 1}).getCumulativeHistogram(), (Stack<float>{0, 0, 0}));

    const Histogram h = make({2, 0, 2}, {0, 3});
    EXPECT_EQ(h.maxBinCount(), 2u);
    const Curve c = h.computeEqualizingCurve(2);
    ASSERT_EQ(c.controlPoints().size(), 3);
    // The middle point lies halfway through the range 0 to 3, inside the empty bin, with 2 of the
    // 4 counts below it: hence y = 0.5.
    EXPECT_NEAR(c.controlPoints()[1].x, 1.500003f, 1e-5f);
    EXPECT_FLOAT_EQ(c.controlPoints()[1].y, 0.5f);
    EXPECT_EQ(c.controlPoints()[2].x, 3.0f);
    // Requests below 2 still give the two points a curve needs. The count is not simply n + 1: 2
    // gives 3 points, 4 gives 5, but 998 gives 998.
    for (const int n : {0, 1, -5}) {
        EXPECT_EQ(h.computeEqualizingCurve(n).controlPoints().size(), 2) << n;
    }
    EXPECT_EQ(h.computeEqualizingCurve(998).controlPoints().size(), 998);

    // Without bins the result is the identity, whatever the range. Bins that are all zero give a
    // curve whose middle point has y = 0 instead.
    EXPECT_TRUE(make({}, {5, 9}).computeEqualizingCurve(4).isIdentity());
    const Histogram empty = getEmptyHistogram({0, 1}, 4);
    EXPECT_EQ(empty.bins().size(), 4);
    EXPECT_EQ(empty.maxBinCount(), 0u);
    const Curve flat = empty.computeEqualizingCurve(4);
    ASSERT_EQ(flat.controlPoints().size(), 5);
    EXPECT_NEAR(flat.controlPoints()[2].x, 0.5f, 1e-5f);
    EXPECT_EQ(flat.controlPoints()[2].y, 0.0f);
}
