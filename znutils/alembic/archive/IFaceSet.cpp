#include "znutils/alembic/archive/IFaceSet.h"

namespace ZnAbc {

IFaceSetSchema::IFaceSetSchema(const ICompoundProperty &parent, const std::string &name, const Argument &a0,
                               const Argument &a1) {
  ErrorHandler::Policy policy = GetPolicy(a0, a1, parent.getPolicy());
  openSchema(parent, name, title(), policy, GetMatching(a0, a1));
  if (!valid()) return;
  guarded([&] {
    facesProperty_ = IInt32ArrayProperty(*this, ".faces", policy);
    if (!facesProperty_.valid()) throw Exception("face set lacks .faces");
    initGeomBase(policy);
    if (!valid()) return;
    if (has(".facesExclusive")) exclusiveProperty_ = IUInt32Property(*this, ".facesExclusive", policy);
  });
}

size_t IFaceSetSchema::getNumSamples() const { return maxNumSamplesOfChildren(); }

TimeSamplingPtr IFaceSetSchema::getTimeSampling() const {
  return facesProperty_.valid() ? facesProperty_.getTimeSampling() : defaultTimeSampling();
}

void IFaceSetSchema::get(Sample &out, const ISampleSelector &ss) const {
  out.reset();
  if (!valid()) {
    fail("sample requested from an invalid face set schema");
    return;
  }
  out.faces_ = facesProperty_.getValue(ss);
  if (selfBounds_.getNumSamples() > 0) out.selfBounds_ = selfBounds_.getValue(ss);
}

IFaceSetSchema::Sample IFaceSetSchema::getValue(const ISampleSelector &ss) const {
  Sample s;
  get(s, ss);
  return s;
}

FaceSetExclusivity IFaceSetSchema::getFaceExclusivity() const {
  if (!exclusiveProperty_.valid() || exclusiveProperty_.getNumSamples() == 0) return kFaceSetNonExclusive;
  uint32_t v = exclusiveProperty_.getValue(ISampleSelector(static_cast<index_t>(exclusiveProperty_.getNumSamples() - 1)));
  return v ? kFaceSetExclusive : kFaceSetNonExclusive;
}

}  // namespace ZnAbc
