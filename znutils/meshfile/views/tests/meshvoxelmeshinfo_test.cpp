/*
 * Builds small voxels in memory, reads them into a view and in many cases writes them back, then
 * compares the view or the resulting channel table with expected values. The reading cases cover
 * defaults, bit packing, refused input and optional channels. The writing cases check which
 * channels survive, in which order and with which dependencies and flags. Most meshes are a unit
 * square of two triangles, so the expected numbers can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "znutils/meshfile/views/MeshVoxelMeshInfo.h"
#include "znutils/testing/MeshVoxelFixture.h"

namespace ZnUtils {
namespace {

using ZnTest::addChannel;
using ZnTest::addFaceInfo;
using ZnTest::addMesh;
using ZnTest::channelValues;

// The two triangles share the diagonal between vertices 0 and 2, which is edge 2 of the first and
// edge 0 of the second.
const std::vector<Vector> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const std::vector<int32_t> kSquareTris = {0, 1, 2, 0, 2, 3};

// Lists the ids in table order, so comparisons check the order of the channels as well as which
// ones exist.
std::vector<uint16_t> channelIds(const MeshVoxel &voxel) {
  std::vector<uint16_t> ids;
  for (int32_t i = 0; i < voxel.numChannels; ++i)
    ids.push_back(voxel.channels[i].channelId);
  return ids;
}

// Vertices alone are not an error: fillView returns before it borrows anything, so even the four
// vertices present do not show up in the view.
TEST(MeshVoxelMeshInfo, VoxelWithoutFacesGivesAnEmptyView) {
  MeshVoxel voxel;
  addChannel(voxel, kChVertices, kChFaces, kChannelPerVertex, 12, kSquare);
  MeshVoxelMeshInfo view;
  EXPECT_FALSE(buildFromVoxel(view, voxel).isError());
  EXPECT_EQ(view.getNumVerts(), 0);
  EXPECT_EQ(view.getNumFaces(), 0);
  EXPECT_EQ(view.getNumPolygons(), 0);
}

TEST(MeshVoxelMeshInfo, MissingFaceInfoMeansMaterialZeroAndVisibleEdges) {
  MeshVoxel voxel;
  addMesh(voxel, kSquare, kSquareTris);
  MeshVoxelMeshInfo view;
  ASSERT_FALSE(buildFromVoxel(view, voxel).isError());
  for (int32_t f = 0; f < 2; ++f) {
    EXPECT_EQ(view.getMaterialIDs()[f], 0);
    // The expected value is the bit in its packed place, so edge 2 of face 1 gives 1 << 5, or 32,
    // and not 1.
    for (int32_t e = 0; e < 3; ++e)
      EXPECT_EQ(view.getEdgeVisibility(f, e), 1 << (3 * f + e)); // masked in place
  }
  ASSERT_FALSE(writeToVoxel(view, voxel).isError());
  // Each record is 0, edge bits, material. The bits are moved back down on writing, so face 1 has
  // 7 here and not 56.
  EXPECT_EQ(channelValues<int32_t>(voxel, kChFaceInfo), (std::vector<int32_t>{0, 7, 0, 0, 7, 0}));
  // The view had no normals: they are computed, not written as zeros.
  for (const Vector &n : channelValues<Vector>(voxel, kChNormals))
    EXPECT_FLOAT_EQ(n.z, 1.0f);
}

TEST(MeshVoxelMeshInfo, FacesPastAShortFaceInfoKeepTheirEdgesVisible) {
  MeshVoxel voxel;
  addMesh(voxel, kSquare, kSquareTris);
  // One record for two faces: edge bits 3 hide only edge 2, the diagonal, on face 0, and face 1
  // gets the default 7. The packed word is 3 + 56 = 59. As the diagonal stays visible on face 1,
  // the triangles are not joined and two polygons remain.
  addFaceInfo(voxel, {3}, {4});
  MeshVoxelMeshInfo view;
  ASSERT_FALSE(buildFromVoxel(view, voxel).isError());
  EXPECT_EQ(view.edgeVisibility[0], 3 | (7 << 3));
  EXPECT_EQ(view.getMaterialIDs()[0], 4);
  EXPECT_EQ(view.getMaterialIDs()[1], 0);
  EXPECT_EQ(view.getNumPolygons(), 2);
}

TEST(MeshVoxelMeshInfo, FaceInfoGivesMaterialsAndVisibilityBits) {
  MeshVoxel voxel;
  std::vector<int32_t> tris;
  std::vector<int32_t> visibility, materials;
  // Fourteen faces are enough to reach the second word of packed edge bits, since face 10 is the
  // first one there. All faces use the same three corners, so those joined by hidden edges cannot
  // form a loop and are kept as separate triangles, and the build still succeeds.
  for (int f = 0; f < 14; ++f) {
    tris.insert(tris.end(), {0, 1, 2});
    visibility.push_back(f == 13 ? 4 : 0);
    materials.push_back(100 + f);
  }
  addMesh(voxel, kSquare, tris);
  addFaceInfo(voxel, visibility, materials);
  MeshVoxelMeshInfo view;
  ASSERT_FALSE(buildFromVoxel(view, voxel).isError());
  EXPECT_EQ(view.edgeVisibility.count, 2);
  EXPECT_EQ(view.edgeVisibility[1], 1 << 11); // face 13, edge 2
  EXPECT_EQ(view.getEdgeVisibility(13, 2), 1 << 11);
  EXPECT_EQ(view.getEdgeVisibility(13, 1), 0);
  EXPECT_EQ(view.getMaterialIDs()[13], 113);
}

// Each case breaks one rule of the reader. The bad map face is found after the mesh vertices and
// faces have been taken into the view, so the zero face count there shows that a failed build
// empties the view again.
TEST(MeshVoxelMeshInfo, RefusesChannelsItCannotTrust) {
  struct Case {
    const char *name;
    std::vector<int32_t> tris;
    uint32_t vertexSize;
    bool mapOutOfRange;
  };
  const std::vector<Case> cases = {
      {"face index past the vertices", {0, 1, 4}, 12, false},
      {"negative face index", {0, -1, 2}, 12, false},
      {"vertex elements of the wrong size", {0, 1, 2}, 8, false},
      {"map face past the map vertices", {0, 1, 2}, 12, true},
  };
  for (const Case &c : cases) {
    MeshVoxel voxel;
    addChannel(voxel, kChVertices, kChFaces, kChannelPerVertex, c.vertexSize, kSquare);
    addChannel(voxel, kChFaces, kChVertices, kChannelFaces, 12, c.tris);
    if (c.mapOutOfRange) {
      // Two map vertices make index 2 in the face below invalid, though the same index is fine for
      // the four mesh vertices.
      addChannel(voxel, 1001, 2001, kChannelPerVertex, 12, std::vector<Vector>{{0, 0, 0}, {1, 0, 0}});
      addChannel(voxel, 2001, 0, kChannelFaces, 12, std::vector<int32_t>{0, 1, 2});
    }
    MeshVoxelMeshInfo view;
    EXPECT_TRUE(buildFromVoxel(view, voxel).isError()) << c.name;
    EXPECT_EQ(view.getNumFaces(), 0) << c.name;
    EXPECT_EQ(view.getNumMapChannels(), 0) << c.name;
  }
}

// A bad crease pair is dropped without failing the build. Index 9 is outside the four vertices,
// and the values go with it although nothing is wrong with them.
TEST(MeshVoxelMeshInfo, CreasePairsAreTakenTogetherAndInRange) {
  struct Case {
    const char *name;
    bool withValues;
    std::vector<int32_t> vertices;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"pair", true, {1, 2}, 2},
      {"indices without values", false, {1, 2}, 0},
      {"index past the vertices", true, {1, 9}, 0},
  };
  for (const Case &c : cases) {
    MeshVoxel voxel;
    addMesh(voxel, kSquare, kSquareTris);
    addChannel(voxel, 42, 0, kChannelBlock, 4, c.vertices);
    if (c.withValues)
      addChannel(voxel, 43, 0, kChannelBlock, 4, std::vector<float>{2.0f, 3.0f});
    MeshVoxelMeshInfo view;
    ASSERT_FALSE(buildFromVoxel(view, voxel).isError()) << c.name;
    EXPECT_EQ(view.getCreaseVertices().count, c.expected) << c.name;
    EXPECT_EQ(view.getCreaseVertexValues().count, c.expected) << c.name;
  }
}

TEST(MeshVoxelMeshInfo, MapChannelsAreWrittenBackByHowTheyAreIndexed) {
  MeshVoxel voxel;
  addMesh(voxel, kSquare, kSquareTris);
  // Depends on channel 1, so it is indexed by the mesh triangles. Channel 1003 below has six
  // vertices and two triangles of its own in 2003.
  addChannel(voxel, 1000, kChFaces, kChannelPerVertex, 12, kSquare);
  addChannel(voxel, 1003, 2003, kChannelPerVertex, 12, std::vector<Vector>(6));
  addChannel(voxel, 2003, 0, kChannelFaces, 12, std::vector<int32_t>{0, 1, 2, 3, 4, 5});
  MeshVoxelMeshInfo view;
  ASSERT_FALSE(buildFromVoxel(view, voxel).isError());
  ASSERT_EQ(view.getNumMapChannels(), 2);
  EXPECT_EQ(view.getMapChannel(0)->getChannelIndex(), 0);
  EXPECT_EQ(view.mapChannels[0]->sharesMeshFaces, 1);
  EXPECT_EQ(view.getMapChannel(1)->getChannelIndex(), 3);
  EXPECT_EQ(view.getMapChannel(1)->getNumFaces(), 2);
  EXPECT_EQ(view.mapChannels[1]->sharesMeshFaces, 0);

  ASSERT_FALSE(writeToVoxel(view, voxel).isError());
  // There is no 2000 in the list: a channel that shares the mesh faces is written without a copy
  // of them.
  EXPECT_EQ(channelIds(voxel), (std::vector<uint16_t>{0, 1, 6, 4, 1000, 1003, 2003}));
  EXPECT_EQ(voxel.getChannel(1000)->dependsOnChannelId, kChFaces);
  EXPECT_EQ(voxel.getChannel(1003)->dependsOnChannelId, 2003);
  EXPECT_EQ(voxel.getChannel(2003)->dependsOnChannelId, 0);
  EXPECT_EQ(voxel.getChannel(2003)->flags, kChannelOwnsData | kChannelFaces);
  EXPECT_EQ(channelValues<int32_t>(voxel, 2003), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
}

TEST(MeshVoxelMeshInfo, ChannelNoLongerMatchingTheMeshFacesGetsItsOwn) {
  MeshVoxel voxel;
  addMesh(voxel, kSquare, kSquareTris);
  addChannel(voxel, 1000, kChFaces, kChannelPerVertex, 12, kSquare);
  MeshVoxelMeshInfo view;
  ASSERT_FALSE(buildFromVoxel(view, voxel).isError());
  PtrArray<int32_t> refaced = PtrArray<int32_t>::allocate(6);
  // Gives 3, 2, 1, 0, 3, 2, which differs from the old triangles but stays within the four
  // vertices, as computing the normals during the write requires.
  for (int32_t i = 0; i < 6; ++i)
    refaced[i] = 3 - i % 4;
  view.setFaces(refaced);
  ASSERT_FALSE(writeToVoxel(view, voxel).isError());
  EXPECT_EQ(voxel.getChannel(1000)->dependsOnChannelId, 2000);
  // The map channel still has the triangles it was built with, now stored as its own face channel.
  EXPECT_EQ(channelValues<int32_t>(voxel, 2000), kSquareTris);
}

TEST(MeshVoxelMeshInfo, WriteBackKeepsBlockChannelsAndDropsTheRest) {
  MeshVoxel voxel;
  addMesh(voxel, kSquare, kSquareTris);
  voxel.addChannel()->initString(39, "made by a test");
  // Flags of 0 mean these are not block channels, so they are dropped on writing even though the
  // view has read the crease and polygon start data from some of them.
  for (uint16_t id : {40, 41, 42, 43, 44, 13})
    addChannel(voxel, id, 0, 0, 4, std::vector<int32_t>{0, 1});
  addChannel(voxel, kChVelocities, kChFaces, kChannelPerVertex, 12, std::vector<Vector>(3));
  MeshVoxelMeshInfo view;
  ASSERT_FALSE(buildFromVoxel(view, voxel).isError());
  ASSERT_FALSE(writeToVoxel(view, voxel).isError());
  // Velocities of another count than the vertices are dropped too.
  EXPECT_EQ(channelIds(voxel), (std::vector<uint16_t>{0, 1, 6, 4, 39}));
  EXPECT_STREQ(static_cast<const char *>(voxel.getChannel(39)->data), "made by a test");
  EXPECT_EQ(voxel.getChannel(kChVertices)->flags, kChannelOwnsData | kChannelPerVertex);
  EXPECT_EQ(voxel.getChannel(kChFaces)->flags, kChannelOwnsData | kChannelFaces);
  EXPECT_EQ(voxel.getChannel(kChFaceInfo)->flags, kChannelOwnsData | kChannelPerFace);
}

TEST(MeshVoxelMeshInfo, SourceFacesAreWrittenOnceAndSortedTablesStaySorted) {
  MeshVoxel voxel;
  addMesh(voxel, kSquare, kSquareTris);
  addChannel(voxel, kChVelocities, kChFaces, kChannelPerVertex, 12, kSquare);
  voxel.sortChannels();
  // In the second run the voxel already holds channel 56 as a block channel. It has to give way to
  // the new one, so the result has a single 56 with 8, 9 and not the 7, 8 of the first run.
  for (int run = 0; run < 2; ++run) {
    MeshVoxelMeshInfo view;
    ASSERT_FALSE(buildFromVoxel(view, voxel).isError());
    PtrArray<int32_t> source = PtrArray<int32_t>::allocate(2);
    source[0] = 7 + run;
    source[1] = 8 + run;
    view.setSourceFaces(source);
    ASSERT_FALSE(writeToVoxel(view, voxel).isError());
  }
  EXPECT_EQ(voxel.channelsSorted, 1);
  // Channels are written as 0, 1, 6, 4, 7, 56, so 4 ahead of 6 shows that the table was sorted
  // again.
  EXPECT_EQ(channelIds(voxel), (std::vector<uint16_t>{0, 1, 4, 6, 7, 56}));
  EXPECT_EQ(channelValues<int32_t>(voxel, 56), (std::vector<int32_t>{8, 9}));
  EXPECT_EQ(voxel.getChannel(56)->flags, kChannelOwnsData | kChannelBlock);
}

TEST(MeshVoxelMeshInfo, NormalsAreAreaWeightedAndUnitLength) {
  MeshVoxel voxel;
  // A small triangle in z = 0 and a large one in x = 0 share vertex 0;
  // vertex 5 is used by no face.
  const std::vector<Vector> verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 10, 0}, {0, 0, 10}, {5, 5, 5}};
  addMesh(voxel, verts, {0, 1, 2, 0, 3, 4});
  MeshVoxelMeshInfo view;
  ASSERT_FALSE(buildFromVoxel(view, voxel).isError());
  // Called directly because building a view leaves its normals empty.
  view.computeNormals();
  const Vector *n = view.getNormals();
  EXPECT_FLOAT_EQ(n[1].z, 1.0f);
  EXPECT_FLOAT_EQ(n[3].x, 1.0f);
  // Vertex 0: (0, 0, 1) weighted 1 plus (100, 0, 0) weighted by area.
  EXPECT_NEAR(n[0].x, 100.0f / std::sqrt(10001.0f), 1e-6f);
  EXPECT_NEAR(n[0].z, 1.0f / std::sqrt(10001.0f), 1e-6f);
  EXPECT_EQ(n[5].x, 0.0f);
  EXPECT_EQ(n[5].y, 0.0f);
  EXPECT_EQ(n[5].z, 0.0f);
}

} // namespace
} // namespace ZnUtils
