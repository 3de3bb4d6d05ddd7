/*
 * Adds normals and a topology check to what the shared mesh base opens and reads.
 */
#include "znutils/alembic/archive/IPolyMesh.h"

namespace ZnAbc {

std::string IPolyMeshSchema::Sample::topologyError() const {
  // The point count is the limit for the face indices, so positions must be there first.
  if (!positions_) return "positions missing";
  return detail::meshTopologyError(faceCounts_, faceIndices_, positions_->size());
}

IPolyMeshSchema::IPolyMeshSchema(const ICompoundProperty &parent, const std::string &name, const Argument &a0,
                                 const Argument &a1) {
  openSchemaWith(parent, name, title(), a0, a1, [&](ErrorHandler::Policy policy) {
    openMesh(policy, "polygon mesh");
    // openMesh can return with the schema invalid, hence the test.
    if (valid() && has("N")) normals_ = IN3fGeomParam(*this, "N", policy);
  });
}

void IPolyMeshSchema::get(Sample &out, const ISampleSelector &ss) const {
  if (startSample(out, "polygon mesh")) readMeshSample(out, ss);
}

}  // namespace ZnAbc
