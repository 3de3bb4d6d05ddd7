#pragma once
// The preview voxel the writer stores as the file's preview: one node's
// reduced geometry, or every visible node and instance of the scene. Both
// take their geometry from the description's preview lists and keep within
// the preview limits by simplifying, or (whole scene) by a box.

#include <memory>
#include <unordered_map>
#include <vector>

#include "znutils/znscene/preview/VoxelSet.h"
#include "znutils/znscene/preview/ZnsceneVoxel.h"

namespace ZnUtils::Znscene::Preview {
class ZnsceneDesc;
class ZnsceneNodeBase;
class ZnsceneInstancer;
} // namespace ZnUtils::Znscene::Preview

namespace ZnUtils {

class ZnscenePreviewVoxel final : public ZnsceneVoxel, public ZnsceneReference {
public:
  ZnscenePreviewVoxel(Znscene::Preview::ZnsceneObjectNode *node, Znscene::Preview::ZnsceneObjectDataBase *geometry,
                      Znscene::Preview::ZnsceneVoxelSet *voxelSet);
  void build(double time) override;

  Znscene::Preview::ZnsceneVoxelSet *voxelSet;
};

class ZnsceneWholeScenePreviewVoxel final : public ZnsceneVoxel {
public:
  ZnsceneWholeScenePreviewVoxel(Znscene::Preview::ZnsceneDesc *desc, Znscene::Preview::ZnsceneVoxelSet *voxelSet);
  void build(double time) override;

  Znscene::Preview::ZnsceneDesc *desc;
  Znscene::Preview::ZnsceneVoxelSet *voxelSet;
  int32_t limit;
  /// Most items collected; past it the preview is the box of the scene.
  int64_t maxItems = 20'000'000;

private:
  struct Record {
    PtrArray<Vector> points;  ///< mesh vertices, hair vertices or particle positions
    PtrArray<int32_t> counts; ///< face indices or vertices per hair
    PtrArray<float> radii;
    int32_t kind = 0; ///< 0 none, 1 mesh, 2 hair, 3 particles
  };
  struct Item {
    CharString name;
    const Record *record;
    TraceTransform tm;
  };

  void collect(Znscene::Preview::ZnsceneNodeBase *object, const TraceTransform &t);
  void collectInstances(Znscene::Preview::ZnsceneInstancer *instancer, const TraceTransform &t);
  void addItem(Znscene::Preview::ZnsceneObjectDataBase *geometry, const TraceTransform &t);
  void writeChannels();
  void clearCollection();

  std::unordered_map<const void *, std::unique_ptr<Record>> records_;
  std::vector<Item> items_;
  std::vector<Znscene::Preview::ZnsceneInstancer *> expanding_;
  double time_ = 0.0;
  bool overflow_ = false;
  Znscene::Preview::ZnsceneNodeBase *currentObject_ = nullptr;
};

} // namespace ZnUtils
