/*
 * Attaches a schema to a compound property and supplies what the concrete schemas share.
 * openSchema has to succeed first, since the other members work on the compound it attached;
 * initGeomBase then adds the bounds and the optional parameter compounds.
 */
#include "znutils/alembic/archive/ISchema.h"

#include "znutils/alembic/archive/detail/Readers.h"

namespace ZnAbc {

void ISchemaBase::openSchema(const ICompoundProperty &parent, const std::string &name, const char *title,
                             ErrorHandler::Policy policy, SchemaInterpMatching matching) {
  // Assigns only the ICompoundProperty base, so members of a derived schema keep their values.
  static_cast<ICompoundProperty &>(*this) = ICompoundProperty(parent, name, policy);
  if (valid() && matching != kNoMatching && getMetaData().get("schema") != title)
    reset("compound \"" + name + "\" is not a " + title + " schema");
}

size_t ISchemaBase::maxNumSamplesOfChildren() const {
  size_t n = 0;
  if (!valid()) return 0;
  for (size_t i = 0; i < getNumProperties(); ++i) {
    const detail::PropertyRecord &r = getPtr()->record(i);
    // Nested compounds are skipped, not descended into; children with 1, 24 and 10 samples give
    // 24.
    if (!r.header.isCompound() && r.numSamples > n) n = r.numSamples;
  }
  return n;
}

TimeSamplingPtr ISchemaBase::defaultTimeSampling() const {
  if (valid() && getPtr()->archive()->numTimeSamplings() > 0) return getPtr()->archive()->timeSampling(0);
  return std::make_shared<TimeSampling>();
}

void IGeomBaseSchema::initGeomBase(ErrorHandler::Policy policy) {
  selfBounds_ = IBox3dProperty(*this, ".selfBnds", policy);
  if (!selfBounds_.valid()) {
    // The message is built before reset runs, so getName() still reads the opened compound.
    reset("schema \"" + getName() + "\" has no valid .selfBnds");
    return;
  }
  if (has(".childBnds")) childBounds_ = IBox3dProperty(*this, ".childBnds", policy);
  if (has(".arbGeomParams")) arbGeomParams_ = ICompoundProperty(*this, ".arbGeomParams", policy);
  if (has(".userProperties")) userProperties_ = ICompoundProperty(*this, ".userProperties", policy);
}

}  // namespace ZnAbc
