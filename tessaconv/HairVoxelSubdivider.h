#pragma once
// Cuts one hair voxel into pieces of at most a given number of segments,
// splitting by strand roots; every strand goes whole to one piece.

#include "tessaconv/PrimitiveSplitter.h"

namespace ZnUtils {

class HairVoxelSubdivider : public PrimitiveSplitter {
public:
  explicit HairVoxelSubdivider(ProgressCallback *progress) : PrimitiveSplitter(progress, kVoxelHair) {}

  /// An error when the strand counts ask for more vertices than the voxel
  /// holds or the channels have short elements; no strands give no pieces.
  ErrorCode subdivide(MeshVoxel *voxel, int32_t segmentsPerVoxel);
  bool buildOutputVoxel(int j) override;

protected:
  int64_t rangeSize(int32_t first, int32_t last) const override;
  const uint8_t *anchor(int32_t strand) const override;
  MeshBBox leafBox(int32_t first, int32_t last, const MeshBBox &anchorBox) const override;

private:
  const MeshChannel *vertices_ = nullptr, *counts_ = nullptr, *widths_ = nullptr, *velocities_ = nullptr;
  std::vector<uint64_t> strandStart_;
};

} // namespace ZnUtils
