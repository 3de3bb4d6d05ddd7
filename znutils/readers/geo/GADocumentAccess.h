/*
 * Two sets of static functions with matching names and signatures let one template walk either
 * kind of document, picking the set at compile time. A caller moves through the tree with entry
 * and member and turns what it reaches into text or numbers with the other functions. Since null
 * is accepted at each step, lookups can be chained without testing in between. No state is kept,
 * and the pointers handed out by entry and member point into the caller's document, so they are
 * usable only while that document lives.
 */
#pragma once
// Read-only access to the two document types of JSON-structured geometry,
// in the one shape the decoding templates use. Values are handled by
// pointer; null means "absent". Wrong shapes read as empty or 0, never throw.

#include <cstdint>
#include <cstring>
#include <limits>

#include <json/value.h>

#include "znutils/readers/geo/JsonValue.h"

namespace ZnUtils {

/// Binary documents (JsonValueTree nodes).
struct BinaryDocAccess {
  using Value = JsonValue;
  static uint64_t size(const Value *v) { return v ? v->size() : 0; }
  /// Array entry i; null past the end or for a non-array.
  static const Value *entry(const Value *v, uint64_t i) {
    // at() answers a bad index with a shared empty node, not null, so the range is tested here to
    // give the caller the null it expects for "absent".
    return v && v->isArray() && i < v->size() ? v->at(i) : nullptr;
  }
  static const Value *member(const Value *v, const char *key) {
    if (!v)
      return nullptr;
    // get() returns an empty node for a missing key, so m can be dereferenced at once; a key that
    // is there but holds null counts as absent too.
    const Value *m = v->get(key);
    return m->isNull() ? nullptr : m;
  }
  static bool isString(const Value *v, const char *s) { return v && v->equals(s); }
  static const char *text(const Value *v) { return v ? v->asCString() : nullptr; }
  static int32_t intOf(const Value *v) { return v ? v->asInt() : 0; }
  static int64_t int64Of(const Value *v) { return v ? v->asInt64() : 0; }
  static int32_t intAt(const Value *v, uint64_t i) { return v ? v->intAt(i) : 0; }
  static int64_t int64At(const Value *v, uint64_t i) {
    if (!v)
      return 0;
    return v->isArray() ? v->at(i)->asInt64() : v->intAt(i);
  }
  static float realAt(const Value *v, uint64_t i) { return v ? v->floatAt(i) : 0.0f; }
  static bool flagAt(const Value *v, uint64_t i) { return v ? v->boolAt(i) : false; }
};

/// ASCII documents (jsoncpp values). Every access checks the value's type
/// first, because the library's own conversions throw on a mismatch.
struct JsonDocAccess {
  using Value = Json::Value;
  static uint64_t size(const Value *v) { return v && (v->isArray() || v->isObject()) ? v->size() : 0; }
  static const Value *entry(const Value *v, uint64_t i) {
    if (!v || !v->isArray() || i >= v->size())
      return nullptr;
    // The narrowing to ArrayIndex loses nothing, because i is already below size().
    return &(*v)[static_cast<Json::ArrayIndex>(i)];
  }
  static const Value *member(const Value *v, const char *key) {
    if (!v || !v->isObject())
      return nullptr;
    // find() only looks the key up and gives null when it is missing.
    const Value *m = v->find(key, key + std::strlen(key));
    return m && !m->isNull() ? m : nullptr;
  }
  static bool isString(const Value *v, const char *s) {
    if (!v || !v->isString())
      return false;
    const char *b = nullptr;
    const char *e = nullptr;
    // Taking both ends of the string compares its full length, so a text with a zero byte inside
    // does not match on its first part alone.
    v->getString(&b, &e);
    const size_t n = std::strlen(s);
    return static_cast<size_t>(e - b) == n && std::memcmp(b, s, n) == 0;
  }
  static const char *text(const Value *v) { return v && v->isString() ? v->asCString() : nullptr; }
  static int64_t int64Of(const Value *v) {
    if (!v)
      return 0;
    // The order of the tests matters: jsoncpp also answers isDouble() with true for integers, and
    // isInt64() with true for a whole real such as 2.0. Whole numbers in range thus go through
    // unrounded, and only the rest reach clampReal.
    if (v->isInt64())
      return v->asInt64();
    // Reached only by whole numbers above INT64_MAX, so they saturate.
    if (v->isUInt64())
      return INT64_MAX;
    if (v->isDouble())
      return clampReal<int64_t>(v->asDouble());
    if (v->isBool())
      return v->asBool() ? 1 : 0;
    return 0;
  }
  static int32_t intOf(const Value *v) {
    // Fractions and huge reals are clamped straight to 32 bits: 2.7 gives 2. Whole numbers take
    // the 64-bit path and are clamped below, so 3000000000 gives 2147483647.
    if (v && v->isDouble() && !v->isInt64() && !v->isUInt64())
      return clampReal<int32_t>(v->asDouble());
    const int64_t x = int64Of(v);
    return x > INT32_MAX ? INT32_MAX : x < INT32_MIN ? INT32_MIN : static_cast<int32_t>(x);
  }
  static float realOf(const Value *v) {
    if (!v)
      return 0.0f;
    if (v->isNumeric())
      return static_cast<float>(v->asDouble());
    if (v->isBool())
      return v->asBool() ? 1.0f : 0.0f;
    return 0.0f;
  }
  static int32_t intAt(const Value *v, uint64_t i) { return intOf(entry(v, i)); }
  static int64_t int64At(const Value *v, uint64_t i) { return int64Of(entry(v, i)); }
  static float realAt(const Value *v, uint64_t i) { return realOf(entry(v, i)); }
  // The second test catches fractions that truncate to 0: 0.5 is 0 as an integer but still counts
  // as true.
  static bool flagAt(const Value *v, uint64_t i) { return intOf(entry(v, i)) != 0 || realAt(v, i) != 0.0f; }

private:
  template <class I>
  static I clampReal(double d) {
    // Only NaN differs from itself; it reads as 0, since casting it to an integer is undefined.
    if (!(d == d))
      return 0;
    if (d >= static_cast<double>(INT64_MAX) || d >= static_cast<double>(std::numeric_limits<I>::max()))
      return std::numeric_limits<I>::max();
    if (d <= static_cast<double>(std::numeric_limits<I>::min()))
      return std::numeric_limits<I>::min();
    return static_cast<I>(d);
  }
};

} // namespace ZnUtils
