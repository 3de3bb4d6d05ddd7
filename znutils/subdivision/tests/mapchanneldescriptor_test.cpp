/*
 * Checks how a mapping channel becomes a topology of its own: its polygons, the crease corners and
 * edges it takes over from the mesh, and the pins each border mode adds. A test fills a voxel,
 * builds the view, makes a geometry and a channel descriptor over it, and then reads the arrays
 * the channel ends up with.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "znutils/subdivision/GeometryDescriptor.h"
#include "znutils/subdivision/MapChannelDescriptor.h"
#include "znutils/subdivision/tests/ViewFixture.h"

namespace ZnUtils {
namespace {

using ZnTest::QuadGrid;
using ZnTest::ViewFixture;
using ZnTest::values;

// Two quads (0, 1, 4, 3) and (1, 2, 5, 4) sharing the interior edge (1, 4).
// The seamed map gives each quad channel vertices of its own: 0..3 and 4..7.
const std::vector<int32_t> kSeamedFaces = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};

// The geometry tables are built here in the order they need, groups after half-edges, before a
// test hands the geometry to a method of the channel.
struct Descriptors {
  GeometryDescriptor geometry;
  MapChannelDescriptor channel;

  explicit Descriptors(MeshVoxelMeshInfo &view) : geometry(&view), channel(&view, view.getMapChannel(0)) {
    EXPECT_TRUE(geometry.buildHalfEdges() && geometry.buildEdgeGroups());
    EXPECT_TRUE(channel.buildChannelPolygons());
  }
};

// The loops are compared by content but the triangle lists by address, so the channel has to reuse
// the lists of the mesh polygons.
TEST(MapChannelDescriptor, SharedFacesGiveTheMeshPolygons) {
  ViewFixture f(QuadGrid(2, 1));
  ZnTest::addChannel(f.voxel, 1000, kChFaces, kChannelPerVertex, 12, std::vector<Vector>(6));
  MeshVoxelMeshInfo &view = f.build();
  Descriptors d(view);
  ASSERT_EQ(d.channel.getNumPolygons(), view.getNumPolygons());
  for (int32_t p = 0; p < view.getNumPolygons(); ++p) {
    const MeshPolygon &a = view.getPolygons()[p], &b = d.channel.getPolygons()[p];
    EXPECT_EQ(std::vector<int32_t>(a.verts, a.verts + a.numVerts), std::vector<int32_t>(b.verts, b.verts + b.numVerts));
    EXPECT_EQ(a.tris, b.tris);
  }
}

// In the seamed map, mesh edge (1, 4) is edge (1, 2) of the first quad and (4, 7) of the second,
// hence the pins 1, 2, 4, 7 in mode 1. Mode 2 adds two entries for each open edge: 8 edges give 16
// with the seam, 6 give 12 without it.
TEST(MapChannelDescriptor, BorderModesPinWhatTheySay) {
  struct Case {
    const char *name;
    bool seamed;
    int32_t mode;
    std::vector<int32_t> pinned;
  };
  const std::vector<Case> cases = {
      {"seam, none", true, 0, {}},
      {"seam, internal", true, 1, {1, 2, 4, 7}},
      {"continuous map, internal", false, 1, {}},
      {"unknown mode", true, 7, {}},
      // Every open edge appends both ends: the seam opens two more edges.
      {"seam, all", true, 2, {0, 1, 0, 3, 1, 2, 2, 3, 4, 5, 4, 7, 5, 6, 6, 7}},
      {"continuous map, all", false, 2, {0, 1, 0, 3, 1, 2, 2, 5, 3, 4, 4, 5}},
  };
  for (const Case &c : cases) {
    ViewFixture f(QuadGrid(2, 1));
    if (c.seamed)
      f.mapChannel(0, 8, kSeamedFaces);
    else
      ZnTest::addChannel(f.voxel, 1000, kChFaces, kChannelPerVertex, 12, std::vector<Vector>(6));
    Descriptors d(f.build());
    ASSERT_TRUE(d.channel.preserveMapBorders(d.geometry, c.mode)) << c.name;
    EXPECT_EQ(values(d.channel.creaseVertices), c.pinned) << c.name;
    for (float s : values(d.channel.creaseVertexValues))
      EXPECT_EQ(s, kPinnedSharpness) << c.name;
  }
}

// Four open edges with two ends each make 8 entries; repeats are not merged.
TEST(MapChannelDescriptor, OpenQuadInModeAllPinsEachCornerTwice) {
  ViewFixture f(QuadGrid(1, 1));
  ZnTest::addChannel(f.voxel, 1000, kChFaces, kChannelPerVertex, 12, std::vector<Vector>(4));
  Descriptors d(f.build());
  ASSERT_TRUE(d.channel.preserveMapBorders(d.geometry, 2));
  std::vector<int32_t> pinned = values(d.channel.creaseVertices);
  EXPECT_EQ(pinned.size(), 8u);
  for (int32_t v = 0; v < 4; ++v)
    EXPECT_EQ(std::count(pinned.begin(), pinned.end(), v), 2);
}

TEST(MapChannelDescriptor, CornerSharpnessFollowsTheMeshVertex) {
  // Mesh vertex 5 lies in three triangles whose channel corners are 7, 8, 8.
  ViewFixture f(6, {5, 0, 1, 5, 1, 2, 5, 2, 3});
  f.creaseVertices({5}, {2.0f});
  f.mapChannel(0, 9, {7, 0, 1, 8, 2, 3, 8, 4, 5});
  Descriptors d(f.build());
  // Corner 8 occurs in two triangles but gets a single entry.
  ASSERT_TRUE(d.channel.transferCorners(d.geometry));
  EXPECT_EQ(values(d.channel.creaseVertices), (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(values(d.channel.creaseVertexValues), (std::vector<float>{2.0f, 2.0f}));
}

// The crease is given as (4, 1) and matches whichever way a polygon runs along it. The first quad
// holds it as channel edge (1, 2); the second, from its last corner back to its first, as (7, 4).
TEST(MapChannelDescriptor, CreaseOnASeamBecomesOneEdgePerSide) {
  ViewFixture f(QuadGrid(2, 1));
  f.creaseEdges({4, 1, 0, 5}, {3.0f, 6.0f}); // (0, 5) is no polygon edge
  f.mapChannel(0, 8, kSeamedFaces);
  Descriptors d(f.build());
  ASSERT_TRUE(d.channel.transferCreases(d.geometry));
  std::vector<std::pair<int32_t, int32_t>> edges;
  for (int32_t k = 0; k < d.channel.creaseEdgeValues.count; ++k) {
    EXPECT_EQ(d.channel.creaseEdgeValues[k], 3.0f);
    edges.push_back({d.channel.creaseEdges[2 * k], d.channel.creaseEdges[2 * k + 1]});
  }
  // Sorted so that the order in which the sides are found does not matter.
  std::sort(edges.begin(), edges.end());
  EXPECT_EQ(edges, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {7, 4}}));
}

// In the channel vertex 0 has 4 boundary edges and becomes copies 0 and 1; vertices 1 to 4 move up
// to 2 to 5, six in all.
TEST(MapChannelDescriptor, SplitMapPinsTheOpenEdgesOfItsCopies) {
  // Two separate mesh triangles whose map shares vertex 0: a bow tie.
  ViewFixture f(6, {0, 1, 2, 3, 4, 5});
  f.mapChannel(0, 5, {0, 1, 2, 0, 3, 4});
  Descriptors d(f.build());
  ASSERT_EQ(d.channel.makeManifold(), TopologyDescriptor::Repair::kSplit);
  EXPECT_EQ(d.channel.getNumVertices(), 6);
  ASSERT_TRUE(d.channel.preserveMapBorders(d.geometry, 2));
  // The split's pinned copies, then both ends of every open edge of the
  // split loops (0, 2, 3) and (1, 4, 5).
  EXPECT_EQ(values(d.channel.creaseVertices), (std::vector<int32_t>{0, 1, 0, 2, 0, 3, 1, 4, 1, 5, 2, 3, 4, 5}));
}

TEST(MapChannelDescriptor, PinningAllReplacesEarlierCorners) {
  ViewFixture f(QuadGrid(1, 1));
  f.mapChannel(0, 4, {0, 1, 2, 0, 2, 3});
  Descriptors d(f.build());
  // The temporary vector lives until the call returns, and its entry is copied by then.
  ASSERT_TRUE(d.channel.appendCreaseVertices(std::vector<int32_t>{2}.data(), 1, 1.0f));
  ASSERT_TRUE(d.channel.pinAllVertices());
  EXPECT_EQ(values(d.channel.creaseVertices), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(values(d.channel.creaseVertexValues), std::vector<float>(4, kPinnedSharpness));
}

TEST(MapChannelDescriptor, IndicesOutsideTheChannelAreFoundAndSharedCornersAreNot) {
  ViewFixture f(QuadGrid(1, 1));
  f.mapChannel(0, 4, {0, 1, 2, 0, 2, 0}); // corners 0 and 3 share map vertex 0
  MeshVoxelMeshInfo &view = f.build();
  Descriptors d(view);
  EXPECT_EQ(std::vector<int32_t>(d.channel.channelLoops.data, d.channel.channelLoops.data + 4),
            (std::vector<int32_t>{0, 1, 2, 0}));
  EXPECT_TRUE(d.channel.indicesInRange());
  // A face corner past the vertices; another view could hand one over.
  int32_t *faces = view.getMapChannel(0)->getFaces();
  faces[5] = 4;
  EXPECT_FALSE(d.channel.indicesInRange());
  // Put back, so that the next check fails on the loop entry alone.
  faces[5] = 0;
  d.channel.channelLoops[3] = -1; // a loop entry no triangle gave a vertex
  EXPECT_FALSE(d.channel.indicesInRange());
}

} // namespace
} // namespace ZnUtils
