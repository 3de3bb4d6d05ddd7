#pragma once
// A mesh source whose frames of voxels are held in memory: what generated
// meshes are written from.

#include <cstdint>
#include <memory>
#include <vector>

#include "znutils/meshfile/MeshInterface.h"
#include "znutils/meshfile/MeshVoxel.h"

namespace ZnUtils {

class MemoryMeshSource : public MeshInterface {
public:
  struct Entry {
    std::unique_ptr<MeshVoxel> voxel;
    MeshBBox box;
    uint32_t flags = 0;
  };

  using MeshInterface::getVoxel;
  using MeshInterface::getVoxelBBox;

  /// A new empty voxel at the end of `frame` (frames are added as needed).
  MeshVoxel &addVoxel(int frame, uint32_t flags, const MeshBBox &box);

  int getNumFrames() override { return static_cast<int>(frames.size()); }
  void setCurrentFrame(float time) override;
  int getNumVoxels() override;
  float *getVoxelBBox(float *buffer, int index) override;
  uint32_t getVoxelFlags(int index) override;
  MeshVoxel *getVoxel(int index, uint64_t *memoryUsed) override;
  void releaseVoxel(MeshVoxel *, uint64_t *) override {}

  std::vector<std::vector<Entry>> frames;
  int current = 0;

private:
  Entry *entry(int index);
};

/// Box of the vertices of channel 0 (empty without it).
MeshBBox vertexBox(const MeshVoxel &voxel);

} // namespace ZnUtils
