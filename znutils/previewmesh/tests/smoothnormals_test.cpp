// Vertex normals with and without a smoothing angle.

#include <cmath>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "znutils/previewmesh/SmoothNormals.h"
#include "znutils/previewmesh/UnitBox.h"

namespace ZnUtils {
namespace {

/// A mesh over plain vectors.
class TestMeshInfo : public SmoothedNormalsMeshInfo {
public:
  // The counts are read from the members, because p and f have already been moved from when the
  // body runs.
  TestMeshInfo(std::vector<Vector> p, std::vector<IndexTriple> f, float angle, bool byAngle)
      : points(std::move(p)), faces(std::move(f)) {
    vertexCount = static_cast<uint32_t>(points.size());
    faceCount = static_cast<int32_t>(faces.size());
    smoothAngle = angle;
    useAngle = byAngle;
  }
  // The pointer leads into points, so that vector must not grow while the smoothing runs.
  const Vector *getVertex(int index) override { return &points[static_cast<size_t>(index)]; }
  void getFace(IndexTriple &face, int index) override { face = faces[static_cast<size_t>(index)]; }

  std::vector<Vector> points;
  std::vector<IndexTriple> faces;
};

/// Records what it is handed.
class TestCreator : public SmoothedNormalsMeshCreator {
public:
  // Zeroed entries are needed because addNormal adds to what is already there.
  void beginNormals(int n) override { vertexNormals.assign(static_cast<size_t>(n), Vector{}); }
  // Sums without normalising, so that a test can compare the raw area-weighted totals.
  void addNormal(int v, const Vector &n) override {
    Vector &s = vertexNormals[static_cast<size_t>(v)];
    s = Vector{s.x + n.x, s.y + n.y, s.z + n.z};
  }
  // Counting the calls shows which way the result came: the per-vertex path ends here, the angle
  // path goes through setNormals.
  void endNormals() override { ++endCalls; }
  void setNormals(SequenceST<Vector> &normals, SequenceST<IndexTriple> &normalFaces) override {
    for (auto it = normals.iterate(); it.valid(); ++it)
      groupNormals.push_back(*it);
    for (auto it = normalFaces.iterate(); it.valid(); ++it)
      faceNormals.push_back(*it);
  }

  std::vector<Vector> vertexNormals;
  int endCalls = 0;
  std::vector<Vector> groupNormals;
  std::vector<IndexTriple> faceNormals;
};

/// The unit cube, two outward triangles per side.
TestMeshInfo cube(float angle, bool byAngle = true) {
  std::vector<Vector> p;
  // The bits of i are the coordinates: corner 5 is binary 101 and lies at (1, 0, 1).
  for (int i = 0; i < 8; ++i)
    p.push_back(Vector{float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
  // Corners run counter-clockwise seen from outside. For the first side, 0, 2, 3 gives (0, 1, 0) x
  // (1, 1, 0) = (0, 0, -1), which points away from the cube.
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<IndexTriple> f;
  for (const auto &q : quads) {
    // The split follows the diagonal q[0] to q[2], so those two corners get two triangles from the
    // side and the others get one.
    f.push_back(IndexTriple{{q[0], q[1], q[2]}});
    f.push_back(IndexTriple{{q[0], q[2], q[3]}});
  }
  return TestMeshInfo(p, f, angle, byAngle);
}

// Divides by the length, so the face must have an area above zero.
Vector unitFaceNormal(TestMeshInfo &m, int f) {
  const IndexTriple &t = m.faces[static_cast<size_t>(f)];
  Vector n = faceNormalSingle(m.points[t.v[0]], m.points[t.v[1]], m.points[t.v[2]]);
  const float l = std::sqrt(lengthSquared(n));
  return Vector{n.x / l, n.y / l, n.z / l};
}

/// Distinct normal indices each vertex gets.
std::vector<std::set<int32_t>> groupsPerVertex(TestMeshInfo &m, const TestCreator &c) {
  // Corner k of a face and corner k of its normal face belong together. A set of size 1 means that
  // the faces around the vertex share one normal.
  std::vector<std::set<int32_t>> groups(m.points.size());
  for (size_t f = 0; f < m.faces.size(); ++f)
    for (int k = 0; k < 3; ++k)
      groups[static_cast<size_t>(m.faces[f].v[k])].insert(c.faceNormals[f].v[k]);
  return groups;
}

TEST(SmoothNormals, WithoutAngleSumsAreaWeightedFaceNormals) {
  // The cross product is twice as long as the area of the face. Vertex 0 lies in both faces and so
  // collects (0, 2, 4), while vertex 2 sees face 0 alone and vertex 3 face 1 alone.
  TestMeshInfo m({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}}, {IndexTriple{{0, 1, 2}}, IndexTriple{{0, 3, 1}}}, 0,
                 false);
  TestCreator c;
  smoothNormalsByAngle(&c, &m);
  EXPECT_EQ(c.endCalls, 1);
  EXPECT_TRUE(c.groupNormals.empty());
  ASSERT_EQ(c.vertexNormals.size(), 4u);
  // Face 0: (0, 0, 4); face 1: (0, 2, 0).
  EXPECT_FLOAT_EQ(c.vertexNormals[0].z, 4.0f);
  EXPECT_FLOAT_EQ(c.vertexNormals[0].y, 2.0f);
  EXPECT_FLOAT_EQ(c.vertexNormals[1].y, 2.0f);
  EXPECT_FLOAT_EQ(c.vertexNormals[2].y, 0.0f);
  EXPECT_FLOAT_EQ(c.vertexNormals[3].y, 2.0f);
}

TEST(SmoothNormals, CubeCornersSplitAtThirtyAndJoinAtAHundredDegrees) {
  struct Case {
    float angle;
    size_t normals, perVertex;
  };
  // Neighbouring sides meet at 90 degrees. Below that, each of the 8 corners keeps one normal for
  // each of its 3 sides, 24 in total; at 100 degrees the sides join and 8 remain.
  for (const Case &k : {Case{30, 24, 3}, Case{100, 8, 1}}) {
    TestMeshInfo m = cube(k.angle);
    TestCreator c;
    smoothNormalsByAngle(&c, &m);
    SCOPED_TRACE(k.angle);
    EXPECT_EQ(c.endCalls, 0);
    ASSERT_EQ(c.faceNormals.size(), 12u);
    EXPECT_EQ(c.groupNormals.size(), k.normals);
    for (const std::set<int32_t> &g : groupsPerVertex(m, c))
      EXPECT_EQ(g.size(), k.perVertex);
    for (int f = 0; f < 12; ++f) {
      const Vector face = unitFaceNormal(m, f);
      for (int32_t u : c.faceNormals[static_cast<size_t>(f)].v) {
        ASSERT_GE(u, 0);
        ASSERT_LT(static_cast<size_t>(u), c.groupNormals.size());
        const Vector &n = c.groupNormals[static_cast<size_t>(u)];
        // Only the group normal is divided by its length here, since the face normal already has
        // unit length.
        const float cosine = (n.x * face.x + n.y * face.y + n.z * face.z) / std::sqrt(lengthSquared(n));
        if (k.angle < 90) {
          EXPECT_NEAR(cosine, 1.0f, 1e-6) << "face " << f; // the side's own normal
        } else {
          // With equal weight for each triangle, a corner with 2, 2 and 1 triangles from its sides
          // has the sum (2, 2, 1) of length 3, so the smallest cosine is 1/3, above the bound.
          EXPECT_GT(cosine, 0.2f) << "face " << f; // the corner's sum
        }
      }
    }
  }
}

TEST(SmoothNormals, EdgesThatCannotBeCrossed) {
  // Three coplanar triangles on the edge (0, 1): nothing is smoothed
  // together.
  const std::vector<Vector> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0.5f, 1, 0}, {-1, 0, 0}};
  // The faces all point to +z, so the angle would let them join; it is the third use of the edge
  // that keeps them apart, leaving 3 x 3 separate corners.
  TestMeshInfo fan(p, {IndexTriple{{0, 1, 2}}, IndexTriple{{1, 0, 3}}, IndexTriple{{0, 1, 4}}}, 60, true);
  TestCreator c;
  smoothNormalsByAngle(&c, &fan);
  EXPECT_EQ(c.groupNormals.size(), 9u) << "edge used three times is never crossed";

  // A strip of three faces around vertex 0 joins there; a bow tie meets at
  // vertex 0 over open edges only and stays two groups.
  TestMeshInfo strip(p, {IndexTriple{{0, 1, 2}}, IndexTriple{{0, 2, 5}}, IndexTriple{{0, 5, 3}}}, 60, true);
  TestCreator s;
  smoothNormalsByAngle(&s, &strip);
  EXPECT_EQ(groupsPerVertex(strip, s)[0].size(), 1u);
  // Point 4 is in no face of the strip and gets no normal, hence five and not six.
  EXPECT_EQ(s.groupNormals.size(), 5u); // one per vertex
  // Both faces lie in one plane, so only the lack of a shared edge can separate them.
  TestMeshInfo bowTie(p, {IndexTriple{{0, 1, 2}}, IndexTriple{{0, 5, 3}}}, 60, true);
  TestCreator b;
  smoothNormalsByAngle(&b, &bowTie);
  EXPECT_EQ(groupsPerVertex(bowTie, b)[0].size(), 2u);
}

TEST(SmoothNormals, ZeroLengthNormalJoinsOnlyFromNinetyDegrees) {
  // Face 1 is a sliver with zero area next to face 0.
  const std::vector<Vector> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}};
  // A zero vector has a dot product of 0 with any normal, which counts as 90 degrees: too much for
  // a limit of 45, within one of 95.
  for (const float angle : {45.0f, 95.0f}) {
    TestMeshInfo m(p, {IndexTriple{{0, 1, 2}}, IndexTriple{{1, 0, 3}}}, angle, true);
    TestCreator c;
    smoothNormalsByAngle(&c, &m);
    // Unjoined, the two faces have 6 corners. Joined over the edge (0, 1), they share the normals
    // of vertices 0 and 1, which leaves 4.
    EXPECT_EQ(c.groupNormals.size(), angle < 90 ? 6u : 4u) << angle;
  }
}

TEST(SmoothNormals, WalksAroundLargeFansAndSelfLoopsEnd) {
  // A flat closed fan of 400 faces: its centre is one group.
  constexpr int n = 400;
  std::vector<Vector> p = {{0, 0, 0}};
  std::vector<IndexTriple> f;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * 3.14159265358979 * i / n;
    p.push_back(Vector{float(std::cos(a)), float(std::sin(a)), 0});
    // The modulo closes the fan: the last face, i = 399, uses vertices 0, 400 and 1.
    f.push_back(IndexTriple{{0, 1 + i, 1 + (i + 1) % n}});
  }
  // Neighbours are coplanar, so even a limit of 10 degrees lets the walk go through the whole fan.
  TestMeshInfo fan(p, f, 10, true);
  TestCreator c;
  smoothNormalsByAngle(&c, &fan);
  EXPECT_EQ(groupsPerVertex(fan, c)[0].size(), 1u);

  // A face naming one vertex twice shares an edge with itself: each visit
  // would queue it twice more. The cap on waiting faces ends the walk.
  TestMeshInfo loop({{0, 0, 0}, {1, 0, 0}}, {IndexTriple{{0, 1, 0}}}, 100, true);
  TestCreator l;
  smoothNormalsByAngle(&l, &loop);
  // Reaching this line shows that the walk ended, and the odd face must still have a normal index
  // at each corner.
  ASSERT_EQ(l.faceNormals.size(), 1u);
  for (int32_t u : l.faceNormals[0].v)
    EXPECT_GE(u, 0);
}

TEST(SmoothNormals, FacesOutsideTheVertexRangeAreSkipped) {
  for (const bool byAngle : {false, true}) {
    TestMeshInfo m({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                   {IndexTriple{{0, 1, 2}}, IndexTriple{{0, 7, 2}}, IndexTriple{{-3, 1, 2}}}, 30, byAngle);
    TestCreator c;
    smoothNormalsByAngle(&c, &m);
    if (!byAngle) {
      // Vertex 1 is also named by the face with index -3, so a z of exactly 1 shows that this face
      // added nothing.
      EXPECT_FLOAT_EQ(c.vertexNormals[1].z, 1.0f);
    } else {
      ASSERT_EQ(c.faceNormals.size(), 3u);
      // Skipped faces keep their place in the list so that it stays aligned with the mesh: 3 faces
      // with 3 unjoined corners give 9 normals.
      EXPECT_EQ(c.groupNormals.size(), 9u);
    }
  }
  TestCreator none;
  // A missing mesh or a missing creator has to be tolerated without a crash.
  smoothNormalsByAngle(&none, nullptr);
  smoothNormalsByAngle(nullptr, nullptr);
}

} // namespace
} // namespace ZnUtils
