#include "znutils/alembic/archive/ICurves.h"

namespace ZnAbc {

std::string ICurvesSchema::Sample::topologyError() const {
  if (!positions_ || !numVertices_) return "positions or vertex counts missing";
  uint64_t sum = 0;
  for (size_t i = 0; i < numVertices_->size(); ++i) {
    if ((*numVertices_)[i] < 0) return "curve " + std::to_string(i) + " has a negative vertex count";
    sum += static_cast<uint64_t>((*numVertices_)[i]);
  }
  if (sum != positions_->size())
    return "curve vertex counts add up to " + std::to_string(sum) + " but there are " +
           std::to_string(positions_->size()) + " points";
  return "";
}

ICurvesSchema::ICurvesSchema(const ICompoundProperty &parent, const std::string &name, const Argument &a0,
                             const Argument &a1) {
  openSchemaWith(parent, name, title(), a0, a1, [&](ErrorHandler::Policy policy) {
    positions_ = IP3fArrayProperty(*this, "P", policy, kNoMatching);
    numVertices_ = IInt32ArrayProperty(*this, "nVertices", policy);
    basisAndType_ = IScalarProperty(*this, "curveBasisAndType", policy);
    if (!positions_.valid() || !numVertices_.valid() || !basisAndType_.valid())
      throw Exception("curves lack P, nVertices or curveBasisAndType");
    if (basisAndType_.getDataType() != DataType(kUint8POD, 4))
      throw Exception("curveBasisAndType is " + basisAndType_.getDataType().str() + ", not uint8_t[4]");
    initGeomBase(policy);
    if (!valid()) return;
    if (has(".velocities")) velocities_ = IV3fArrayProperty(*this, ".velocities", policy);
    if (has("w")) weights_ = IFloatArrayProperty(*this, "w", policy);
    if (has(".orders")) orders_ = IUcharArrayProperty(*this, ".orders", policy);
    if (has(".knots")) knots_ = IFloatArrayProperty(*this, ".knots", policy);
    if (has("width")) widths_ = IFloatGeomParam(*this, "width", policy);
    if (has("uv")) uvs_ = IV2fGeomParam(*this, "uv", policy);
    if (has("N")) normals_ = IN3fGeomParam(*this, "N", policy);
  });
}

MeshTopologyVariance ICurvesSchema::getTopologyVariance() const {
  bool pointsConstant = positions_.isConstant() && (!weights_.valid() || weights_.isConstant());
  bool topoConstant = numVertices_.isConstant() && basisAndType_.isConstant();
  if (pointsConstant && topoConstant) return kConstantTopology;
  return topoConstant ? kHomogenousTopology : kHeterogenousTopology;
}

void ICurvesSchema::get(Sample &out, const ISampleSelector &ss) const {
  if (!startSample(out, "curves")) return;
  out.positions_ = positions_.getValue(ss);
  out.numVertices_ = numVertices_.getValue(ss);
  readIfSampled(velocities_, ss, out.velocities_);
  readIfSampled(weights_, ss, out.weights_);
  readIfSampled(orders_, ss, out.orders_);
  readIfSampled(knots_, ss, out.knots_);
  readIfSampled(selfBounds_, ss, out.selfBounds_);
  if (basisAndType_.getNumSamples() > 0) {
    ArraySamplePtr bt = basisAndType_.getSample(ss);
    if (!bt) return;
    const uint8_t *b = static_cast<const uint8_t *>(bt->getData());
    if (b[0] > kVariableOrder || b[1] > kPeriodic || b[2] > kPowerBasis) {
      fail("curveBasisAndType holds unknown codes " + std::to_string(b[0]) + ", " + std::to_string(b[1]) + ", " +
           std::to_string(b[2]));
      out.reset();
      return;
    }
    out.type_ = static_cast<CurveType>(b[0]);
    out.wrap_ = static_cast<CurvePeriodicity>(b[1]);
    out.basis_ = static_cast<BasisType>(b[2]);
  }
}

}  // namespace ZnAbc
