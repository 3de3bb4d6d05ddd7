#pragma once
// Abstract triangle-mesh views. MeshInfoBase reads a mesh and its mapping
// channels; MeshInfoSubdiv adds what the subdivider reads and rewrites:
// rebuilt polygons, setters, normals, material IDs, edge visibility,
// creases, velocities and source faces.

#include <cstdint>

#include "znutils/core/PluginBase.h"
#include "znutils/core/PtrArray.h"
#include "znutils/meshfile/views/MapChannelBase.h"
#include "znutils/meshfile/views/MeshPolygons.h"

namespace ZnUtils {

class MeshInfoBase : public PluginBase {
public:
  virtual int32_t getNumVerts() = 0;
  virtual int32_t getNumFaces() = 0;
  virtual int32_t getNumNormals() = 0;
  virtual Vector *getVerts() = 0;
  virtual Vector *getNormals() = 0;
  /// Three vertex indices per triangle.
  virtual int32_t *getFaces() = 0;
  virtual int32_t *getNormalFaces() = 0;
  virtual int32_t getNumMapChannels() = 0;
  virtual MapChannelBase *getMapChannel(int32_t index) = 0;
};

class MeshInfoSubdiv : public MeshInfoBase {
public:
  virtual int32_t getNumPolygons() = 0;
  /// The rebuilt polygons; their loops may be rewritten in place by
  /// manifold repair.
  virtual MeshPolygon *getPolygons() = 0;
  virtual void freePolygons() = 0;
  virtual void setVerts(const PtrArray<Vector> &verts) = 0;
  virtual void setFaces(const PtrArray<int32_t> &faces) = 0;
  /// Called last by the subdivider.
  virtual void updateDone() = 0;
  virtual void computeNormals() = 0;
  /// Called right after computeNormals.
  virtual void normalsDone() = 0;
  virtual void freeNormals() = 0;
  /// One material ID per triangle, or null.
  virtual int32_t *getMaterialIDs() = 0;
  virtual void setMaterialIDs(const PtrArray<int32_t> &ids) = 0;
  /// The edge's bit masked in place (1, 2 or 4; 0 when hidden).
  virtual int32_t getEdgeVisibility(int32_t face, int32_t edge) = 0;
  /// Three bits per face, ten faces per word.
  virtual void setEdgeVisibility(const PtrArray<int32_t> &words) = 0;
  virtual void freeEdgeVisibility() = 0;
  virtual void freeMapChannels() = 0;

  /// Vertex pairs, two entries per creased edge.
  virtual PtrArray<int32_t> getCreaseEdges() { return {}; }
  virtual PtrArray<float> getCreaseEdgeValues() { return {}; }
  virtual float getCreaseEdgeDefault() { return 0.0f; }
  virtual PtrArray<int32_t> getCreaseVertices() { return {}; }
  virtual PtrArray<float> getCreaseVertexValues() { return {}; }
  virtual float getCreaseVertexDefault() { return 0.0f; }
  virtual PtrArray<Vector> getVelocities() { return {}; }
  virtual void setVelocities(const PtrArray<Vector> &) {}
  /// Start vertex of each polygon of five or more vertices, in order.
  virtual PtrArray<int32_t> getPolygonStarts() { return {}; }

  /// Base polygon number of each triangle (quads count two).
  virtual void setSourceFaces(const PtrArray<int32_t> &sourceFaces) = 0;
  virtual PtrArray<int32_t> getSourceFaces() = 0;
};

} // namespace ZnUtils
