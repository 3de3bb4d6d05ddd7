/*
 * Gives typed, non-throwing read access to the nodes of a binary document. The kind byte selects
 * the storage: 0x5B uses elements, 0x7B members, 0x40 a packed byte array whose items share
 * uniformKind, 0x27 text, and the scalar codes the node's own scalar bytes. Single values and
 * packed items are decoded by the same scalar functions, so both convert alike. Lookups that fail
 * return a shared empty node, which lets calls be chained without null tests.
 */
#include "znutils/readers/geo/JsonValue.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "znutils/core/ByteOrder.h"
#include "znutils/core/HalfFloat.h"

namespace ZnUtils {

namespace {

// One constant node serves every failed lookup; callers must not delete it.
const JsonValue &emptyNode() {
  static const JsonValue empty;
  return empty;
}

/// Truncation toward zero that saturates instead of overflowing.
template <class I>
I truncateReal(double v) noexcept {
  if (std::isnan(v))
    return 0;
  // As a double, INT64_MAX rounds up to 2^63, which no longer fits. Testing with >= keeps that
  // value away from the cast, where it would be undefined.
  if (v >= static_cast<double>(std::numeric_limits<I>::max()))
    return std::numeric_limits<I>::max();
  if (v <= static_cast<double>(std::numeric_limits<I>::min()))
    return std::numeric_limits<I>::min();
  return static_cast<I>(v);
}

} // namespace

// Gives the bytes one value takes. The result 0 also means "not a scalar", which the as...
// functions use as their test before decoding.
int JsonValue::kindWidth(uint8_t code) noexcept {
  switch (code) {
  case 0x10: case 0x11: case 0x21: return 1;
  case 0x12: case 0x18: case 0x22: return 2;
  case 0x13: case 0x19: return 4;
  case 0x14: case 0x1A: return 8;
  default: return 0;
  }
}

bool JsonValue::scalarIsReal(uint8_t code) noexcept { return code == 0x18 || code == 0x19 || code == 0x1A; }

// Calls scalarReal for the real codes, while scalarReal comes back here for the integer ones. The
// two sets of codes must stay disjoint, or the calls would not end.
int64_t JsonValue::scalarInt64(uint8_t code, const uint8_t *p) noexcept {
  switch (code) {
  case 0x10: case 0x11: return loadLE<int8_t>(p);
  case 0x21: return loadLE<uint8_t>(p);
  case 0x12: return loadLE<int16_t>(p);
  case 0x22: return loadLE<uint16_t>(p);
  case 0x13: return loadLE<int32_t>(p);
  case 0x14: return loadLE<int64_t>(p);
  case 0x18: case 0x19: case 0x1A: return truncateReal<int64_t>(scalarReal(code, p));
  default: return 0;
  }
}

double JsonValue::scalarReal(uint8_t code, const uint8_t *p) noexcept {
  switch (code) {
  case 0x18: return halfToFloat(loadLE<uint16_t>(p));
  case 0x19: return loadLE<float>(p);
  case 0x1A: return loadLE<double>(p);
  // Goes through float, so large values are rounded to its 24-bit precision: 16777217 gives
  // 16777216.
  case 0x14: return static_cast<float>(loadLE<int64_t>(p));
  default: return static_cast<double>(scalarInt64(code, p));
  }
}

bool JsonValue::scalarBool(uint8_t code, const uint8_t *p) noexcept {
  if (scalarIsReal(code)) {
    const double v = scalarReal(code, p);
    // Both comparisons are false for NaN, which therefore reads as false.
    return v < 0 || v > 0;
  }
  return scalarInt64(code, p) != 0;
}

// Counts the entries of either array form: 12 bytes of kind 0x13 are 3 items. An unknown item kind
// has width 0 and gives 0 instead of a division by zero.
uint64_t JsonValue::size() const noexcept {
  if (kind == 0x5B)
    return elements.size();
  if (kind == 0x40) {
    if (uniformKind == 0x10)
      return bytes.size(); // booleans are unpacked to one byte each
    const int w = kindWidth(uniformKind);
    return w ? bytes.size() / static_cast<uint64_t>(w) : 0;
  }
  return 0;
}

// Serves only arrays of nodes. Packed items have no node of their own and are read through intAt,
// floatAt or boolAt.
const JsonValue *JsonValue::at(uint64_t index) const noexcept {
  if (kind == 0x5B && index < elements.size())
    return elements[index];
  return &emptyNode();
}

const JsonValue *JsonValue::get(const CharString &key) const noexcept { return get(key.ptr()); }

// Searches in stored order, so the first of several equal keys wins. A null key is treated as "".
const JsonValue *JsonValue::get(const char *key) const noexcept {
  if (kind != 0x7B)
    return &emptyNode();
  const char *k = key ? key : "";
  for (const MapEntry &m : members) {
    const char *mk = m.key.ptr() ? m.key.ptr() : "";
    if (std::strcmp(mk, k) == 0)
      return m.value ? m.value : &emptyNode();
  }
  return &emptyNode();
}

bool JsonValue::asBool() const noexcept { return kindWidth(kind) ? scalarBool(kind, scalar) : false; }

int32_t JsonValue::asInt() const noexcept {
  if (!kindWidth(kind))
    return 0;
  if (scalarIsReal(kind))
    return truncateReal<int32_t>(scalarReal(kind, scalar));
  // Integers keep their low 32 bits, whereas reals saturate: the integer 3000000000 gives
  // -1294967296, the real 3e9 gives 2147483647.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(scalarInt64(kind, scalar))));
}

int64_t JsonValue::asInt64() const noexcept { return kindWidth(kind) ? scalarInt64(kind, scalar) : 0; }

float JsonValue::asFloat() const noexcept {
  return kindWidth(kind) ? static_cast<float>(scalarReal(kind, scalar)) : 0.0f;
}

// The pointer refers to the node's own bytes and is valid only as long as they are; null means
// "not a string", while an empty string gives "".
const char *JsonValue::asCString() const noexcept {
  if (kind != 0x27)
    return nullptr;
  return bytes.empty() ? "" : reinterpret_cast<const char *>(bytes.data());
}

CharString JsonValue::asCharString() const { return CharString(kind == 0x27 ? asCString() : nullptr); }

bool JsonValue::equals(const char *text) const noexcept {
  if (!text || kind != 0x27)
    return false;
  // The stored bytes include a terminating zero, which is not part of the length.
  const size_t n = bytes.empty() ? 0 : bytes.size() - 1;
  return std::strlen(text) == n && std::memcmp(text, bytes.data(), n) == 0;
}

// Returns null for a wrong kind or an index past the end, which the uniform readers turn into 0 or
// false. With 8-byte items, index 2 starts at byte 16.
const uint8_t *JsonValue::uniformElement(uint64_t i) const noexcept {
  if (kind != 0x40 || i >= size())
    return nullptr;
  const uint64_t w = uniformKind == 0x10 ? 1 : static_cast<uint64_t>(kindWidth(uniformKind));
  return bytes.data() + i * w;
}

bool JsonValue::uniformAsBool(uint64_t i) const noexcept {
  const uint8_t *p = uniformElement(i);
  return p ? scalarBool(uniformKind, p) : false;
}

int32_t JsonValue::uniformAsInt(uint64_t i) const noexcept {
  const uint8_t *p = uniformElement(i);
  if (!p)
    return 0;
  if (scalarIsReal(uniformKind))
    return truncateReal<int32_t>(scalarReal(uniformKind, p));
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(scalarInt64(uniformKind, p))));
}

float JsonValue::uniformAsFloat(uint64_t i) const noexcept {
  const uint8_t *p = uniformElement(i);
  return p ? static_cast<float>(scalarReal(uniformKind, p)) : 0.0f;
}

// Reads entry i from either array form, as floatAt and boolAt do; any other kind gives 0.
int32_t JsonValue::intAt(uint64_t i) const noexcept {
  if (kind == 0x5B)
    return at(i)->asInt();
  return kind == 0x40 ? uniformAsInt(i) : 0;
}

float JsonValue::floatAt(uint64_t i) const noexcept {
  if (kind == 0x5B)
    return at(i)->asFloat();
  return kind == 0x40 ? uniformAsFloat(i) : 0.0f;
}

bool JsonValue::boolAt(uint64_t i) const noexcept {
  if (kind == 0x5B)
    return at(i)->asBool();
  return kind == 0x40 ? uniformAsBool(i) : false;
}

} // namespace ZnUtils
