// The clustering simplifier: grid search, representatives, channels and
// material ids, and the degenerate inputs it must survive.

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "znutils/previewmesh/ClusteringSimplifier.h"
#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/UnitBox.h"
#include "znutils/previewmesh/tests/TestMeshes.h"

namespace ZnUtils {
namespace {

using Testing::expectValid;

// Triangles laid out in the unit box, one per 0.04 region: at resolution 50
// the `small` ones sit in one cell and vanish, at 200 their corners fall
// into three cells; the `large` ones span cells at both resolutions.
PreviewMesh regionTriangles(int large, int small) {
  PreviewMesh m;
  m.addVertex({0, 0, 0}); // unused corners that fix the bounds to [0, 1]^3
  m.addVertex({1, 1, 1});
  for (int n = 0; n < large + small; ++n) {
    const float bx = (n % 25) * 0.04f, by = (n / 25 % 25) * 0.04f, bz = (n / 625) * 0.04f;
    const float reach = n < large ? 0.021f : 0.0085f;
    const int a = m.addVertex({bx + 0.001f, by + 0.001f, bz + 0.001f});
    const int b = m.addVertex({bx + reach, by + 0.001f, bz + 0.001f});
    const int c = m.addVertex({bx + 0.001f, by + reach, bz + 0.001f});
    m.addFace(IndexTriple{{a, b, c}});
  }
  return m;
}

TEST(Clustering, SearchDoublesToLandBetweenHalfAndTwiceTheTarget) {
  // 500 faces survive at m = 50, so the second pass tries 50 x 2000 / 500;
  // all 2000 survive there and the search ends with exactly those faces.
  PreviewMesh m = regionTriangles(500, 1500);
  ClusteringSimplifier s(&m);
  EXPECT_EQ(s.gridResolution(2000), 200);
  s.simplify(2000);
  EXPECT_EQ(s.resolution, 200);
  EXPECT_EQ(m.faces.count, 2000);
  expectValid(m);
}

TEST(Clustering, ResolutionStaysInsideTheGridLimits) {
  struct Case {
    int large, small, target, expected;
  };
  const Case cases[] = {
      {0, 100, 50, 0},     // nothing survives at 50: left unsimplified
      {10, 990, 1000, 1000}, // 50 x 1000 / 10 = 5000: capped, cell ids fit i32
      {10, 10, 21, 0},      // target above the face count
      {500, 0, 0, 0},       // target 0: no grid, left unsimplified
  };
  for (const Case &c : cases) {
    PreviewMesh m = regionTriangles(c.large, c.small);
    ClusteringSimplifier s(&m);
    EXPECT_EQ(s.gridResolution(c.target), c.expected) << c.large << "/" << c.small << " T=" << c.target;
  }
}

TEST(Clustering, FirstResolutionAboveTheReturnedLimitIsCountedAndHalved) {
  // Each triangle sits just past a corner of a 0.02 region (a cell corner
  // at 50, 500, 550, 1000 and 1100) and reaches 0.021 (large), 0.0085
  // (medium: survives from 500 up) or 0.0012 (fine: survives from 1000 up).
  PreviewMesh m;
  m.addVertex({0, 0, 0});
  m.addVertex({1, 1, 1});
  const int large = 10, medium = 300, fine = 300;
  for (int n = 0; n < large + medium + fine; ++n) {
    const float bx = (n % 25) * 0.04f + 1e-5f, by = (n / 25 % 25) * 0.04f + 1e-5f;
    const float reach = n < large ? 0.021f : n < large + medium ? 0.0085f : 0.0012f;
    const int a = m.addVertex({bx, by, 0.5f});
    const int b = m.addVertex({bx + reach, by, 0.5f});
    const int c = m.addVertex({bx, by + reach, 0.5f});
    m.addFace(IndexTriple{{a, b, c}});
  }
  // 10 survive at 50: 50 x 220 / 10 = 1100 is counted (610 > 440), halved
  // to 550, where 310 lie within [110, 440].
  ClusteringSimplifier s(&m);
  EXPECT_EQ(s.gridResolution(220), 550);
}

TEST(Clustering, CellIdsStayInRange) {
  struct Case {
    Vector p;
    int32_t m, expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {{0, 0, 0}, 50, 0},
      {{1, 1, 1}, 50, 49 + 49 * 50 + 49 * 2500},
      {{0.5f, 0.25f, 0.999f}, 4, 2 + 1 * 4 + 3 * 16},
      {{1, 1, 1}, 1000, 999 + 999 * 1000 + 999 * 1000000},
      {{-0.1f, nan, 2.0f}, 10, 9 * 100},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ClusteringSimplifier::cellOf(c.p, c.m), c.expected) << c.p.x << " m=" << c.m;
}

// The candidates of a cell's sub-boxes are the corners of its faces within
// the tolerance of the sub-box, a vertex of the next cell on the boundary
// included: here it lies on the planes of both faces and wins.
TEST(Clustering, BoundaryVertexOfTheNextCellCanRepresentACell) {
  PreviewMesh m;
  const int32_t n = m.addVertex({0.5f, 0.1f, 0.1f}); // cell x = 1 at m = 2, on the boundary of cell 0
  m.addVertex({0.1f, 0.1f, 0.1f});
  m.addVertex({0.1f, 0.4f, 0.1f});
  m.addVertex({0.3f, 0.1f, 0.4f});
  m.addVertex({0.3f, 0.4f, 0.4f});
  m.addFace({{n, 1, 2}});
  m.addFace({{n, 3, 4}});
  ClusteringSimplifier s(&m);
  s.resolution = 2;
  s.resolutionSquared = 4;
  for (FaceRecord &f : m.faces)
    f.normal = faceNormalSingle(m.vertices[f.v[0]], m.vertices[f.v[1]], m.vertices[f.v[2]]);
  CellTable cells;
  buildCellTable(m, 2, [](int64_t count, int64_t, const std::function<void(int64_t, int64_t)> &fn) { fn(0, count); },
                 cells);
  const int32_t cell = cells.cellOfVertex[1];
  ASSERT_NE(cell, cells.cellOfVertex[size_t(n)]);
  int32_t chosen = -2;
  const Vector p = s.chooseCellVertex(cells, cell, chosen);
  EXPECT_EQ(chosen, n);
  EXPECT_EQ(p.x, 0.5f);
}

TEST(Clustering, TargetAboveFaceCountKeepsTheGeometry) {
  PreviewMesh m = Testing::makeSphere(10, 16);
  const PreviewMesh before = m;
  ClusteringSimplifier s(&m);
  s.simplify(m.faces.count + 1);
  ASSERT_EQ(m.vertices.count, before.vertices.count);
  ASSERT_EQ(m.faces.count, before.faces.count);
  for (int32_t i = 0; i < m.vertices.count; ++i)
    EXPECT_NEAR(m.vertices[i].y, before.vertices[i].y, 1e-6);
}

TEST(Clustering, SphereReachesAboutTheTargetInsideItsBounds) {
  for (const int target : {200, 1000, 5000}) {
    PreviewMesh m = Testing::makeSphere(60, 80);
    const Bounds before = computeBounds(m);
    ClusteringSimplifier s(&m);
    s.simplify(target);
    EXPECT_GE(m.faces.count, target / 2) << target;
    EXPECT_LE(m.faces.count, 2 * target) << target;
    expectValid(m);
    // Representatives are vertices of their cell or its corner.
    Testing::expectBoundsKept(before, computeBounds(m), Testing::extentOf(before) / s.resolution);
  }
}

TEST(Clustering, DegenerateMeshesGiveValidPreviews) {
  struct Case {
    const char *what;
    PreviewMesh mesh;
  };
  PreviewMesh point;
  for (int i = 0; i < 3; ++i)
    point.addVertex({1, 2, 3});
  point.addFace(IndexTriple{{0, 1, 2}});
  point.addFace(IndexTriple{{2, 1, 0}});
  PreviewMesh line;
  for (int i = 0; i < 30; ++i)
    line.addVertex({float(i), 0, 0});
  for (int i = 0; i + 2 < 30; ++i)
    line.addFace(IndexTriple{{i, i + 1, i + 2}});
  Case cases[] = {{"flat", Testing::makeGrid(30)}, {"single point", std::move(point)},
                  {"collinear", std::move(line)}, {"empty", PreviewMesh()}};
  for (Case &c : cases)
    for (const int target : {0, 1, 2, 100}) {
      PreviewMesh m = c.mesh;
      ClusteringSimplifier s(&m);
      s.simplify(target);
      SCOPED_TRACE(testing::Message() << c.what << " T=" << target);
      expectValid(m);
      EXPECT_LE(m.faces.count, std::max(2 * target, c.mesh.faces.count));
    }
}

TEST(Clustering, ChannelsAndMaterialsFollowTheirFaces) {
  // Channel 1 repeats the positions, channel 2 is the sign of x, and the
  // material is 1 on the x > 0 half: after clustering every corner's channel
  // 1 entry must still lie near the corner, and ids stay with their faces.
  PreviewMesh m = Testing::makeSphere(40, 60);
  for (int32_t v = 0; v < m.vertices.count; ++v)
    m.channel1Vertices.append(m.vertices[v]);
  m.channel2Vertices.append(Vector{-1, 0, 0});
  m.channel2Vertices.append(Vector{1, 0, 0});
  for (int32_t f = 0; f < m.faces.count; ++f) {
    IndexTriple t, side;
    float cx = 0;
    for (int k = 0; k < 3; ++k) {
      t.v[k] = m.faces[f].v[k];
      side.v[k] = m.vertices[t.v[k]].x > 0;
      cx += m.vertices[t.v[k]].x;
    }
    m.channel1Faces.append(t);
    m.channel2Faces.append(side);
    m.materialIds.append(cx > 0);
  }
  ClusteringSimplifier s(&m);
  s.simplify(500);
  expectValid(m);
  ASSERT_EQ(m.channel1Faces.count, m.faces.count);
  ASSERT_EQ(m.materialIds.count, m.faces.count);
  const float cell = 2.0f / s.resolution; // extent 2
  for (int32_t f = 0; f < m.faces.count; ++f) {
    float cx = 0;
    for (int k = 0; k < 3; ++k) {
      const Vector &p = m.vertices[m.faces[f].v[k]];
      const Vector &c = m.channel1Vertices[m.channel1Faces[f].v[k]];
      EXPECT_LE(std::sqrt(distanceSquared(p, c)), 1.8f * cell) << "face " << f;
      cx += p.x;
    }
    if (std::fabs(cx) > 3 * 3 * cell) {
      EXPECT_EQ(m.materialIds[f], cx > 0 ? 1u : 0u) << "face " << f;
    }
  }
  EXPECT_LE(m.channel2Vertices.count, 2);
}

TEST(Clustering, ShortMaterialTableIsNotExtended) {
  PreviewMesh m = Testing::makeSphere(30, 40);
  for (int i = 0; i < 100; ++i)
    m.materialIds.append(7);
  ClusteringSimplifier s(&m);
  s.simplify(300);
  EXPECT_LE(m.materialIds.count, 100);
  EXPECT_LE(m.materialIds.count, m.faces.count);
  for (uint32_t id : m.materialIds)
    EXPECT_EQ(id, 7u);
}

TEST(Clustering, ThreadCountsGiveTheSameResult) {
  PreviewMesh one = Testing::makeSphere(50, 70);
  PreviewMesh many = one;
  ClusteringSimplifier a(&one), b(&many);
  a.threadCount = 1;
  b.threadCount = 7;
  a.simplify(800);
  b.simplify(800);
  ASSERT_EQ(one.vertices.count, many.vertices.count);
  ASSERT_EQ(one.faces.count, many.faces.count);
  for (int32_t i = 0; i < one.vertices.count; ++i)
    EXPECT_EQ(one.vertices[i].x, many.vertices[i].x);
}

} // namespace
} // namespace ZnUtils
