#pragma once
// The mesh source of a znscene input: one node of the scene, or every
// visible node and instance of it, as znmesh voxels, plus one preview
// voxel. Voxels 0 .. n-1 are the node voxels sorted by name; voxel n is the
// preview voxel. `load` reads (or reuses) the scene's description and makes
// the voxels of one frame; their channels are built when asked for.
//
// Before the first load, and after a failed one, the source has no voxels
// and no preview voxel: getNumVoxels is 1 and the last index gives null.

#include <cstdint>
#include <memory>

#include "znutils/core/CharString.h"
#include "znutils/core/ErrorCode.h"
#include "znutils/meshfile/MeshInterface.h"
#include "znutils/znscene/preview/PreviewTypes.h"
#include "znutils/znscene/preview/SceneReader.h"
#include "znutils/znscene/preview/VoxelSet.h"

namespace ZnUtils {

class ProgressCallback;

class ZnsceneInterface : public MeshInterface {
public:
  enum Mode : int32_t { kModeList = 0, kModeNode = 1, kModeWholeScene = 2 };

  ZnsceneInterface();
  ~ZnsceneInterface() override;

  using MeshInterface::getVoxel;
  using MeshInterface::getVoxelBBox;

  int getNumFrames() override { return 1; }
  void setCurrentFrame(float) override {}
  int getNumVoxels() override;
  MeshBBox getVoxelBBox(int index) override;
  float *getVoxelBBox(float *buffer, int index) override;
  uint32_t getVoxelFlags(int index) override;
  MeshVoxel *getVoxel(int index, uint64_t *memoryUsed) override;
  void releaseVoxelByIndex(int, uint64_t *) override {}
  void releaseVoxel(MeshVoxel *voxel, uint64_t *memoryFreed) override;
  int findSetByName(const char *) override { return -1; }
  int getSetIndex(int, const char *) override { return -1; }

  void setPreviewFaces(int n);
  void setProgress(ProgressCallback *p);
  /// Reads the scene (or takes the cached description) and makes the
  /// voxels of the frame.
  ErrorCode load(double time);
  /// "Available Node plugins:" and one line per node with geometry.
  void printAvailableNodes();
  /// The voxel of the index, built for the last load's time; null for an
  /// index out of range or a preview voxel that was not made.
  ZnsceneVoxel *getSceneVoxel(int index);

  Znscene::Preview::ZnscenePreviewSettings settings;
  CharString fileName;
  int32_t mode = kModeList;
  CharString nodeName;
  int32_t applyTransform = 0; ///< -znsceneApplyTm: node transforms always reach the output
  int32_t previewType = 0;
  /// Most voxels one load may make; a scene placing more is an error (and
  /// its preview the box), not a run that never ends.
  int64_t maxVoxels = 20'000'000;

private:
  ErrorCode selectNodes();
  ZnsceneVoxel *addObjectVoxels(Znscene::Preview::ZnsceneNodeBase *object, const TraceTransform &t,
                                const CharString &name);
  void addInstancerVoxels(Znscene::Preview::ZnsceneInstancer *instancer, const TraceTransform &t,
                          const CharString &name);
  void publish(ZnsceneVoxel *voxel);

  ProgressCallback *progress_ = nullptr;
  Znscene::Preview::ZnsceneDescCache descCache_;
  Znscene::Preview::ZnsceneDesc *desc_ = nullptr;
  std::unique_ptr<ZnsceneVoxel> previewVoxel_;
  Znscene::Preview::ZnsceneVoxelSet voxelSet_;
  std::vector<Znscene::Preview::ZnsceneInstancer *> expanding_;
  double time_ = 0.0;
  bool tooManyVoxels_ = false;
};

} // namespace ZnUtils
