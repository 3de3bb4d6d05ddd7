/*
 * Opens and reads a points schema: the constructor requires P and the ids and opens the rest when
 * present, and get() fills a sample from them.
 */
#include "znutils/alembic/archive/IPoints.h"

namespace ZnAbc {

IPointsSchema::IPointsSchema(const ICompoundProperty &parent, const std::string &name, const Argument &a0,
                             const Argument &a1) {
  openSchemaWith(parent, name, title(), a0, a1, [&](ErrorHandler::Policy policy) {
    positions_ = IP3fArrayProperty(*this, "P", policy, kNoMatching);
    ids_ = IUInt64ArrayProperty(*this, ".pointIds", policy);
    if (!positions_.valid() || !ids_.valid()) throw Exception("points lack P or .pointIds");
    initGeomBase(policy);
    // Velocities and widths are opened only if the base left the schema valid.
    if (!valid()) return;
    if (has(".velocities")) velocities_ = IV3fArrayProperty(*this, ".velocities", policy);
    if (has(".widths")) widths_ = IFloatGeomParam(*this, ".widths", policy);
  });
}

size_t IPointsSchema::getNumSamples() const {
  // With 24 samples of P and 1 of the ids the result is 24.
  return std::max(positions_.getNumSamples(), ids_.getNumSamples());
}

void IPointsSchema::get(Sample &out, const ISampleSelector &ss) const {
  if (!startSample(out, "points")) return;
  out.positions_ = positions_.getValue(ss);
  out.ids_ = ids_.getValue(ss);
  readIfSampled(velocities_, ss, out.velocities_);
  readIfSampled(selfBounds_, ss, out.selfBounds_);
}

}  // namespace ZnAbc
