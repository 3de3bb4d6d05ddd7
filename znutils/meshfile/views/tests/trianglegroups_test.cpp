/*
 * Checks how buildFromVoxel joins triangles into polygons across edges marked invisible.
 * polygonsOf does the shared work: it builds a voxel from triangle corners, edge visibility and
 * optional start vertices, then copies the resulting polygons into plain vectors for the tests to
 * compare. A table of small meshes covers the joining rules; the other tests cover a very large
 * fan, an empty mesh and which polygons use up a start entry.
 */
#include <gtest/gtest.h>

#include <vector>

#include "znutils/meshfile/views/MeshVoxelMeshInfo.h"
#include "znutils/testing/MeshVoxelFixture.h"

namespace ZnUtils {
namespace {

using ZnTest::addChannel;
using ZnTest::addFaceInfo;
using ZnTest::addMesh;

// Equality goes element by element, so the same loop begun at another corner counts as different;
// the start vertex cases depend on that.
struct Polygon {
  std::vector<int32_t> loop;
  std::vector<int32_t> tris;
  bool operator==(const Polygon &) const = default;
};

// GoogleTest prints polygons through this when a comparison fails.
std::ostream &operator<<(std::ostream &os, const Polygon &p) {
  os << "loop";
  for (int32_t v : p.loop)
    os << ' ' << v;
  os << " tris";
  for (int32_t t : p.tris)
    os << ' ' << t;
  return os;
}

std::vector<Vector> points(int n) {
  std::vector<Vector> v;
  for (int i = 0; i < n; ++i)
    v.push_back({float(i), float(i % 7), 0.0f});
  return v;
}

/// Polygons of a view over the triangles with the given visibility.
std::vector<Polygon> polygonsOf(const std::vector<int32_t> &tris, const std::vector<int32_t> &visibility,
                                const std::vector<int32_t> &starts = {}) {
  MeshVoxel voxel;
  int32_t maxVertex = 0;
  for (int32_t v : tris)
    maxVertex = std::max(maxVertex, v);
  // Points are made up to the highest index used, so every corner index is valid.
  addMesh(voxel, points(maxVertex + 1), tris);
  addFaceInfo(voxel, visibility);
  if (!starts.empty())
    addChannel(voxel, 44, 0, kChannelBlock, 4, starts);
  MeshVoxelMeshInfo view;
  EXPECT_FALSE(buildFromVoxel(view, voxel).isError());
  std::vector<Polygon> out;
  for (int32_t p = 0; p < view.getNumPolygons(); ++p) {
    const MeshPolygon &poly = view.getPolygons()[p];
    Polygon q;
    q.loop.assign(poly.verts, poly.verts + poly.numVerts);
    // A polygon of n corners splits into n - 2 triangles: 5 corners give 3.
    const int32_t numTris = poly.numVerts - 2;
    q.tris.assign(poly.tris, poly.tris + numTris);
    out.push_back(q);
  }
  return out;
}

// One visibility entry per triangle: bit 0 is the edge from corner 0 to 1, bit 1 from 1 to 2, bit
// 2 from 2 to 0, and a set bit means visible. In the quad case 3 hides edge 2-0 of the first
// triangle and 6 hides edge 0-2 of the second, so the two join there.
struct GroupCase {
  const char *name;
  std::vector<int32_t> tris;
  std::vector<int32_t> visibility;
  std::vector<int32_t> starts;
  std::vector<Polygon> expected;
};

TEST(TriangleGroups, PolygonsFollowInvisibleEdges) {
  const std::vector<GroupCase> cases = {
      {"all edges visible", {0, 1, 2, 2, 1, 3}, {7, 7}, {}, {{{0, 1, 2}, {0}}, {{2, 1, 3}, {1}}}},
      {"quad from two triangles", {0, 1, 2, 0, 2, 3}, {3, 6}, {}, {{{0, 1, 2, 3}, {0, 1}}}},
      {"pentagon fan", {0, 1, 2, 0, 2, 3, 0, 3, 4}, {3, 2, 6}, {}, {{{0, 1, 2, 3, 4}, {0, 1, 2}}}},
      {"pentagon with start vertex", {0, 1, 2, 0, 2, 3, 0, 3, 4}, {3, 2, 6}, {2}, {{{2, 3, 4, 0, 1}, {0, 1, 2}}}},
      {"start vertex not in the loop", {0, 1, 2, 0, 2, 3, 0, 3, 4}, {3, 2, 6}, {9}, {{{0, 1, 2, 3, 4}, {0, 1, 2}}}},
      {"invisible on one side only", {0, 1, 2, 0, 2, 3}, {3, 7}, {}, {{{0, 1, 2}, {0}}, {{0, 2, 3}, {1}}}},
      // Groups {0, 3} and {1, 4} meet through triangle 5; triangle 2 stands alone.
      {"groups joined by a later triangle",
       {0, 1, 2, 0, 5, 6, 7, 8, 9, 0, 2, 3, 0, 4, 5, 0, 3, 4},
       {3, 6, 7, 2, 2, 2},
       {},
       {{{0, 1, 2, 3, 4, 5, 6}, {0, 1, 3, 4, 5}}, {{7, 8, 9}, {2}}}},
      // Same three corners on both sides: no fourth vertex, kept as triangles.
      {"pair without a fourth vertex", {0, 1, 2, 0, 2, 1}, {3, 3}, {}, {{{0, 1, 2}, {0}}, {{0, 2, 1}, {1}}}},
      // Three triangles with every edge hidden: no loop to walk.
      {"fan without visible edges",
       {0, 1, 2, 0, 2, 3, 0, 3, 1},
       {0, 0, 0},
       {},
       {{{0, 1, 2}, {0}}, {{0, 2, 3}, {1}}, {{0, 3, 1}, {2}}}},
  };
  for (const GroupCase &c : cases)
    EXPECT_EQ(polygonsOf(c.tris, c.visibility, c.starts), c.expected) << c.name;
}

TEST(TriangleGroups, LargeFanBecomesOnePolygon) {
  // Fan triangles (0, i, i + 1) with the inner edges hidden, in an order
  // that makes every join meet a group built from both sides.
  const int32_t n = 50000;
  std::vector<int32_t> tris, visibility;
  for (int32_t k = 0; k < n; ++k) {
    // Takes triangles from both ends in turn: i = 1, 50000, 2, 49999, and so on, meeting in the
    // middle.
    const int32_t i = (k % 2 == 0) ? k / 2 + 1 : n - k / 2;
    tris.insert(tris.end(), {0, i, i + 1});
    visibility.push_back(2 | (i == 1 ? 1 : 0) | (i == n ? 4 : 0));
  }
  const auto polys = polygonsOf(tris, visibility);
  // ASSERT stops the test here, before the loops below index a missing polygon or a short loop.
  ASSERT_EQ(polys.size(), 1u);
  ASSERT_EQ(polys[0].loop.size(), size_t(n + 2));
  for (int32_t v = 0; v < n + 2; ++v)
    ASSERT_EQ(polys[0].loop[size_t(v)], v);
  for (int32_t t = 0; t < n; ++t)
    ASSERT_EQ(polys[0].tris[size_t(t)], t);
}

// Built without polygonsOf, so the voxel has points but neither triangles nor face info.
TEST(TriangleGroups, EmptyMeshHasNoPolygons) {
  MeshVoxel voxel;
  addMesh(voxel, points(3), {});
  MeshVoxelMeshInfo view;
  EXPECT_FALSE(buildFromVoxel(view, voxel).isError());
  EXPECT_EQ(view.getNumPolygons(), 0);
}

TEST(TriangleGroups, StartsAreTakenOnlyByPolygonsOfThreeOrMoreTriangles) {
  // A quad (two triangles) takes no entry, so the pentagon takes the first.
  const std::vector<int32_t> tris = {5, 6, 7, 5, 7, 8, 0, 1, 2, 0, 2, 3, 0, 3, 4};
  const auto polys = polygonsOf(tris, {3, 6, 3, 2, 6}, {3, 6});
  ASSERT_EQ(polys.size(), 2u);
  EXPECT_EQ(polys[0].loop, (std::vector<int32_t>{5, 6, 7, 8}));
  // Had the quad taken the 3, the pentagon would be left with 6, which is not in its loop.
  EXPECT_EQ(polys[1].loop, (std::vector<int32_t>{3, 4, 0, 1, 2}));
}

} // namespace
} // namespace ZnUtils
