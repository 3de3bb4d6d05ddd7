#include "znutils/alembic/archive/IFaceSet.h"

namespace ZnAbc {

IFaceSetSchema::IFaceSetSchema(const ICompoundProperty &parent, const std::string &name, const Argument &a0,
                               const Argument &a1) {
  openSchemaWith(parent, name, title(), a0, a1, [&](ErrorHandler::Policy policy) {
    facesProperty_ = IInt32ArrayProperty(*this, ".faces", policy);
    if (!facesProperty_.valid()) throw Exception("face set lacks .faces");
    initGeomBase(policy);
    if (!valid()) return;
    if (has(".facesExclusive")) exclusiveProperty_ = IUInt32Property(*this, ".facesExclusive", policy);
  });
}

size_t IFaceSetSchema::getNumSamples() const { return maxNumSamplesOfChildren(); }

void IFaceSetSchema::get(Sample &out, const ISampleSelector &ss) const {
  if (!startSample(out, "face set")) return;
  out.faces_ = facesProperty_.getValue(ss);
  readIfSampled(selfBounds_, ss, out.selfBounds_);
}

FaceSetExclusivity IFaceSetSchema::getFaceExclusivity() const {
  if (!exclusiveProperty_.valid() || exclusiveProperty_.getNumSamples() == 0) return kFaceSetNonExclusive;
  uint32_t v = exclusiveProperty_.getValue(ISampleSelector(static_cast<index_t>(exclusiveProperty_.getNumSamples() - 1)));
  return v ? kFaceSetExclusive : kFaceSetNonExclusive;
}

}  // namespace ZnAbc
