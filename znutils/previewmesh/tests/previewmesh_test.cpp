// The preview mesh, the unit-box scaling and the union-find helpers.

#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "znutils/previewmesh/CombinedSimplifier.h"
#include "znutils/previewmesh/EdgeCollapseSimplifier.h"
#include "znutils/previewmesh/ClusteringSimplifier.h"
#include "znutils/previewmesh/ParentTable.h"
#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/UnitBox.h"
#include "znutils/previewmesh/tests/TestMeshes.h"

namespace ZnUtils {
namespace {

// A unit square in the plane z = 0, cut along the diagonal from vertex 0 to vertex 2. Both faces
// use those two vertices, so the mesh has 4 vertices but 6 face corners, which lets the tests tell
// shared from unshared output.
PreviewMesh twoTriangles() {
  PreviewMesh m;
  m.addVertex({0, 0, 0});
  m.addVertex({1, 0, 0});
  m.addVertex({1, 1, 0});
  m.addVertex({0, 1, 0});
  m.addFace(IndexTriple{{0, 1, 2}});
  m.addFace(IndexTriple{{0, 2, 3}});
  return m;
}

TEST(PreviewMesh, GetArraysUnsharedGivesEachFaceItsOwnCorners) {
  PreviewMesh m = twoTriangles();
  Vector *vertices = nullptr;
  IndexTriple *faces = nullptr;
  int32_t vertexCount = 0, faceCount = 0;
  m.getArrays(vertices, faces, vertexCount, faceCount, true);
  // The arrays returned by getArrays belong to the caller. Taking them over before the first
  // ASSERT frees them with delete[] even when an ASSERT leaves the test early.
  std::unique_ptr<Vector[]> ownV(vertices);
  std::unique_ptr<IndexTriple[]> ownF(faces);
  ASSERT_EQ(vertexCount, 6);
  ASSERT_EQ(faceCount, 2);
  for (int f = 0; f < 2; ++f)
    for (int k = 0; k < 3; ++k) {
      // Corner k of face f gets slot 3 * f + k. Face 1 is (0, 2, 3) in the source, so its corner 1
      // is slot 4 and must hold a copy of vertex 2.
      EXPECT_EQ(faces[f].v[k], 3 * f + k);
      const Vector &expected = m.vertices[m.faces[f].v[k]];
      EXPECT_EQ(vertices[3 * f + k].x, expected.x);
      EXPECT_EQ(vertices[3 * f + k].y, expected.y);
    }
}

TEST(PreviewMesh, GetArraysSharedCopiesTables) {
  PreviewMesh m = twoTriangles();
  Vector *vertices = nullptr;
  IndexTriple *faces = nullptr;
  int32_t vertexCount = 0, faceCount = 0;
  m.getArrays(vertices, faces, vertexCount, faceCount, false);
  std::unique_ptr<Vector[]> ownV(vertices);
  std::unique_ptr<IndexTriple[]> ownF(faces);
  ASSERT_EQ(vertexCount, 4);
  ASSERT_EQ(faceCount, 2);
  EXPECT_EQ(faces[1].v[2], 3);
  EXPECT_EQ(vertices[2].y, 1.0f);

  PreviewMesh empty;
  // The pointers still hold the arrays of the call above, now owned by ownV and ownF, so the null
  // checks pass only if an empty mesh overwrites them.
  empty.getArrays(vertices, faces, vertexCount, faceCount, true);
  EXPECT_EQ(vertices, nullptr);
  EXPECT_EQ(faces, nullptr);
  EXPECT_EQ(vertexCount, 0);
}

TEST(PreviewMesh, AddFaceAppliesOffsetAndSkipsAbsentChannels) {
  PreviewMesh m;
  // A channel is absent in two ways: a triple of -1, as for channel 2 of the first face, or a null
  // pointer, as for both channels of the second. Neither appends a triple.
  const IndexTriple uv{{3, 4, 5}}, none{{-1, -1, -1}};
  // The offset goes onto the channel's indices as well as the face's: 0 becomes 10 and the
  // channel's 3 becomes 13. No vertex backs these indices, since addFace leaves the range check to
  // isValid.
  EXPECT_EQ(m.addFace(IndexTriple{{0, 1, 2}}, &uv, &none, 10), 0);
  EXPECT_EQ(m.addFace(IndexTriple{{0, 1, 2}}, nullptr, nullptr, 0), 1);
  EXPECT_EQ(m.faces[0].v[0], 10);
  EXPECT_EQ(m.faces[0].v[2], 12);
  ASSERT_EQ(m.channel1Faces.count, 1);
  EXPECT_EQ(m.channel1Faces[0].v[0], 13);
  EXPECT_EQ(m.channel2Faces.count, 0);
  m.clear();
  EXPECT_EQ(m.faces.count, 0);
  // Clearing must give the storage back, not just reset the counts.
  EXPECT_EQ(m.faces.capacity, 0);
  EXPECT_EQ(m.channel1Faces.data, nullptr);
}

TEST(PreviewMesh, IsValidRejectsIndicesOutOfRange) {
  struct Case {
    const char *what;
    void (*damage)(PreviewMesh &);
    bool valid;
  };
  const Case cases[] = {
      {"intact", [](PreviewMesh &) {}, true},
      {"vertex past the end", [](PreviewMesh &m) { m.faces[1].v[2] = 4; }, false},
      {"negative vertex", [](PreviewMesh &m) { m.faces[0].v[0] = -1; }, false},
      {"channel with one triple too few",
       [](PreviewMesh &m) {
         m.channel1Vertices.append(Vector{});
         // The index itself is in range, so only the count, one triple for two faces, can make
         // this mesh invalid.
         m.channel1Faces.append(IndexTriple{{0, 0, 0}});
       },
       false},
      {"channel index past its vertices",
       [](PreviewMesh &m) {
         m.channel2Vertices.append(Vector{});
         m.channel2Faces.append(IndexTriple{{0, 0, 0}});
         // Now there are two triples for two faces, so the count is right and only index 1, one
         // past the single channel vertex, is wrong.
         m.channel2Faces.append(IndexTriple{{0, 1, 0}});
       },
       false},
      {"short material table", [](PreviewMesh &m) { m.materialIds.append(7); }, true},
  };
  for (const Case &c : cases) {
    // Each case damages a fresh mesh, so no damage carries over to the next.
    PreviewMesh m = twoTriangles();
    c.damage(m);
    EXPECT_EQ(m.isValid(), c.valid) << c.what;
  }
}

TEST(UnitBox, RoundTripRestoresPositions) {
  PreviewMesh m = Testing::makeSphere(8, 12, 3.0f);
  for (Vector &p : m.vertices)
    p.x += 100.0f;
  const PreviewMesh before = m;
  // The bounds must be taken before scaling: the way back needs the original minimum corner as
  // well as the extent. In Bounds, v[0] to v[2] are the minima of x, y and z, and v[3] to v[5] the
  // maxima.
  const Bounds b = computeBounds(m);
  const double extent = normalizeToUnitBox(m, b);
  EXPECT_FLOAT_EQ(static_cast<float>(extent), 6.0f);
  const Bounds unit = computeBounds(m);
  EXPECT_NEAR(unit.v[0], 0.0f, 1e-6);
  EXPECT_NEAR(unit.v[5], 1.0f, 1e-6);
  denormalizeFromUnitBox(m, b, extent);
  for (int32_t i = 0; i < m.vertices.count; ++i) {
    EXPECT_NEAR(m.vertices[i].x, before.vertices[i].x, 1e-4);
    EXPECT_NEAR(m.vertices[i].z, before.vertices[i].z, 1e-4);
  }
}

TEST(UnitBox, DegenerateExtentsNeverMakeNaN) {
  // One point repeated: extent 0 would make the scale infinite.
  PreviewMesh m;
  for (int i = 0; i < 3; ++i)
    m.addVertex({2.5f, -1.0f, 4.0f});
  const Bounds b = computeBounds(m);
  const double extent = normalizeToUnitBox(m, b);
  // The true extent of 0 is returned, not a substitute scale. Every point lands on 0, and the way
  // back still finds 2.5 and 4 because the minimum corner alone carries the position.
  EXPECT_EQ(extent, 0.0);
  for (const Vector &p : m.vertices)
    EXPECT_EQ(p.x, 0.0f);
  denormalizeFromUnitBox(m, b, extent);
  EXPECT_EQ(m.vertices[1].x, 2.5f);
  EXPECT_EQ(m.vertices[1].z, 4.0f);

  PreviewMesh empty;
  const Bounds none = computeBounds(empty);
  // With no vertex the bounds keep their starting values, the minimum above the maximum.
  EXPECT_EQ(none.v[0], 1e20f);
  EXPECT_EQ(none.v[3], -1e20f);
  normalizeToUnitBox(empty, none); // no vertex: nothing to scale
}

TEST(UnitBox, OnlyFiniteCoordinatesNearTheBulkMakeTheBox) {
  PreviewMesh m = Testing::makeSphere(8, 12, 3.0f);
  const Bounds plain = computeBounds(m);
  // Nothing far: the bounds as they are, bit for bit.
  const Bounds same = unitBoxBounds(m.vertices.begin(), m.vertices.end(), plain);
  for (int k = 0; k < 6; ++k)
    EXPECT_EQ(same.v[k], plain.v[k]) << k;

  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  m.vertices[3].x = inf;
  m.vertices[4].y = -inf;
  m.vertices[5].z = nan;
  m.vertices[6].x = 1e30f;
  m.vertices[7].z = -2e7f; // beyond a million times the bulk's range of about 6
  m.vertices[8].y = 1e6f;  // within it
  // computeBounds skips infinities and NaN but keeps any finite value, so 1e30 and -2e7 still
  // stretch these bounds. Leaving those out is the work of unitBoxBounds below.
  const Bounds finite = computeBounds(m);
  EXPECT_EQ(finite.v[3], 1e30f);
  EXPECT_EQ(finite.v[2], -2e7f);
  EXPECT_EQ(finite.v[1], plain.v[1]);
  const Bounds b = unitBoxBounds(m.vertices.begin(), m.vertices.end(), finite);
  EXPECT_EQ(b.v[0], plain.v[0]);
  EXPECT_EQ(b.v[3], plain.v[3]);
  EXPECT_EQ(b.v[2], plain.v[2]);
  // The bulk's range of about 6 allows values up to roughly 6e6 away: 1e6 stays in the box, while
  // -2e7 and 1e30 drop out.
  EXPECT_EQ(b.v[4], 1e6f);
  const double extent = normalizeToUnitBox(m, b);
  EXPECT_EQ(float(extent), 1e6f - plain.v[1]);
  // Coordinates outside the box are clamped to its faces: +infinity and 1e30 to the maximum,
  // -infinity and -2e7 to 0. NaN stays NaN.
  EXPECT_EQ(m.vertices[3].x, m.vertices[6].x); // both onto the maximum
  EXPECT_EQ(m.vertices[4].y, 0.0f);
  EXPECT_EQ(m.vertices[7].z, 0.0f);
  EXPECT_TRUE(std::isnan(m.vertices[5].z));
  // z is left out because vertex 5 still has a NaN there.
  for (const Vector &p : m.vertices)
    for (float c : {p.x, p.y})
      EXPECT_TRUE(c >= 0.0f && c <= 1.0f) << c;
}

TEST(UnitBox, AFarVertexDoesNotFlattenThePreview) {
  // Without far vertices each simplifier gets near its target; one vertex
  // at 1e30, or a few at infinity, must not change that (they used to
  // squeeze the rest into a point, every cost 0).
  const int target = 300;
  for (int type = 1; type <= 3; ++type) {
    // 0 is the plain sphere for comparison, 1 puts one vertex at 1e30, and 2 puts five vertices at
    // infinity.
    for (int far = 0; far < 3; ++far) {
      PreviewMesh m = Testing::makeSphere(30, 40);
      if (far == 1)
        m.vertices[m.vertices.count / 2].x = 1e30f;
      if (far == 2)
        for (int k = 1; k < 6; ++k)
          m.vertices[k * 97].y = std::numeric_limits<float>::infinity();
      std::unique_ptr<Simplifier> s(type == 1   ? static_cast<Simplifier *>(createClusteringSimplifier(&m))
                                    : type == 2 ? static_cast<Simplifier *>(createEdgeCollapseSimplifier(&m))
                                                : new CombinedSimplifier(&m));
      s->simplify(target);
      EXPECT_GT(m.faces.count, target / 2) << "type " << type << ", far " << far;
      EXPECT_LT(m.faces.count, 2 * target) << "type " << type << ", far " << far;
      // The bulk keeps its size: most vertices stay on the unit sphere.
      int onSphere = 0;
      // A vertex still at infinity or 1e30 gives an infinite length and is not counted, which the
      // one tenth of slack below allows for.
      for (const Vector &p : m.vertices)
        onSphere += std::fabs(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) - 1.0f) < 0.1f;
      EXPECT_GT(onSphere, m.vertices.count * 9 / 10) << "type " << type << ", far " << far;
    }
  }
}

TEST(UnitBox, PlaneDistanceIsWeightedByTwiceTheArea) {
  PreviewMesh m;
  m.addVertex({0, 0, 0});
  m.addVertex({2, 0, 0});
  m.addVertex({0, 2, 0});
  m.addFace(IndexTriple{{0, 1, 2}});
  // The cross product is kept at full length, twice the area: legs of 2 and 2 give (0, 0, 4). It
  // has to be stored before planeDistance is asked.
  m.faces[0].normal = faceNormalDouble(m.vertices[0], m.vertices[1], m.vertices[2]);
  EXPECT_FLOAT_EQ(m.faces[0].normal.z, 4.0f);
  // 0.5 below the plane times the length 4 gives 2, with a positive sign. The point (5, 5) lies
  // outside the triangle, so the distance is to the plane, not to the face.
  EXPECT_DOUBLE_EQ(planeDistance(m, m.faces[0], Vector{5, 5, -0.5f}), 2.0);
  EXPECT_DOUBLE_EQ(planeDistance(m, m.faces[0], Vector{5, 5, 0}), 0.0);
}

TEST(ParentTable, FindCompressesLongChainsWithoutRecursion) {
  // Unranked unions chain every entry: a recursive find would need a
  // million frames here.
  constexpr int32_t n = 1000000;
  ParentTable parents(-1);
  resetParents(parents, n);
  for (int32_t i = 0; i + 1 < n; ++i)
    unite(parents, i, i + 1);
  // unite hangs the first argument's root under the second's, so entry 0 starts 999999 steps from
  // the root n - 1.
  EXPECT_EQ(findRoot(parents, 0), n - 1);
  // Before the find this entry was 1. The find points the entries along its path straight at the
  // root, which itself keeps -1.
  EXPECT_EQ(parents[0], n - 1);
  EXPECT_EQ(parents[n / 2], n - 1);
  EXPECT_EQ(parents[n - 1], -1);
}

TEST(ParentTable, UniteJoinsGroups) {
  ParentTable parents(-1);
  resetParents(parents, 6);
  unite(parents, 0, 1);
  unite(parents, 2, 3);
  // Joining one member of each pair joins all four vertices, while 4 and 5 stay groups of their
  // own.
  unite(parents, 1, 3);
  EXPECT_EQ(findRoot(parents, 0), findRoot(parents, 2));
  EXPECT_NE(findRoot(parents, 0), findRoot(parents, 4));
  EXPECT_EQ(parents[findRoot(parents, 5)], -1);
}

} // namespace
} // namespace ZnUtils
