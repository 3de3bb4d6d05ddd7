#pragma once
// Samplers for geometry parameters looked up by name in a compound: one
// family per element kind, each accepting the element types it can read,
// plus the parameter's index property, geometry scope and array extent.
// Also the type tests the parameter-name collectors use.

#include <string>

#include "znutils/alembic/Samplers.h"
#include "znutils/alembic/archive/ICompoundProperty.h"
#include "znutils/alembic/archive/TypedProperties.h"

namespace ZnUtils {

/// What a factory found besides the sampler.
struct ParamInfo {
  ZnAbc::IArrayProperty values;
  ZnAbc::IUInt32ArrayProperty indices; ///< invalid for a plain parameter
  int32_t scope = 0;                   ///< 0 con (or none), 1 uni, 2 var, 3 vtx, 4 fvr, 127 other
  int32_t extent = 1;                  ///< "arrayExtent": 1 absent, 1..4 as stored, else 0
  std::string interpretation;
};

/// Opens the parameter `name` (plain array, or compound with ".vals" and
/// ".indices"); false when the compound has no such array parameter.
bool openGeomParam(const ZnAbc::ICompoundProperty &compound, const std::string &name, ParamInfo &info);
/// Element type and "interpretation" of a parameter header (a compound's
/// from its "podName"/"podExtent" metadata); false for non-parameters.
bool paramDataType(const ZnAbc::PropertyHeader &header, ZnAbc::DataType &type, std::string &interpretation);

bool isVectorType(const ZnAbc::DataType &type);
bool isVector2Type(const ZnAbc::DataType &type);
bool isScalarNumericType(const ZnAbc::DataType &type);
bool isStringType(const ZnAbc::DataType &type);
/// "arrayExtent" of metadata: 1..4, 1 when absent or empty, else 0.
int32_t readArrayExtent(const ZnAbc::MetaData &metaData);

// Factories: true when a sampler was made; info (may be null) is filled then.
/// Four-component colours are read as vectors (r, g, b) only when the
/// caller says the parameter is a colour and the channel flags have bit 8.
bool createVectorSamplerByName(const SamplingOptions &options, double time, const ZnAbc::ICompoundProperty &compound,
                               const std::string &name, int interpolate, CountedPtr<VectorSampler> &out,
                               ParamInfo *info = nullptr, int isColor = 0);
/// Two-component values of one POD only (kFloat32POD or kFloat64POD): the
/// callers try the float form first and the double form after it.
bool createVector2SamplerByName(const SamplingOptions &options, double time, const ZnAbc::ICompoundProperty &compound,
                                const std::string &name, ZnAbc::PlainOldDataType pod, int interpolate,
                                CountedPtr<Vector2Sampler> &out, ParamInfo *info = nullptr);
/// One-component numeric elements only; info->extent tells the grouping.
bool createScalarSamplerByName(const SamplingOptions &options, double time, const ZnAbc::ICompoundProperty &compound,
                               const std::string &name, int interpolate, CountedPtr<ScalarSampler> &out,
                               ParamInfo *info = nullptr);
bool createAColorSamplerByName(const SamplingOptions &options, double time, const ZnAbc::ICompoundProperty &compound,
                               const std::string &name, int interpolate, CountedPtr<AColorSampler> &out,
                               ParamInfo *info = nullptr);
bool createQuatSamplerByName(const SamplingOptions &options, double time, const ZnAbc::ICompoundProperty &compound,
                             const std::string &name, int interpolate, CountedPtr<QuatSampler> &out,
                             ParamInfo *info = nullptr);
bool createStringSamplerByName(const SamplingOptions &options, double time, const ZnAbc::ICompoundProperty &compound,
                               const std::string &name, CountedPtr<StringSampler> &out, ParamInfo *info = nullptr);

/// First value of a numeric scalar or array property at the time, as a float.
bool readFirstValue(const SamplingOptions &options, double time, const ZnAbc::ICompoundProperty &compound,
                    const ZnAbc::PropertyHeader &header, int interpolate, float &out);

} // namespace ZnUtils
