#pragma once
// The preview voxel of an Alembic file, always its last: sampled world-space
// triangles, strands and particles of the visible objects (instances drawn
// under their own transforms), the object tables of the three kinds, one
// user-attributes channel for meshes and hair together, the sets data, the
// exporter text and the frame offset.

#include "znutils/alembic/AlembicVoxel.h"

namespace ZnUtils {

class AlembicPreview final : public AlembicVoxel {
public:
  explicit AlembicPreview(AlembicMeshFile *file) : AlembicVoxel(file) {}
  uint32_t getFlags() const override { return kVoxelPreview; }
  /// Union of the boxes of every mesh, hair and particle voxel.
  AlembicBox getBBox(double time, float step) override;
  MeshVoxel *createVoxel(int voxelIndex, double time, float step) override;

private:
  void addMeshPreview(ChannelList &list, double time, struct UserAttributeTable &attributes);
  void addHairPreview(ChannelList &list, double time, struct UserAttributeTable &attributes);
  void addParticlePreview(ChannelList &list, double time);
};

} // namespace ZnUtils
