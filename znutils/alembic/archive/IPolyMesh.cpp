#include "znutils/alembic/archive/IPolyMesh.h"

namespace ZnAbc {

namespace detail {

void faceSetNames(const IObject &object, std::vector<std::string> &out) {
  out.clear();
  for (size_t i = 0; i < object.getNumChildren(); ++i) {
    const ObjectHeader &h = object.getChildHeader(i);
    if (IFaceSet::matches(h)) out.push_back(h.getName());
  }
}

std::string meshTopologyError(const Int32ArraySamplePtr &counts, const Int32ArraySamplePtr &indices,
                              size_t numPoints) {
  if (!counts || !indices) return "face counts or face indices missing";
  std::string e = faceCountError(counts->get(), counts->size(), indices->size());
  return e.empty() ? indexRangeError("face index", indices, numPoints) : e;
}

std::string faceCountError(const int32_t *counts, size_t numFaces, size_t numIndices) {
  uint64_t sum = 0;
  for (size_t f = 0; f < numFaces; ++f) {
    if (counts[f] < 0) return "face " + std::to_string(f) + " has a negative vertex count";
    sum += static_cast<uint64_t>(counts[f]);
  }
  if (sum != numIndices)
    return "face counts add up to " + std::to_string(sum) + " but there are " + std::to_string(numIndices) +
           " face indices";
  return "";
}

std::string indexRangeError(const char *what, const Int32ArraySamplePtr &indices, size_t limit) {
  if (!indices) return "";
  for (size_t i = 0; i < indices->size(); ++i) {
    int32_t v = (*indices)[i];
    if (v < 0 || static_cast<uint64_t>(v) >= limit)
      return std::string(what) + " " + std::to_string(v) + " at " + std::to_string(i) + " is outside 0.." +
             std::to_string(limit) + "-1";
  }
  return "";
}

}  // namespace detail

std::string IPolyMeshSchema::Sample::topologyError() const {
  if (!positions_) return "positions missing";
  return detail::meshTopologyError(faceCounts_, faceIndices_, positions_->size());
}

IPolyMeshSchema::IPolyMeshSchema(const ICompoundProperty &parent, const std::string &name, const Argument &a0,
                                 const Argument &a1) {
  ErrorHandler::Policy policy = GetPolicy(a0, a1, parent.getPolicy());
  openSchema(parent, name, title(), policy, GetMatching(a0, a1));
  if (!valid()) return;
  guarded([&] {
    positions_ = IP3fArrayProperty(*this, "P", policy, kNoMatching);
    faceIndices_ = IInt32ArrayProperty(*this, ".faceIndices", policy);
    faceCounts_ = IInt32ArrayProperty(*this, ".faceCounts", policy);
    if (!positions_.valid() || !faceIndices_.valid() || !faceCounts_.valid())
      throw Exception("polygon mesh lacks P, .faceIndices or .faceCounts");
    initGeomBase(policy);
    if (!valid()) return;
    if (has(".velocities")) velocities_ = IV3fArrayProperty(*this, ".velocities", policy);
    if (has("uv")) uvs_ = IV2fGeomParam(*this, "uv", policy);
    if (has("N")) normals_ = IN3fGeomParam(*this, "N", policy);
  });
}

TimeSamplingPtr IPolyMeshSchema::getTimeSampling() const {
  return positions_.valid() ? positions_.getTimeSampling() : defaultTimeSampling();
}

MeshTopologyVariance IPolyMeshSchema::getTopologyVariance() const {
  if (faceIndices_.isConstant() && faceCounts_.isConstant())
    return positions_.isConstant() ? kConstantTopology : kHomogenousTopology;
  return kHeterogenousTopology;
}

void IPolyMeshSchema::get(Sample &out, const ISampleSelector &ss) const {
  out.reset();
  if (!valid()) {
    fail("sample requested from an invalid polygon mesh schema");
    return;
  }
  out.positions_ = positions_.getValue(ss);
  out.faceIndices_ = faceIndices_.getValue(ss);
  out.faceCounts_ = faceCounts_.getValue(ss);
  if (velocities_.valid() && velocities_.getNumSamples() > 0) out.velocities_ = velocities_.getValue(ss);
  if (selfBounds_.getNumSamples() > 0) out.selfBounds_ = selfBounds_.getValue(ss);
}

IPolyMeshSchema::Sample IPolyMeshSchema::getValue(const ISampleSelector &ss) const {
  Sample s;
  get(s, ss);
  return s;
}

void IPolyMeshSchema::getFaceSetNames(std::vector<std::string> &out) const { detail::faceSetNames(getObject(), out); }

bool IPolyMeshSchema::hasFaceSet(const std::string &name) const {
  std::vector<std::string> names;
  getFaceSetNames(names);
  for (const std::string &n : names)
    if (n == name) return true;
  return false;
}

IFaceSet IPolyMeshSchema::getFaceSet(const std::string &name) const { return IFaceSet(getObject(), name, getPolicy()); }

}  // namespace ZnAbc
