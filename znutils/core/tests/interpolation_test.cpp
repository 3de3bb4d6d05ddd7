/*
 * Checks how transforms, instance keys and quaternions are blended, and how rotations convert to
 * quaternions and back. Expected matrices come mostly from the small helpers at the top, which
 * build rotations and scales directly, so a blend is compared with the rotation it should have
 * reached. Comparisons are exact where a key must be copied or one rounding is demanded, and use a
 * tolerance where trigonometry is involved.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "znutils/core/TransformInterpolation.h"

namespace ZnUtils {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTolerance = 1e-5f;

// Rotation by `degrees` about axis 0, 1 or 2, axes stored as columns.
Matrix3f rotation(int about, float degrees) {
  // With about = 2 and 90 degrees, i is 0 and j is 1, so e[0..2] becomes (0, 1, 0) and e[3..5]
  // becomes (-1, 0, 0), up to rounding.
  float c = std::cos(degrees * kPi / 180.0f), s = std::sin(degrees * kPi / 180.0f);
  int i = (about + 1) % 3, j = (about + 2) % 3;
  Matrix3f m{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  // Axis i turns towards axis j.
  m.e[3 * i + i] = c;
  m.e[3 * i + j] = s;
  m.e[3 * j + i] = -s;
  m.e[3 * j + j] = c;
  return m;
}

Matrix3f scaled(const Matrix3f &m, float s) {
  Matrix3f r = m;
  for (float &e : r.e)
    e *= s;
  return r;
}

// Dots the third axis with the cross product of the first two. Products are formed in double to
// keep rounding small. A negative result means the axes are mirrored.
double determinant(const Matrix3f &m) {
  const float *e = m.e;
  return double(e[6]) * (double(e[1]) * e[5] - double(e[2]) * e[4]) +
         double(e[7]) * (double(e[2]) * e[3] - double(e[0]) * e[5]) +
         double(e[8]) * (double(e[0]) * e[4] - double(e[1]) * e[3]);
}

void expectNear(const Matrix3f &actual, const Matrix3f &expected, float tolerance = kTolerance) {
  for (int k = 0; k < 9; ++k)
    EXPECT_NEAR(actual.e[k], expected.e[k], tolerance) << "entry " << k;
}

// Stricter than comparing floats: 0.0 and -0.0 count as different, so a key that was recomputed
// instead of copied is likely to show.
bool sameBits(const Matrix3f &a, const Matrix3f &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Interpolation, EndsReturnTheKeysExactly) {
  // A sheared, non-orthogonal pair: any decomposition would change bits.
  Matrix3f a{{1.1f, 0.3f, -0.2f, 0.7f, 2.0f, 0.1f, 0.05f, -0.4f, 0.9f}};
  Matrix3f b{{0.2f, 1.3f, 0.4f, -1.7f, 0.1f, 0.3f, 0.6f, 0.2f, 1.4f}};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Times below 0 or above 1 give the nearer key, times within 1e-7 of an end already count as
  // that end, and NaN gives the first key.
  struct Case {
    double t;
    bool givesA;
  } cases[] = {{0.0, true}, {-0.5, true}, {1e-7, true}, {nan, true},
               {1.0, false}, {2.0, false}, {1.0 - 1e-7, false}};
  for (const Case &c : cases) {
    Matrix3f out;
    interpolateTransform(out, a, b, c.t);
    EXPECT_TRUE(sameBits(out, c.givesA ? a : b)) << c.t;
  }
}

TEST(Interpolation, HalfwayBetweenZeroAndNinetyDegreesIsFortyFive) {
  for (int about = 0; about < 3; ++about) {
    Matrix3f out;
    interpolateTransform(out, rotation(about, 0), rotation(about, 90), 0.5);
    expectNear(out, rotation(about, 45));
    // Averaging the entries of 0 and 90 degrees would give axes such as (0.5, 0.5, 0), of length
    // 0.707, so unit length shows that the rotation itself was blended.
    for (int j = 0; j < 3; ++j) { // no shrinking
      float length = std::sqrt(out.e[3 * j] * out.e[3 * j] + out.e[3 * j + 1] * out.e[3 * j + 1] +
                               out.e[3 * j + 2] * out.e[3 * j + 2]);
      EXPECT_NEAR(length, 1.0f, kTolerance);
    }
  }
  // A quarter of the way from 30 to 150 degrees is 60.
  Matrix3f out;
  interpolateTransform(out, rotation(2, 30), rotation(2, 150), 0.25);
  expectNear(out, rotation(2, 60));
}

TEST(Interpolation, ScaleAndRotationBlendSeparately) {
  Matrix3f identity = rotation(0, 0);
  Matrix3f out;
  // Sizes blend linearly: halfway between 1 and 3 is 2, where a geometric mean would give about
  // 1.73.
  interpolateTransform(out, identity, scaled(identity, 3.0f), 0.5);
  expectNear(out, scaled(identity, 2.0f));

  // Rotating and growing at once: the halfway rotation at the halfway size.
  interpolateTransform(out, identity, scaled(rotation(1, 90), 3.0f), 0.5);
  expectNear(out, scaled(rotation(1, 45), 2.0f));
}

TEST(Interpolation, MirroringIsKept) {
  Matrix3f mirrorA{{1, 0, 0, 0, 1, 0, 0, 0, -1}};
  Matrix3f mirrorB = rotation(2, 90);
  // Flipping the third axis gives both keys a negative determinant. A quaternion cannot hold a
  // mirroring, so the blend has to carry it separately from the rotation.
  mirrorB.e[8] = -1.0f;
  Matrix3f out;
  interpolateTransform(out, mirrorA, mirrorB, 0.5);
  Matrix3f expected = rotation(2, 45);
  expected.e[8] = -1.0f;
  expectNear(out, expected);
  EXPECT_LT(determinant(out), 0.0);
}

TEST(Interpolation, DegenerateAxisBlendsEntryByEntry) {
  Matrix3f flat{{1, 0, 0, 0, 0, 0, 0, 0, 1}};      // zero axis X1
  // 1e-30 squared is 1e-60, below the smallest float above zero, so a squared length computed in
  // float is 0 although the axis is not.
  Matrix3f tiny{{1e-30f, 0, 0, 0, 1, 0, 0, 0, 1}}; // squares underflow
  Matrix3f other = scaled(rotation(2, 90), 2.0f);
  for (const Matrix3f &degenerate : {flat, tiny}) {
    // The degenerate key is tried on both sides, since either one must be enough to switch to the
    // entrywise blend.
    for (bool first : {true, false}) {
      const Matrix3f &a = first ? degenerate : other;
      const Matrix3f &b = first ? other : degenerate;
      Matrix3f out;
      interpolateTransform(out, a, b, 0.25);
      // The weights 0.75 and 0.25 are exact in binary, which allows an exact comparison. Entry 8
      // is 0.75 * 1 + 0.25 * 2 = 1.25 with the degenerate key first and 1.75 with it second.
      for (int k = 0; k < 9; ++k)
        EXPECT_EQ(out.e[k], 0.75f * a.e[k] + 0.25f * b.e[k]) << "entry " << k;
    }
  }
}

TEST(Interpolation, HalfTurnsConvertToQuaternionsAndBack) {
  // Trace -1 in every case; each takes a different largest-diagonal branch.
  for (int about = 0; about < 3; ++about) {
    Matrix3f half = rotation(about, 180);
    Quaternion q;
    matrixToQuaternion(q, half);
    Matrix3f back;
    quaternionToMatrix(back, q);
    // Matrices are compared rather than quaternions, because q and -q stand for the same rotation
    // and either sign would be right.
    expectNear(back, half);
  }
  // A general rotation takes the trace branch and comes back too.
  Matrix3f general;
  Quaternion q;
  // The trace is 1 + 2 * cos(70 degrees), about 1.68, well above zero.
  matrixToQuaternion(q, rotation(0, 70));
  quaternionToMatrix(general, q);
  expectNear(general, rotation(0, 70));
}

TEST(Interpolation, InstanceKeyOffsetIsLinearInDouble) {
  TraceTransform a{}, b{};
  a.m = rotation(2, 0);
  b.m = rotation(2, 90);
  a.offset[0] = 1.0, a.offset[1] = -2.0, a.offset[2] = 1e10;
  // Neighbouring floats near 1e10 are 1024 apart, so the difference of 4 would vanish if the
  // offsets passed through float.
  b.offset[0] = 5.0, b.offset[1] = 2.0, b.offset[2] = 1e10 + 4.0;
  TraceTransform out;
  EXPECT_EQ(&interpolateInstanceKey(out, a, b, 0.25), &out);
  // 0.75 * 1 + 0.25 * 5 = 2, and likewise 0.75 * -2 + 0.25 * 2 = -1 for the next component.
  EXPECT_EQ(out.offset[0], 2.0);
  EXPECT_EQ(out.offset[1], -1.0);
  EXPECT_EQ(out.offset[2], 0.75 * 1e10 + 0.25 * (1e10 + 4.0));
  expectNear(out.m, rotation(2, 22.5f));
}

TEST(QuatSlerp, EndsShortArcAndNearlyEqualInputs) {
  Quaternion a{1, 0, 0, 0};
  float h = std::sqrt(0.5f);
  Quaternion b{h, 0, 0, h}; // 90 degrees about z
  Quaternion out;
  quatSlerp(out, a, b, 0.0f);
  EXPECT_EQ(std::memcmp(&out, &a, sizeof out), 0);
  quatSlerp(out, a, b, 1.0f);
  EXPECT_EQ(std::memcmp(&out, &b, sizeof out), 0);

  quatSlerp(out, a, b, 0.5f);
  // Halfway to 90 degrees is 45, and a quaternion stores the cosine and sine of half the angle,
  // hence 22.5 degrees or pi / 8.
  float c = std::cos(kPi / 8), s = std::sin(kPi / 8);
  EXPECT_NEAR(out.w, c, kTolerance);
  EXPECT_NEAR(out.z, s, kTolerance);

  // q and -q are the same rotation: the blend stays on q.
  Quaternion q{0.5f, 0.5f, 0.5f, 0.5f}, minusQ{-0.5f, -0.5f, -0.5f, -0.5f};
  // The dot product of these inputs is -1. Without a sign flip the plain sum at 0.5 would cancel
  // to zero.
  quatSlerp(out, q, minusQ, 0.5f);
  EXPECT_NEAR(out.w, 0.5f, kTolerance);
  EXPECT_NEAR(out.x, 0.5f, kTolerance);

  // Nearly equal inputs blend linearly and come out unit length.
  Quaternion near{0.99999994f, 0.0003f, 0, 0};
  quatSlerp(out, a, near, 0.5f);
  EXPECT_NEAR(out.w * out.w + out.x * out.x + out.y * out.y + out.z * out.z, 1.0f, 1e-6f);
  EXPECT_NEAR(out.x, 0.00015f, 1e-6f);
}

TEST(QuatSlerp, ScalesByTheReciprocalAndReturnsTheFirstForNoPositiveT) {
  // Both branches multiply by 1 / sin(theta) or 1 / length; dividing
  // instead rounds these components to their neighbouring floats
  // (0.999997973 and 0.000200000009).
  const Quaternion a{1, 0, 0, 0};
  Quaternion out;
  quatSlerp(out, a, Quaternion{0.999949992f, 0.00999983307f, 0, 0}, 0.2f);
  EXPECT_EQ(out.w, 0.999997914f);
  quatSlerp(out, a, Quaternion{0.99999994f, 0.000249999983f, 0, 0}, 0.8f);
  EXPECT_EQ(out.x, 0.000200000024f);
  // Every ordered comparison with NaN is false, so it does not count as a positive t and the first
  // input comes back bit for bit.
  quatSlerp(out, a, Quaternion{0, 1, 0, 0}, std::nanf(""));
  EXPECT_EQ(std::memcmp(&out, &a, sizeof out), 0);
}

} // namespace
} // namespace ZnUtils
