/*
 * Checks the colour a gradient gives for a position: control points are put in by the helper in
 * ascending position, and getColorAt() blends the two neighbours linearly in hue, saturation and
 * value. Positions beyond either end take the colour of the nearest end point.
 */
#include <gtest/gtest.h>

#include "NorixLib/utility/ColorGradient.h"

using namespace Norix;

namespace {

ColorGradient gradient(std::initializer_list<ColorGradient::ControlPoint> points) {
    ColorGradient g;
    for (const auto& p : points) {
        g.controlPoints.add(p);
    }
    return g;
}

void expectHsv(const Hsv& c, float h, float s, float v) {
    // Hue runs into the hundreds, where a float is coarser, so it gets a wider tolerance than the
    // other two.
    EXPECT_NEAR(c.h, h, 1e-4f);
    EXPECT_NEAR(c.s, s, 1e-5f);
    EXPECT_NEAR(c.v, v, 1e-5f);
}

} // namespace

TEST(ColorGradient, EmptyAndEnds) {
    // A gradient without points gives all zeros.
    expectHsv(ColorGradient().getColorAt(0.5f), 0, 0, 0);
    const ColorGradient g = gradient({{{10, 0.5f, 1}, 0.2f}, {{40, 1, 0}, 0.8f}});
    expectHsv(g.getColorAt(-1), 10, 0.5f, 1);
    expectHsv(g.getColorAt(0.2f), 10, 0.5f, 1);
    expectHsv(g.getColorAt(0.8f), 40, 1, 0);
    expectHsv(g.getColorAt(5), 40, 1, 0);
    const ColorGradient single = gradient({{{120, 1, 1}, 0.5f}});
    expectHsv(single.getColorAt(0.4f), 120, 1, 1);
    expectHsv(single.getColorAt(0.6f), 120, 1, 1);
}

TEST(ColorGradient, InterpolatesHueTheShortWayRound) {
    struct Case {
        const char* name;
        float hueA, hueB, at, hue;
    } cases[] = {
        {"350 to 10 crosses 360", 350, 10, 0.5f, 360},
        {"10 to 350 crosses 360", 10, 350, 0.5f, 360},
        {"350 to 10 at a quarter", 350, 10, 0.25f, 355},
        {"10 to 350 at a quarter", 10, 350, 0.25f, 365},
        {"short way without wrapping", 100, 200, 0.25f, 125},
        {"descending without wrapping", 200, 100, 0.25f, 175},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Saturation runs from 0 to 1 and so equals the position; value runs from 0.2 to 1.
        const ColorGradient g = gradient({{{c.hueA, 0, 0.2f}, 0}, {{c.hueB, 1, 1}, 1}});
        expectHsv(g.getColorAt(c.at), c.hue, c.at, 0.2f + 0.8f * c.at);
    }
}

TEST(ColorGradient, PicksTheSegmentAroundThePosition) {
    const ColorGradient g = gradient({{{0, 0, 0}, 0}, {{0, 0, 1}, 1}, {{0, 1, 1}, 2}, {{0, 1, 0}, 4}});
    expectHsv(g.getColorAt(0.5f), 0, 0, 0.5f);
    expectHsv(g.getColorAt(1.0f), 0, 0, 1);
    expectHsv(g.getColorAt(1.5f), 0, 0.5f, 1);
    // Halfway between the points at 2 and 4, so value falls from 1 to 0.5.
    expectHsv(g.getColorAt(3.0f), 0, 1, 0.5f);

    // Two points at one position: the first of them wins.
    const ColorGradient step = gradient({{{0, 0, 0}, 0}, {{10, 0, 0}, 1}, {{20, 0, 0}, 1}, {{30, 0, 0}, 2}});
    expectHsv(step.getColorAt(1.0f), 10, 0, 0);
    const ColorGradient equal = gradient({{{10, 0, 0}, 0}, {{20, 0, 0}, 0}, {{30, 0, 0}, 1}});
    expectHsv(equal.getColorAt(0.0f), 10, 0, 0);
    // Past the shared position the second point starts the segment: halfway from 20 to 30 is 25.
    expectHsv(equal.getColorAt(0.5f), 25, 0, 0);
}
