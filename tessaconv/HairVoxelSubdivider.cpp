/*
 * Cuts a hair voxel into pieces made of whole strands and copies each piece into a voxel of its
 * own. Strands lie back to back in the vertex channel and only their lengths are stored, so
 * subdivide first turns the lengths into start offsets and checks them against the vertices
 * present. The splitter base class then works on a permutation of strand indices, order_, while
 * the overrides here give it sizes, root points and leaf boxes. subdivide must succeed before
 * buildOutputVoxel, which reads the voxel, order and pieces left behind.
 */
#include "tessaconv/HairVoxelSubdivider.h"

#include <algorithm>
#include <cstring>

#include "tessaconv/SplitGeometry.h"

namespace ZnUtils {

using namespace Split;

namespace {
constexpr uint16_t kChHairWidths = 16;
constexpr uint16_t kChHairVelocities = 17;
constexpr const char *kContext = "ZnUtils::HairVoxelSubdivider::subdivide";

uint32_t strandCount(const MeshChannel *counts, uint64_t s) {
  const uint8_t *p = element(counts, s);
  return p ? loadIndex(p, 0) : 0;
}
} // namespace

// The pieces are cleared first, so a rejected voxel leaves none from an earlier call.
ErrorCode HairVoxelSubdivider::subdivide(MeshVoxel *voxel, int32_t segmentsPerVoxel) {
  voxel_ = voxel;
  pieces.clear();
  vertices_ = voxel->getChannel(kChHairVertices);
  counts_ = voxel->getChannel(kChHairStrands);
  widths_ = usableChannel(voxel, kChHairWidths, 4);
  velocities_ = usableChannel(voxel, kChHairVelocities, 12);
  readTransforms(voxel);
  if (!counts_ || !counts_->data || counts_->numElements == 0 || !vertices_)
    return {};
  if (counts_->elementSize < 4 || vertices_->elementSize < 12 || !vertices_->data)
    return ErrorCode(kContext, -6, "Hair channels with %u-byte counts and %u-byte vertices are unusable",
                     counts_->elementSize, vertices_->elementSize);
  // Strand indices are int32_t in the splitter, hence the cap.
  const uint32_t S = std::min<uint32_t>(counts_->numElements, INT32_MAX);
  strandStart_.resize(S);
  uint64_t sum = 0;
  for (uint32_t s = 0; s < S; ++s) {
    // Running sum of the lengths: counts 3, 4, 2 give starts 0, 3, 7 and a sum of 9. The 64-bit
    // sum cannot wrap for 32-bit counts.
    strandStart_[s] = sum;
    sum += strandCount(counts_, s);
  }
  // Vertices left over after the last strand are accepted; only a shortage is an error.
  if (sum > vertices_->numElements)
    return ErrorCode(kContext, -6, "Strands of %llu vertices in a voxel of %u hair vertices",
                     static_cast<unsigned long long>(sum), vertices_->numElements);
  splitAll(static_cast<int32_t>(S), segmentsPerVoxel);
  return {};
}

// Both ends are included. A strand of c vertices has c - 1 segments, and the test keeps an empty
// strand from wrapping: counts 4, 1, 0 add up to 3.
int64_t HairVoxelSubdivider::rangeSize(int32_t first, int32_t last) const {
  int64_t segments = 0;
  for (int32_t p = first; p <= last; ++p) {
    const uint32_t c = strandCount(counts_, static_cast<uint64_t>(order_[static_cast<size_t>(p)]));
    segments += c > 0 ? c - 1 : 0;
  }
  return segments;
}

// The root is the strand's first vertex. An empty strand has none, and its start offset would
// point at the next strand's root.
const uint8_t *HairVoxelSubdivider::anchor(int32_t strand) const {
  if (strandCount(counts_, static_cast<uint64_t>(strand)) == 0)
    return nullptr;
  return element(vertices_, strandStart_[static_cast<size_t>(strand)]);
}

// Covers whole strands, not just their roots, so the box of the anchors is ignored. The widest
// hair of the range pads the entire box.
MeshBBox HairVoxelSubdivider::leafBox(int32_t first, int32_t last, const MeshBBox &) const {
  MeshBBox box;
  float w = 0.0f;
  for (int32_t p = first; p <= last; ++p) {
    const int32_t s = order_[static_cast<size_t>(p)];
    const uint64_t start = strandStart_[static_cast<size_t>(s)];
    const uint32_t c = strandCount(counts_, static_cast<uint64_t>(s));
    for (uint64_t v = start; v < start + c; ++v) {
      float pos[3], vel[3];
      loadVec3(element(vertices_, v), pos);
      const uint8_t *vp = velocities_ ? element(velocities_, v) : nullptr;
      if (vp)
        loadVec3(vp, vel);
      widenLeaf(box, pos, vp ? vel : nullptr);
      if (const uint8_t *wp = widths_ ? element(widths_, v) : nullptr)
        w = std::max(w, loadFloat(wp));
    }
  }
  growByWidth(box, w);
  return box;
}

bool HairVoxelSubdivider::buildOutputVoxel(int j) {
  PieceVoxel &piece = pieces[static_cast<size_t>(j)];
  MeshVoxel &out = *piece.voxel;
  const uint64_t n = static_cast<uint64_t>(piece.last - piece.first + 1);
  const int32_t count = voxel_->numChannels;
  if (!gatherPieceChannels(piece, kChannelPerStrand))
    return false;
  auto strandAt = [&](uint64_t q) {
    return static_cast<uint64_t>(order_[static_cast<size_t>(piece.first + static_cast<int64_t>(q))]);
  };
  for (int32_t c = 0; c < count; ++c) {
    const MeshChannel &C = voxel_->channels[c];
    if (!(C.flags & kChannelStrandCounts) || !C.data || C.elementSize < 4)
      continue;
    // Vertex starts of this count channel's strands.
    std::vector<uint64_t> start(C.numElements);
    uint64_t sum = 0;
    for (uint32_t s = 0; s < C.numElements; ++s) {
      start[s] = sum;
      sum += strandCount(&C, s);
    }
    MeshChannel &co = out.channels[c];
    if (!allocate(co, n))
      return false;
    // Vertices in this piece, needed to size the dependent channels before copying.
    uint64_t T = 0;
    for (uint64_t q = 0; q < n; ++q) {
      copyElement(C, strandAt(q), co, q);
      T += strandCount(&C, strandAt(q));
    }
    for (int32_t v = 0; v < count; ++v) {
      const MeshChannel &in = voxel_->channels[v];
      if (!(in.flags & kChannelPerVertex) || in.dependsOnChannelId != C.channelId || !in.data)
        continue;
      MeshChannel &o = out.channels[v];
      if (!allocate(o, T))
        return false;
      // Output position, running on across strands. With starts 0, 3, 7 and counts 3, 4, 2, a
      // piece of strands 2 and 0 copies elements 7, 8, 0, 1, 2 to places 0 to 4.
      uint64_t k = 0;
      for (uint64_t q = 0; q < n; ++q) {
        const uint64_t s = strandAt(q);
        const uint32_t len = strandCount(&C, s);
        const uint64_t from = s < start.size() ? start[s] : 0;
        for (uint32_t e = 0; e < len; ++e)
          copyElement(in, from + e, o, k++);
      }
    }
  }
  // Must come last, since the loops above pair input and output channels by index.
  dropEmptyChannels(out);
  out.channelsSorted = voxel_->channelsSorted;
  return true;
}

} // namespace ZnUtils
