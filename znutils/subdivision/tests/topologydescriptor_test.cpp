/*
 * Checks mesh topology repair on small meshes whose expected indices can be worked out by hand. A
 * fixture holds the mesh and builds a view, and a GeometryDescriptor is constructed on that view.
 * makeManifold splits vertices in the view itself, so the tests read new vertices and faces from
 * the fixture and the crease tables from the descriptor. Creases and extra channels go into the
 * fixture before build, because the descriptor picks them up when it is constructed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "znutils/subdivision/GeometryDescriptor.h"
#include "znutils/subdivision/tests/ViewFixture.h"

namespace ZnUtils {
namespace {

using Repair = TopologyDescriptor::Repair;
using ZnTest::ViewFixture;
using ZnTest::values;

std::vector<int32_t> ints(const Table<int32_t> &t) { return std::vector<int32_t>(t.begin(), t.end()); }

// A closed mesh has no boundary edges, so there is nothing to split or pin. The cube is stored as
// 12 triangles with hidden diagonals, and the 24 face vertices (6 quads of 4) show that they were
// joined back into quads.
TEST(TopologyDescriptor, ClosedCubeNeedsNothing) {
  ViewFixture f(ZnTest::cube());
  GeometryDescriptor d(&f.build());
  EXPECT_EQ(d.numFaceVerts, 24);
  EXPECT_EQ(d.makeManifold(), Repair::kUnchanged);
  EXPECT_EQ(ints(d.boundaryEdgeCounts), std::vector<int32_t>(8, 0));
  // Having no border still counts as success; the result does not tell whether corners were added.
  EXPECT_TRUE(d.addBorderCorners());
  EXPECT_EQ(d.creaseVertices.count, 0);
  EXPECT_EQ(f.view.getNumVerts(), 8);
}

TEST(TopologyDescriptor, OpenQuadGetsItsBorderPinned) {
  ViewFixture f(ZnTest::QuadGrid(1, 1));
  GeometryDescriptor d(&f.build());
  EXPECT_EQ(d.makeManifold(), Repair::kUnchanged);
  // Each corner of a lone quad touches two boundary edges, which is an ordinary border and causes
  // no split.
  EXPECT_EQ(ints(d.boundaryEdgeCounts), (std::vector<int32_t>{2, 2, 2, 2}));
  ASSERT_TRUE(d.addBorderCorners());
  EXPECT_EQ(values(d.creaseVertices), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(values(d.creaseVertexValues), std::vector<float>(4, kPinnedSharpness));
}

TEST(TopologyDescriptor, HalfEdgesAreGroupedByEdge) {
  ViewFixture f(ZnTest::QuadGrid(2, 1)); // quads (0, 1, 4, 3) and (1, 2, 5, 4)
  GeometryDescriptor d(&f.build());
  // The groups are built from the half-edges, so the order matters, and && stops at the first
  // failure.
  ASSERT_TRUE(d.buildHalfEdges() && d.buildEdgeGroups());
  ASSERT_EQ(d.halfEdges.count, 8);
  ASSERT_EQ(d.edgeGroups.count, 7);
  std::vector<std::vector<int32_t>> groups;
  for (const EdgeGroup &g : d.edgeGroups)
    groups.push_back({g.first->lowVertex, g.first->highVertex, g.numHalfEdges});
  // Each row is low vertex, high vertex, number of half-edges, sorted by the vertex pair. Two
  // quads give 8 half-edges, and the shared edge (1, 4) takes two of them, leaving 7 groups.
  EXPECT_EQ(groups, (std::vector<std::vector<int32_t>>{
                        {0, 1, 1}, {0, 3, 1}, {1, 2, 1}, {1, 4, 2}, {2, 5, 1}, {3, 4, 1}, {4, 5, 1}}));
  // Index 3 is edge (1, 4). Quad 0 runs it from its corner 1 (1 to 4) and quad 1 from its corner 3
  // (4 back to 1), so the test also fixes the order inside a group.
  const EdgeGroup &shared = d.edgeGroups[3];
  EXPECT_EQ(shared.first[0].polygon, 0);
  EXPECT_EQ(shared.first[0].corner, 1);
  EXPECT_EQ(shared.first[1].polygon, 1);
  EXPECT_EQ(shared.first[1].corner, 3);
}

// Two triangles that meet only in vertex 0 give it four boundary edges, so it is split. Its copies
// become 0 and 1, and old vertices 1 to 4 move up to 2 to 5.
TEST(TopologyDescriptor, BowTieVertexGetsOneCopyPerTriangle) {
  ViewFixture f(5, {0, 1, 2, 0, 3, 4});
  f.creaseVertices({0}, {2.0f});
  GeometryDescriptor d(&f.build());
  EXPECT_EQ(d.makeManifold(), Repair::kSplit);
  EXPECT_EQ(d.boundaryEdgeCounts[0], 4);
  EXPECT_EQ(f.view.getNumVerts(), 6);
  EXPECT_EQ(std::vector<int32_t>(f.view.getFaces(), f.view.getFaces() + 6), (std::vector<int32_t>{0, 2, 3, 1, 4, 5}));
  EXPECT_EQ(f.view.getVerts()[1].x, 0.0f); // the second copy holds the shared position
  // The polygons hold vertex indices of their own, which must follow the split just as the face
  // array does.
  EXPECT_EQ(f.view.getPolygons()[1].verts[0], 1);
  // The old corner moves to the first copy; every copy is pinned as well.
  EXPECT_EQ(values(d.creaseVertices), (std::vector<int32_t>{0, 0, 1}));
  EXPECT_EQ(values(d.creaseVertexValues), (std::vector<float>{2.0f, kPinnedSharpness, kPinnedSharpness}));
}

// Edge (0, 1) has three triangles, so both of its ends get one copy per triangle.
TEST(TopologyDescriptor, EdgeOfThreeTrianglesIsSplitWithItsCreases) {
  ViewFixture f(6, {0, 1, 2, 1, 0, 3, 0, 1, 4});
  f.creaseEdges({0, 1, 1, 5}, {3.0f, 4.0f});
  GeometryDescriptor d(&f.build());
  ASSERT_EQ(d.makeManifold(), Repair::kSplit);
  EXPECT_EQ(ints(d.splitFlags), (std::vector<int32_t>{1, 1, 0, 0, 0, 0}));
  // Running totals of the copies: 3 + 3 for vertices 0 and 1, then one each, even for vertex 5,
  // which no triangle uses. The last entry, 10, is the new vertex count.
  EXPECT_EQ(ints(d.firstCopy), (std::vector<int32_t>{0, 3, 6, 7, 8, 9, 10}));
  EXPECT_EQ(f.view.getNumVerts(), 10);
  // Crease (1, 5) is repeated for the three copies of vertex 1 (3, 4, 5), with old vertex 5 now at
  // 9. The crease on the split edge (0, 1) is gone, and its value 3 with it.
  EXPECT_EQ(values(d.creaseEdges), (std::vector<int32_t>{9, 3, 9, 4, 9, 5}));
  EXPECT_EQ(values(d.creaseEdgeValues), std::vector<float>(3, 4.0f));
  EXPECT_EQ(values(d.creaseVertices), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
}

TEST(TopologyDescriptor, SplitsPropagateAlongSharedEdges) {
  // Vertex 0 joins a wing of two triangles sharing edge (0, 1) and a lone
  // triangle. Once 0 is split, vertex 1 has four boundary edges too.
  ViewFixture f(6, {0, 1, 2, 0, 3, 1, 0, 4, 5});
  GeometryDescriptor d(&f.build());
  ASSERT_EQ(d.makeManifold(), Repair::kSplit);
  EXPECT_EQ(ints(d.splitFlags), (std::vector<int32_t>{1, 1, 0, 0, 0, 0}));
  // Vertex 0 becomes three copies and vertex 1 two; with the four others that makes 9, and the
  // five copies are pinned.
  EXPECT_EQ(f.view.getNumVerts(), 9);
  EXPECT_EQ(d.creaseVertices.count, 5);
}

// Edge and corner creases are checked separately: a bad array is dropped whole, with its values,
// while the other one stays.
TEST(TopologyDescriptor, InconsistentCreaseArraysAreDropped) {
  struct Case {
    const char *name;
    std::vector<int32_t> edges;
    std::vector<float> edgeValues;
    std::vector<int32_t> corners;
    std::vector<float> cornerValues;
    // Counted in edges; the index array holds two entries for each.
    int32_t expectedEdges;
    int32_t expectedCorners;
  };
  const std::vector<Case> cases = {
      {"consistent", {0, 1, 1, 2}, {1, 2}, {0, 1}, {1, 2}, 2, 2},
      {"six edge indices for two values", {0, 1, 1, 2, 2, 3}, {1, 2}, {0}, {1}, 0, 1},
      {"three corners for two values", {0, 1}, {1}, {0, 1, 2}, {1, 2}, 1, 0},
      // A quad has vertices 0 to 3: an index past them, or below 0, drops
      // its array (the repair and the refiner would index with it).
      {"corner past the vertices", {0, 1}, {1}, {0, 4}, {1, 2}, 1, 0},
      {"negative corner", {0, 1}, {1}, {-1}, {1}, 1, 0},
      {"edge past the vertices", {0, 1, 3, 9}, {1, 2}, {0}, {1}, 0, 1},
  };
  for (const Case &c : cases) {
    ViewFixture f(ZnTest::QuadGrid(1, 1));
    f.creaseEdges(c.edges, c.edgeValues);
    f.creaseVertices(c.corners, c.cornerValues);
    GeometryDescriptor d(&f.build());
    EXPECT_EQ(d.creaseEdgeValues.count, c.expectedEdges) << c.name;
    EXPECT_EQ(d.creaseEdges.count, 2 * c.expectedEdges) << c.name;
    EXPECT_EQ(d.creaseVertices.count, c.expectedCorners) << c.name;
    EXPECT_EQ(d.creaseVertexValues.count, c.expectedCorners) << c.name;
  }
}

TEST(TopologyDescriptor, VelocitiesAreCarriedThroughASplit) {
  ViewFixture f(5, {0, 1, 2, 0, 3, 4});
  ZnTest::addChannel(f.voxel, kChVelocities, kChFaces, kChannelPerVertex, 12,
                      std::vector<Vector>{{9, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
  GeometryDescriptor d(&f.build());
  ASSERT_EQ(d.makeManifold(), Repair::kSplit);
  const PtrArray<Vector> v = f.view.getVelocities();
  ASSERT_EQ(v.count, 6);
  // Both copies of vertex 0 keep its velocity, and old vertex 4 is now at 5.
  EXPECT_EQ(v[0].x, 9.0f);
  EXPECT_EQ(v[1].x, 9.0f);
  EXPECT_EQ(v[5].x, 4.0f);
}

} // namespace
} // namespace ZnUtils
