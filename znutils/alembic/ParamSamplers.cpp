/*
 * Finds a geometry parameter by name in a compound, checks that its stored element type suits the
 * wanted kind, and builds the matching sampler at a given time. The by-name factories share one
 * template, which opens the parameter, applies a type test passed as a lambda, and only then loads
 * samples. Plain arrays and indexed compounds are brought to one description first, so the code
 * after that step does not care how the parameter was stored. Single numeric values take a
 * separate path that also accepts scalar properties and blends in place without a sampler.
 */
#include "znutils/alembic/ParamSamplers.h"

#include <cstdlib>
#include <cstring>

#include "znutils/alembic/archive/GeometryScope.h"

namespace ZnUtils {

using namespace ZnAbc;

// Tells the element type from the header alone, without opening the property. On false, type may
// already have been overwritten, so callers must use the results only after true.
bool paramDataType(const PropertyHeader &header, DataType &type, std::string &interpretation) {
  if (header.isCompound()) {
    const MetaData &md = header.getMetaData();
    const std::string podName = md.get("podName");
    if (podName.empty())
      return false;
    // Missing or non-numeric text gives 0 from atoi and is refused here. The upper bound keeps the
    // cast to uint8_t from wrapping, as 256 would become 0.
    const int extent = std::atoi(md.get("podExtent").c_str());
    if (extent < 1 || extent > 255)
      return false;
    type = DataType(PODFromName(podName), uint8_t(extent));
    interpretation = md.get("interpretation");
    return type.getPod() != kUnknownPOD;
  }
  if (!header.isArray())
    return false;
  type = header.getDataType();
  interpretation = header.getMetaData().get("interpretation");
  return true;
}

// The two extents accept different types: three doubles or three int32 values pass, four of either
// do not.
bool isVectorType(const DataType &t) {
  const PlainOldDataType p = t.getPod();
  if (t.getExtent() == 3)
    return p == kInt16POD || p == kInt32POD || p == kFloat16POD || p == kFloat32POD || p == kFloat64POD ||
           p == kUint8POD;
  if (t.getExtent() == 4)
    return p == kFloat16POD || p == kFloat32POD || p == kUint8POD;
  return false;
}

bool isVector2Type(const DataType &t) {
  return t.getExtent() == 2 && (t.getPod() == kFloat32POD || t.getPod() == kFloat64POD);
}

// Relies on the enum keeping the numeric PODs side by side from kUint8POD to kFloat64POD. The
// extent is not looked at, so callers that need single values test it themselves.
bool isScalarNumericType(const DataType &t) {
  const PlainOldDataType p = t.getPod();
  return p >= kUint8POD && p <= kFloat64POD;
}

bool isStringType(const DataType &t) { return t.getPod() == kStringPOD; }

int32_t readArrayExtent(const MetaData &md) {
  const std::string text = md.get("arrayExtent");
  if (text.empty())
    return 1;
  // The leading decimal digits, as the C library reads them.
  const long v = std::strtol(text.c_str(), nullptr, 10);
  // Text such as "3" gives 3, while "7", "-1" or "abc" gives 0, which callers can tell from the 1
  // used when the entry is absent.
  return (v >= 1 && v <= 4) ? int32_t(v) : 0;
}

bool openGeomParam(const ICompoundProperty &compound, const std::string &name, ParamInfo &info) {
  if (!compound.valid() || name.empty())
    return false;
  const PropertyHeader *h = compound.getPropertyHeader(name);
  if (!h)
    return false;
  // Clears what an earlier call left, above all the indices, which a plain parameter never sets. A
  // failure after this point leaves info partly filled.
  info = ParamInfo();
  info.extent = readArrayExtent(h->getMetaData());
  if (h->isCompound()) {
    ICompoundProperty param(compound, name);
    const PropertyHeader *vals = param.getPropertyHeader(".vals");
    if (!vals || !vals->isArray())
      return false;
    info.values = IArrayProperty(param, ".vals");
    const PropertyHeader *idx = param.getPropertyHeader(".indices");
    // A missing or differently typed index property is no error: indices stays invalid and the
    // values are still used.
    if (idx && IUInt32ArrayProperty::matches(*idx, kNoMatching))
      info.indices = IUInt32ArrayProperty(param, ".indices", kNoMatching);
  } else if (h->isArray()) {
    info.values = IArrayProperty(compound, name);
  } else {
    return false;
  }
  // The scope is read from the values property, but extent and interpretation come from the
  // parameter's own header. For a plain array the two are the same property; for a compound they
  // are ".vals" and its parent.
  info.scope = GetGeometryScope(info.values.getMetaData());
  info.interpretation = h->getMetaData().get("interpretation");
  return info.values.valid();
}

namespace {

// Opens the parameter, tests its type, and fills a new sampler of kind S
// held as interface I.
template <class I, class S, class Accept>
bool makeSampler(const SamplingOptions &options, double time, const ICompoundProperty &compound,
                 const std::string &name, int interpolate, CountedPtr<I> &out, ParamInfo *infoOut, Accept accept,
                 S *made) {
  // The holder takes the new sampler before any test, so each early return releases it. The
  // separate pointer made remains because init belongs to S and cannot be reached through the
  // interface I.
  CountedPtr<I> holder(made);
  ParamInfo info;
  // The tests run in this order because accept needs the opened values. On failure neither out nor
  // infoOut is touched. Success does not promise data: a property without samples still yields a
  // sampler, one with zero elements.
  if (!holder.get() || !openGeomParam(compound, name, info) ||
      !accept(info.values.getDataType(), info.interpretation))
    return false;
  made->init(options, time, info.values, interpolate);
  out = holder;
  if (infoOut)
    *infoOut = info;
  return true;
}

} // namespace

bool createVectorSamplerByName(const SamplingOptions &options, double time, const ICompoundProperty &compound,
                               const std::string &name, int interpolate, CountedPtr<VectorSampler> &out,
                               ParamInfo *info, int isColor) {
  // Four components as a vector only for a colour (its alpha dropped); any
  // other four-component parameter is left to the colour sampler whole.
  const bool rgba = isColor && (options.channelFlags & 8);
  return makeSampler(options, time, compound, name, interpolate, out, info,
                     [rgba](const DataType &t, const std::string &) {
                       // With channelFlags 15, 15 & 8 is non-zero and a four-component colour
                       // passes; with 7 it is refused even when isColor is set.
                       return isVectorType(t) && (t.getExtent() == 3 || rgba);
                     },
                     new AbcFloatSampler<3>());
}

bool createVector2SamplerByName(const SamplingOptions &options, double time, const ICompoundProperty &compound,
                                const std::string &name, PlainOldDataType pod, int interpolate,
                                CountedPtr<Vector2Sampler> &out, ParamInfo *info) {
  // Both conditions must hold, so a pod other than the two float forms matches nothing.
  return makeSampler(options, time, compound, name, interpolate, out, info,
                     [pod](const DataType &t, const std::string &) { return isVector2Type(t) && t.getPod() == pod; },
                     new AbcFloatSampler<2>());
}

bool createScalarSamplerByName(const SamplingOptions &options, double time, const ICompoundProperty &compound,
                               const std::string &name, int interpolate, CountedPtr<ScalarSampler> &out,
                               ParamInfo *info) {
  return makeSampler(options, time, compound, name, interpolate, out, info,
                     [](const DataType &t, const std::string &) {
                       return isScalarNumericType(t) && t.getExtent() == 1;
                     },
                     new AbcFloatSampler<1>());
}

bool createAColorSamplerByName(const SamplingOptions &options, double time, const ICompoundProperty &compound,
                               const std::string &name, int interpolate, CountedPtr<AColorSampler> &out,
                               ParamInfo *info) {
  return makeSampler(options, time, compound, name, interpolate, out, info,
                     [](const DataType &t, const std::string &) {
                       // The interpretation is ignored, so four floats marked "quat" pass as well.
                       // Four doubles do not.
                       return t.getExtent() == 4 && (t.getPod() == kUint8POD || t.getPod() == kFloat16POD ||
                                                     t.getPod() == kFloat32POD);
                     },
                     new AbcFloatSampler<4>());
}

bool createQuatSamplerByName(const SamplingOptions &options, double time, const ICompoundProperty &compound,
                             const std::string &name, int interpolate, CountedPtr<QuatSampler> &out,
                             ParamInfo *info) {
  return makeSampler(options, time, compound, name, interpolate, out, info,
                     [](const DataType &t, const std::string &interp) {
                       // Needs the exact interpretation "quat", since the type alone cannot tell a
                       // quaternion from a colour. QuatSampler and AColorSampler name the same
                       // interface, so the compiler will not catch a mix-up; only the concrete
                       // class made here brings the slerp.
                       return t.getExtent() == 4 && interp == "quat" &&
                              (t.getPod() == kFloat32POD || t.getPod() == kFloat64POD);
                     },
                     new AbcQuatSampler());
}

bool createStringSamplerByName(const SamplingOptions &options, double time, const ICompoundProperty &compound,
                               const std::string &name, CountedPtr<StringSampler> &out, ParamInfo *info) {
  // Interpolation is fixed at 0 because strings cannot be blended, so init never loads a ceil
  // sample.
  return makeSampler(options, time, compound, name, 0, out, info,
                     [](const DataType &t, const std::string &) { return isStringType(t); },
                     new AbcStringSampler());
}

namespace {

// Doubles are copied out whole, because podComponent would narrow them to float before the blend.
// The sample must hold at least one element; the caller checks that.
double firstValue(const ArraySample &s) {
  if (s.getDataType().getPod() == kFloat64POD) {
    double v;
    std::memcpy(&v, s.getData(), sizeof v);
    return v;
  }
  return double(podComponent(s, 0, 0));
}

} // namespace

bool readFirstValue(const SamplingOptions &options, double time, const ICompoundProperty &compound,
                    const PropertyHeader &header, int interpolate, float &out) {
  if (!isScalarNumericType(header.getDataType()) || header.getDataType().getExtent() != 1 ||
      !(header.isScalar() || header.isArray()))
    return false;
  // Both kinds are held as the common base, so selection and reading below need only one path.
  const ISimpleProperty prop = header.isScalar() ? ISimpleProperty(IScalarProperty(compound, header.getName()))
                                                 : ISimpleProperty(IArrayProperty(compound, header.getName()));
  if (!prop.valid() || prop.getNumSamples() == 0)
    return false;
  const SampleSelection sel = selectSamplesForProperty(options, time, interpolate, prop);
  ArraySamplePtr s = prop.getSample(sel.floor);
  if (!s || s->size() == 0)
    return false;
  const double floorValue = firstValue(*s);
  // The floor value is stored first and stands as the result if no blend follows or the ceil
  // sample is missing or empty.
  out = float(floorValue);
  // Testing interpolate is needed besides blends(): in nearest-sample mode alpha is a time offset
  // and the two indices may differ, so blends() can be true with no weight to use.
  if (interpolate && sel.blends()) {
    ArraySamplePtr c = prop.getSample(sel.ceil);
    if (c && c->size() > 0) {
      const double ceilValue = firstValue(*c);
      // Doubles are blended in double and rounded once; other types are blended in float, as
      // AbcFloatSampler does. With values 2 and 4 and alpha 0.25 both forms give 0.75 * 2 + 0.25 *
      // 4 = 2.5.
      if (header.getDataType().getPod() == kFloat64POD)
        out = float((1.0 - sel.alpha) * floorValue + sel.alpha * ceilValue);
      else
        out = float(1.0 - sel.alpha) * float(floorValue) + float(sel.alpha) * float(ceilValue);
    }
  }
  return true;
}

} // namespace ZnUtils
