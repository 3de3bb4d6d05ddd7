/*
 * Checks how OrientedBoundingBox is built from an axis-aligned box and an affine transform, and
 * how two such boxes are tested for overlap. The construction tests go from rotation and uniform
 * scale through non-uniform scale and shear to singular and non-finite matrices. The overlap tests
 * place boxes just within and just beyond the distance at which they separate. The helpers build
 * transforms by rows, with the translation in the fourth lane.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "NorixLib/geometry/OrientedBoundingBox.h"

using namespace Norix;

namespace {

// Centred on the origin with half size 0.5, so a built box's centre is the translation and its
// half extents are half the scale.
const BoundingBox<Pos> kUnitBox{Pos(-0.5f, -0.5f, -0.5f), Pos(0.5f, 0.5f, 0.5f)};

AffineTm rotationZ(float radians, Float4 translation = Float4()) {
    const float c = std::cos(radians), s = std::sin(radians);
    return AffineTm(Float4(c, -s, 0, translation[0]), Float4(s, c, 0, translation[1]),
                    Float4(0, 0, 1, translation[2]));
}

AffineTm scale(float x, float y, float z) { return AffineTm(Float4(x, 0, 0, 0), Float4(0, y, 0, 0), Float4(0, 0, z, 0)); }

// A tolerance of 0 asks for exact equality; expectIdentity relies on that.
void expectLanes(const Float4& value, float x, float y, float z, float tolerance = 1e-5f) {
    EXPECT_NEAR(value[0], x, tolerance);
    EXPECT_NEAR(value[1], y, tolerance);
    EXPECT_NEAR(value[2], z, tolerance);
}

void expectIdentity(const OrientedBoundingBox& box) {
    expectLanes(box.rotation[0], 1, 0, 0, 0);
    expectLanes(box.rotation[1], 0, 1, 0, 0);
    expectLanes(box.rotation[2], 0, 0, 1, 0);
}

} // namespace

TEST(OrientedBoundingBox, RotationAndUniformScale) {
    const AffineTm rotation = rotationZ(0.6f, Float4(1, 2, 3, 0));
    const OrientedBoundingBox rotated(kUnitBox, rotation);
    for (int i = 0; i < 3; ++i) {
        expectLanes(rotated.rotation[i], rotation.rows[i][0], rotation.rows[i][1], rotation.rows[i][2]);
    }
    expectLanes(rotated.halfExtents, 0.5f, 0.5f, 0.5f);
    expectLanes(rotated.center, 1, 2, 3);

    // The source box has half sizes 0.5, 1 and 1.5 and its centre at the same numbers, so doubling
    // gives 1, 2, 3 for both. The scale must go into the extents and leave the rotation at
    // identity.
    const OrientedBoundingBox doubled(BoundingBox<Pos>{Pos(0, 0, 0), Pos(1, 2, 3)}, scale(2, 2, 2));
    expectLanes(doubled.halfExtents, 1, 2, 3);
    expectLanes(doubled.center, 1, 2, 3);
    expectIdentity(doubled);
}

TEST(OrientedBoundingBox, NonUniformScaleUsesThePolarFactorAndTightExtents) {
    // Rotation times a non-uniform scale: the polar factor is the rotation,
    // the extents are the scaled half sizes.
    const AffineTm r = rotationZ(0.3f);
    AffineTm tm;
    const float s[3] = {3, 1, 0.5f};
    // Each factor multiplies a column, so the scale acts before the rotation, along the box's own
    // axes. The fourth lane puts a translation of 5 on each axis.
    for (int i = 0; i < 3; ++i) {
        tm.rows[i] = Float4(r.rows[i][0] * s[0], r.rows[i][1] * s[1], r.rows[i][2] * s[2], 5.0f);
    }
    const OrientedBoundingBox box(kUnitBox, tm);
    for (int i = 0; i < 3; ++i) {
        expectLanes(box.rotation[i], r.rows[i][0], r.rows[i][1], r.rows[i][2], 1e-4f);
    }
    // Half size 0.5 times the factors 3, 1 and 0.5.
    expectLanes(box.halfExtents, 1.5f, 0.5f, 0.25f, 1e-4f);
    expectLanes(box.center, 5, 5, 5);
}

TEST(OrientedBoundingBox, ShearedBoxesGetAnOrthonormalFrameThatHoldsEveryCorner) {
    // The columns are not perpendicular (the first two have dot product 1), so no rotation with a
    // scale per axis can reproduce this matrix.
    const AffineTm shear(Float4(1, 0.8f, 0.3f, -2), Float4(0.1f, 2, 0, 1), Float4(0, 0.5f, 0.7f, 4));
    const BoundingBox<Pos> box{Pos(-1, 0, 2), Pos(3, 1, 5)};
    const OrientedBoundingBox obb(box, shear);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Rows of an orthogonal matrix are orthonormal.
            EXPECT_NEAR(dot3(obb.rotation[i], obb.rotation[j]), i == j ? 1.0f : 0.0f, 1e-4f);
        }
    }
    float largest[3] = {0, 0, 0};
    // The bits of k choose max or min per axis: k = 5 takes max x, min y and max z, the corner (3,
    // 0, 5).
    for (int k = 0; k < 8; ++k) {
        const Pos corner((k & 1) ? box.max[0] : box.min[0], (k & 2) ? box.max[1] : box.min[1],
                         (k & 4) ? box.max[2] : box.min[2]);
        const Float4 offset = shear.transformPoint(corner) - obb.center;
        for (int j = 0; j < 3; ++j) {
            // Column j of the rotation is the box's axis j, so this is the corner's distance from
            // the centre along that axis.
            const float q = std::fabs(dot3(offset, Float4(obb.rotation[0][j], obb.rotation[1][j], obb.rotation[2][j], 0)));
            EXPECT_LE(q, obb.halfExtents[j] + 1e-4f);
            largest[j] = std::max(largest[j], q);
        }
    }
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(largest[j], obb.halfExtents[j], 1e-4f); // tight: the box is symmetric about its centre
    }
}

TEST(OrientedBoundingBox, DegenerateTransformsGiveAPointAtTheCentre) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const BoundingBox<Pos> box{Pos(1, 1, 1), Pos(3, 3, 3)};
    // Each matrix is singular or not finite. In the rank two case no row is zero, but the second
    // is twice the first.
    struct Case {
        const char* name;
        AffineTm tm;
    } cases[] = {
        {"zero scale on every axis", scale(0, 0, 0)},
        {"singular non-uniform", scale(2, 0, 1)},
        {"rank two", AffineTm(Float4(1, 2, 0, 0), Float4(2, 4, 0, 0), Float4(0, 0, 3, 0))},
        {"infinite row", AffineTm(Float4(inf, 0, 0, 0), Float4(0, 1, 0, 0), Float4(0, 0, 2, 0))},
        {"NaN translation", AffineTm(Float4(1, 0, 0, nan), Float4(0, 2, 0, 0), Float4(0, 0, 3, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OrientedBoundingBox obb(box, c.tm);
        expectLanes(obb.halfExtents, 0, 0, 0, 0);
        expectIdentity(obb);
    }
    // The centre is still transformed when the extents collapse: (2, 2, 2) becomes (4, 0, 2).
    const OrientedBoundingBox squashed(box, scale(2, 0, 1));
    expectLanes(squashed.center, 4, 0, 2);
}

TEST(OrientedBoundingBox, Intersection) {
    const OrientedBoundingBox unit(kUnitBox, AffineTm());
    // 0.785398 is 45 degrees, where the turned cube reaches 0.707 along x. With the other's 0.5
    // the limit is 1.207, so 1.2 overlaps and 1.3 does not. At (0.9, 0.9) the x and y axes show
    // overlap, but along the diagonal the distance is 1.273.
    struct Case {
        const char* name;
        AffineTm other;
        bool intersects;
    } cases[] = {
        {"identical", AffineTm(), true},
        {"touching faces one unit apart", rotationZ(0, Float4(1, 0, 0, 0)), true},
        {"just apart", rotationZ(0, Float4(1.001f, 0, 0, 0)), false},
        // Rotated about the shared z axis: only face axes are tested.
        {"rotated about z, overlapping", rotationZ(0.785398f, Float4(1.2f, 0, 0, 0)), true},
        {"rotated about z, apart", rotationZ(0.785398f, Float4(1.3f, 0, 0, 0)), false},
        {"rotated about z, apart along the other's axis", rotationZ(0.785398f, Float4(0.9f, 0.9f, 0, 0)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OrientedBoundingBox other(kUnitBox, c.other);
        EXPECT_EQ(unit.intersects(other), c.intersects);
        // Asked both ways round, since the separating axis may belong to either box.
        EXPECT_EQ(other.intersects(unit), c.intersects);
    }
}

TEST(OrientedBoundingBox, EdgeToEdgeBoxesAreSeparatedByACrossAxis) {
    // Two long thin boxes crossing at right angles, one tilted about x and
    // one about y: no face axis separates them at this offset, a cross axis does.
    const BoundingBox<Pos> rod{Pos(-2, -0.1f, -0.1f), Pos(2, 0.1f, 0.1f)};
    // Each rod is turned 45 degrees about its own long axis, so it reaches 0.1 * (s + c) = 0.141
    // along z. Together that is 0.283: an offset of 0.35 separates them and 0.25 does not. The z
    // axis is the cross product of the two long axes.
    const float c = std::cos(0.785398f), s = std::sin(0.785398f);
    const OrientedBoundingBox a(rod, AffineTm(Float4(1, 0, 0, 0), Float4(0, c, -s, 0), Float4(0, s, c, 0)));
    const OrientedBoundingBox apart(BoundingBox<Pos>{Pos(-0.1f, -2, -0.1f), Pos(0.1f, 2, 0.1f)},
                                    AffineTm(Float4(c, 0, s, 0), Float4(0, 1, 0, 0), Float4(-s, 0, c, 0.35f)));
    const OrientedBoundingBox touching(BoundingBox<Pos>{Pos(-0.1f, -2, -0.1f), Pos(0.1f, 2, 0.1f)},
                                       AffineTm(Float4(c, 0, s, 0), Float4(0, 1, 0, 0), Float4(-s, 0, c, 0.25f)));
    EXPECT_FALSE(a.intersects(apart));
    EXPECT_TRUE(a.intersects(touching));
}
