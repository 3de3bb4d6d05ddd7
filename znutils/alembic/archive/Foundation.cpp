#include "znutils/alembic/archive/Foundation.h"

#include <cfloat>
#include <cstring>

#include "znutils/alembic/archive/DataType.h"

namespace ZnAbc {
namespace {

struct PodInfo {
  size_t bytes;
  const char *name;
};
constexpr PodInfo kPods[kNumPlainOldDataTypes] = {
    {1, "bool_t"},    {1, "uint8_t"},   {1, "int8_t"},    {2, "uint16_t"},  {2, "int16_t"},
    {4, "uint32_t"},  {4, "int32_t"},   {8, "uint64_t"},  {8, "int64_t"},   {2, "float16_t"},
    {4, "float32_t"}, {8, "float64_t"}, {0, "string"},    {0, "wstring"}};

}  // namespace

size_t PODNumBytes(PlainOldDataType pod) { return pod < kNumPlainOldDataTypes ? kPods[pod].bytes : 0; }

const char *PODName(PlainOldDataType pod) { return pod < kNumPlainOldDataTypes ? kPods[pod].name : "UNKNOWN"; }

PlainOldDataType PODFromName(const std::string &name) {
  for (int i = 0; i < kNumPlainOldDataTypes; ++i)
    if (name == kPods[i].name) return static_cast<PlainOldDataType>(i);
  return kUnknownPOD;
}

std::string DataType::str() const { return std::string(PODName(pod_)) + "[" + std::to_string(extent_) + "]"; }

float halfToFloat(uint16_t h) {
  uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
  uint32_t exp = (h >> 10) & 0x1Fu;
  uint32_t mant = h & 0x3FFu;
  uint32_t bits;
  if (exp == 0) {
    if (mant == 0) {
      bits = sign;
    } else {  // subnormal: normalise
      int e = -1;
      do {
        ++e;
        mant <<= 1;
      } while ((mant & 0x400u) == 0);
      bits = sign | static_cast<uint32_t>(127 - 15 - e) << 23 | (mant & 0x3FFu) << 13;
    }
  } else if (exp == 31) {
    bits = sign | 0x7F800000u | mant << 13;
  } else {
    bits = sign | (exp + 127 - 15) << 23 | mant << 13;
  }
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

half::operator float() const { return halfToFloat(bits); }

M44d identityM44d() {
  M44d m{};
  for (int i = 0; i < 4; ++i) m.x[i][i] = 1.0;
  return m;
}

M44d operator*(const M44d &a, const M44d &b) {
  M44d r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a.x[i][k] * b.x[k][j];
      r.x[i][j] = s;
    }
  return r;
}

Box3d emptyBox3d() { return Box3d{{DBL_MAX, DBL_MAX, DBL_MAX}, {-DBL_MAX, -DBL_MAX, -DBL_MAX}}; }

bool isEmpty(const Box3d &b) { return b.max.x < b.min.x || b.max.y < b.min.y || b.max.z < b.min.z; }

uint64_t Digest::word(int i) const {
  uint64_t w;
  std::memcpy(&w, bytes + 8 * (i & 1), 8);
  return w;
}

std::string Digest::str() const {
  static const char *kHex = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

}  // namespace ZnAbc
