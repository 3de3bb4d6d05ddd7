#pragma once
// Common frame of the hair and particle splitters: a permutation of the
// primitives (strands or particles) is halved recursively at the middle of
// the longest side of the box of their anchor points; each leaf becomes a
// piece, built as a voxel held by the splitter.

#include <cstdint>
#include <memory>
#include <vector>

#include "znutils/core/ErrorCode.h"
#include "znutils/meshfile/MeshInterface.h"
#include "znutils/meshfile/MeshVoxel.h"

namespace ZnUtils {

class ProgressCallback;

struct PieceVoxel {
  int32_t first = 0;
  int32_t last = -1;
  MeshBBox box;
  std::unique_ptr<MeshVoxel> voxel = std::make_unique<MeshVoxel>();
};

class PrimitiveSplitter : public MeshInterface {
public:
  using MeshInterface::getVoxel;
  using MeshInterface::getVoxelBBox;

  int getNumPieces() const { return static_cast<int>(pieces.size()); }
  /// Fills piece j's voxel; false when out of memory.
  virtual bool buildOutputVoxel(int j) = 0;

  int getNumFrames() override { return 1; }
  void setCurrentFrame(float) override {}
  int getNumVoxels() override { return getNumPieces(); }
  float *getVoxelBBox(float *buffer, int index) override;
  uint32_t getVoxelFlags(int) override { return kindFlag_; }
  /// Builds piece `index` and returns its voxel (null when that fails).
  MeshVoxel *getVoxel(int index, uint64_t *memoryUsed) override;
  void releaseVoxel(MeshVoxel *voxel, uint64_t *) override {
    if (voxel)
      voxel->freeData();
  }

  std::vector<PieceVoxel> pieces;

protected:
  PrimitiveSplitter(ProgressCallback *progress, uint32_t kindFlag) : progress_(progress), kindFlag_(kindFlag) {}

  /// Reads the instance transforms of the voxel and their width scale.
  void readTransforms(const MeshVoxel *voxel);
  /// Sets up the order 0..count-1 and splits it.
  void splitAll(int32_t count, int64_t limit);
  void splitRecursive(int32_t first, int32_t last, int32_t depth);
  /// Grows the box by a point given in the voxel's space, then (when
  /// moved is given) by the point moved by its velocity, as the leaf rules say.
  void widenLeaf(MeshBBox &box, const float *p, const float *velocity) const;
  /// Grows a leaf box on every side by the widest primitive, scaled by the
  /// transforms.
  void growByWidth(MeshBBox &box, float width) const;
  /// Starts piece j's voxel: every channel header of the source, block
  /// channels copied whole and channels marked perPrimitiveFlag gathered in
  /// the piece's order. False when out of memory.
  bool gatherPieceChannels(const PieceVoxel &piece, uint32_t perPrimitiveFlag);

  /// Size of the range for the limit (segments or particles).
  virtual int64_t rangeSize(int32_t first, int32_t last) const = 0;
  /// The point that decides the side of primitive `prim` (strand root, particle).
  virtual const uint8_t *anchor(int32_t prim) const = 0;
  /// The box written for a leaf.
  virtual MeshBBox leafBox(int32_t first, int32_t last, const MeshBBox &anchorBox) const = 0;

  ProgressCallback *progress_;
  uint32_t kindFlag_;
  MeshVoxel *voxel_ = nullptr;
  bool hasTransform_ = false;
  InstanceTransform transform0_{}, transform1_{};
  float transformScale_ = 1.0f;
  std::vector<int32_t> order_;
  int32_t done_ = 0;
  int64_t limit_ = 1;
};

} // namespace ZnUtils
