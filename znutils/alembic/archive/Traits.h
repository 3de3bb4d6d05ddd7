/*
 * Gives each supported value type a stateless struct that ties a C++ type to the stored element
 * type it is read from. The typed property templates take one as their parameter: they compare
 * dataType() and interpretation() with a property's header, hand samples out as value_type and put
 * name() into mismatch messages. Several structs share a C++ type and differ only by
 * interpretation.
 */
#pragma once
// Property traits: the value type, POD, extent and "interpretation" of each
// typed property and geometry parameter kind.

#include <string>

#include "znutils/alembic/archive/DataType.h"
#include "znutils/alembic/archive/ErrorHandler.h"
#include "znutils/alembic/archive/Foundation.h"
#include "znutils/alembic/archive/PropertyHeader.h"

namespace ZnAbc {

// EXTENT counts POD elements per value, and VALUE has to be laid out as that many in a row,
// because scalar reads copy sizeof(value_type) raw bytes and array reads cast the sample pointer.
// Strings are the exception, with one string object per value. The closing semicolon comes from
// each use.
#define ZNABC_DECLARE_TRAITS(NAME, VALUE, POD, EXTENT, INTERP)                   \
  struct NAME {                                                                 \
    using value_type = VALUE;                                                   \
    static constexpr PlainOldDataType pod_enum = POD;                           \
    static constexpr uint8_t extent = EXTENT;                                   \
    static DataType dataType() { return DataType(POD, EXTENT); }                \
    static const char *interpretation() { return INTERP; }                      \
    static const char *name() { return #NAME; }                                 \
  }

// The empty interpretation is not a wildcard: under strict matching these expect the property to
// carry none.
ZNABC_DECLARE_TRAITS(BooleanTPTraits, bool_t, kBooleanPOD, 1, "");
ZNABC_DECLARE_TRAITS(Uint8TPTraits, uint8_t, kUint8POD, 1, "");
ZNABC_DECLARE_TRAITS(Int8TPTraits, int8_t, kInt8POD, 1, "");
ZNABC_DECLARE_TRAITS(Uint16TPTraits, uint16_t, kUint16POD, 1, "");
ZNABC_DECLARE_TRAITS(Int16TPTraits, int16_t, kInt16POD, 1, "");
ZNABC_DECLARE_TRAITS(Uint32TPTraits, uint32_t, kUint32POD, 1, "");
ZNABC_DECLARE_TRAITS(Int32TPTraits, int32_t, kInt32POD, 1, "");
ZNABC_DECLARE_TRAITS(Uint64TPTraits, uint64_t, kUint64POD, 1, "");
ZNABC_DECLARE_TRAITS(Int64TPTraits, int64_t, kInt64POD, 1, "");
ZNABC_DECLARE_TRAITS(Float16TPTraits, half, kFloat16POD, 1, "");
ZNABC_DECLARE_TRAITS(Float32TPTraits, float, kFloat32POD, 1, "");
ZNABC_DECLARE_TRAITS(Float64TPTraits, double, kFloat64POD, 1, "");
ZNABC_DECLARE_TRAITS(StringTPTraits, std::string, kStringPOD, 1, "");
ZNABC_DECLARE_TRAITS(WstringTPTraits, std::u32string, kWstringPOD, 1, "");

ZNABC_DECLARE_TRAITS(V2sTPTraits, V2s, kInt16POD, 2, "vector");
ZNABC_DECLARE_TRAITS(V2iTPTraits, V2i, kInt32POD, 2, "vector");
ZNABC_DECLARE_TRAITS(V2fTPTraits, V2f, kFloat32POD, 2, "vector");
ZNABC_DECLARE_TRAITS(V2dTPTraits, V2d, kFloat64POD, 2, "vector");
ZNABC_DECLARE_TRAITS(V3sTPTraits, V3s, kInt16POD, 3, "vector");
ZNABC_DECLARE_TRAITS(V3iTPTraits, V3i, kInt32POD, 3, "vector");
ZNABC_DECLARE_TRAITS(V3fTPTraits, V3f, kFloat32POD, 3, "vector");
ZNABC_DECLARE_TRAITS(V3dTPTraits, V3d, kFloat64POD, 3, "vector");
// Same storage as the V traits of equal size; only "point" tells them apart. Strict matching
// therefore keeps a P3f property from opening as V3f, while without the interpretation check the
// two are interchangeable.
ZNABC_DECLARE_TRAITS(P2fTPTraits, V2f, kFloat32POD, 2, "point");
ZNABC_DECLARE_TRAITS(P2dTPTraits, V2d, kFloat64POD, 2, "point");
ZNABC_DECLARE_TRAITS(P3fTPTraits, V3f, kFloat32POD, 3, "point");
ZNABC_DECLARE_TRAITS(P3dTPTraits, V3d, kFloat64POD, 3, "point");
ZNABC_DECLARE_TRAITS(N2fTPTraits, V2f, kFloat32POD, 2, "normal");
ZNABC_DECLARE_TRAITS(N2dTPTraits, V2d, kFloat64POD, 2, "normal");
ZNABC_DECLARE_TRAITS(N3fTPTraits, V3f, kFloat32POD, 3, "normal");
ZNABC_DECLARE_TRAITS(N3dTPTraits, V3d, kFloat64POD, 3, "normal");
// Colours differ in extent as well as in interpretation, so an rgb property does not match an rgba
// trait even without the interpretation check.
ZNABC_DECLARE_TRAITS(C3cTPTraits, C3c, kUint8POD, 3, "rgb");
ZNABC_DECLARE_TRAITS(C3hTPTraits, C3h, kFloat16POD, 3, "rgb");
ZNABC_DECLARE_TRAITS(C3fTPTraits, C3f, kFloat32POD, 3, "rgb");
ZNABC_DECLARE_TRAITS(C4cTPTraits, C4c, kUint8POD, 4, "rgba");
ZNABC_DECLARE_TRAITS(C4hTPTraits, C4h, kFloat16POD, 4, "rgba");
ZNABC_DECLARE_TRAITS(C4fTPTraits, C4f, kFloat32POD, 4, "rgba");
ZNABC_DECLARE_TRAITS(Box3fTPTraits, Box3f, kFloat32POD, 6, "box");
ZNABC_DECLARE_TRAITS(Box3dTPTraits, Box3d, kFloat64POD, 6, "box");
ZNABC_DECLARE_TRAITS(M44fTPTraits, M44f, kFloat32POD, 16, "matrix");
ZNABC_DECLARE_TRAITS(M44dTPTraits, M44d, kFloat64POD, 16, "matrix");
// Four elements like C4f and C4h, so QuatfTPTraits and C4fTPTraits are told apart by
// interpretation alone.
ZNABC_DECLARE_TRAITS(QuatfTPTraits, Quatf, kFloat32POD, 4, "quat");
ZNABC_DECLARE_TRAITS(QuatdTPTraits, Quatd, kFloat64POD, 4, "quat");

#undef ZNABC_DECLARE_TRAITS

namespace detail {
/// POD and extent equal, and under kStrictMatching "interpretation" equal
/// to interp (an empty interp requires the key to be absent).
bool matchesDataType(const PropertyHeader &header, const DataType &type, const char *interp,
                     SchemaInterpMatching matching);
}  // namespace detail

}  // namespace ZnAbc
