/*
 * Runs subdivideVoxel on small voxels and reads the resulting channels back. Expected sizes follow
 * from uniform Catmull-Clark refinement: in the first step a polygon of n corners becomes n quads,
 * in later steps a quad becomes four, and a quad is stored as two triangles. Whether a vertex was
 * pinned is seen from its position, since a pinned one keeps its exact coordinates while a
 * smoothed one moves. Further tests cover refused input, which must leave the voxel as it was, and
 * the match between runs with and without a thread pool.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <opensubdiv/far/topologyDescriptor.h>
#include <opensubdiv/far/topologyRefinerFactory.h>

#include "znutils/subdivision/SubdivideVoxel.h"
#include "znutils/core/WinThreadManager.h"
#include "znutils/testing/MeshVoxelFixture.h"

namespace ZnUtils {
namespace {

using ZnTest::addChannel;
using ZnTest::addFaceInfo;
using ZnTest::addMesh;
using ZnTest::channelValues;
using ZnTest::QuadGrid;

SubdivisionSettings level(int32_t n) {
  SubdivisionSettings s;
  s.level = n;
  return s;
}

// Compares coordinates exactly, so a vertex that moved even slightly is not counted, and vertices
// at the same place are counted separately.
int countAt(const std::vector<Vector> &verts, Vector p) {
  return int(std::count_if(verts.begin(), verts.end(),
                           [&](const Vector &v) { return v.x == p.x && v.y == p.y && v.z == p.z; }));
}

// A face info record is three integers; the visibility is the second, at offsets 1, 4, 7 and so
// on.
std::vector<int32_t> visibilityOf(const MeshVoxel &voxel) {
  std::vector<int32_t> rec = channelValues<int32_t>(voxel, kChFaceInfo), out;
  for (size_t i = 1; i < rec.size(); i += 3)
    out.push_back(rec[i]);
  return out;
}

// The material is the third integer of the record, at offsets 2, 5, 8 and so on.
std::vector<int32_t> materialsOf(const MeshVoxel &voxel) {
  std::vector<int32_t> rec = channelValues<int32_t>(voxel, kChFaceInfo), out;
  for (size_t i = 2; i < rec.size(); i += 3)
    out.push_back(rec[i]);
  return out;
}

// The 4 corners, 4 edge points and 1 face point make 9 vertices, and 4 quads make 8 triangles.
// Visibility 3 followed by 6 hides the diagonal of each refined quad: the last edge of its first
// triangle and the first edge of its second.
TEST(SubdivideVoxel, OneQuadAtLevelOne) {
  MeshVoxel voxel;
  QuadGrid(1, 1).fill(voxel);
  ASSERT_FALSE(subdivideVoxel(voxel, level(1), nullptr).isError());
  EXPECT_EQ(voxel.getChannel(kChVertices)->numElements, 9u);
  EXPECT_EQ(voxel.getNumFaces(), 8u);
  EXPECT_EQ(channelValues<int32_t>(voxel, 56), (std::vector<int32_t>{0, 1, 0, 1, 0, 1, 0, 1}));
  EXPECT_EQ(visibilityOf(voxel), (std::vector<int32_t>{3, 6, 3, 6, 3, 6, 3, 6}));
  EXPECT_EQ(voxel.getChannel(kChNormals)->numElements, 9u);
  for (const Vector &n : channelValues<Vector>(voxel, kChNormals))
    EXPECT_FLOAT_EQ(n.z, 1.0f);
}

// Channel 56 holds, for the two triangles of a refined quad, the first triangle of the base
// polygon and that number plus one. A base quad on triangles 0 and 1 repeats 0, 1 four times; the
// triangle after it is number 2 and repeats 2, 3 three times. The lengths show the refinement: 6
// entries for a triangle, 8 for a quad, 14 for both.
TEST(SubdivideVoxel, FaceCountsPerBasePolygon) {
  struct Case {
    const char *name;
    std::vector<Vector> verts;
    std::vector<int32_t> tris;
    std::vector<int32_t> visibility;
    std::vector<int32_t> sourceFaces;
  };
  const std::vector<Vector> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const std::vector<Case> cases = {
      {"one triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, {7}, {0, 1, 0, 1, 0, 1}},
      {"two triangles joined like a quad", square, {0, 1, 2, 0, 2, 3}, {3, 6}, {0, 1, 0, 1, 0, 1, 0, 1}},
      {"two separate triangles", square, {0, 1, 2, 0, 2, 3}, {7, 7}, {0, 1, 0, 1, 0, 1, 1, 2, 1, 2, 1, 2}},
      {"a quad then a triangle",
       {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}},
       {0, 1, 2, 0, 2, 3, 4, 5, 6},
       {3, 6, 7},
       {0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3}},
  };
  for (const Case &c : cases) {
    MeshVoxel voxel;
    addMesh(voxel, c.verts, c.tris);
    addFaceInfo(voxel, c.visibility);
    ASSERT_FALSE(subdivideVoxel(voxel, level(1), nullptr).isError()) << c.name;
    EXPECT_EQ(channelValues<int32_t>(voxel, 56), c.sourceFaces) << c.name;
  }
}

TEST(SubdivideVoxel, CubeAtLevelTwoMatchesTheRefiner) {
  const QuadGrid cube = ZnTest::cube();
  // The counts the refiner itself gives for six quads.
  std::vector<int> sizes(6, 4), indices;
  // A quad is stored as triangles (a, b, c) and (a, c, d), so entries 0, 1, 2 and 5 of its six
  // give the loop a, b, c, d.
  for (size_t i = 0; i < cube.tris.size(); i += 6)
    indices.insert(indices.end(), {cube.tris[i], cube.tris[i + 1], cube.tris[i + 2], cube.tris[i + 5]});
  OpenSubdiv::Far::TopologyDescriptor d;
  d.numVertices = 8;
  d.numFaces = 6;
  // The descriptor keeps only pointers, so both vectors have to live until Create has read them.
  d.numVertsPerFace = sizes.data();
  d.vertIndicesPerFace = indices.data();
  std::unique_ptr<OpenSubdiv::Far::TopologyRefiner> refiner(
      OpenSubdiv::Far::TopologyRefinerFactory<OpenSubdiv::Far::TopologyDescriptor>::Create(d));
  ASSERT_TRUE(refiner);
  refiner->RefineUniform(OpenSubdiv::Far::TopologyRefiner::UniformOptions(2));

  MeshVoxel voxel;
  cube.fill(voxel);
  ASSERT_FALSE(subdivideVoxel(voxel, level(2), nullptr).isError());
  EXPECT_EQ(int(voxel.getChannel(kChVertices)->numElements), refiner->GetLevel(2).GetNumVertices());
  EXPECT_EQ(int(voxel.getNumFaces()), 2 * refiner->GetLevel(2).GetNumFaces());
  // Level 1 has 8 + 12 + 6 = 26 vertices, 48 edges and 24 quads; level 2 then has 26 + 48 + 24 =
  // 98 vertices and 96 quads, stored as 192 triangles.
  EXPECT_EQ(voxel.getChannel(kChVertices)->numElements, 98u);
  EXPECT_EQ(voxel.getNumFaces(), 192u);
}

TEST(SubdivideVoxel, BowTieVertexIsSplitAndPinned) {
  MeshVoxel voxel;
  addMesh(voxel, {{0, 0, 0}, {1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}}, {0, 1, 2, 0, 3, 4});
  ASSERT_FALSE(subdivideVoxel(voxel, level(1), nullptr).isError());
  const std::vector<Vector> verts = channelValues<Vector>(voxel, kChVertices);
  // Two separate triangles of 7 refined vertices each; both copies of the
  // shared vertex stay where it was, unpinned corners move.
  EXPECT_EQ(verts.size(), 14u);
  EXPECT_EQ(countAt(verts, {0, 0, 0}), 2);
  EXPECT_EQ(countAt(verts, {1, 1, 0}), 0);
  // Each triangle becomes three quads, that is six faces.
  EXPECT_EQ(voxel.getNumFaces(), 12u);
}

// The channel uses the mesh faces, so it has to take the same split as the geometry to stay on
// them. It ends with one vertex more than the mesh, the extra one at its end, and no face channel
// of its own appears.
TEST(SubdivideVoxel, MapOnTheMeshFacesFollowsASplit) {
  MeshVoxel voxel;
  const std::vector<Vector> verts = {{0, 0, 0}, {1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}};
  addMesh(voxel, verts, {0, 1, 2, 0, 3, 4});
  addChannel(voxel, 1000, kChFaces, kChannelPerVertex, 12, verts);
  ASSERT_FALSE(subdivideVoxel(voxel, level(1), nullptr).isError());
  EXPECT_EQ(voxel.getChannel(1000)->dependsOnChannelId, kChFaces);
  EXPECT_EQ(voxel.getChannel(1000)->numElements, voxel.getChannel(kChVertices)->numElements + 1);
  EXPECT_EQ(voxel.getChannel(2000), nullptr);
}

// The smooth cases are the counterpart of the sharp ones: without a crease the edge point is drawn
// away from the midpoint (0.5, 0, 0) and the corner leaves the origin, so finding them in place
// shows that the sharpness took effect.
TEST(SubdivideVoxel, CreasesAndCornersSurvive) {
  struct Case {
    const char *name;
    std::vector<int32_t> edges;
    std::vector<float> edgeValues;
    std::vector<int32_t> corners;
    std::vector<float> cornerValues;
    Vector probe;
    int expected;
  };
  const std::vector<Case> cases = {
      {"smooth edge", {}, {}, {}, {}, {0.5f, 0, 0}, 0},
      {"sharp edge keeps its midpoint", {0, 1}, {10.0f}, {}, {}, {0.5f, 0, 0}, 1},
      {"smooth corner", {}, {}, {}, {}, {0, 0, 0}, 0},
      {"pinned corner keeps its place", {}, {}, {0}, {100.0f}, {0, 0, 0}, 1},
  };
  for (const Case &c : cases) {
    MeshVoxel voxel;
    ZnTest::cube().fill(voxel);
    if (!c.edges.empty()) {
      // An element here is a whole edge, two 4-byte indices, with one value for it in channel 41.
      addChannel(voxel, 40, 0, 0, 8, c.edges);
      addChannel(voxel, 41, 0, 0, 4, c.edgeValues);
    }
    if (!c.corners.empty()) {
      addChannel(voxel, 42, 0, 0, 4, c.corners);
      addChannel(voxel, 43, 0, 0, 4, c.cornerValues);
    }
    ASSERT_FALSE(subdivideVoxel(voxel, level(1), nullptr).isError()) << c.name;
    EXPECT_EQ(countAt(channelValues<Vector>(voxel, kChVertices), c.probe), c.expected) << c.name;
  }
}

// The velocities start equal to the positions, so they must stay equal if both are refined with
// the same weights. With 5 velocities for 6 vertices the channel does not fit the mesh and is
// expected to be gone afterwards.
TEST(SubdivideVoxel, VelocitiesFollowThePositions) {
  for (bool matching : {true, false}) {
    MeshVoxel voxel;
    QuadGrid grid(2, 1);
    grid.fill(voxel);
    std::vector<Vector> velocities = grid.verts;
    if (!matching)
      velocities.pop_back();
    addChannel(voxel, kChVelocities, kChFaces, kChannelPerVertex, 12, velocities);
    ASSERT_FALSE(subdivideVoxel(voxel, level(2), nullptr).isError());
    if (!matching) {
      EXPECT_EQ(voxel.getChannel(kChVelocities), nullptr);
      continue;
    }
    const auto pos = channelValues<Vector>(voxel, kChVertices);
    const auto vel = channelValues<Vector>(voxel, kChVelocities);
    ASSERT_EQ(vel.size(), pos.size());
    for (size_t i = 0; i < pos.size(); ++i) {
      EXPECT_FLOAT_EQ(vel[i].x, pos[i].x);
      EXPECT_FLOAT_EQ(vel[i].y, pos[i].y);
    }
  }
}

// Both triangles of a quad get the material of its first one: 5 and 9 appear on 8 triangles each,
// 6 and 11 on none.
TEST(SubdivideVoxel, RefinedTrianglesTakeTheMaterialOfTheirPolygon) {
  MeshVoxel voxel;
  QuadGrid grid(2, 1);
  addMesh(voxel, grid.verts, grid.tris);
  addFaceInfo(voxel, grid.visibility, {5, 6, 9, 11});
  ASSERT_FALSE(subdivideVoxel(voxel, level(1), nullptr).isError());
  const auto ids = materialsOf(voxel);
  ASSERT_EQ(ids.size(), 16u);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 5), 8);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 9), 8);
}

// Each case must fail before the write-back, which the unchanged vertex address and channel count
// show. At level 15 one quad would give 2^30 quads and so 2^31 triangles, one more than an int32_t
// can hold. Level 14 stays at 2^29 triangles, which the type can count, so there it is the memory
// that decides.
TEST(SubdivideVoxel, RefusedInputLeavesTheVoxelUnchanged) {
  struct Case {
    const char *name;
    int32_t level;
    std::vector<int32_t> tris;
    int maps = 0;
  };
  const std::vector<Case> cases = {
      {"level 0", 0, {0, 1, 2, 0, 2, 3}},
      {"level 12 with four map channels needs too much memory", 12, {0, 1, 2, 0, 2, 3}, 4},
      {"level 16 does not fit the refiner", 16, {0, 1, 2, 0, 2, 3}},
      {"negative level", -1, {0, 1, 2, 0, 2, 3}},
      {"level 15 makes too many faces", 15, {0, 1, 2, 0, 2, 3}},
      {"level 14 needs too much memory", 14, {0, 1, 2, 0, 2, 3}},
      {"face index past the vertices", 1, {0, 1, 2, 0, 2, 7}},
  };
  for (const Case &c : cases) {
    MeshVoxel voxel;
    addMesh(voxel, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, c.tris);
    // A crease corner is present as well, so the channel count would also show a lost crease
    // channel.
    addChannel(voxel, 42, 0, 0, 4, std::vector<int32_t>{0});
    for (int n = 0; n < c.maps; ++n)
      addChannel(voxel, uint16_t(1000 + n), kChFaces, kChannelPerVertex, 12, std::vector<Vector>(4));
    const void *verts = voxel.getVerticesData();
    const int32_t channels = voxel.numChannels;
    EXPECT_TRUE(subdivideVoxel(voxel, level(c.level), nullptr).isError()) << c.name;
    EXPECT_EQ(voxel.getVerticesData(), verts) << c.name;
    EXPECT_EQ(voxel.numChannels, channels) << c.name;
  }
}

// Missing faces are no error: the call succeeds and adds no channel.
TEST(SubdivideVoxel, VoxelWithoutFacesIsLeftAlone) {
  MeshVoxel voxel;
  addChannel(voxel, kChVertices, kChFaces, kChannelPerVertex, 12, std::vector<Vector>(3));
  EXPECT_FALSE(subdivideVoxel(voxel, level(1), nullptr).isError());
  EXPECT_EQ(voxel.numChannels, 1);
}

TEST(SubdivideVoxel, DegenerateTrianglesAreRefinedLikeTheOthers) {
  // A triangle that repeats a vertex is one more polygon of three corners:
  // each of the three triangles (all edges visible) becomes three quads.
  for (int32_t l : {1, 2}) {
    MeshVoxel voxel;
    // Edge (1, 2) occurs three times, once in the first triangle and twice in (1, 1, 2), which is
    // more than makeManifold leaves unsplit.
    addMesh(voxel, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3, 1, 1, 2});
    EXPECT_FALSE(subdivideVoxel(voxel, level(l), nullptr).isError()) << "level " << l;
    // Three triangles give 3 * 3 = 9 quads and 18 faces; the second level multiplies them by four
    // to 72.
    EXPECT_EQ(voxel.getNumFaces(), l == 1 ? 18u : 72u) << "level " << l;
  }
}

// The map coordinates equal the positions at the start. With subdivideUVs on, map and mesh have to
// agree index by index after refinement; with it off, the four base coordinates must still be
// found unchanged.
TEST(SubdivideVoxel, MapChannelsRefineWithTheGeometry) {
  const QuadGrid grid(1, 1);
  const std::vector<Vector> uvs = grid.verts;
  for (int32_t subdivideUVs : {1, 0}) {
    MeshVoxel voxel;
    grid.fill(voxel);
    addChannel(voxel, 1000, kChFaces, kChannelPerVertex, 12, uvs);
    SubdivisionSettings s = level(2);
    s.subdivideUVs = subdivideUVs;
    ASSERT_FALSE(subdivideVoxel(voxel, s, nullptr).isError());
    const auto pos = channelValues<Vector>(voxel, kChVertices);
    const auto map = channelValues<Vector>(voxel, 1000);
    EXPECT_EQ(voxel.getChannel(1000)->dependsOnChannelId, kChFaces);
    ASSERT_EQ(map.size(), pos.size() + 1);
    EXPECT_EQ(countAt({map.back()}, {0, 0, 0}), 1); // the trailing extra vertex
    // Pinned map vertices keep their coordinates; smoothed ones follow the
    // geometry, whose corners move.
    const std::vector<Vector> refined(map.begin(), map.end() - 1);
    for (const Vector &uv : uvs)
      EXPECT_EQ(countAt(refined, uv) > 0, subdivideUVs == 0) << subdivideUVs;
    if (subdivideUVs)
      for (size_t i = 0; i < pos.size(); ++i) {
        EXPECT_FLOAT_EQ(map[i].x, pos[i].x);
        EXPECT_FLOAT_EQ(map[i].y, pos[i].y);
      }
  }
}

// Without pins even the outer corners move, so mode 0 keeps none. Mode 1 keeps the four ends of
// the seam. In mode 2 each quad is an island with four open edges, so all eight vertices lie on
// one and stay.
TEST(SubdivideVoxel, MapBorderModesDecideWhichSeamVerticesStay) {
  // Two quads sharing an edge; the map gives each quad its own four
  // vertices, so the shared edge is a seam (map vertices 1, 2, 4, 7).
  const std::vector<Vector> uvs = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                   {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}};
  struct Case {
    int32_t mode;
    std::vector<bool> kept;
  };
  const std::vector<Case> cases = {
      {0, {false, false, false, false, false, false, false, false}},
      {1, {false, true, true, false, true, false, false, true}},
      {2, {true, true, true, true, true, true, true, true}},
  };
  for (const Case &c : cases) {
    MeshVoxel voxel;
    QuadGrid(2, 1).fill(voxel);
    addChannel(voxel, 1001, 2001, kChannelPerVertex, 12, uvs);
    addChannel(voxel, 2001, 0, kChannelFaces, 12, std::vector<int32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7});
    SubdivisionSettings s = level(2);
    s.mapBorderMode = c.mode;
    ASSERT_FALSE(subdivideVoxel(voxel, s, nullptr).isError()) << c.mode;
    std::vector<Vector> map = channelValues<Vector>(voxel, 1001);
    ASSERT_FALSE(map.empty());
    map.pop_back(); // the trailing extra vertex
    // A map with faces of its own needs one map face for each refined mesh face.
    EXPECT_EQ(voxel.getChannel(2001)->numElements, voxel.getNumFaces()) << c.mode;
    for (size_t v = 0; v < uvs.size(); ++v)
      EXPECT_EQ(countAt(map, uvs[v]) > 0, c.kept[v]) << "mode " << c.mode << " vertex " << v;
  }
}

// The map has one face where the mesh has two, so its faces cannot be matched to the mesh. It is
// expected to come back with its three vertices and its old face, while the mesh is refined.
TEST(SubdivideVoxel, MapChannelWithOtherFaceCountIsKept) {
  MeshVoxel voxel;
  QuadGrid(1, 1).fill(voxel);
  addChannel(voxel, 1002, 2002, kChannelPerVertex, 12, std::vector<Vector>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  addChannel(voxel, 2002, 0, kChannelFaces, 12, std::vector<int32_t>{0, 1, 2});
  ASSERT_FALSE(subdivideVoxel(voxel, level(1), nullptr).isError());
  EXPECT_EQ(voxel.getChannel(1002)->numElements, 3u);
  EXPECT_EQ(channelValues<int32_t>(voxel, 2002), (std::vector<int32_t>{0, 1, 2}));
}

TEST(SubdivideVoxel, MapPolygonUsingOneMapVertexTwiceIsRefined) {
  // Mesh corners 0 and 3 of the quad share map vertex 0: the map polygon
  // (0, 1, 2, 0) is refined, as OpenSubdiv takes it.
  MeshVoxel voxel;
  QuadGrid(1, 1).fill(voxel);
  // Map vertex 0 has 4 boundary edge ends: one from (0, 1), one from (0, 2) and two from the
  // self-edge (0, 0). It is therefore split, and 4 vertices, 4 edges and 1 face give 9 refined
  // vertices, 10 with the extra one.
  const std::vector<int32_t> faces = {0, 1, 2, 0, 2, 0};
  addChannel(voxel, 1003, 2003, kChannelPerVertex, 12, std::vector<Vector>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  addChannel(voxel, 2003, 0, kChannelFaces, 12, faces);
  const ErrorCode e = subdivideVoxel(voxel, level(1), nullptr);
  ASSERT_FALSE(e.isError()) << e.getText().c_str();
  EXPECT_EQ(voxel.getNumFaces(), 8u);
  EXPECT_EQ(voxel.getChannel(2003)->numElements, 8u);
  // Refined as a topology of its own (ten vertices with the extra one),
  // not left at its three.
  EXPECT_EQ(voxel.getChannel(1003)->numElements, 10u);
}

// Four map channels beside the geometry give the pool several topologies to refine. The floats are
// compared exactly, so the result may not depend on how the work is spread over threads.
TEST(SubdivideVoxel, PoolGivesTheSameResultAsAPoolOfItsOwn) {
  auto run = [](ThreadManager *manager) {
    MeshVoxel voxel;
    QuadGrid grid(3, 2);
    grid.fill(voxel);
    for (uint16_t n = 0; n < 4; ++n)
      addChannel(voxel, uint16_t(1000 + n), kChFaces, kChannelPerVertex, 12, grid.verts);
    EXPECT_FALSE(subdivideVoxel(voxel, level(2), manager).isError());
    std::vector<float> all;
    // Positions, normals and map vertices have 12-byte elements. Faces and face info do too, but
    // hold integers, so they are left out of the float comparison.
    for (int32_t i = 0; i < voxel.numChannels; ++i)
      if (voxel.channels[i].elementSize == 12 && voxel.channels[i].channelId != kChFaceInfo &&
          voxel.channels[i].channelId != kChFaces) {
        const float *p = voxel.channels[i].as<float>();
        all.insert(all.end(), p, p + 3 * voxel.channels[i].numElements);
      }
    return all;
  };
  WinThreadManager pool;
  const auto withPool = run(&pool);
  EXPECT_EQ(withPool, run(nullptr));
  // Guards against two empty results passing as equal.
  EXPECT_FALSE(withPool.empty());
}

} // namespace
} // namespace ZnUtils
