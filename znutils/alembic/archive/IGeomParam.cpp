/*
 * Decodes the metadata that describes a geometry parameter and builds the arrays its reads return.
 * The scope, extent and type checks work on metadata text alone, while expandIndexed and
 * iotaIndices each fill a newly allocated sample. ITypedGeomParam uses expandIndexed for expanded
 * reads of indexed parameters and iotaIndices for indexed reads of plain ones.
 */
#include "znutils/alembic/archive/IGeomParam.h"

#include <cstdlib>
#include <cstring>

namespace ZnAbc {

GeometryScope GetGeometryScope(const MetaData &md) {
  std::string s = md.get("geoScope");
  // An empty scope counts as constant, but unrecognised text gives kUnknownScope instead of a
  // default.
  if (s.empty() || s == "con") return kConstantScope;
  if (s == "uni") return kUniformScope;
  if (s == "var") return kVaryingScope;
  if (s == "vtx") return kVertexScope;
  if (s == "fvr") return kFacevaryingScope;
  return kUnknownScope;
}

namespace detail {

ArraySamplePtr expandIndexed(const ArraySample &vals, const ArraySample &indices) {
  const DataType &dt = vals.getDataType();
  size_t n = indices.size();
  size_t limit = vals.size();
  const uint32_t *idx = static_cast<const uint32_t *>(indices.getData());
  // All indices are checked before anything is copied, since the loops below read the values
  // without a bounds test. With 3 values, index 2 passes and index 3 throws.
  for (size_t i = 0; i < n; ++i) {
    uint32_t k;
    std::memcpy(&k, idx + i, 4);
    if (k >= limit)
      throw Exception("geometry parameter index " + std::to_string(k) + " at " + std::to_string(i) +
                      " is past its " + std::to_string(limit) + " values");
  }
  // Strings own memory, so they are copied as objects; the byte copy further down suits only plain
  // data.
  if (dt.getPod() == kStringPOD) {
    const std::string *v = static_cast<const std::string *>(vals.getData());
    std::vector<std::string> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = v[idx[i]];
    return std::make_shared<ArraySample>(dt, Dimensions(uint64_t(n)), Digest(), std::move(out));
  }
  if (dt.getPod() == kWstringPOD) {
    const std::u32string *v = static_cast<const std::u32string *>(vals.getData());
    std::vector<std::u32string> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = v[idx[i]];
    return std::make_shared<ArraySample>(dt, Dimensions(uint64_t(n)), Digest(), std::move(out));
  }
  size_t e = dt.getNumBytes();
  // The extra byte keeps the request above zero when there are no indices.
  SampleStorage buf = allocateSampleStorage(n * e + 1);
  const uint8_t *src = static_cast<const uint8_t *>(vals.getData());
  for (size_t i = 0; i < n; ++i) std::memcpy(buf.get() + i * e, src + static_cast<size_t>(idx[i]) * e, e);
  // The pointer is taken before buf is moved into the call.
  const uint8_t *values = buf.get();
  return std::make_shared<ArraySample>(dt, Dimensions(uint64_t(n)), Digest(), std::move(buf), values);
}

ArraySamplePtr iotaIndices(size_t n) {
  SampleStorage buf = allocateSampleStorage(n * 4 + 4);
  for (size_t i = 0; i < n; ++i) {
    uint32_t v = static_cast<uint32_t>(i);
    std::memcpy(buf.get() + 4 * i, &v, 4);
  }
  const uint8_t *values = buf.get();
  return std::make_shared<ArraySample>(DataType(kUint32POD, 1), Dimensions(uint64_t(n)), Digest(), std::move(buf),
                                       values);
}

bool compoundParamMatches(const PropertyHeader &header, const DataType &type, const char *interp,
                          SchemaInterpMatching matching) {
  const MetaData &md = header.getMetaData();
  if (md.get("podName") != PODName(type.getPod())) return false;
  if (md.get("podExtent") != std::to_string(type.getExtent())) return false;
  return matching != kStrictMatching || md.get("interpretation") == interp;
}

size_t arrayExtent(const MetaData &md) {
  std::string s = md.get("arrayExtent");
  if (s.empty()) return 1;
  // Text that is not a positive number falls back to 1: "3" gives 3, while "0" and "-2" give 1.
  long v = std::strtol(s.c_str(), nullptr, 10);
  return v > 0 ? static_cast<size_t>(v) : 1;
}

}  // namespace detail
}  // namespace ZnAbc
