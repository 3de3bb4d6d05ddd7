#include "znutils/alembic/archive/IPoints.h"

namespace ZnAbc {

IPointsSchema::IPointsSchema(const ICompoundProperty &parent, const std::string &name, const Argument &a0,
                             const Argument &a1) {
  ErrorHandler::Policy policy = GetPolicy(a0, a1, parent.getPolicy());
  openSchema(parent, name, title(), policy, GetMatching(a0, a1));
  if (!valid()) return;
  guarded([&] {
    positions_ = IP3fArrayProperty(*this, "P", policy, kNoMatching);
    ids_ = IUInt64ArrayProperty(*this, ".pointIds", policy);
    if (!positions_.valid() || !ids_.valid()) throw Exception("points lack P or .pointIds");
    initGeomBase(policy);
    if (!valid()) return;
    if (has(".velocities")) velocities_ = IV3fArrayProperty(*this, ".velocities", policy);
    if (has(".widths")) widths_ = IFloatGeomParam(*this, ".widths", policy);
  });
}

size_t IPointsSchema::getNumSamples() const {
  return std::max(positions_.getNumSamples(), ids_.getNumSamples());
}

TimeSamplingPtr IPointsSchema::getTimeSampling() const {
  return positions_.valid() ? positions_.getTimeSampling() : defaultTimeSampling();
}

void IPointsSchema::get(Sample &out, const ISampleSelector &ss) const {
  out.reset();
  if (!valid()) {
    fail("sample requested from an invalid points schema");
    return;
  }
  out.positions_ = positions_.getValue(ss);
  out.ids_ = ids_.getValue(ss);
  if (velocities_.valid() && velocities_.getNumSamples() > 0) out.velocities_ = velocities_.getValue(ss);
  if (selfBounds_.getNumSamples() > 0) out.selfBounds_ = selfBounds_.getValue(ss);
}

IPointsSchema::Sample IPointsSchema::getValue(const ISampleSelector &ss) const {
  Sample s;
  get(s, ss);
  return s;
}

}  // namespace ZnAbc
