// The triplanar projection frame: the fixed transform and the per-point
// frame in each space, back sides, and singular transforms.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "NorixLib/common/Exception.h"
#include "Tintwork/TriplanarProjection.h"
#include "zuno/shade/HostShadeContext.h"

namespace Norix {
namespace {

// Checks how a TriplanarProjection is set up and then evaluated for a shading point. The
// constructor and setupProjectionTransform take the settings that hold for all points, and
// computeProjectionFrame combines them with a shade context into a position transform and a normal
// transform. The tests go from the rotation matrix alone, through the fixed transform, to whole
// frames per space. A host context supplies the back-side flag and the object transform, and
// counts how often the latter is asked for.
constexpr float kHalfPi = float(std::numbers::pi / 2);

// Compares three rows over the first lanes only. Pass 4 for a position transform, where the last
// lane holds the translation, and 3 for rotations and normal transforms, where that lane is not
// checked.
void expectRows(const StaticArray<Float4, 3>& rows, const StaticArray<Float4, 3>& expected, int lanes,
                float eps = 1e-5f) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < lanes; ++c) {
            EXPECT_NEAR(rows[r][c], expected[r][c], eps) << "row " << r << " column " << c;
        }
    }
}

// Does both setup steps, so the tests read the fixed transform and the frames only from a finished
// projection. With the defaults the transform is the identity.
TriplanarProjection make(TriplanarSpace space, const Dir& rotation = Dir(0, 0, 0), float scale = 1.0f,
                         const Dir& offset = Dir(0, 0, 0), const AffineTm& custom = AffineTm(), bool flip = false) {
    TriplanarProjection projection(space, flip, rotation);
    projection.setupProjectionTransform(scale, offset, custom);
    return projection;
}

TEST(RotationFromAngles, QuarterTurnAboutZ) {
    const Matrix33 m = rotationFromAngles(Dir(0, 0, kHalfPi));
    // Row r is the image of axis r: x goes to +y and y goes to -x. This agrees with the
    // QuarterTurnZ case below, which carries (1, 0, 0) to (0, 1, 0).
    expectRows(m.rows, {Float4(0, 1, 0, 0), Float4(-1, 0, 0, 0), Float4(0, 0, 1, 0)}, 3);
}

// One point carried through the fixed transform. The name also becomes part of the test's name, so
// it must be unique and made of letters, digits or underscores.
struct CarryCase {
    const char* name;
    Dir rotation;
    float scale;
    Dir offset;
    Pos in;
    Pos out;
};

// The expected points pin the order: rotate about z and then x, subtract the offset, divide by the
// scale. OffsetAfterTheTurn takes (1, 0, 0) to (0, 1, 0), then to (-1, 1, 0), then to (-0.5, 0.5,
// 0). In ZFirstThenX the point goes to +y and on to +z; turning about x first would leave it at
// +y. A scale of zero or NaN counts as 1, so the division stays defined.
const CarryCase kCarryCases[] = {
    {"ScaleAndOffset", Dir(0, 0, 0), 2.0f, Dir(1, 0, 0), Pos(3, 0, 0), Pos(1, 0, 0)},
    {"ZeroScaleIsOne", Dir(0, 0, 0), 0.0f, Dir(0, 0, 0), Pos(3, 4, 5), Pos(3, 4, 5)},
    {"NaNScaleIsOne", Dir(0, 0, 0), std::nanf(""), Dir(0, 0, 0), Pos(3, 4, 5), Pos(3, 4, 5)},
    {"QuarterTurnZ", Dir(0, 0, kHalfPi), 1.0f, Dir(0, 0, 0), Pos(1, 0, 0), Pos(0, 1, 0)},
    {"ZFirstThenX", Dir(kHalfPi, 0, kHalfPi), 1.0f, Dir(0, 0, 0), Pos(1, 0, 0), Pos(0, 0, 1)},
    {"OffsetAfterTheTurn", Dir(0, 0, kHalfPi), 2.0f, Dir(1, 0, 0), Pos(1, 0, 0), Pos(-0.5f, 0.5f, 0)},
};

class FixedTransform : public ::testing::TestWithParam<CarryCase> {};

TEST_P(FixedTransform, CarriesThePoint) {
    const CarryCase& c = GetParam();
    const TriplanarProjection p = make(TriplanarSpace::World, c.rotation, c.scale, c.offset);
    const Pos out = p.fixedTransform.transformPoint(c.in);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(out[i], c.out[i], 1e-5f) << "lane " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FixedTransform, ::testing::ValuesIn(kCarryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TriplanarFrame, CustomIdentityAndBackSides) {
    Zuno::HostShadeContext context;
    const TriplanarProjection p = make(TriplanarSpace::Custom);
    // The space is kept as a plain integer, and Custom is stored as 1.
    EXPECT_EQ(p.projectionSpace, 1);
    const StaticArray<Float4, 3> identity = {Float4(1, 0, 0, 0), Float4(0, 1, 0, 0), Float4(0, 0, 1, 0)};
    TriplanarProjection::Frame frame = p.computeProjectionFrame(context);
    expectRows(frame.positionTransform.rows, identity, 4);
    expectRows(frame.normalTransform.rows, identity, 3);
    // A back-side hit negates the normal transform. With the flip setting on, the same hit leaves
    // it as it was, which the second projection shows.
    context.setBacksideHit(true);
    frame = p.computeProjectionFrame(context);
    expectRows(frame.normalTransform.rows, {Float4(-1, 0, 0, 0), Float4(0, -1, 0, 0), Float4(0, 0, -1, 0)}, 3);
    const TriplanarProjection flipping = make(TriplanarSpace::Custom, Dir(0, 0, 0), 1, Dir(0, 0, 0), AffineTm(), true);
    expectRows(flipping.computeProjectionFrame(context).normalTransform.rows, identity, 3);
    EXPECT_EQ(context.objectTransformQueries(), 0);  // custom and world never ask
}

TEST(TriplanarFrame, CustomTransformEntersTheNormalTransform) {
    Zuno::HostShadeContext context;
    // Normals need the inverse transpose: stretching x by 2 must scale the normal's x by 0.5, or
    // the normal would no longer stand at right angles to the stretched surface.
    const AffineTm stretch(Float4(2, 0, 0, 0), Float4(0, 1, 0, 0), Float4(0, 0, 1, 0));
    const TriplanarProjection p = make(TriplanarSpace::Custom, Dir(0, 0, 0), 1, Dir(0, 0, 0), stretch);
    expectRows(p.computeProjectionFrame(context).normalTransform.rows,
               {Float4(0.5f, 0, 0, 0), Float4(0, 1, 0, 0), Float4(0, 0, 1, 0)}, 3);
}

TEST(TriplanarFrame, WorldSpaceIgnoresTheCustomTransform) {
    Zuno::HostShadeContext context;
    // The 7 is a translation in the last lane, so comparing all four lanes would reveal a custom
    // transform leaking into world space.
    const AffineTm stretch(Float4(2, 0, 0, 7), Float4(0, 1, 0, 0), Float4(0, 0, 1, 0));
    const TriplanarProjection p = make(TriplanarSpace::World, Dir(0, 0, 0), 1, Dir(0, 0, 0), stretch);
    expectRows(p.computeProjectionFrame(context).positionTransform.rows,
               {Float4(1, 0, 0, 0), Float4(0, 1, 0, 0), Float4(0, 0, 1, 0)}, 4);
}

TEST(TriplanarFrame, LocalSpaceDividesTheObjectScaleOut) {
    Zuno::HostShadeContext context;
    const TriplanarProjection p = make(TriplanarSpace::Local);
    // The object transform moves x by -5, which carries (5, 2, 0) to (0, 2, 0). One frame makes
    // exactly one query.
    context.setObjectTransform(AffineTm(Float4(1, 0, 0, -5), Float4(0, 1, 0, 0), Float4(0, 0, 1, 0)));
    const Pos moved = p.computeProjectionFrame(context).positionTransform.transformPoint(Pos(5, 2, 0));
    EXPECT_NEAR(moved[0], 0.0f, 1e-6f);
    EXPECT_NEAR(moved[1], 2.0f, 1e-6f);
    EXPECT_EQ(context.objectTransformQueries(), 1);

    // Each column has length 0.5, and dividing the rows by that gives the identity: a scaled
    // object keeps its pattern at the same size.
    context.setObjectTransform(AffineTm(Float4(0.5f, 0, 0, 0), Float4(0, 0.5f, 0, 0), Float4(0, 0, 0.5f, 0)));
    expectRows(p.computeProjectionFrame(context).positionTransform.rows,
               {Float4(1, 0, 0, 0), Float4(0, 1, 0, 0), Float4(0, 0, 1, 0)}, 4);

    // Each row is divided by the length of the matching column, not row.
    context.setObjectTransform(AffineTm(Float4(1, 1, 0, 0), Float4(0, 1, 0, 0), Float4(0, 0, 1, 0)));
    // The columns have lengths 1, √2 and 1, so row 1 becomes 1/√2 while row 0 stays (1, 1, 0).
    // Dividing by row lengths would have shrunk row 0 and left row 1 alone.
    expectRows(p.computeProjectionFrame(context).positionTransform.rows,
               {Float4(1, 1, 0, 0), Float4(0, 0.70710677f, 0, 0), Float4(0, 0, 1, 0)}, 4);
}

TEST(TriplanarFrame, SingularTransformGivesTheIdentityNormalTransform) {
    Zuno::HostShadeContext context;
    // The zero third row makes the matrix singular, so there is no inverse to build the normal
    // transform from and the identity takes its place.
    const AffineTm collapse(Float4(1, 0, 0, 0), Float4(0, 1, 0, 0), Float4(0, 0, 0, 0));
    const TriplanarProjection p = make(TriplanarSpace::Custom, Dir(0, 0, 0), 1, Dir(0, 0, 0), collapse);
    const TriplanarProjection::Frame frame = p.computeProjectionFrame(context);
    expectRows(frame.normalTransform.rows, {Float4(1, 0, 0, 0), Float4(0, 1, 0, 0), Float4(0, 0, 1, 0)}, 3);
    // A zero object scale in local space divides by 0.000001, not 0.
    const TriplanarProjection local = make(TriplanarSpace::Local);
    // Column 0 has length zero, and 0/0 would put a NaN into the frame; with the small divisor the
    // entry is finite. The matrix is still singular, so its normal transform is the identity as
    // well.
    context.setObjectTransform(AffineTm(Float4(0, 0, 0, 0), Float4(0, 1, 0, 0), Float4(0, 0, 1, 0)));
    const TriplanarProjection::Frame flat = local.computeProjectionFrame(context);
    EXPECT_TRUE(std::isfinite(flat.positionTransform.rows[0][0]));
    EXPECT_EQ(flat.normalTransform.rows[0][0], 1.0f);
}

TEST(TriplanarFrame, UnknownStoredSpaceStops) {
    Zuno::HostShadeContext context;
    TriplanarProjection p = make(TriplanarSpace::World);
    // Overwrites the stored integer after setup, as damaged settings might. The frame computation
    // must throw rather than fall through to some space, and the message has to name the map.
    p.projectionSpace = 5;
    try {
        p.computeProjectionFrame(context);
        FAIL() << "no stop";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Tintwork/maps/TriplanarMap"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace Norix
