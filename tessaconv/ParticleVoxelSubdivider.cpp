/*
 * Cuts one voxel of particles into pieces through the base class, with each particle's position as
 * its anchor. subdivide must run first: it stores the source voxel and its channels, and the later
 * box and gather steps read these together with the shared order. The source voxel therefore has
 * to outlive every buildOutputVoxel call.
 */
#include "tessaconv/ParticleVoxelSubdivider.h"

#include <algorithm>
#include <cstring>

#include "tessaconv/SplitGeometry.h"

namespace ZnUtils {

using namespace Split;

namespace {
constexpr uint16_t kChParticleSizes = 31;
constexpr uint16_t kChParticleVelocities = 32;
} // namespace

ErrorCode ParticleVoxelSubdivider::subdivide(MeshVoxel *voxel, int32_t particlesPerVoxel) {
  voxel_ = voxel;
  pieces.clear();
  positions_ = voxel->getChannel(kChParticles);
  sizes_ = usableChannel(voxel, kChParticleSizes, 4);
  velocities_ = usableChannel(voxel, kChParticleVelocities, 12);
  readTransforms(voxel);
  if (!positions_ || positions_->numElements == 0)
    return {};
  if (positions_->elementSize < 12 || !positions_->data)
    return ErrorCode("ZnUtils::ParticleVoxelSubdivider::subdivide", -6,
                     "Particle positions of %u bytes per element are unusable", positions_->elementSize);
  // The count is clamped because the order holds signed 32-bit indices.
  splitAll(static_cast<int32_t>(std::min<uint32_t>(positions_->numElements, INT32_MAX)), particlesPerVoxel);
  return {};
}

const uint8_t *ParticleVoxelSubdivider::anchor(int32_t particle) const {
  return element(positions_, static_cast<uint64_t>(particle));
}

// The anchor box is in untransformed space, so with a transform the box starts empty and every
// point is added again. Without transform or velocity the anchor box already covers the points,
// and the loop only looks for the largest size. That size starts at 0, so a negative one never
// shrinks the box.
MeshBBox ParticleVoxelSubdivider::leafBox(int32_t first, int32_t last, const MeshBBox &anchorBox) const {
  MeshBBox box = hasTransform_ ? MeshBBox{} : anchorBox;
  float w = 0.0f;
  for (int32_t p = first; p <= last; ++p) {
    const uint64_t i = static_cast<uint64_t>(order_[static_cast<size_t>(p)]);
    float pos[3], vel[3];
    loadVec3(element(positions_, i), pos);
    const uint8_t *vp = velocities_ ? element(velocities_, i) : nullptr;
    if (vp)
      loadVec3(vp, vel);
    if (hasTransform_ || vp)
      widenLeaf(box, pos, vp ? vel : nullptr);
    if (const uint8_t *sp = sizes_ ? element(sizes_, i) : nullptr)
      w = std::max(w, loadFloat(sp));
  }
  growByWidth(box, w);
  return box;
}

bool ParticleVoxelSubdivider::buildOutputVoxel(int j) {
  PieceVoxel &piece = pieces[static_cast<size_t>(j)];
  MeshVoxel &out = *piece.voxel;
  if (!gatherPieceChannels(piece, kChannelPerParticle))
    return false;
  dropEmptyChannels(out);
  out.channelsSorted = voxel_->channelsSorted;
  return true;
}

} // namespace ZnUtils
