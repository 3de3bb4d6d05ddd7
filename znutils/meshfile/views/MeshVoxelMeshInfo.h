#pragma once
// The mesh view over one voxel. Built from the voxel's channels, it borrows
// their data (the voxel must outlive the view and keep its channels until
// writeToVoxel); arrays it makes itself or is handed are owned through
// their reference-counted blocks.

#include <cstdint>

#include "znutils/core/ErrorCode.h"
#include "znutils/core/Table.h"
#include "znutils/meshfile/views/MeshInfoBase.h"
#include "znutils/meshfile/views/MeshPolygons.h"
#include "znutils/meshfile/views/MeshVoxelMapChannel.h"

namespace ZnUtils {

class MeshVoxel;

class MeshVoxelMeshInfo : public MeshInfoSubdiv {
public:
  MeshVoxelMeshInfo() = default;
  ~MeshVoxelMeshInfo() override;

  int32_t getNumVerts() override { return verts.count; }
  int32_t getNumFaces() override { return faces.count / 3; }
  int32_t getNumNormals() override { return verts.count; }
  Vector *getVerts() override { return verts.data; }
  Vector *getNormals() override { return normals.data; }
  int32_t *getFaces() override { return faces.data; }
  int32_t *getNormalFaces() override { return faces.data; }
  int32_t getNumMapChannels() override { return mapChannels.count; }
  /// Null outside 0 .. getNumMapChannels() - 1.
  MapChannelBase *getMapChannel(int32_t i) override {
    return i >= 0 && i < mapChannels.count ? mapChannels[i] : nullptr;
  }

  int32_t getNumPolygons() override { return polygons.numPolygons; }
  MeshPolygon *getPolygons() override { return polygons.polygonList.data(); }
  void freePolygons() override { polygons.clear(); }
  void setVerts(const PtrArray<Vector> &v) override { verts = v; }
  void setFaces(const PtrArray<int32_t> &f) override { faces = f; }
  void updateDone() override {}
  /// Area-weighted vertex normals. A vertex whose faces sum to a zero
  /// vector (unused, or only on zero-area faces) gets (0, 0, 0).
  void computeNormals() override;
  void normalsDone() override {}
  void freeNormals() override { normals.release(); }
  int32_t *getMaterialIDs() override { return materialIDs.data; }
  void setMaterialIDs(const PtrArray<int32_t> &ids) override { materialIDs = ids; }
  int32_t getEdgeVisibility(int32_t face, int32_t edge) override;
  void setEdgeVisibility(const PtrArray<int32_t> &w) override { edgeVisibility = w; }
  void freeEdgeVisibility() override { edgeVisibility.release(); }
  void freeMapChannels() override;

  PtrArray<int32_t> getCreaseEdges() override { return creaseEdges; }
  PtrArray<float> getCreaseEdgeValues() override { return creaseEdgeValues; }
  PtrArray<int32_t> getCreaseVertices() override { return creaseVertices; }
  PtrArray<float> getCreaseVertexValues() override { return creaseVertexValues; }
  PtrArray<Vector> getVelocities() override { return velocities; }
  void setVelocities(const PtrArray<Vector> &v) override { velocities = v; }
  PtrArray<int32_t> getPolygonStarts() override { return polygonStarts; }
  void setSourceFaces(const PtrArray<int32_t> &s) override { sourceFaces = s; }
  PtrArray<int32_t> getSourceFaces() override { return sourceFaces; }

  /// Back to the empty state: every handle released, map channels and
  /// polygons freed.
  void clear();
  /// Adds an empty map channel owned by the view; null when out of memory.
  MeshVoxelMapChannel *addMapChannel();

  PtrArray<Vector> verts;
  PtrArray<int32_t> faces;
  PtrArray<Vector> normals;
  PtrArray<Vector> velocities;
  PtrArray<int32_t> materialIDs;
  PtrArray<int32_t> edgeVisibility; ///< three bits per face, ten faces per word
  PtrArray<int32_t> sourceFaces;
  PtrArray<int32_t> creaseEdges;
  PtrArray<float> creaseEdgeValues;
  PtrArray<int32_t> creaseVertices;
  PtrArray<float> creaseVertexValues;
  PtrArray<int32_t> polygonStarts;
  Table<MeshVoxelMapChannel *> mapChannels;
  MeshPolygons polygons;
};

/// Fills an empty view from the voxel's channels. Without channel 0 or 1
/// the view stays empty and no error is returned. Channels of the wrong
/// element size, face or map-face indices outside their vertex range, and a
/// map channel without its face channel are refused with an error (the view
/// is then left empty). Crease pairs naming vertices outside the range are
/// dropped.
ErrorCode buildFromVoxel(MeshVoxelMeshInfo &view, MeshVoxel &voxel);

/// Replaces the voxel's mesh channels by the view's contents; block
/// channels (flag 0x4) are carried over, every other old channel is freed.
/// A view without normals for its vertices gets them computed first.
/// On an allocation failure the voxel is left unchanged.
ErrorCode writeToVoxel(MeshVoxelMeshInfo &view, MeshVoxel &voxel);

} // namespace ZnUtils
