#pragma once
// Basic types of the archive reader: time and index types, plain-old-data
// codes, the value types of typed properties (vectors, colours, boxes,
// matrices, quaternions) and the 16-byte digest.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZnAbc {

using chrono_t = double;  ///< time in the archive's seconds
using index_t = int64_t;  ///< sample index

/// Plain-old-data type codes as stored in property headers.
enum PlainOldDataType : uint8_t {
  kBooleanPOD = 0,
  kUint8POD,
  kInt8POD,
  kUint16POD,
  kInt16POD,
  kUint32POD,
  kInt32POD,
  kUint64POD,
  kInt64POD,
  kFloat16POD,
  kFloat32POD,
  kFloat64POD,
  kStringPOD,
  kWstringPOD,
  kNumPlainOldDataTypes,
  kUnknownPOD = 127
};

/// Bytes of one POD value; 0 for strings and unknown codes.
size_t PODNumBytes(PlainOldDataType pod);
/// Name used in "podName" metadata ("float32_t", "string", ...); "UNKNOWN" otherwise.
const char *PODName(PlainOldDataType pod);
/// Inverse of PODName; kUnknownPOD for other texts.
PlainOldDataType PODFromName(const std::string &name);

/// One byte boolean: the stored byte is kept, any non-zero byte is true.
struct bool_t {
  uint8_t value = 0;
  bool_t() = default;
  bool_t(bool b) : value(b ? 1 : 0) {}
  operator bool() const { return value != 0; }
};

/// IEEE 754 binary16 as its bit pattern.
struct half {
  uint16_t bits = 0;
  operator float() const;
};
float halfToFloat(uint16_t bits);

template <class T> struct Vec2 { T x, y; };
template <class T> struct Vec3 { T x, y, z; };
template <class T> struct Color3 { T x, y, z; };  ///< r, g, b
template <class T> struct Color4 { T r, g, b, a; };
template <class T> struct Quat { T r; Vec3<T> v; };  ///< real part first
template <class T> struct Box3 { Vec3<T> min, max; };
template <class T> struct Matrix44 { T x[4][4]; };  ///< row-major, row-vector convention

using V2s = Vec2<int16_t>;
using V2i = Vec2<int32_t>;
using V2f = Vec2<float>;
using V2d = Vec2<double>;
using V3s = Vec3<int16_t>;
using V3i = Vec3<int32_t>;
using V3f = Vec3<float>;
using V3d = Vec3<double>;
using C3c = Color3<uint8_t>;
using C3h = Color3<half>;
using C3f = Color3<float>;
using C4c = Color4<uint8_t>;
using C4h = Color4<half>;
using C4f = Color4<float>;
using Quatf = Quat<float>;
using Quatd = Quat<double>;
using Box3d = Box3<double>;
using Box3f = Box3<float>;
using M44d = Matrix44<double>;
using M44f = Matrix44<float>;

M44d identityM44d();
/// Standard matrix product a * b.
M44d operator*(const M44d &a, const M44d &b);

/// The empty box writers use as a placeholder (min +DBL_MAX, max -DBL_MAX).
Box3d emptyBox3d();
bool isEmpty(const Box3d &box);

/// 16-byte content digest (two little-endian 64-bit words).
struct Digest {
  uint8_t bytes[16] = {};
  uint64_t word(int i) const;
  std::string str() const;  ///< 32 lower-case hex digits
  bool operator==(const Digest &) const = default;
};

}  // namespace ZnAbc
