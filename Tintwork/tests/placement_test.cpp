// The placement transform of a UV mapping and its decomposition.

#include <gtest/gtest.h>

#include <numbers>

#include "Tintwork/UvPlacement.h"

namespace Norix {
namespace {

constexpr float kHalfPi = float(std::numbers::pi / 2);

// Compares the first three lanes and ignores the fourth, so points and directions can be passed
// alike.
void expectNear(const Float4& got, const Float4& expected, float eps = 1e-5f) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(got[i], expected[i], eps) << "lane " << i;
    }
}

// Compares all twelve entries, with the translation in column 3. Two placements with different
// settings pass if they map points alike. The default tolerance is wider than for single points,
// as it also serves transforms rebuilt from decomposed settings.
void expectSameTransform(const AffineTm& a, const AffineTm& b, float eps = 1e-4f) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(a.rows[r][c], b.rows[r][c], eps) << "row " << r << " column " << c;
        }
    }
}

// With no rotation and unit scale, the shift to the pivot and back must cancel out, so moving the
// pivot to the origin changes nothing.
TEST(UvPlacementTransform, DefaultsAreTheIdentityForEitherPivot) {
    UvPlacement placement;
    expectSameTransform(placement.compute3dsMaxStdUvGenTransform(true), AffineTm(), 1e-6f);
    placement.forceRotationAroundOrigin = true;
    expectSameTransform(placement.compute3dsMaxStdUvGenTransform(true), AffineTm(), 1e-6f);
}

// One setting to try and a point with its expected image. The setter is a plain function pointer,
// so its lambda cannot capture; it is applied to a default placement.
struct PlaceCase {
    const char* name;
    void (*set)(UvPlacement&);
    Pos in;
    Pos out;
};

// The pivot is (0.5, 0.5): scaling by 2 takes x = 1 to (1 - 0.5) * 2 + 0.5 = 1.5. The offset is
// subtracted first, so OffsetScaled gives (0.5 - 0.25 - 0.5) * 2 + 0.5 = 0, while OffsetNotScaled
// gives 0.5 * 2 - 0.25 = 0.75. In PlaneVw the offset comes off before the axes are reordered: (1,
// 2, 3) becomes (2, 3, 1).
const PlaceCase kPlaceCases[] = {
    {"RotationAboutPivot", [](UvPlacement& p) { p.rotation = Dir(0, 0, kHalfPi); }, Pos(1, 0.5f, 0), Pos(0.5f, 1, 0)},
    {"RotationAboutOrigin",
     [](UvPlacement& p) {
         p.rotation = Dir(0, 0, kHalfPi);
         p.forceRotationAroundOrigin = true;
     },
     Pos(1, 0, 0), Pos(0, 1, 0)},
    {"PlaneVw",
     [](UvPlacement& p) {
         p.uvPlaneSelection = UvPlaneSelection::Vw;
         p.offset = Dir(0.1f, 0.2f, 0.3f);
     },
     Pos(1.1f, 2.2f, 3.3f), Pos(2, 3, 1)},
    {"PlaneWu", [](UvPlacement& p) { p.uvPlaneSelection = UvPlaneSelection::Wu; }, Pos(1, 2, 3), Pos(3, 1, 2)},
    {"ScaleAboutPivot", [](UvPlacement& p) { p.scale = Dir(2, 2, 1); }, Pos(1, 0.5f, 0), Pos(1.5f, 0.5f, 0)},
    {"OffsetScaled",
     [](UvPlacement& p) {
         p.scale = Dir(2, 1, 1);
         p.offset = Dir(0.25f, 0, 0);
     },
     Pos(0.5f, 0, 0), Pos(0.0f, 0, 0)},
    {"OffsetNotScaled",
     [](UvPlacement& p) {
         p.scale = Dir(2, 1, 1);
         p.offset = Dir(0.25f, 0, 0);
         p.isOffsetScaled = false;
     },
     Pos(0.5f, 0, 0), Pos(0.75f, 0, 0)},  // neither offset nor pivot scaled
    {"MirrorDoublesRow0", [](UvPlacement& p) { p.wrapU = UvWrapMode::Mirror; }, Pos(0.75f, 0.25f, 0), Pos(1.5f, 0.25f, 0)},
};

class Placement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Placement, CarriesThePoint) {
    UvPlacement placement;
    GetParam().set(placement);
    expectNear(placement.compute3dsMaxStdUvGenTransform(true).transformPoint(GetParam().in), GetParam().out);
}

TEST_P(Placement, DecomposesBackExactly) {
    UvPlacement placement;
    GetParam().set(placement);
    const AffineTm tm = placement.compute3dsMaxStdUvGenTransform(true);
    // The copy keeps the plane, wrap modes and pivot flags, which decomposition needs to read the
    // matrix correctly. Offset, rotation and scale are then overwritten with wrong values, so one
    // that is not written back shows up.
    UvPlacement decomposed = placement;
    decomposed.offset = Dir(9, 9, 9);
    decomposed.rotation = Dir(1, 1, 1);
    decomposed.scale = Dir(3, 3, 3);
    EXPECT_TRUE(decomposed.updateFrom3dsMaxStdUvGenTransform(tm, true));
    // In the mirror case the matrix has a doubled row but the scale must still come back as 1, so
    // the doubling has to be taken out first.
    expectNear(decomposed.scale, placement.scale, 1e-4f);
    expectNear(decomposed.offset, placement.offset, 1e-4f);
    expectSameTransform(decomposed.compute3dsMaxStdUvGenTransform(true), tm);
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, Placement, ::testing::ValuesIn(kPlaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Combines three angles, uneven scale, an offset, a mirrored V and another plane, so a wrong order
// of steps cannot hide behind zeros. The angles are small enough to be compared directly.
TEST(UvPlacementDecompose, RotationsRebuildTheTransform) {
    UvPlacement placement;
    placement.rotation = Dir(0.3f, -0.4f, 1.1f);
    placement.scale = Dir(1.5f, 0.5f, 2.0f);
    placement.offset = Dir(0.1f, -0.2f, 0.3f);
    placement.wrapV = UvWrapMode::Mirror;
    placement.uvPlaneSelection = UvPlaneSelection::Wu;
    const AffineTm tm = placement.compute3dsMaxStdUvGenTransform(true);
    UvPlacement decomposed = placement;
    EXPECT_TRUE(decomposed.updateFrom3dsMaxStdUvGenTransform(tm, true));
    expectNear(decomposed.rotation, placement.rotation, 1e-4f);
    expectSameTransform(decomposed.compute3dsMaxStdUvGenTransform(true), tm);
}

// A negative determinant tells that an odd number of axes is flipped, but not which. The flip is
// assigned to x, so a scale of (-2, 1, 1) comes back as it was.
TEST(UvPlacementDecompose, NegativeDeterminantNegatesTheXScale) {
    UvPlacement placement;
    placement.scale = Dir(-2, 1, 1);
    const AffineTm tm = placement.compute3dsMaxStdUvGenTransform(true);
    UvPlacement decomposed;
    EXPECT_TRUE(decomposed.updateFrom3dsMaxStdUvGenTransform(tm, true));
    expectNear(decomposed.scale, Dir(-2, 1, 1), 1e-4f);
    expectSameTransform(decomposed.compute3dsMaxStdUvGenTransform(true), tm);
}

TEST(UvPlacementDecompose, ShearAnswersFalseButWritesTheSettings) {
    // Rows 0 and 1 have a dot product of 0.5, so they are not perpendicular and no rotation with
    // scale can produce them.
    const AffineTm shear(Float4(1, 0.5f, 0, 0), Float4(0, 1, 0, 0), Float4(0, 0, 1, 0));
    UvPlacement decomposed;
    decomposed.offset = Dir(9, 9, 9);
    EXPECT_FALSE(decomposed.updateFrom3dsMaxStdUvGenTransform(shear, true));
    EXPECT_NE(decomposed.offset[0], 9.0f);
    // The x scale is the length of row 0, sqrt(1 + 0.25), or about 1.118. It is written even
    // though the answer is false, so a caller that needs its old settings must keep a copy.
    EXPECT_NEAR(decomposed.scale[0], std::sqrt(1.25f), 1e-5f);
}

TEST(UvPlacementDecompose, SingularTransformEndsWithFalse) {
    // The third row has zero length, so it gives no direction from which a rotation could be
    // recovered.
    const AffineTm flat(Float4(1, 0, 0, 0), Float4(0, 1, 0, 0), Float4(0, 0, 0, 0));
    UvPlacement decomposed;
    EXPECT_FALSE(decomposed.updateFrom3dsMaxStdUvGenTransform(flat, true));
}

} // namespace
} // namespace Norix
