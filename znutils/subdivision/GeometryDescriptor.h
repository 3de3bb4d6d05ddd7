#pragma once
// The topology of a mesh view itself, with the view's creases.

#include "znutils/subdivision/TopologyDescriptor.h"

namespace ZnUtils {

class GeometryDescriptor : public TopologyDescriptor {
public:
  /// Takes the view's crease arrays; inconsistent ones are dropped.
  explicit GeometryDescriptor(MeshInfoSubdiv *view);

  MeshPolygon *getPolygons() override { return mesh->getPolygons(); }
  int32_t *getTriangles() override { return mesh->getFaces(); }
  Vector *getVertices() override { return mesh->getVerts(); }
  int32_t getNumPolygons() override { return mesh->getNumPolygons(); }
  int32_t getNumVertices() override { return mesh->getNumVerts(); }
  int32_t getNumTriangles() override { return mesh->getNumFaces(); }
  int32_t getNumVelocities() override { return velocities_.count; }
  Vector *getVelocities() override { return velocities_.data; }
  /// Split vertices, triangles and velocities go to the view; its normals
  /// are released.
  void commitTopology() override;

private:
  PtrArray<Vector> velocities_;
};

} // namespace ZnUtils
