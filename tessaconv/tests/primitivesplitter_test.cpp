/*
 * Checks how hair and particle voxels are cut into pieces under a limit on segments or particles.
 * Each test builds a voxel in memory, calls subdivide, and only then looks at the results: boxes
 * straight from the pieces array, channel contents through getVoxel. Together they cover the limit
 * itself, the growth of boxes by width or size, input that cannot be cut or is inconsistent, and
 * channels that do not belong in a piece.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "TestMeshes.h"
#include "tessaconv/HairVoxelSubdivider.h"
#include "tessaconv/ParticleVoxelSubdivider.h"

using namespace TcTest;

namespace {

// Channel numbers for vertex widths and particle sizes. The box tests depend on the subdividers
// reading these same numbers, so changing one here alone would make the boxes stop growing.
constexpr uint16_t kWidths = 16;
constexpr uint16_t kSizes = 31;

/// Strands of `length` vertices rooted along x at spacing 1, growing up in z;
/// vertex widths 0.1, except `wideVertex` with 0.5.
void buildHair(MeshVoxel &v, uint32_t strands, uint32_t length, int64_t wideVertex = -1) {
  std::vector<float> p, w;
  std::vector<uint32_t> counts(strands, length);
  for (uint32_t s = 0; s < strands; ++s)
    for (uint32_t k = 0; k < length; ++k) {
      p.insert(p.end(), {static_cast<float>(s), 0.0f, static_cast<float>(k)});
      // wideVertex counts through the whole voxel: with strands of 4 vertices, 6 is vertex 2 of
      // strand 1. The index is signed and 64 bits wide, so the default of -1 matches no vertex.
      w.push_back(int64_t(s) * length + k == wideVertex ? 0.5f : 0.1f);
    }
  addValues(v, kChHairVertices, 12, p, kChHairStrands, kChannelPerVertex);
  addValues(v, kChHairStrands, 4, counts, 0, kChannelStrandCounts);
  addValues(v, kWidths, 4, w, kChHairStrands, kChannelPerVertex);
}

void buildParticles(MeshVoxel &v, uint32_t n) {
  std::vector<float> p, size;
  for (uint32_t i = 0; i < n; ++i) {
    p.insert(p.end(), {static_cast<float>(i), 0.0f, 0.0f});
    // The first particle is the largest and the last has a negative size, so the two ends of the
    // row show how each affects its box.
    size.push_back(i == 0 ? 2.0f : (i == n - 1 ? -5.0f : 0.25f));
  }
  addValues(v, kChParticles, 12, p, 0, kChannelPerParticle);
  addValues(v, kSizes, 4, size, 0, kChannelPerParticle);
}

} // namespace

TEST(HairVoxelSubdivider, PiecesKeepTheSegmentLimitAndEveryStrand) {
  // A strand of n vertices has n - 1 segments. 1000 strands of 65 make exactly 64000 and stay
  // whole, while 1001 make 64064 and need a second piece. The single strand has 100000 segments,
  // above the limit, but a strand is not cut, so it stays one piece.
  struct Case {
    uint32_t strands, length;
    int limit, pieces; // -1: only the limit is checked
  } cases[] = {{1000, 65, 64000, 1}, {1, 100001, 64000, 1}, {1001, 65, 64000, 2}, {300, 11, 700, -1}};
  for (const Case &c : cases) {
    MeshVoxel v;
    buildHair(v, c.strands, c.length);
    HairVoxelSubdivider s(nullptr);
    ASSERT_FALSE(s.subdivide(&v, c.limit));
    if (c.pieces >= 0) {
      EXPECT_EQ(s.getNumPieces(), c.pieces) << c.strands << "x" << c.length;
    }
    uint64_t strands = 0;
    for (int j = 0; j < s.getNumPieces(); ++j) {
      MeshVoxel *piece = s.getVoxel(j, nullptr);
      ASSERT_NE(piece, nullptr);
      const auto counts = channelValues<uint32_t>(*piece, kChHairStrands);
      const uint64_t vertices = std::accumulate(counts.begin(), counts.end(), uint64_t(0));
      EXPECT_EQ(piece->getChannel(kChHairVertices)->numElements, vertices);
      EXPECT_EQ(piece->getChannel(kWidths)->numElements, vertices);
      // Vertices less strands is the number of segments. The case of one strand is left out
      // because its piece goes over the limit.
      if (c.strands > 1) {
        EXPECT_LE(vertices - counts.size(), static_cast<uint64_t>(c.limit));
      }
      strands += counts.size();
      s.releaseVoxel(piece, nullptr);
    }
    EXPECT_EQ(strands, c.strands);
  }
}

TEST(HairVoxelSubdivider, BoxGrowsByTheWidestVertex) {
  MeshVoxel v;
  buildHair(v, 3, 4, 6); // vertex 6 (strand 1) is 0.5 wide
  HairVoxelSubdivider s(nullptr);
  ASSERT_FALSE(s.subdivide(&v, 1000));
  ASSERT_EQ(s.getNumPieces(), 1);
  // The widest width in the piece is added on every side of the whole box, not just around its
  // vertex. Roots run from x = 0 to 2 and z reaches 3, so 0.5 gives -0.5, 2.5 and 3.5, although
  // the wide vertex itself sits at x = 1, z = 2.
  const MeshBBox &b = s.pieces[0].box;
  EXPECT_FLOAT_EQ(b.pmin[0], -0.5f);
  EXPECT_FLOAT_EQ(b.pmax[0], 2.5f);
  EXPECT_FLOAT_EQ(b.pmax[2], 3.5f);
}

TEST(HairVoxelSubdivider, CoincidentRootsStayOnePiece) {
  MeshVoxel v;
  std::vector<float> p;
  // Vertex 0 of each strand lies at x = 0, so all 50 roots coincide and no cut between them can
  // part the strands. The 100 segments then stay together despite the limit of 10. The furthest
  // vertex is at 49 * 2 = 98.
  for (uint32_t s = 0; s < 50; ++s)
    for (uint32_t k = 0; k < 3; ++k)
      p.insert(p.end(), {static_cast<float>(s * k), 0.0f, 0.0f});
  addValues(v, kChHairVertices, 12, p, kChHairStrands, kChannelPerVertex);
  addValues(v, kChHairStrands, 4, std::vector<uint32_t>(50, 3), 0, kChannelStrandCounts);
  HairVoxelSubdivider s(nullptr);
  ASSERT_FALSE(s.subdivide(&v, 10)); // no widths: they count as 0
  ASSERT_EQ(s.getNumPieces(), 1);
  EXPECT_FLOAT_EQ(s.pieces[0].box.pmax[0], 98.0f);
}

TEST(HairVoxelSubdivider, RejectsCountsBeyondTheVertices) {
  MeshVoxel v;
  addValues<float>(v, kChHairVertices, 12, {0, 0, 0, 0, 0, 1}, kChHairStrands, kChannelPerVertex);
  // The first strand uses up both vertices, and the second asks for 5 more. The counts sum to 7
  // against 2 vertices, which has to end in an error rather than a read past the data.
  addValues<uint32_t>(v, kChHairStrands, 4, {2, 5}, 0, kChannelStrandCounts);
  HairVoxelSubdivider s(nullptr);
  EXPECT_TRUE(s.subdivide(&v, 10));
}

TEST(ParticleVoxelSubdivider, SplitsInTwoAndGrowsBySize) {
  MeshVoxel v;
  // One particle more than the limit, the smallest number that forces a cut.
  buildParticles(v, 64001);
  ParticleVoxelSubdivider s(nullptr);
  ASSERT_FALSE(s.subdivide(&v, 64000));
  ASSERT_EQ(s.getNumPieces(), 2);
  uint64_t total = 0;
  for (int j = 0; j < 2; ++j) {
    MeshVoxel *piece = s.getVoxel(j, nullptr);
    total += piece->getNumParticles();
    EXPECT_EQ(piece->getChannel(kSizes)->numElements, piece->getNumParticles());
    s.releaseVoxel(piece, nullptr);
  }
  EXPECT_EQ(total, 64001u);
  // Split at 32000: particle 0 (size 2) is in the first piece; the negative size does not shrink the second.
  EXPECT_FLOAT_EQ(s.pieces[0].box.pmin[0], -2.0f);
  // Each piece grows by its own largest size: the 2 of particle 0 does not reach this one, where
  // 0.25 is the largest. The last particle, at x = 64000 with size -5, therefore still gets 0.25
  // added beyond it.
  EXPECT_FLOAT_EQ(s.pieces[1].box.pmin[0], 32000.0f - 0.25f);
  EXPECT_FLOAT_EQ(s.pieces[1].box.pmax[0], 64000.0f + 0.25f);
}

TEST(ParticleVoxelSubdivider, MissingSizesKeepTheParticles) {
  MeshVoxel v;
  // No size channel is added, and the voxel must still come through with both particles.
  addValues<float>(v, kChParticles, 12, {0, 0, 0, 1, 1, 1}, 0, kChannelPerParticle);
  ParticleVoxelSubdivider s(nullptr);
  ASSERT_FALSE(s.subdivide(&v, 10));
  ASSERT_EQ(s.getNumPieces(), 1);
  EXPECT_EQ(s.getVoxel(0, nullptr)->getNumParticles(), 2u);
}

TEST(PrimitiveSplitters, ChannelsAPieceCannotFillAreLeftOut) {
  // Channel 38 is per element of no count channel, channel 6 per face: a
  // piece has nothing to put in them and must not carry their headers.
  MeshVoxel hair;
  buildHair(hair, 3, 4);
  addValues<float>(hair, 38, 12, {1, 2, 3}, 0, kChannelPerVertex);
  addValues<float>(hair, kChFaceInfo, 12, {4, 5, 6}, 0, kChannelPerFace);
  HairVoxelSubdivider hs(nullptr);
  // The 9 segments are far below the limit, so this also shows that a voxel left in one piece has
  // its channels filtered.
  ASSERT_FALSE(hs.subdivide(&hair, 1000));
  ASSERT_EQ(hs.getNumPieces(), 1);
  MeshVoxel *piece = hs.getVoxel(0, nullptr);
  ASSERT_NE(piece, nullptr);
  // Vertices, strand counts and widths remain of the five channels added.
  EXPECT_EQ(piece->numChannels, 3);
  EXPECT_EQ(piece->getChannel(38), nullptr);
  EXPECT_EQ(piece->getChannel(kChFaceInfo), nullptr);
  EXPECT_EQ(piece->getChannel(kWidths)->numElements, 12u);

  MeshVoxel particles;
  buildParticles(particles, 4);
  addValues<float>(particles, kChFaceInfo, 12, {4, 5, 6}, 0, kChannelPerFace);
  ParticleVoxelSubdivider ps(nullptr);
  ASSERT_FALSE(ps.subdivide(&particles, 1000));
  ASSERT_EQ(ps.getNumPieces(), 1);
  piece = ps.getVoxel(0, nullptr);
  ASSERT_NE(piece, nullptr);
  // Positions and sizes remain; the per-face channel is dropped here as it is for hair.
  EXPECT_EQ(piece->numChannels, 2);
  EXPECT_EQ(piece->getChannel(kChFaceInfo), nullptr);
}
