#pragma once
// Merges all voxels of one kind (mesh, hair or particles) of a source's
// current frame into one voxel, and serves the merged voxels as a
// single-frame mesh source.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "znutils/meshfile/MeshInterface.h"
#include "znutils/meshfile/MeshVoxel.h"

namespace ZnUtils {

class ProgressCallback;
class MeshObjectInfoTable;

struct MergedVoxel {
  MeshBBox box;       ///< union of the source boxes of the merged voxels
  uint32_t flags = 0; ///< the kind merged
  MeshVoxel voxel;    ///< channels sorted by id
};

class VoxelMerge : public MeshInterface {
public:
  VoxelMerge(MeshInterface *source, ProgressCallback *progress) : source_(source), progress_(progress) {}

  /// Source voxels for which `kept` is true stay out of the merge (the
  /// driver writes instance voxels and the voxels they show whole).
  void setKept(std::function<bool(int)> kept) { kept_ = std::move(kept); }

  using MeshInterface::getVoxel;
  using MeshInterface::getVoxelBBox;

  /// kind 0x1, 0x4 or 0x10: appends at most one merged voxel. Per-primitive
  /// and vertex channels missing in some voxels are zero-filled for them, so
  /// every merged channel covers all primitives and vertices. Instance
  /// transforms are baked into positions, normals and velocities.
  void mergeVoxels(uint32_t kind);
  /// Collapses a table of two or more objects into one "merged_objects"
  /// covering the whole preview; null is allowed.
  static void mergeObjectInfo(MeshObjectInfoTable *table);

  int getNumFrames() override { return 1; }
  void setCurrentFrame(float) override {}
  int getNumVoxels() override { return static_cast<int>(merged_.size()); }
  float *getVoxelBBox(float *buffer, int index) override;
  uint32_t getVoxelFlags(int index) override { return merged_[static_cast<size_t>(index)]->flags; }
  MeshVoxel *getVoxel(int index, uint64_t *) override { return &merged_[static_cast<size_t>(index)]->voxel; }
  void releaseVoxel(MeshVoxel *voxel, uint64_t *) override {
    if (voxel)
      voxel->freeData();
  }

private:
  MeshInterface *source_;
  ProgressCallback *progress_;
  std::function<bool(int)> kept_;
  std::vector<std::unique_ptr<MergedVoxel>> merged_;
};

} // namespace ZnUtils
