/*
 * Loads the view's creases and velocities into descriptor fields for refinement and, through
 * commitTopology, writes split geometry back to the view.
 */
#include "znutils/subdivision/GeometryDescriptor.h"

namespace ZnUtils {

GeometryDescriptor::GeometryDescriptor(MeshInfoSubdiv *view) : TopologyDescriptor(view) {
  creaseVertices = view->getCreaseVertices();
  creaseVertexValues = view->getCreaseVertexValues();
  creaseEdges = view->getCreaseEdges();
  creaseEdgeValues = view->getCreaseEdgeValues();
  velocities_ = view->getVelocities();
  dropInconsistentCreases();
}

void GeometryDescriptor::commitTopology() {
  mesh->setVerts(splitVerts);
  mesh->setFaces(splitFaces);
  if (!splitVelocities.empty()) {
    mesh->setVelocities(splitVelocities);
    // interpolateLevels reads velocities from here and requires one per vertex.
    velocities_ = splitVelocities;
  }
  mesh->freeNormals();
}

} // namespace ZnUtils
