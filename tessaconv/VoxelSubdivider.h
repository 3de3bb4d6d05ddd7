#pragma once
// Cuts one mesh voxel into pieces of at most a given number of triangles by
// recursive halving of the triangles' box; each piece is built as a voxel of
// its own with only the vertices its triangles use.

#include <cstdint>
#include <vector>

#include "znutils/core/ErrorCode.h"
#include "znutils/meshfile/MeshInterface.h"
#include "znutils/meshfile/MeshVoxel.h"

namespace ZnUtils {

class ProgressCallback;

/// Positions first..last (inclusive) of the face order, and the box written.
struct PieceRecord {
  int32_t first = 0;
  int32_t last = -1;
  MeshBBox box;
};

class VoxelSubdivider : public MeshInterface {
public:
  explicit VoxelSubdivider(ProgressCallback *progress) : progress_(progress) {}

  using MeshInterface::getVoxel;
  using MeshInterface::getVoxelBBox;

  /// Fills the face order and the pieces. An error when the voxel's
  /// vertices or triangles are inconsistent (indices past the vertices,
  /// short element sizes); a voxel without triangles gives no pieces.
  ErrorCode subdivide(MeshVoxel *voxel, int32_t facesPerVoxel);
  /// Fills an empty voxel with piece j; false when out of memory.
  bool buildOutputVoxel(int j, MeshVoxel &out);
  void freeFaceOrder() { std::vector<int32_t>().swap(faceOrder_); }

  int getNumPieces() const { return static_cast<int>(pieces.size()); }

  int getNumFrames() override { return 1; }
  void setCurrentFrame(float) override {}
  int getNumVoxels() override { return getNumPieces(); }
  float *getVoxelBBox(float *buffer, int index) override;
  uint32_t getVoxelFlags(int) override { return kVoxelMesh; }
  MeshVoxel *getVoxel(int, uint64_t *) override { return nullptr; }
  void releaseVoxel(MeshVoxel *voxel, uint64_t *) override {
    if (voxel)
      voxel->freeData();
  }

  std::vector<PieceRecord> pieces;

private:
  struct Level {
    const MeshChannel *vertices;
    const MeshChannel *faces;
  };

  ErrorCode validate();
  void splitRecursive(int32_t first, int32_t last, int32_t depth);
  void widenByTriangle(MeshBBox &box, int32_t t) const;
  MeshBBox leafBox(int32_t first, int32_t last, const MeshBBox &splitBox) const;
  bool buildFaceChannel(const PieceRecord &r, int faceIndex, MeshVoxel &out);
  /// indicesBelow of the channel, remembered for the voxel being cut.
  bool indicesBelowOnce(const MeshChannel &c, uint64_t count, uint64_t limit);

  ProgressCallback *progress_;
  MeshVoxel *voxel_ = nullptr;
  const MeshChannel *vertices_ = nullptr;
  const MeshChannel *faces_ = nullptr;
  const MeshChannel *velocities_ = nullptr;
  bool hasTransform_ = false;
  InstanceTransform transform0_{}, transform1_{};
  std::vector<Level> levels_; ///< usable levels 1.. of the packed geometry
  int32_t levelCount_ = 1;    ///< L of the voxel's flags
  std::vector<int32_t> faceOrder_;
  int32_t facesDone_ = 0;
  int32_t facesPerVoxel_ = 1;
  struct IndexCheck {
    const MeshChannel *channel;
    uint64_t count, limit;
    bool below;
  };
  std::vector<IndexCheck> indexChecks_; ///< cleared by subdivide
  std::vector<int32_t> remap_;    ///< old vertex index -> new, -1 unused
  std::vector<uint32_t> usedOld_; ///< old indices by new index
};

} // namespace ZnUtils
