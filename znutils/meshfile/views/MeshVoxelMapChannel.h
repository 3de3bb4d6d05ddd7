#pragma once
// A mapping channel over voxel channels 1000 + n (vertices) and the face
// channel it depends on (its own 2000 + n, or the mesh faces, channel 1).

#include "znutils/meshfile/views/MapChannelBase.h"

namespace ZnUtils {

class MeshVoxelMapChannel : public MapChannelBase {
public:
  void setVerts(const PtrArray<Vector> &v) override { verts = v; }
  int32_t getNumVerts() override { return verts.count; }
  Vector *getVerts() override { return verts.data; }
  void setFaces(const PtrArray<int32_t> &f) override { faces = f; }
  int32_t getNumFaces() override { return faces.count / 3; }
  int32_t *getFaces() override { return faces.data; }
  int32_t getChannelIndex() override { return channelIndex; }

  PtrArray<Vector> verts;
  PtrArray<int32_t> faces;
  int32_t channelIndex = 0;
  int32_t sharesMeshFaces = 0; ///< faces are the mesh triangles (channel 1)
};

} // namespace ZnUtils
