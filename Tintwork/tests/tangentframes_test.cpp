// Tangent frames and uvw footprints of triangles, degenerate ones included.

#include <gtest/gtest.h>

#include <cmath>

#include "Tintwork/UvMapper.h"
#include "Tintwork/UvTangentFrames.h"

namespace Norix {
namespace {

using UvTangentFrames::Triangle;

// A right triangle in the xy plane with uv equal to the position.
const Triangle kPositions = {Pos(0, 0, 0), Pos(2, 0, 0), Pos(0, 2, 0)};
// Each uvw is half its position, which gives the rates of 0.5 and the tangent lengths of 2
// expected below.
const Triangle kUvws = {Pos(0, 0, 0), Pos(1, 0, 0), Pos(0, 1, 0)};
const Dir kNormal(0, 0, 1);

Float4 column(const Matrix33& m, int c) { return Float4(m.at(0, c), m.at(1, c), m.at(2, c), 0.0f); }

// Compares the first three lanes only, so the fourth lane of a normal or a column has no say.
void expectNear(const Float4& got, const Float4& expected, float eps = 1e-5f) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(got[i], expected[i], eps) << "lane " << i;
    }
}

TEST(TriangleDUvw, RateOfChangePerUnitDistance) {
    const Dir d = UvMapper::computeTriangleDUvw(kPositions, kUvws);
    EXPECT_NEAR(d[0], 0.5f, 1e-6f);  // u grows 1 over 2 units
    EXPECT_NEAR(d[1], 0.5f, 1e-6f);
    EXPECT_EQ(d[2], 0.0f);
}

// The edges (1, 1, 1) and (2, 2, 2) have a zero cross product, so the triangle spans no plane in
// which a rate could be solved. All lanes must then be exactly zero, not merely finite.
TEST(TriangleDUvw, CollinearPositionsGiveZero) {
    const Triangle line = {Pos(0, 0, 0), Pos(1, 1, 1), Pos(2, 2, 2)};
    const Dir d = UvTangentFrames::computeTriangleDUvw(line, kUvws);
    EXPECT_TRUE(d == Dir(0, 0, 0, 0));
}

TEST(BumpBase, TangentAndBitangentFollowUAndV) {
    const Matrix33 m = UvMapper::bumpBase(kNormal, kPositions, kUvws, false);
    // dP/du and dP/dv scaled by |det| = 1: (2, 0, 0) and (0, 2, 0).
    expectNear(column(m, 0), Float4(2, 0, 0, 0));
    expectNear(column(m, 1), Float4(0, 2, 0, 0));
    expectNear(column(m, 2), kNormal);
    // The last argument negates both tangents and keeps their length of 2. This call goes through
    // UvTangentFrames and the one above through UvMapper, so both entry points are exercised.
    const Matrix33 flipped = UvTangentFrames::bumpBase(kNormal, kPositions, kUvws, true);
    expectNear(column(flipped, 0), Float4(-2, 0, 0, 0));
    expectNear(column(flipped, 1), Float4(0, -2, 0, 0));
}

// With equal uvws both uv edges are zero and so is their determinant: no direction of u or v
// exists, and the normal alone must supply the frame.
TEST(BumpBase, EqualUvwsFallBackToTheFrameOfTheNormal) {
    const Triangle same = {Pos(0.3f, 0.3f, 0), Pos(0.3f, 0.3f, 0), Pos(0.3f, 0.3f, 0)};
    const Matrix33 m = UvTangentFrames::bumpBase(kNormal, kPositions, same, false);
    const Matrix33 frame = UvTangentFrames::frameOfNormal(kNormal);
    for (int c = 0; c < 3; ++c) {
        expectNear(column(m, c), column(frame, c));
    }
    // The frame is orthonormal around the normal.
    EXPECT_NEAR(dot3(column(frame, 0), column(frame, 1)), 0.0f, 1e-6f);
    EXPECT_NEAR(length3(column(frame, 0)), 1.0f, 1e-6f);
    expectNear(column(frame, 2), kNormal);
    // A normal along z beyond 0.999 uses the x axis as helper: still finite.
    const Matrix33 nearZ = UvTangentFrames::frameOfNormal(Dir(0, 0, 1));
    // A helper parallel to the normal would give a zero cross product, and normalising that would
    // give NaN.
    EXPECT_TRUE(std::isfinite(nearZ.at(0, 0)) && std::isfinite(nearZ.at(1, 1)));
}

// Unlike bumpBase, the columns have unit length: the edge (2, 0, 0) becomes (1, 0, 0). Flipping
// negates the first column but leaves the third along the normal.
TEST(GeneralizedBumpBase, NormalisedColumnsOfTheUvwToPositionMap) {
    const Matrix33 m = UvMapper::generalizedBumpBase(kNormal, kPositions, kUvws, false);
    expectNear(column(m, 0), Float4(1, 0, 0, 0));
    expectNear(column(m, 1), Float4(0, 1, 0, 0));
    expectNear(column(m, 2), Float4(0, 0, 1, 0));
    const Matrix33 flipped = UvTangentFrames::generalizedBumpBase(kNormal, kPositions, kUvws, true);
    expectNear(column(flipped, 0), Float4(-1, 0, 0, 0));
    expectNear(column(flipped, 2), Float4(0, 0, 1, 0));
}

TEST(GeneralizedBumpBase, DegenerateTrianglesFallBackToTheFrameOfTheNormal) {
    const Matrix33 frame = UvTangentFrames::frameOfNormal(kNormal);
    const Triangle collinear = {Pos(0, 0, 0), Pos(1, 0, 0), Pos(2, 0, 0)};
    const Triangle flatUvw = {Pos(0, 0, 0), Pos(1, 0, 0), Pos(2, 0, 0)};
    // The first case has no area in space, the second none in uv: its edges (1, 0) and (2, 0) give
    // the determinant 1 * 0 - 2 * 0 = 0. Either one alone must trigger the fallback.
    for (const Matrix33& m : {UvTangentFrames::generalizedBumpBase(kNormal, collinear, kUvws, false),
                              UvTangentFrames::generalizedBumpBase(kNormal, kPositions, flatUvw, false)}) {
        for (int c = 0; c < 3; ++c) {
            expectNear(column(m, c), column(frame, c));
        }
    }
}

} // namespace
} // namespace Norix
