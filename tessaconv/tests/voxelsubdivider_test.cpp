#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "TestMeshes.h"
#include "tessaconv/VoxelSubdivider.h"
#include "znutils/core/HashMap.h"
#include "znutils/core/WinThreadManager.h"

using namespace TcTest;

namespace {

/// Every piece: at most `limit` triangles, indices inside its vertices,
/// every vertex inside its box; the pieces together hold every triangle once.
void expectValidPieces(VoxelSubdivider &s, uint32_t inputTriangles, int limit) {
  uint64_t total = 0;
  std::multiset<uint32_t> infos;
  for (int j = 0; j < s.getNumPieces(); ++j) {
    MeshVoxel piece;
    ASSERT_TRUE(s.buildOutputVoxel(j, piece));
    const uint32_t n = piece.getNumFaces();
    EXPECT_LE(n, static_cast<uint32_t>(limit));
    total += n;
    const uint32_t nv = piece.getChannel(kChVertices)->numElements;
    for (uint32_t i : channelValues<uint32_t>(piece, kChFaces))
      EXPECT_LT(i, nv);
    const auto pos = channelValues<float>(piece, kChVertices);
    for (uint32_t i = 0; i < nv; ++i)
      EXPECT_TRUE(inside(s.pieces[j].box, &pos[3 * i])) << "piece " << j << " vertex " << i;
    for (uint32_t w : channelValues<uint32_t>(piece, kChFaceInfo))
      infos.insert(w);
  }
  EXPECT_EQ(total, inputTriangles);
  EXPECT_EQ(infos.size(), inputTriangles);
  EXPECT_EQ(std::set<uint32_t>(infos.begin(), infos.end()).size(), inputTriangles);
}

} // namespace

TEST(VoxelSubdivider, PieceCountsFollowTheLimit) {
  struct Case {
    uint32_t triangles;
    int limit;
    int pieces; // -1: only the limits are checked
  } cases[] = {{10000, 10000, 1}, {10001, 10000, 2}, {25000, 10000, -1}, {7, 1, 7}, {1, 5, 1}};
  for (const Case &c : cases) {
    MeshVoxel v;
    buildStrip(v, c.triangles, 1.0f, true);
    VoxelSubdivider s(nullptr);
    ASSERT_FALSE(s.subdivide(&v, c.limit));
    if (c.pieces >= 0) {
      EXPECT_EQ(s.getNumPieces(), c.pieces) << c.triangles << "/" << c.limit;
    }
    expectValidPieces(s, c.triangles, c.limit);
  }
}

TEST(VoxelSubdivider, SplitsAtTheMiddleOfTheLongestSide) {
  MeshVoxel v;
  buildStrip(v, 10001);
  VoxelSubdivider s(nullptr);
  ASSERT_FALSE(s.subdivide(&v, 10000));
  ASSERT_EQ(s.getNumPieces(), 2);
  // x extent 0 .. 10000.5, middle 5000.25: triangles whose smallest x is below it go first.
  MeshVoxel first;
  ASSERT_TRUE(s.buildOutputVoxel(0, first));
  EXPECT_EQ(first.getNumFaces(), 5001u);
  EXPECT_LT(s.pieces[0].box.pmax[0], 5001.0f);
  EXPECT_GE(s.pieces[1].box.pmin[0], 5000.25f);
}

TEST(VoxelSubdivider, DegenerateTrianglesEndAtTheDepthLimit) {
  MeshVoxel v;
  std::vector<float> p(3 * 300, 2.0f);
  std::vector<uint32_t> f;
  for (uint32_t t = 0; t < 100; ++t)
    f.insert(f.end(), {3 * t, 3 * t + 1, 3 * t + 2});
  addValues(v, kChVertices, 12, p, kChFaces, kChannelPerVertex);
  addValues(v, kChFaces, 12, f, 0, kChannelFaces);
  VoxelSubdivider s(nullptr);
  ASSERT_FALSE(s.subdivide(&v, 10));
  ASSERT_EQ(s.getNumPieces(), 1);
  MeshVoxel piece;
  ASSERT_TRUE(s.buildOutputVoxel(0, piece));
  EXPECT_EQ(piece.getNumFaces(), 100u);
}

TEST(VoxelSubdivider, SharedVerticesAreStoredOncePerPiece) {
  // A fan of 4 triangles around vertex 0, two on each side of x = 0.
  MeshVoxel v;
  addValues<float>(v, kChVertices, 12, {0, 0, 0, -2, 1, 0, -2, -1, 0, 2, 1, 0, 2, -1, 0, -1, 2, 0, 1, 2, 0}, kChFaces,
                   kChannelPerVertex);
  addValues<uint32_t>(v, kChFaces, 12, {1, 2, 0, 5, 1, 0, 0, 3, 4, 0, 6, 3}, 0, kChannelFaces);
  VoxelSubdivider s(nullptr);
  ASSERT_FALSE(s.subdivide(&v, 2));
  ASSERT_EQ(s.getNumPieces(), 2);
  for (int j = 0; j < 2; ++j) {
    MeshVoxel piece;
    ASSERT_TRUE(s.buildOutputVoxel(j, piece));
    EXPECT_EQ(piece.getChannel(kChVertices)->numElements, 4u);
    const auto pos = channelValues<float>(piece, kChVertices);
    int origins = 0;
    for (size_t i = 0; i < pos.size(); i += 3)
      origins += pos[i] == 0 && pos[i + 1] == 0;
    EXPECT_EQ(origins, 1);
  }
}

// A piece numbers its vertices in the slot order of the set (lookup3
// HashMap, made for 3 keys a triangle, 6 with two blocks) that gathers the
// indices its triples use, the second block's triple beside each first.
// Indices close together and indices spread far over the vertex list (which
// the pieces number without the table over their band) give that order alike.
TEST(VoxelSubdivider, PieceVerticesFollowTheSlotOrderOfTheUsedIndices) {
  for (const uint32_t spread : {1u, 1000u}) {
    for (const bool twoBlocks : {false, true}) {
      SCOPED_TRACE("spread " + std::to_string(spread));
      std::vector<uint32_t> first = {17, 3, 9, 0, 12, 5, 8, 19, 1, 14, 6, 11, 2, 16, 7, 10, 4, 15, 13, 18, 3};
      for (uint32_t &i : first)
        i *= spread;
      MeshVoxel v;
      std::vector<float> p;
      for (uint32_t i = 0; i < 20 * spread; ++i)
        p.insert(p.end(), {float(i), float(i * 7 % 5), float(i % 3)});
      addValues(v, kChVertices, 12, p, kChFaces, kChannelPerVertex);
      addValues<uint32_t>(v, kChFaces, 12, std::vector<uint32_t>(first.begin(), first.end()), 0, kChannelFaces);
      std::vector<uint32_t> map = first;
      if (twoBlocks)
        for (size_t i = first.size(); i-- > 0;)
          map.push_back(first[i]);
      addValues<float>(v, kChMapVertexBase + 1, 12, p, kChMapFaceBase + 1, kChannelPerVertex);
      addValues<uint32_t>(v, kChMapFaceBase + 1, 12, map, 0, kChannelFaces);
      VoxelSubdivider s(nullptr);
      ASSERT_FALSE(s.subdivide(&v, 100));
      ASSERT_EQ(s.getNumPieces(), 1);
      MeshVoxel piece;
      ASSERT_TRUE(s.buildOutputVoxel(0, piece));

      const uint32_t n = 7;
      ZnUtils::HashMap<uint32_t> faceSet(3 * n), mapSet((twoBlocks ? 6 : 3) * n);
      for (uint32_t t = 0; t < n; ++t)
        for (int k = 0; k < 3; ++k)
          faceSet.findOrInsert(first[3 * t + k]);
      for (uint32_t t = 0; t < n; ++t) {
        for (int k = 0; k < 3; ++k)
          mapSet.findOrInsert(map[3 * t + k]);
        if (twoBlocks)
          for (int k = 0; k < 3; ++k)
            mapSet.findOrInsert(map[3 * (t + n) + k]);
      }
      auto slotOrder = [](ZnUtils::HashMap<uint32_t> &set) {
        std::vector<uint32_t> order;
        for (auto it = set.begin(); it != set.end(); ++it)
          order.push_back(it.key());
        return order;
      };
      struct Channel {
        uint16_t vertexId, faceId;
        ZnUtils::HashMap<uint32_t> *set;
        const std::vector<uint32_t> *triples;
      };
      for (const auto &[vertexId, faceId, set, triples] :
           {Channel{kChVertices, kChFaces, &faceSet, &first},
            Channel{uint16_t(kChMapVertexBase + 1), uint16_t(kChMapFaceBase + 1), &mapSet, &map}}) {
        const std::vector<uint32_t> order = slotOrder(*set);
        const auto pos = channelValues<float>(piece, vertexId);
        ASSERT_EQ(pos.size(), 3 * order.size()) << vertexId;
        for (size_t k = 0; k < order.size(); ++k)
          EXPECT_EQ(pos[3 * k], float(order[k])) << vertexId << " " << twoBlocks << " vertex " << k;
        // The triples still name the same vertices.
        const auto out = channelValues<uint32_t>(piece, faceId);
        ASSERT_EQ(out.size(), triples->size()) << faceId;
        for (size_t i = 0; i < out.size(); ++i)
          EXPECT_EQ(order[out[i]], (*triples)[i]) << faceId << " corner " << i;
      }
    }
  }
}

TEST(VoxelSubdivider, VelocitiesWidenTheBox) {
  MeshVoxel v;
  buildStrip(v, 4);
  std::vector<float> vel(3 * 12, 0.0f);
  vel[3 * 5 + 2] = 10.0f; // vertex 5 (triangle 1) moves up by 10
  addValues(v, kChVelocities, 12, vel, kChFaces, kChannelPerVertex);
  VoxelSubdivider s(nullptr);
  ASSERT_FALSE(s.subdivide(&v, 100));
  ASSERT_EQ(s.getNumPieces(), 1);
  EXPECT_FLOAT_EQ(s.pieces[0].box.pmax[2], 11.0f);
}

TEST(VoxelSubdivider, AVelocityChannelShorterThanTheVerticesWidensByWhatItHolds) {
  MeshVoxel v;
  buildStrip(v, 4); // 12 vertices
  addValues(v, kChVelocities, 12, std::vector<float>{0, 0, 0, 0, 0, 10}, kChFaces, kChannelPerVertex);
  VoxelSubdivider s(nullptr);
  ASSERT_FALSE(s.subdivide(&v, 100));
  ASSERT_EQ(s.getNumPieces(), 1);
  EXPECT_FLOAT_EQ(s.pieces[0].box.pmax[2], 10.0f); // vertex 1 moved up; the others have no velocity
  EXPECT_FLOAT_EQ(s.pieces[0].box.pmax[0], 3.5f);
  MeshVoxel piece;
  ASSERT_TRUE(s.buildOutputVoxel(0, piece));
  const auto vel = channelValues<float>(piece, kChVelocities);
  ASSERT_EQ(vel.size(), 36u);
  // Vertex 1 keeps its velocity (wherever the piece numbers it); every
  // vertex past the channel's end gets none.
  EXPECT_EQ(std::count(vel.begin(), vel.end(), 0.0f), 35);
  EXPECT_EQ(std::count(vel.begin(), vel.end(), 10.0f), 1);
}

TEST(VoxelSubdivider, TwoBlockFaceChannelKeepsBothBlocks) {
  MeshVoxel v;
  buildStrip(v, 4);
  // Map channel 1: 4 values; faces hold two blocks of 4 triples each.
  addValues<float>(v, kChMapVertexBase + 1, 12, std::vector<float>(12, 0.5f), kChMapFaceBase + 1, kChannelPerVertex);
  addValues<uint32_t>(v, kChMapFaceBase + 1, 12,
                      {0, 1, 2, 1, 2, 3, 0, 1, 2, 1, 2, 3, 3, 3, 3, 2, 2, 2, 1, 1, 1, 0, 0, 0}, 0, kChannelFaces);
  VoxelSubdivider s(nullptr);
  ASSERT_FALSE(s.subdivide(&v, 2));
  ASSERT_EQ(s.getNumPieces(), 2);
  for (int j = 0; j < 2; ++j) {
    MeshVoxel piece;
    ASSERT_TRUE(s.buildOutputVoxel(j, piece));
    const MeshChannel *faces = piece.getChannel(kChMapFaceBase + 1);
    ASSERT_NE(faces, nullptr);
    EXPECT_EQ(faces->numElements, 2 * piece.getNumFaces());
    const uint32_t values = piece.getChannel(kChMapVertexBase + 1)->numElements;
    for (uint32_t i : channelValues<uint32_t>(piece, kChMapFaceBase + 1))
      EXPECT_LT(i, values);
  }
}

TEST(VoxelSubdivider, RejectsIndicesPastTheVertices) {
  MeshVoxel v;
  addValues<float>(v, kChVertices, 12, {0, 0, 0, 1, 0, 0, 0, 1, 0}, kChFaces, kChannelPerVertex);
  addValues<uint32_t>(v, kChFaces, 12, {0, 1, 7}, 0, kChannelFaces);
  VoxelSubdivider s(nullptr);
  ErrorCode err = s.subdivide(&v, 10);
  ASSERT_TRUE(err);
  EXPECT_NE(std::string(err.getText().c_str()).find("uses vertex 7 of 3"), std::string::npos);
}

TEST(VoxelSubdivider, NoTrianglesGiveNoPieces) {
  MeshVoxel v;
  addValues<float>(v, kChVertices, 12, {0, 0, 0}, kChFaces, kChannelPerVertex);
  VoxelSubdivider s(nullptr);
  EXPECT_FALSE(s.subdivide(&v, 10));
  EXPECT_EQ(s.getNumPieces(), 0);
}

namespace {

/// The pool's cut of `v` gives the pieces, boxes (bit for bit) and triangle
/// orders of the cut on one thread.
void expectSameCutOnPool(MeshVoxel &v, int limit, int minPieces) {
  VoxelSubdivider one(nullptr);
  ASSERT_FALSE(one.subdivide(&v, limit));
  WinThreadManager *pool = createWinThreadManager();
  ASSERT_NE(pool, nullptr);
  VoxelSubdivider many(nullptr);
  many.setPool(pool, 8);
  ASSERT_FALSE(many.subdivide(&v, limit));
  WinThreadManager::deleteManager(pool);
  ASSERT_EQ(many.getNumPieces(), one.getNumPieces());
  ASSERT_GT(one.getNumPieces(), minPieces);
  for (int j = 0; j < one.getNumPieces(); ++j) {
    const PieceRecord &a = one.pieces[size_t(j)], &b = many.pieces[size_t(j)];
    ASSERT_EQ(a.first, b.first);
    ASSERT_EQ(a.last, b.last);
    EXPECT_EQ(std::memcmp(&a.box, &b.box, sizeof a.box), 0) << j;
    MeshVoxel pa, pb;
    ASSERT_TRUE(one.buildOutputVoxel(j, pa));
    ASSERT_TRUE(many.buildOutputVoxel(j, pb));
    for (uint16_t id : {kChVertices, kChFaces, kChFaceInfo})
      ASSERT_EQ(channelValues<uint32_t>(pa, id), channelValues<uint32_t>(pb, id)) << j << " " << id;
  }
  uint64_t total = 0;
  for (const PieceRecord &r : one.pieces)
    total += uint64_t(r.last - r.first + 1);
  EXPECT_EQ(total, v.getNumFaces());
}

uint32_t nextRandom(uint32_t &state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

} // namespace

TEST(VoxelSubdivider, PoolCutsTheSamePiecesAsOneThread) {
  // Enough triangles that workers take halves from each other; scattered
  // heights so the cut changes axis; one NaN coordinate goes to the low side.
  MeshVoxel v;
  buildStrip(v, 120000, 1.0f, true);
  auto *pos = static_cast<float *>(v.getChannel(kChVertices)->data);
  uint32_t state = 1;
  for (uint32_t i = 0; i < 3 * 120000; ++i)
    pos[3 * i + 1] += static_cast<float>(nextRandom(state)) / 65536.0f;
  pos[3 * 5000] = std::nanf("");
  expectSameCutOnPool(v, 700, 170);
}

namespace {

/// A grid of `side` x `side` vertices around `offset` (side 401: coordinates
/// offset - 200 .. offset + 200), large enough that all workers partition the
/// first levels, with its triangles shuffled so both sides interleave. At offset 0
/// coordinates of both signs of zero make bounds where equal values differ
/// in their bits; NaN coordinates and degenerate triangles in any case.
void buildShuffledGrid(MeshVoxel &v, float offset, uint32_t kSide = 401) {
  const float half = static_cast<float>(kSide / 2);
  std::vector<float> p;
  uint32_t state = 2; // a shuffle where the first zeros by place and by scan differ in sign
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) {
      float px = static_cast<float>(x) - half, py = static_cast<float>(y) - half;
      float pz = static_cast<float>(nextRandom(state) % 5) - 2.0f;
      if (px == 0.0f && y % 2)
        px = -0.0f;
      if (py == 0.0f && x % 3 == 0)
        py = -0.0f;
      if (pz == 0.0f && nextRandom(state) % 2)
        pz = -0.0f;
      if (offset != 0.0f)
        p.insert(p.end(), {px + offset, py + offset, pz + offset});
      else
        p.insert(p.end(), {px, py, pz});
    }
  for (uint32_t i : {1000u, 70000u, 123457u})
    p[3 * i + i % 3] = std::nanf("");
  std::vector<uint32_t> f, info;
  for (uint32_t y = 0; y + 1 < kSide; ++y)
    for (uint32_t x = 0; x + 1 < kSide; ++x) {
      const uint32_t a = y * kSide + x, b = a + 1, c = a + kSide, d = c + 1;
      f.insert(f.end(), {a, b, d});
      f.insert(f.end(), (x + y) % 97 ? std::initializer_list<uint32_t>{a, d, c} : std::initializer_list<uint32_t>{a, a, c});
    }
  const uint32_t triangles = static_cast<uint32_t>(f.size() / 3);
  for (uint32_t t = triangles - 1; t > 0; --t) {
    const uint32_t u = nextRandom(state) % (t + 1);
    for (int k = 0; k < 3; ++k)
      std::swap(f[3 * t + k], f[3 * u + k]);
  }
  for (uint32_t t = 0; t < triangles; ++t)
    info.push_back(t);
  addValues(v, kChVertices, 12, p, kChFaces, kChannelPerVertex);
  addValues(v, kChFaces, 12, f, 0, kChannelFaces);
  addValues(v, kChFaceInfo, 4, info, 0, kChannelPerFace);
}

} // namespace

// Around the origin the first cuts are at zero and the side boxes have zero
// bounds; a quarter off it no bound is zero, and the boxes come from the
// pass that decides the sides.
TEST(VoxelSubdivider, PoolPartitionsTheTopLevelsLikeOneThread) {
  for (float offset : {0.0f, 0.25f}) {
    SCOPED_TRACE(offset);
    MeshVoxel v;
    buildShuffledGrid(v, offset);
    expectSameCutOnPool(v, 300, 800);
    // Halves of the first cut as pieces: their boxes are the parallel partition's.
    expectSameCutOnPool(v, 200000, 1);
  }
}

// Enough triangles that the workers partition the ranges of the fourth level
// two at a time in the same passes; with the grid's corner at the origin
// only some of those ranges have zero bounds.
TEST(VoxelSubdivider, PoolPartitionsTheRangesOfALevelTogetherLikeOneThread) {
  MeshVoxel v;
  buildShuffledGrid(v, 512.0f, 1025);
  expectSameCutOnPool(v, 100000, 16);
}

TEST(VoxelSubdivider, PackedLevelVerticesWidenTheBoxes) {
  // Level 1: four triangles per base triangle; the level vertices of base
  // triangle t reach 2 above it in z.
  MeshVoxel v;
  buildStrip(v, 40);
  MeshChannel *vertices = v.getChannel(kChVertices);
  vertices->flags |= uint32_t(2) << kPackedLevelShift;
  std::vector<float> lp;
  std::vector<uint32_t> lf;
  for (uint32_t t = 0; t < 40; ++t) {
    const float x = static_cast<float>(t);
    lp.insert(lp.end(), {x, 0, 0, x + 0.5f, 1, 0, x + 0.5f, 0, 3});
    for (int e = 0; e < 4; ++e)
      lf.insert(lf.end(), {3 * t, 3 * t + 1, 3 * t + 2});
  }
  addValues(v, 30001, 12, lp, 30065, kChannelPerVertex);
  addValues(v, 30065, 12, lf, 0, 0);
  VoxelSubdivider s(nullptr);
  ASSERT_FALSE(s.subdivide(&v, 10));
  ASSERT_EQ(s.getNumPieces(), 4);
  for (const PieceRecord &r : s.pieces)
    EXPECT_EQ(r.box.pmax[2], 3.0f);
}
