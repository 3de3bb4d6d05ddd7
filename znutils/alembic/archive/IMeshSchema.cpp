/*
 * Opens the properties that the mesh schemas share, reads them into a sample and checks face
 * topology. openMesh comes first and decides which optional members are open; readMeshSample then
 * fetches the arrays as stored, without checking them. The checks are separate functions that
 * return an error text, empty on success. Face sets are looked up among the child objects of the
 * mesh, not its properties.
 */
#include "znutils/alembic/archive/IMeshSchema.h"

namespace ZnAbc {

namespace detail {

std::string faceCountError(const int32_t *counts, size_t numFaces, size_t numIndices, bool unusedIndicesAllowed) {
  // 64 bits wide, so large int32 counts cannot wrap the total.
  uint64_t sum = 0;
  for (size_t f = 0; f < numFaces; ++f) {
    if (counts[f] < 0) return "face " + std::to_string(f) + " has a negative vertex count";
    sum += static_cast<uint64_t>(counts[f]);
  }
  // Counts 4 and 3 need 7 indices; with 8 the check fails unless unused indices are allowed.
  if (unusedIndicesAllowed ? sum > numIndices : sum != numIndices)
    return "face counts add up to " + std::to_string(sum) + " but there are " + std::to_string(numIndices) +
           " face indices";
  return "";
}

std::string meshTopologyError(const Int32ArraySamplePtr &counts, const Int32ArraySamplePtr &indices,
                              size_t numPoints) {
  if (!counts || !indices) return "face counts or face indices missing";
  std::string e = faceCountError(counts->get(), counts->size(), indices->size());
  // Index ranges are checked only once the counts add up, so a count error is reported first.
  return e.empty() ? indexRangeError("face index", indices, numPoints) : e;
}

std::string indexRangeError(const char *what, const Int32ArraySamplePtr &indices, size_t limit) {
  if (!indices) return "";
  for (size_t i = 0; i < indices->size(); ++i) {
    int32_t v = (*indices)[i];
    // With 8 points, 7 is the last index accepted.
    if (v < 0 || static_cast<uint64_t>(v) >= limit)
      return std::string(what) + " " + std::to_string(v) + " at " + std::to_string(i) + " is outside 0.." +
             std::to_string(limit) + "-1";
  }
  return "";
}

}  // namespace detail

void IMeshSchemaBase::openMesh(ErrorHandler::Policy policy, const char *kind) {
  positions_ = IP3fArrayProperty(*this, "P", policy, kNoMatching);
  faceIndices_ = IInt32ArrayProperty(*this, ".faceIndices", policy);
  faceCounts_ = IInt32ArrayProperty(*this, ".faceCounts", policy);
  // These three are required whatever the policy, so a quiet failure to open one still becomes an
  // exception here.
  if (!positions_.valid() || !faceIndices_.valid() || !faceCounts_.valid())
    throw Exception(std::string(kind) + " lacks P, .faceIndices or .faceCounts");
  initGeomBase(policy);
  // Optional properties are opened only if the schema is still valid after the base.
  if (!valid()) return;
  if (has(".velocities")) velocities_ = IV3fArrayProperty(*this, ".velocities", policy);
  if (has("uv")) uvs_ = IV2fGeomParam(*this, "uv", policy);
}

void IMeshSchemaBase::readMeshSample(MeshSampleBase &out, const ISampleSelector &ss) const {
  out.positions_ = positions_.getValue(ss);
  out.faceIndices_ = faceIndices_.getValue(ss);
  out.faceCounts_ = faceCounts_.getValue(ss);
  readIfSampled(velocities_, ss, out.velocities_);
  readIfSampled(selfBounds_, ss, out.selfBounds_);
}

MeshTopologyVariance IMeshSchemaBase::getTopologyVariance() const {
  // Animated points alone give homogenous topology; animated indices or counts give heterogenous
  // even if P is constant.
  if (faceIndices_.isConstant() && faceCounts_.isConstant())
    return positions_.isConstant() ? kConstantTopology : kHomogenousTopology;
  return kHeterogenousTopology;
}

void IMeshSchemaBase::getFaceSetNames(std::vector<std::string> &out) const {
  out.clear();
  const IObject object = getObject();
  for (size_t i = 0; i < object.getNumChildren(); ++i) {
    const ObjectHeader &h = object.getChildHeader(i);
    // Decided from the header, so no child is opened.
    if (IFaceSet::matches(h)) out.push_back(h.getName());
  }
}

bool IMeshSchemaBase::hasFaceSet(const std::string &name) const {
  std::vector<std::string> names;
  getFaceSetNames(names);
  for (const std::string &n : names)
    if (n == name) return true;
  return false;
}

IFaceSet IMeshSchemaBase::getFaceSet(const std::string &name) const {
  // Does not consult hasFaceSet; the name is passed on as given, with this schema's policy.
  return IFaceSet(getObject(), name, getPolicy());
}

}  // namespace ZnAbc
