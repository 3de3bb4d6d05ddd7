#pragma once
// Vertex normals for meshes that have none. Without an angle every vertex
// gets the area-weighted sum of its face normals; with one, the faces around
// a vertex are split into smoothing groups (neighbours across an edge join
// when their normals differ by at most the angle) and each group gets a
// normal of its own, handed over with one normal-index triple per face.

#include <cstdint>

#include "znutils/previewmesh/IndexTriple.h"
#include "znutils/previewmesh/PreviewVector.h"
#include "znutils/core/SequenceST.h"

namespace ZnUtils {

/// The mesh as a reader exposes it. Faces naming a vertex at or past
/// vertexCount (or below 0) are skipped and get no edges.
class SmoothedNormalsMeshInfo {
public:
  virtual const Vector *getVertex(int index) = 0;
  virtual void getFace(IndexTriple &face, int index) = 0;
  virtual ~SmoothedNormalsMeshInfo() = default;

  uint32_t vertexCount = 0;
  int32_t faceCount = 0;
  float smoothAngle = 0.0f; ///< degrees
  uint8_t useAngle = 0;     ///< non-zero: smooth by angle
};

/// Receives the normals, in the reader's own storage.
class SmoothedNormalsMeshCreator {
public:
  /// One zero normal per vertex.
  virtual void beginNormals(int vertexCount) = 0;
  virtual void addNormal(int vertex, const Vector &normal) = 0;
  virtual void endNormals() = 0;
  /// The angle path's results: one unnormalised normal per group, and one
  /// triple per face indexing them. The creator may take over both
  /// contents; what it leaves is released afterwards.
  virtual void setNormals(SequenceST<Vector> &normals, SequenceST<IndexTriple> &normalFaces) = 0;
  virtual ~SmoothedNormalsMeshCreator() = default;
};

/// The angle path when info.useAngle is set, else per-vertex sums through
/// beginNormals / addNormal / endNormals. Null arguments do nothing.
void smoothNormalsByAngle(SmoothedNormalsMeshCreator *creator, SmoothedNormalsMeshInfo *info);
/// The angle path: smoothing groups, delivered through setNormals.
void smoothNormalsByAngleImpl(SmoothedNormalsMeshCreator *creator, SmoothedNormalsMeshInfo *info);

} // namespace ZnUtils
