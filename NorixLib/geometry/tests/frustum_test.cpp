/*
 * Checks the planes of Frustum and its tests for points, spheres, boxes and segments against two
 * small volumes: a pyramid with its apex at the origin and a square prism, both opening along +z.
 * Each test builds its frustum through one of the two helper functions, with a margin where
 * needed. The expected numbers follow from the limits |x| <= z and |x| <= 1, so they can be
 * checked by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "NorixLib/geometry/Frustum.h"

using namespace Norix;

namespace {

// Eye at the origin looking along +z through a frame at z = 1: the volume
// |x| <= z, |y| <= z, z >= 0.
Frustum perspective(Optional<float> margin = NONE) {
    return Frustum({Pos(-1, -1, 1), Pos(1, -1, 1), Pos(1, 1, 1), Pos(-1, 1, 1)}, true, Pos(0, 0, 0), Dir(0, 0, 1),
                   margin);
}

// Parallel projection of the square |x| <= 1, |y| <= 1 along +z, z >= 0.
// The corners run the other way round: the planes still face inwards.
Frustum parallel(Optional<float> margin = NONE) {
    return Frustum({Pos(-1, -1, 0), Pos(-1, 1, 0), Pos(1, 1, 0), Pos(1, -1, 0)}, false, Pos(0, 0, 0), Dir(0, 0, 1),
                   margin);
}

void expectPos(const Pos& p, float x, float y, float z) {
    EXPECT_NEAR(p[0], x, 1e-5f);
    EXPECT_NEAR(p[1], y, 1e-5f);
    EXPECT_NEAR(p[2], z, 1e-5f);
}

BoundingBox<Pos> box(Pos lo, Pos hi) { return BoundingBox<Pos>{lo, hi}; }

} // namespace

TEST(Frustum, PlanesFaceInwardsWithUnitSideNormals) {
    // The two temporaries live in the braced list until the loop ends, so the reference stays
    // valid.
    for (const Frustum& f : {perspective(), parallel()}) {
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(length3(f.getPlanes()[i]), 1.0f, 1e-6f);
        }
        EXPECT_TRUE(f.isPointInside(Pos(0, 0, 0.5f)));
        // Index 4 is the front plane, after the four sides at 0 to 3. Normal (0, 0, 1) with offset
        // 0 means z >= 0 in both volumes.
        const Dir& front = f.getPlanes()[4];
        expectPos(Pos(front), 0, 0, 1);
        EXPECT_EQ(front[3], 0.0f);
    }
    const Dir side = perspective().getPlanes()[0];
    EXPECT_NEAR(side[3], 0.0f, 1e-6f); // through the eye
}

TEST(Frustum, PointsAndSpheres) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Frustum f = perspective();
    // At z = 5 the sides stand at x = 5 and x = -5, so 4.9 is in and 5.1 is out. The apex counts
    // as inside, and a NaN coordinate must come out as outside.
    struct Case {
        Pos point;
        bool inside;
    } points[] = {
        {Pos(0, 0, 5), true},     {Pos(4.9f, -4.9f, 5), true}, {Pos(5.1f, 0, 5), false},
        {Pos(0, 0, -0.1f), false}, {Pos(0, 0, 0), true},       {Pos(nan, 0, 1), false},
    };
    for (const Case& c : points) {
        SCOPED_TRACE(testing::Message() << c.point[0] << " " << c.point[1] << " " << c.point[2]);
        EXPECT_EQ(f.isPointInside(c.point), c.inside);
    }
    // The centre lies 0.5 behind the front plane, so radius 0.6 reaches the volume and 0.4 does
    // not.
    EXPECT_TRUE(f.isSphereIntersection(Pos(0, 0, -0.5f), 0.6f));
    EXPECT_FALSE(f.isSphereIntersection(Pos(0, 0, -0.5f), 0.4f));
    EXPECT_TRUE(f.isSphereIntersection(Pos(3, 0, 1), 1.5f));  // distance 2/sqrt(2) from the side
    EXPECT_FALSE(f.isSphereIntersection(Pos(3, 0, 1), 1.4f));
    // The centre is inside the volume, yet a NaN radius must still give false.
    EXPECT_FALSE(f.isSphereIntersection(Pos(0, 0, 1), nan));
}

TEST(Frustum, MarginMovesUnitPlanesOutwards) {
    const Frustum f = parallel(1.0f);
    // A margin of 1 moves the sides from 1 to 2 and the front plane from z = 0 to z = -1; the
    // points lie 0.01 to either side of these limits.
    struct Case {
        Pos point;
        bool inside;
    } points[] = {
        {Pos(-1.99f, 0, 1), true}, {Pos(-2.01f, 0, 1), false}, {Pos(0, 1.99f, 1), true},
        {Pos(0, 2.01f, 1), false}, {Pos(1.99f, 0, 1), true},   {Pos(0, -2.01f, 1), false},
        {Pos(0, 0, -0.99f), true}, {Pos(0, 0, -1.01f), false},
    };
    for (const Case& c : points) {
        SCOPED_TRACE(testing::Message() << c.point[0] << " " << c.point[1] << " " << c.point[2]);
        EXPECT_EQ(f.isPointInside(c.point), c.inside);
    }
    EXPECT_FALSE(parallel().isPointInside(Pos(-1.5f, 0, 1)));
}

TEST(Frustum, Boxes) {
    const Frustum f = parallel();
    // Touching counts as intersecting but not as inside. The enclosing box has no corner within
    // the volume, so a test of corners alone would miss it.
    struct Case {
        const char* name;
        BoundingBox<Pos> b;
        bool inside;
        bool intersects;
    } cases[] = {
        {"wholly inside", box(Pos(-0.5f, -0.5f, 1), Pos(0.5f, 0.5f, 2)), true, true},
        {"across a side", box(Pos(0.5f, -0.5f, 1), Pos(1.5f, 0.5f, 2)), false, true},
        {"wholly outside a side", box(Pos(1.5f, -0.5f, 1), Pos(2.5f, 0.5f, 2)), false, false},
        {"behind the front plane", box(Pos(-0.5f, -0.5f, -2), Pos(0.5f, 0.5f, -1)), false, false},
        {"touching the front plane", box(Pos(-0.5f, -0.5f, -1), Pos(0.5f, 0.5f, 0)), false, true},
        {"enclosing the frame", box(Pos(-5, -5, -5), Pos(5, 5, 5)), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.isAabbInside(c.b), c.inside);
        EXPECT_EQ(f.isAabbIntersection(c.b), c.intersects);
    }
}

TEST(Frustum, ClipSegment) {
    const Frustum f = perspective();
    const auto inside = f.clipSegment({Pos(0, 0, 1), Pos(0.5f, 0.5f, 3)});
    ASSERT_TRUE(inside);
    expectPos(inside->first, 0, 0, 1);
    expectPos(inside->second, 0.5f, 0.5f, 3);

    EXPECT_FALSE(f.clipSegment({Pos(0, 0, -1), Pos(0.1f, 0, -3)}));
    EXPECT_FALSE(f.clipSegment({Pos(3, 0, 1), Pos(5, 0, 2)})); // outside one side at both ends

    // From the axis out through the side x = z at z = 2.
    const auto crossing = f.clipSegment({Pos(0, 0, 2), Pos(4, 0, 2)});
    // ASSERT ends the test here on an empty result, before it is dereferenced.
    ASSERT_TRUE(crossing);
    expectPos(crossing->first, 0, 0, 2);
    expectPos(crossing->second, 2, 0, 2);

    // Across two sides and the front plane: clipped by each in turn.
    const auto through = f.clipSegment({Pos(-4, 0, 2), Pos(4, 0, 2)});
    ASSERT_TRUE(through);
    // At z = 2 the sides are at x = -2 and x = 2, so both ends move and keep their order.
    expectPos(through->first, -2, 0, 2);
    expectPos(through->second, 2, 0, 2);
    const auto fromBehind = f.clipSegment({Pos(0, 0, -1), Pos(0, 0, 1)});
    ASSERT_TRUE(fromBehind);
    // On the axis the segment enters at the apex, where the front plane and the four sides meet.
    expectPos(fromBehind->first, 0, 0, 0);
    expectPos(fromBehind->second, 0, 0, 1);
}
