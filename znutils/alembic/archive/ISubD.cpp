/*
 * Opens a subdivision mesh with its optional crease, corner, hole and boundary properties, then
 * reads them at a selector into a Sample. Values are passed on as stored; their consistency is
 * examined only when a caller asks topologyError. A property that is absent or has no samples
 * leaves its Sample field at the default that startSample restored.
 */
#include "znutils/alembic/archive/ISubD.h"

#include <type_traits>

namespace ZnAbc {

std::string ISubDSchema::Sample::topologyError() const {
  if (!positions_) return "positions missing";
  size_t points = positions_->size();
  // The first problem found is the one reported, because each later check runs only while e is
  // empty.
  std::string e = detail::meshTopologyError(faceCounts_, faceIndices_, points);
  if (e.empty()) e = detail::indexRangeError("crease index", creaseIndices_, points);
  if (e.empty()) e = detail::indexRangeError("corner index", cornerIndices_, points);
  // Holes name faces, so their limit is the number of face counts, not the number of points.
  if (e.empty()) e = detail::indexRangeError("hole", holes_, faceCounts_->size());
  if (e.empty() && creaseLengths_ && creaseIndices_) {
    uint64_t sum = 0;
    for (size_t i = 0; i < creaseLengths_->size(); ++i) {
      // Tested before the cast, because a negative length would wrap: 3 and -1 would add up to 2
      // and could match two crease indices.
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
  openSchemaWith(parent, name, title(), a0, a1, [&](ErrorHandler::Policy policy) {
    openMesh(policy, "subdivision surface");
    if (!valid()) return;
    // p is deduced as a reference to the member, so the reference is stripped to get the property
    // type to construct. An absent name leaves the member default-constructed, hence invalid.
    auto optional = [&](auto &p, const char *n) {
      if (has(n)) p = std::remove_reference_t<decltype(p)>(*this, n, policy);
    };
    optional(creaseIndices_, ".creaseIndices");
    optional(creaseLengths_, ".creaseLengths");
    optional(creaseSharpnesses_, ".creaseSharpnesses");
    optional(cornerIndices_, ".cornerIndices");
    optional(cornerSharpnesses_, ".cornerSharpnesses");
    optional(holes_, ".holes");
    optional(interpolateBoundary_, ".interpolateBoundary");
    optional(fvInterpolateBoundary_, ".faceVaryingInterpolateBoundary");
    optional(fvPropagateCorners_, ".faceVaryingPropagateCorners");
    optional(scheme_, ".scheme");
  });
}

size_t ISubDSchema::getNumSamples() const { return maxNumSamplesOfChildren(); }

void ISubDSchema::get(Sample &out, const ISampleSelector &ss) const {
  if (!startSample(out, "subdivision surface")) return;
  readMeshSample(out, ss);
  readIfSampled(creaseIndices_, ss, out.creaseIndices_);
  readIfSampled(creaseLengths_, ss, out.creaseLengths_);
  readIfSampled(creaseSharpnesses_, ss, out.creaseSharpnesses_);
  readIfSampled(cornerIndices_, ss, out.cornerIndices_);
  readIfSampled(cornerSharpnesses_, ss, out.cornerSharpnesses_);
  readIfSampled(holes_, ss, out.holes_);
  // Without a stored scheme the sample keeps "catmull-clark", and the three settings below keep 0.
  readIfSampled(scheme_, ss, out.scheme_);
  readIfSampled(interpolateBoundary_, ss, out.interpolateBoundary_);
  readIfSampled(fvInterpolateBoundary_, ss, out.fvInterpolateBoundary_);
  readIfSampled(fvPropagateCorners_, ss, out.fvPropagateCorners_);
}

}  // namespace ZnAbc
