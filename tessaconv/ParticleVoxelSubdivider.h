#pragma once
// Cuts one particle voxel into pieces of at most a given number of
// particles, splitting by particle positions.

#include "tessaconv/PrimitiveSplitter.h"

namespace ZnUtils {

class ParticleVoxelSubdivider : public PrimitiveSplitter {
public:
  explicit ParticleVoxelSubdivider(ProgressCallback *progress) : PrimitiveSplitter(progress, kVoxelParticles) {}

  /// An error when the positions have short elements; no positions give
  /// no pieces. Missing sizes count as 0.
  ErrorCode subdivide(MeshVoxel *voxel, int32_t particlesPerVoxel);
  bool buildOutputVoxel(int j) override;

protected:
  int64_t rangeSize(int32_t first, int32_t last) const override { return int64_t(last) - first + 1; }
  const uint8_t *anchor(int32_t particle) const override;
  MeshBBox leafBox(int32_t first, int32_t last, const MeshBBox &anchorBox) const override;

private:
  const MeshChannel *positions_ = nullptr, *sizes_ = nullptr, *velocities_ = nullptr;
};

} // namespace ZnUtils
