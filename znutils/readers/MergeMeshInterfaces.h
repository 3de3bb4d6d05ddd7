#pragma once
// Several mesh sources presented as one: the data voxels of all inputs one
// after another with material ids and mapping channels renumbered into one
// numbering, and one preview built from the inputs' previews.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "znutils/core/HashMap.h"
#include "znutils/core/Table.h"
#include "znutils/meshfile/MeshInterface.h"
#include "znutils/meshfile/MeshVoxel.h"

namespace ZnUtils {

class MergeMeshInterfaces : public MeshInterface {
public:
  using ShaderNameMap = HashMap<const char *, int32_t>;

  /// `mapChannel` is the -mapChannel option: readers write set s of a
  /// mesh as channel 1000 + mapChannel + s (PRT files from 1000), and the
  /// merged numbering is written the same way. With ownsInputs the inputs
  /// are deleted with the merger; otherwise they stay the caller's.
  MergeMeshInterfaces(const Table<MeshInterface *> &inputs, int maxPreviewFaces,
                      int maxPreviewHairs, int maxPreviewParticles, int mergeShaders,
                      ShaderNameMap &shaderNameMap, int mapChannel = 1, bool ownsInputs = false);
  ~MergeMeshInterfaces() override;
  MergeMeshInterfaces(const MergeMeshInterfaces &) = delete;
  MergeMeshInterfaces &operator=(const MergeMeshInterfaces &) = delete;

  int getNumFrames() override;
  void setCurrentFrame(float time) override;
  int getNumVoxels() override { return static_cast<int>(voxelRefs.size()) + 1; }
  using MeshInterface::getVoxelBBox;
  float *getVoxelBBox(float *buffer, int index) override;
  uint32_t getVoxelFlags(int index) override;
  using MeshInterface::getVoxel;
  MeshVoxel *getVoxel(int index, uint64_t *memoryUsed) override;
  void releaseVoxelByIndex(int, uint64_t *) override {}
  void releaseVoxel(MeshVoxel *voxel, uint64_t *memoryFreed) override;

  void freeMem();

  /// Merged indices, for tests and diagnostics.
  const std::vector<int32_t> &setRemap(size_t input) const { return setRemaps[input]; }
  const std::unordered_map<int32_t, int32_t> &materialRemap(size_t input) const { return materialRemaps[input]; }

private:
  struct VoxelRef {
    int32_t input;
    int32_t voxel;
  };
  void mergeSets(const std::vector<MeshVoxel *> &previews);
  void buildPreview(const std::vector<MeshVoxel *> &previews);
  int32_t inputMapBase(size_t input) const;

  int32_t maxPreviewFaces, maxPreviewHairs, maxPreviewParticles;
  float bbox[6];
  MeshVoxel *previewVoxel = nullptr;
  int32_t mergeShaders;
  std::vector<MeshInterface *> inputs;
  std::vector<VoxelRef> voxelRefs;
  std::unordered_map<std::string, int32_t> uvSetIndices, colorSetIndices;
  std::vector<std::string> uvSetNames, colorSetNames;
  std::vector<std::vector<int32_t>> setRemaps;
  std::vector<std::string> mergedShaderNames;
  std::vector<std::unordered_map<int32_t, int32_t>> materialRemaps;
  ShaderNameMap &shaderNameMap;
  int32_t mapChannel;
  bool ownsInputs;
};

} // namespace ZnUtils
