/*
 * Walks an archive from the top object down and reads its contents only to provoke failures,
 * discarding the values. For every object it goes through the raw properties first, then opens the
 * typed schema that the metadata matches, then descends into the children. One WalkStats is passed
 * through the whole recursion and serves both as the result and as the budget that stops the walk.
 * Nothing is caught here, so an exception from the reader ends the walk and reaches the caller.
 */
#include "ArchiveWalk.h"

#include <limits>

#include "znutils/alembic/archive/Alembic.h"

namespace ZnAbcTest {
namespace {

using namespace ZnAbc;

// The property count in stats covers the whole walk, not this compound, so the limit also ends
// nested and later compounds. At most 64 samples of each property are read.
void readCompound(const ICompoundProperty &c, WalkStats &stats, size_t maxProperties) {
  for (size_t i = 0; i < c.getNumProperties() && stats.properties < maxProperties; ++i) {
    const PropertyHeader &h = c.getPropertyHeader(i);
    ++stats.properties;
    if (h.isCompound()) {
      readCompound(ICompoundProperty(c, h.getName()), stats, maxProperties);
      continue;
    }
    if (h.isScalar()) {
      IScalarProperty p(c, h.getName());
      for (size_t s = 0; s < p.getNumSamples() && s < 64; ++s, ++stats.samples) p.getSample(ISampleSelector(s));
    } else {
      IArrayProperty p(c, h.getName());
      Dimensions d;
      for (size_t s = 0; s < p.getNumSamples() && s < 64; ++s, ++stats.samples) {
        p.getDimensions(d, ISampleSelector(s));
        p.getSample(ISampleSelector(s));
      }
    }
    // The times are deliberately awkward, far outside the range and even NaN, because the index
    // search must cope with them for whatever sampling the file defines.
    TimeSamplingPtr ts = h.getTimeSampling();
    if (ts) {
      ts->getFloorIndex(0.5, 10);
      ts->getNearIndex(1e3, 3);
      ts->getCeilIndex(-1e300, 7);
      ts->getFloorIndex(std::numeric_limits<double>::quiet_NaN(), 5);
    }
  }
}

template <class SCHEMA_OBJECT> void readSchema(const IObject &o) {
  SCHEMA_OBJECT s(o);
  size_t n = s.getSchema().getNumSamples();
  // Without this return, n - 1 below would wrap to the largest size_t.
  if (n == 0) return;
  s.getSchema().getValue(ISampleSelector(0));
  s.getSchema().getValue(ISampleSelector(n - 1));
}

// Interpretation is ignored, so a parameter is expanded by the first type whose storage fits,
// whatever it claims to mean. Parameters of other types are skipped.
void readGeomParams(const ICompoundProperty &arb) {
  if (!arb.valid()) return;
  for (size_t i = 0; i < arb.getNumProperties(); ++i) {
    const PropertyHeader &h = arb.getPropertyHeader(i);
    if (IV2fGeomParam::matches(h, kNoMatching)) IV2fGeomParam(arb, h.getName(), kNoMatching).getExpandedValue();
    else if (IV3fGeomParam::matches(h, kNoMatching)) IV3fGeomParam(arb, h.getName(), kNoMatching).getExpandedValue();
    else if (IFloatGeomParam::matches(h, kNoMatching)) IFloatGeomParam(arb, h.getName(), kNoMatching).getExpandedValue();
  }
}

void readObject(const IObject &o, WalkStats &stats, size_t maxObjects) {
  // The object is counted before the check, so a walk that hits the limit ends with a count of
  // maxObjects + 1. With a limit of 2 the third object raises the count to 3 and returns, and the
  // child loops stop on the same comparison.
  if (++stats.objects > maxObjects) return;
  readCompound(o.getProperties(), stats, maxObjects * 50);
  const MetaData &md = o.getMetaData();
  if (IPolyMesh::matches(md)) {
    readSchema<IPolyMesh>(o);
    IPolyMesh m(o);
    const IPolyMeshSchema &s = m.getSchema();
    if (s.getUVsParam().valid()) s.getUVsParam().getExpandedValue();
    if (s.getNormalsParam().valid()) s.getNormalsParam().getExpandedValue();
    readGeomParams(s.getArbGeomParams());
    std::vector<std::string> sets;
    s.getFaceSetNames(sets);
    // Topology is checked separately, since getValue does not examine it.
    if (s.getNumSamples()) s.getValue().topologyError();
  } else if (ISubD::matches(md)) {
    readSchema<ISubD>(o);
    ISubD m(o);
    if (m.getSchema().getNumSamples()) m.getSchema().getValue().topologyError();
  } else if (ICurves::matches(md)) {
    readSchema<ICurves>(o);
  } else if (IPoints::matches(md)) {
    readSchema<IPoints>(o);
  } else if (IXform::matches(md)) {
    IXform x(o);
    // Read even when there are no samples, which must yield a usable default transform.
    x.getSchema().getValue().getMatrix();
    size_t n = x.getSchema().getNumSamples();
    if (n) x.getSchema().getValue(ISampleSelector(n - 1)).getMatrix();
  } else if (IFaceSet::matches(md)) {
    readSchema<IFaceSet>(o);
  }
  Digest d;
  o.getPropertiesHash(d);
  for (size_t i = 0; i < o.getNumChildren() && stats.objects <= maxObjects; ++i)
    readObject(o.getChild(i), stats, maxObjects);
}

}  // namespace

WalkStats readEverything(const IArchive &archive, size_t maxObjects) {
  WalkStats stats;
  // Samplings are read on their own as well, so that those no property refers to are covered.
  for (uint32_t i = 0; i < archive.getNumTimeSamplings(); ++i) archive.getTimeSampling(i);
  readObject(archive.getTop(), stats, maxObjects);
  return stats;
}

}  // namespace ZnAbcTest
