#pragma once
// Cuts one mesh voxel into pieces of at most a given number of triangles by
// recursive halving of the triangles' box; each piece is built as a voxel of
// its own with only the vertices its triangles use.

#include <cstdint>
#include <memory>
#include <vector>

#include "znutils/core/ErrorCode.h"
#include "znutils/core/UninitializedVector.h"
#include "znutils/meshfile/MeshInterface.h"
#include "znutils/meshfile/MeshVoxel.h"

namespace ZnUtils {

class ProgressCallback;
class ThreadManager;
struct SplitRange;
class SplitQueue;

/// Positions first..last (inclusive) of the face order, and the box written.
struct PieceRecord {
  int32_t first = 0;
  int32_t last = -1;
  MeshBBox box;
};

class VoxelSubdivider : public MeshInterface {
public:
  explicit VoxelSubdivider(ProgressCallback *progress) : progress_(progress) {}

  /// Cuts on this pool's workers (null: on the calling thread). The pieces,
  /// their order and their boxes do not depend on it.
  void setPool(ThreadManager *pool, int threads) {
    pool_ = pool;
    threads_ = threads;
  }

  using MeshInterface::getVoxel;
  using MeshInterface::getVoxelBBox;

  /// Fills the face order and the pieces. An error when the voxel's
  /// vertices or triangles are inconsistent (indices past the vertices,
  /// short element sizes); a voxel without triangles gives no pieces.
  ErrorCode subdivide(MeshVoxel *voxel, int32_t facesPerVoxel);
  /// Fills an empty voxel with piece j; false when out of memory. Pieces
  /// may be built on several threads at once.
  bool buildOutputVoxel(int j, MeshVoxel &out) const;
  void freeFaceOrder() { faceOrder_ = {}; }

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
  /// How a triangle-index channel is rebuilt for a piece, found once per voxel.
  struct FacePlan {
    int32_t channel = -1;
    std::vector<int32_t> vertexChannels;
    uint64_t step = 1; ///< index triples per triangle
    bool twoBlocks = false;
    std::vector<const MeshChannel *> mapLevels;
  };
  class Remap;
  struct LocalBox;
  struct CutWorker;

  ErrorCode validate();
  void planFaceChannels();
  MeshBBox makeBounds(int64_t count);
  bool isLeaf(const SplitRange &r) const;
  /// Cuts the large ranges at the top with all workers on each partition;
  /// returns the ranges left for the workers to cut one each.
  std::vector<SplitRange> cutTop(const SplitRange &root);
  /// Partitions each of the disjoint `ranges` from `from` into `to` on all
  /// workers at once and appends the low and the high half of each to
  /// `halves`, in order.
  struct LevelScratch;
  void partitionLevel(const std::vector<SplitRange> &ranges, const int32_t *from, int32_t *to,
                      std::vector<SplitRange> &halves, LevelScratch &scratch);
  void cutRange(const SplitRange &range, SplitQueue &queue, CutWorker &worker);
  /// Cuts a small range to its leaves on a copy of its triangles' boxes.
  void cutLocally(const SplitRange &range, CutWorker &worker);
  int32_t partition(int32_t first, int32_t last, int axis, float split, MeshBBox &low, MeshBBox &high);
  /// The box of triangle t's base vertices.
  inline MeshBBox triangleBox(int32_t t) const;
  /// The coordinate that decides the side of triangle t (of box `box`) in a
  /// cut along `axis`.
  float sideKey(int32_t t, const MeshBBox &box, int axis) const {
    return anyNaN_ ? sideKeyWithNaN(t, axis) : box.pmin[axis];
  }
  float sideKeyWithNaN(int32_t t, int axis) const;
  void widenByTriangle(MeshBBox &box, int32_t t) const;
  const float *vertex(uint32_t i) const {
    return reinterpret_cast<const float *>(vertexBase_ + uint64_t(i) * vertexStride_);
  }
  const uint8_t *face(int32_t t) const { return faceBase_ + uint64_t(uint32_t(t)) * faceStride_; }
  MeshBBox leafBox(int32_t first, int32_t last, const MeshBBox &splitBox) const;
  bool buildFaceChannel(const PieceRecord &r, const FacePlan &plan, MeshVoxel &out, Remap &remap) const;

  ProgressCallback *progress_;
  ThreadManager *pool_ = nullptr;
  int threads_ = 0;
  MeshVoxel *voxel_ = nullptr;
  const MeshChannel *vertices_ = nullptr;
  const MeshChannel *faces_ = nullptr;
  const MeshChannel *velocities_ = nullptr;
  const uint8_t *vertexBase_ = nullptr, *faceBase_ = nullptr; ///< checked by validate
  uint64_t vertexStride_ = 0, faceStride_ = 0;
  bool hasTransform_ = false;
  InstanceTransform transform0_{}, transform1_{};
  std::vector<Level> levels_; ///< usable levels 1.. of the packed geometry
  int32_t levelCount_ = 1;    ///< L of the voxel's flags
  /// The triangles in piece order: the cut moves these ids and reads each
  /// triangle's box from its vertices, so it holds 4 bytes a triangle.
  UninitializedVector<int32_t> faceOrder_;
  bool anyNaN_ = false;        ///< a coordinate is NaN: sides are decided from the vertices
  int32_t facesPerVoxel_ = 1;
  std::vector<FacePlan> facePlans_; ///< usable triangle-index channels, in table order
};

} // namespace ZnUtils
