// The lane-wise cost sums: every path gives the scalar sums bit for bit.

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "znutils/previewmesh/platform/EdgeCollapseCostLanes.h"

namespace ZnUtils {
namespace {

/// Coordinates mostly ordinary, with the values that break sums: zeros of
/// both signs, huge, tiny, infinite and not a number.
float coordinate(std::mt19937 &rng, bool special) {
  static const float kSpecial[] = {0.0f,
                                   -0.0f,
                                   1.0f,
                                   1e30f,
                                   -1e30f,
                                   1e-40f,
                                   std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(),
                                   std::numeric_limits<float>::quiet_NaN()};
  if (special && rng() % 8 == 0)
    return kSpecial[rng() % (sizeof kSpecial / sizeof kSpecial[0])];
  return std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
}

/// Faces around vertex 0 with corners among a few ids, so that targets are
/// often corners (the face does not count) and ties are frequent.
std::vector<CostFace> randomFaces(std::mt19937 &rng, int32_t count, bool special) {
  std::vector<CostFace> faces(static_cast<size_t>(count));
  for (CostFace &f : faces) {
    int32_t onRemoved = 0;
    for (int32_t &c : f.corner) {
      c = static_cast<int32_t>(rng() % 6);
      onRemoved += c == 0;
    }
    if (onRemoved == 0) {
      f.corner[rng() % 3] = 0;
      onRemoved = 1;
    }
    f.onRemoved = onRemoved;
    const bool zeroNormal = rng() % 10 == 0;
    for (int k = 0; k < 3; ++k) {
      f.p0[k] = coordinate(rng, special);
      f.normal[k] = zeroNormal ? 0.0 : double(coordinate(rng, special));
    }
    f.p0[3] = 0.0f;
    f.normal[3] = 0.0;
  }
  return faces;
}

CostTargets randomTargets(std::mt19937 &rng, int32_t count, bool special) {
  CostTargets targets;
  targets.count = count;
  for (int32_t q = 0; q < count; ++q) {
    targets.id[q] = static_cast<int32_t>(rng() % 7) + 1; // 6: never a corner
    targets.x[q] = coordinate(rng, special);
    targets.y[q] = coordinate(rng, special);
    targets.z[q] = coordinate(rng, special);
  }
  targets.pad();
  return targets;
}

class CostLanesTest : public ::testing::TestWithParam<CostLanes> {};

TEST_P(CostLanesTest, SumsAreTheScalarSumsBitForBit) {
  if (!costLanesSupported(GetParam()))
    GTEST_SKIP() << "not supported on this processor";
  const CostSumFunction scalar = costSumFunction(CostLanes::Scalar), lanes = costSumFunction(GetParam());
  std::mt19937 rng(17);
  int compared = 0, notNumbers = 0;
  for (const bool special : {false, true})
    for (int32_t faceCount : {0, 1, 2, 5, 6, 7, 13, 40})
      for (int32_t targetCount = 1; targetCount <= CostTargets::kMax; ++targetCount)
        for (int round = 0; round < 4; ++round) {
          const std::vector<CostFace> faces = randomFaces(rng, faceCount, special);
          const CostTargets targets = randomTargets(rng, targetCount, special);
          double expected[CostTargets::kMax], actual[CostTargets::kMax];
          scalar(faces.data(), faceCount, targets, expected);
          lanes(faces.data(), faceCount, targets, actual);
          for (int32_t q = 0; q < targetCount; ++q) {
            ASSERT_EQ(std::memcmp(&expected[q], &actual[q], sizeof(double)), 0)
                << "faces " << faceCount << ", targets " << targetCount << ", lane " << q << ": " << expected[q]
                << " vs " << actual[q];
            notNumbers += std::isnan(expected[q]);
          }
          compared += targetCount;
        }
  EXPECT_GT(notNumbers, 0); // the special values reached the sums
  EXPECT_GT(compared, notNumbers);
}

TEST_P(CostLanesTest, AFaceCountsOnlyWithExactlyOneCornerOnTheEdge) {
  if (!costLanesSupported(GetParam()))
    GTEST_SKIP() << "not supported on this processor";
  // Removed vertex 0 at (0, 0, 0); every face has the normal (0, 0, 1).
  auto face = [](int32_t a, int32_t b, int32_t c) {
    return CostFace{{a, b, c}, (a == 0) + (b == 0) + (c == 0), {0, 0, 0, 0}, {0, 0, 1, 0}};
  };
  const std::vector<CostFace> faces = {face(0, 1, 2), face(0, 2, 3), face(0, 0, 3), face(3, 0, 4)};
  CostTargets targets;
  targets.count = 4;
  const int32_t ids[] = {2, 3, 4, 9};
  for (int32_t q = 0; q < 4; ++q) {
    targets.id[q] = ids[q];
    targets.x[q] = targets.y[q] = 0.0f;
    targets.z[q] = -2.0f;
  }
  targets.pad();
  double costs[CostTargets::kMax];
  costSumFunction(GetParam())(faces.data(), int32_t(faces.size()), targets, costs);
  // Face (0, 0, 3) has two corners on every edge from 0; each counted face
  // adds |z| = 2.
  EXPECT_EQ(costs[0], 2.0); // 2 is a corner of the first two faces
  EXPECT_EQ(costs[1], 2.0); // 3 of the second and the last
  EXPECT_EQ(costs[2], 4.0); // 4 of the last
  EXPECT_EQ(costs[3], 6.0); // 9 of none
}

std::string pathName(const ::testing::TestParamInfo<CostLanes> &info) {
  switch (info.param) {
  case CostLanes::Scalar:
    return "Scalar";
  case CostLanes::Sse2:
    return "Sse2";
  case CostLanes::Avx2:
    return "Avx2";
  }
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Paths, CostLanesTest,
                         ::testing::Values(CostLanes::Scalar, CostLanes::Sse2, CostLanes::Avx2),
                         pathName);

} // namespace
} // namespace ZnUtils
