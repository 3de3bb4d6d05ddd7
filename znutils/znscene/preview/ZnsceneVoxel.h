#pragma once
// The voxels of the scene input. A voxel's channels are built when the
// writer first asks for it, for the time of the source's last load, and
// freed again by release. ZnsceneGeometryVoxel holds one node's mesh, hair
// or particles read straight from the parsed scene; a node whose geometry
// an earlier node already holds becomes an instance voxel of that one.

#include <cstdint>

#include "znutils/core/CharString.h"
#include "znutils/core/PtrArray.h"
#include "znutils/meshfile/MeshVoxel.h"
#include "znutils/znscene/preview/PreviewTypes.h"

namespace ZnUtils::Znscene::Preview {
class ZnsceneObjectNode;
class ZnsceneObjectDataBase;
class ZnsceneObjectMaterial;
} // namespace ZnUtils::Znscene::Preview

namespace ZnUtils {

class ZnsceneVoxel : public MeshVoxel {
public:
  explicit ZnsceneVoxel(ZnsceneVoxel *parent) : parent(parent) {}
  ~ZnsceneVoxel() override = default;

  /// Fills the channels, flags and boxes for the time once; nothing while
  /// built is set.
  virtual void build(double time) { (void)time; }
  /// Frees the channels; the next build makes them again.
  void release();
  /// Material of the root of the parent chain, unless that root has one.
  void setMaterial(Znscene::Preview::ZnsceneObjectMaterial *m);
  ZnsceneVoxel *root();

  CharString name;
  int32_t built = 0;
  uint32_t flags = 0;
  Znscene::Preview::Box localBox;
  Znscene::Preview::Box worldBox;
  TraceTransform transform = identityTransform();
  int32_t index = 0;
  int32_t instanceIndex = -1;
  ZnsceneVoxel *parent;
  Znscene::Preview::ZnsceneObjectMaterial *material = nullptr;
  int32_t previewType = 0;
  int32_t previewFaceLimit = 0;

protected:
  /// Back to the unbuilt state (channels freed).
  void resetVoxel();
  /// A new channel with its data allocated; null when that fails.
  MeshChannel *newChannel(uint16_t id, uint32_t elementSize, uint32_t count, uint16_t dependsOn, uint32_t flags);
  /// A channel holding a copy of the elements; nothing for an empty list.
  template <class T>
  void addCopy(uint16_t id, const T *data, int64_t count, uint16_t dependsOn, uint32_t flags);
  /// A channel of `triples` 12-byte records (three ints each).
  void addTriples(uint16_t id, const int32_t *data, int32_t triples, uint16_t dependsOn, uint32_t flags);
  /// The material-name channel (8), when the voxel has a material.
  void writeMaterialChannel();
};

/// Vectors go through the whole-file readers' channel builder.
template <>
void ZnsceneVoxel::addCopy<Vector>(uint16_t id, const Vector *data, int64_t count, uint16_t dependsOn, uint32_t flags);

/// Where a geometry voxel's geometry comes from.
struct ZnsceneReference {
  Znscene::Preview::ZnsceneObjectNode *node = nullptr;
  Znscene::Preview::ZnsceneObjectDataBase *geometry = nullptr;
};

class ZnsceneGeometryVoxel final : public ZnsceneVoxel, public ZnsceneReference {
public:
  ZnsceneGeometryVoxel(Znscene::Preview::ZnsceneObjectNode *node, Znscene::Preview::ZnsceneObjectDataBase *geometry,
                       ZnsceneVoxel *parent);
  void build(double time) override;
  /// The content flags of its geometry kind (mesh, hair, particles or 0).
  uint32_t contentFlags() const;

private:
  void buildStaticMesh(double time);
  void buildHair(double time);
  void buildParticles(double time);
};

} // namespace ZnUtils
