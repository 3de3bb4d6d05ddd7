#include "znutils/alembic/archive/ISubD.h"

namespace ZnAbc {

std::string ISubDSchema::Sample::topologyError() const {
  if (!positions_) return "positions missing";
  size_t points = positions_->size();
  std::string e = detail::meshTopologyError(faceCounts_, faceIndices_, points);
  if (e.empty()) e = detail::indexRangeError("crease index", creaseIndices_, points);
  if (e.empty()) e = detail::indexRangeError("corner index", cornerIndices_, points);
  if (e.empty()) e = detail::indexRangeError("hole", holes_, faceCounts_->size());
  if (e.empty() && creaseLengths_ && creaseIndices_) {
    uint64_t sum = 0;
    for (size_t i = 0; i < creaseLengths_->size(); ++i) {
      if ((*creaseLengths_)[i] < 0) return "negative crease length";
      sum += static_cast<uint64_t>((*creaseLengths_)[i]);
    }
    if (sum != creaseIndices_->size())
      e = "crease lengths add up to " + std::to_string(sum) + " but there are " +
          std::to_string(creaseIndices_->size()) + " crease indices";
  }
  return e;
}

ISubDSchema::ISubDSchema(const ICompoundProperty &parent, const std::string &name, const Argument &a0,
                         const Argument &a1) {
  ErrorHandler::Policy policy = GetPolicy(a0, a1, parent.getPolicy());
  openSchema(parent, name, title(), policy, GetMatching(a0, a1));
  if (!valid()) return;
  guarded([&] {
    positions_ = IP3fArrayProperty(*this, "P", policy, kNoMatching);
    faceIndices_ = IInt32ArrayProperty(*this, ".faceIndices", policy);
    faceCounts_ = IInt32ArrayProperty(*this, ".faceCounts", policy);
    if (!positions_.valid() || !faceIndices_.valid() || !faceCounts_.valid())
      throw Exception("subdivision surface lacks P, .faceIndices or .faceCounts");
    initGeomBase(policy);
    if (!valid()) return;
    auto optInts = [&](IInt32ArrayProperty &p, const char *n) {
      if (has(n)) p = IInt32ArrayProperty(*this, n, policy);
    };
    auto optFloats = [&](IFloatArrayProperty &p, const char *n) {
      if (has(n)) p = IFloatArrayProperty(*this, n, policy);
    };
    auto optInt = [&](IInt32Property &p, const char *n) {
      if (has(n)) p = IInt32Property(*this, n, policy);
    };
    optInts(creaseIndices_, ".creaseIndices");
    optInts(creaseLengths_, ".creaseLengths");
    optFloats(creaseSharpnesses_, ".creaseSharpnesses");
    optInts(cornerIndices_, ".cornerIndices");
    optFloats(cornerSharpnesses_, ".cornerSharpnesses");
    optInts(holes_, ".holes");
    optInt(interpolateBoundary_, ".interpolateBoundary");
    optInt(fvInterpolateBoundary_, ".faceVaryingInterpolateBoundary");
    optInt(fvPropagateCorners_, ".faceVaryingPropagateCorners");
    if (has(".scheme")) scheme_ = IStringProperty(*this, ".scheme", policy);
    if (has(".velocities")) velocities_ = IV3fArrayProperty(*this, ".velocities", policy);
    if (has("uv")) uvs_ = IV2fGeomParam(*this, "uv", policy);
  });
}

size_t ISubDSchema::getNumSamples() const { return maxNumSamplesOfChildren(); }

TimeSamplingPtr ISubDSchema::getTimeSampling() const {
  return positions_.valid() ? positions_.getTimeSampling() : defaultTimeSampling();
}

MeshTopologyVariance ISubDSchema::getTopologyVariance() const {
  if (faceIndices_.isConstant() && faceCounts_.isConstant())
    return positions_.isConstant() ? kConstantTopology : kHomogenousTopology;
  return kHeterogenousTopology;
}

void ISubDSchema::get(Sample &out, const ISampleSelector &ss) const {
  out.reset();
  if (!valid()) {
    fail("sample requested from an invalid subdivision surface schema");
    return;
  }
  auto read = [&](const auto &prop, auto &dst) {
    if (prop.valid() && prop.getNumSamples() > 0) dst = prop.getValue(ss);
  };
  out.positions_ = positions_.getValue(ss);
  out.faceIndices_ = faceIndices_.getValue(ss);
  out.faceCounts_ = faceCounts_.getValue(ss);
  read(velocities_, out.velocities_);
  read(creaseIndices_, out.creaseIndices_);
  read(creaseLengths_, out.creaseLengths_);
  read(creaseSharpnesses_, out.creaseSharpnesses_);
  read(cornerIndices_, out.cornerIndices_);
  read(cornerSharpnesses_, out.cornerSharpnesses_);
  read(holes_, out.holes_);
  read(scheme_, out.scheme_);
  read(interpolateBoundary_, out.interpolateBoundary_);
  read(fvInterpolateBoundary_, out.fvInterpolateBoundary_);
  read(fvPropagateCorners_, out.fvPropagateCorners_);
  read(selfBounds_, out.selfBounds_);
}

ISubDSchema::Sample ISubDSchema::getValue(const ISampleSelector &ss) const {
  Sample s;
  get(s, ss);
  return s;
}

void ISubDSchema::getFaceSetNames(std::vector<std::string> &out) const { detail::faceSetNames(getObject(), out); }

bool ISubDSchema::hasFaceSet(const std::string &name) const {
  std::vector<std::string> names;
  getFaceSetNames(names);
  for (const std::string &n : names)
    if (n == name) return true;
  return false;
}

IFaceSet ISubDSchema::getFaceSet(const std::string &name) const { return IFaceSet(getObject(), name, getPolicy()); }

}  // namespace ZnAbc
