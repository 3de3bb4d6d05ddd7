#pragma once
// Decoding of JSON-structured geometry below the top level, written once over
// a document access (JsonDocAccess or BinaryDocAccess): the key-path lookup,
// attributes (tuples, arrays, paged data with packing and constant pages),
// primitive runs, and group selections. Lists shorter than their elements,
// page sizes, packings and the decoded size are checked before anything is
// written; malformed data throws FileFormatError.

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "znutils/core/CharString.h"
#include "znutils/core/VectorTypes.h"
#include "znutils/readers/FileFormatTypes.h"

namespace ZnUtils::GADetail {

enum GAOwner { OwnerPoint = 1, OwnerVertex = 2, OwnerPrimitive = 3 };
enum GATypeInfo { TypePlain = 1, TypeNormal = 2, TypeHPoint = 3, TypeColor = 4, TypeVector = 5 };

/// Decoded attributes hold at most this many reals (4 GiB).
inline constexpr uint64_t kMaxAttributeReals = uint64_t(1) << 30;
/// Reals any document may decode regardless of its size; beyond it the
/// decoder allows a fixed multiple of the file size, so that constant pages
/// of a tiny file cannot claim gigabytes.
inline constexpr uint64_t kBaseRealBudget = uint64_t(1) << 24;
inline constexpr uint64_t kRealsPerFileByte = 256;

/// Follows a key path ("#N", ">key", ",key", ":key", ending in ".").
template <class Doc>
const typename Doc::Value *lookupPath(const typename Doc::Value *value, const char *path) {
  using V = typename Doc::Value;
  const V *cur = value;
  const char *p = path;
  auto readKey = [&p](char *key, size_t cap) {
    size_t n = 0;
    while (*p && !std::strchr("#>,:.", *p)) {
      if (n + 1 < cap)
        key[n++] = *p;
      ++p;
    }
    key[n] = 0;
  };
  char key[128];
  while (*p && cur) {
    const char op = *p++;
    switch (op) {
    case '#': {
      uint64_t n = 0;
      while (*p >= '0' && *p <= '9')
        n = n * 10 + static_cast<uint64_t>(*p++ - '0');
      cur = n < Doc::size(cur) ? Doc::entry(cur, n) : nullptr;
      break;
    }
    case '>':
    case ',': {
      readKey(key, sizeof key);
      const uint64_t count = Doc::size(cur);
      const V *hit = nullptr;
      for (uint64_t i = 0; i < count; ++i) {
        if (Doc::isString(Doc::entry(cur, i), key)) {
          if (op == ',')
            hit = Doc::entry(cur, i);
          else if (i + 1 < count)
            hit = Doc::entry(cur, i + 1);
          break;
        }
      }
      cur = hit;
      break;
    }
    case ':':
      readKey(key, sizeof key);
      cur = Doc::member(cur, key);
      break;
    case '.':
      return cur;
    default:
      break;
    }
  }
  return nullptr;
}

/// Text at a path, or null.
template <class Doc>
const char *textAt(const typename Doc::Value *value, const char *path) {
  return Doc::text(lookupPath<Doc>(value, path));
}

/// Element membership of a group, precomputed once so that assigning
/// elements to groups stays linear.
using Membership = std::vector<uint8_t>;

template <class Doc>
struct GAGroup {
  using V = typename Doc::Value;
  CharString name;
  GAOwner owner = OwnerPoint;
  bool ordered = false;
  const V *selection = nullptr;
  int id = 0;

  /// Membership of the elements 0 .. n-1.
  Membership membership(uint64_t n) const {
    Membership m(n, 0);
    if (n == 0)
      return m;
    if (ordered) {
      const uint64_t count = Doc::size(selection);
      for (uint64_t i = 0; i < count; ++i) {
        const int64_t idx = Doc::intAt(selection, i);
        if (idx >= 0 && static_cast<uint64_t>(idx) < n)
          m[static_cast<size_t>(idx)] = 1;
      }
      return m;
    }
    const V *rep = Doc::entry(selection, 0);
    const V *data = Doc::entry(selection, 1);
    if (Doc::isString(rep, "boolRLE")) {
      // Index i belongs to the first pair whose running total exceeds i.
      // Pairs are read from packed arrays too, not only from plain lists.
      const uint64_t pairs = Doc::size(data) / 2;
      int64_t total = 0;
      uint64_t decided = 0;
      for (uint64_t k = 0; k < pairs && decided < n; ++k) {
        const int64_t len = Doc::int64At(data, 2 * k);
        if (__builtin_add_overflow(total, len, &total))
          break;
        if (total > 0 && static_cast<uint64_t>(total) > decided) {
          const uint64_t end = static_cast<uint64_t>(total) < n ? static_cast<uint64_t>(total) : n;
          const uint8_t value = Doc::intAt(data, 2 * k + 1) != 0 ? 1 : 0;
          std::memset(m.data() + decided, value, static_cast<size_t>(end - decided));
          decided = end;
        }
      }
      return m;
    }
    if (Doc::isString(rep, "i8")) {
      const uint64_t count = Doc::size(data) < n ? Doc::size(data) : n;
      for (uint64_t i = 0; i < count; ++i)
        m[static_cast<size_t>(i)] = Doc::intAt(data, i) != 0 ? 1 : 0;
      return m;
    }
    throw FileFormatError("Unknown unordered primitive group data representation!");
  }
};

template <class Doc>
struct GAPrimitiveRun {
  using V = typename Doc::Value;
  int kind = 0;
  int runType = 0;
  const V *primitives = nullptr;

  void decode(const V *run) {
    kind = 0;
    const V *header = Doc::entry(run, 0);
    const char *type = textAt<Doc>(header, ">type.");
    if (!type || std::strcmp(type, "run") != 0)
      throw FileFormatError("Unsupported prmitive type: '%s'!", type ? type : "");
    kind = 1;
    const char *runtype = textAt<Doc>(header, ">runtype.");
    if (!runtype || std::strcmp(runtype, "Poly") != 0)
      throw FileFormatError("Unsupported prmitive run type: '%s'!", runtype ? runtype : "");
    runType = 1;
    primitives = Doc::entry(run, 1);
  }
};

template <class Doc>
struct GAAttribute {
  using V = typename Doc::Value;
  char name[32] = {};
  int tupleSize = 0;
  int count = 0;
  GATypeInfo typeInfo = TypePlain;
  GAOwner owner = OwnerPoint;
  int storage = 1; ///< always 32-bit reals once decoded
  std::vector<float> data;

  /// False when the attribute is to be skipped; throws on malformed data.
  /// `budget`, when given, is the number of reals still allowed to decode;
  /// the attribute's size is taken from it.
  bool decode(const V *attribute, GAOwner ownerClass, int elementCount, uint64_t *budget = nullptr);

  /// Appends one vector per element (per member when a membership is given),
  /// multiplied by factor when scale is set.
  template <class Target>
  void appendVectors(Target &target, const Membership *filter, bool scale, float factor) const {
    const bool hpoint = typeInfo == TypeHPoint && tupleSize >= 4;
    if (!hpoint && !(typeInfo != TypeHPoint && tupleSize == 3))
      throw FileFormatError("Unexpected data storage-type or airty!");
    for (int i = 0; i < count; ++i) {
      if (filter && (static_cast<size_t>(i) >= filter->size() || !(*filter)[static_cast<size_t>(i)]))
        continue;
      const float *c = data.data() + static_cast<size_t>(i) * static_cast<size_t>(tupleSize);
      Vector v = hpoint ? Vector{c[0] * c[3], c[1] * c[3], c[2] * c[3]} : Vector{c[0], c[1], c[2]};
      if (scale) {
        v.x *= factor;
        v.y *= factor;
        v.z *= factor;
      }
      target.push_back(v);
    }
  }

private:
  void decodePaged(const V *values, const V *raw);
  float &at(uint64_t element, uint64_t component) {
    return data[static_cast<size_t>(element * static_cast<uint64_t>(tupleSize) + component)];
  }
};

template <class Doc>
bool GAAttribute<Doc>::decode(const V *attribute, GAOwner ownerClass, int elementCount, uint64_t *budget) {
  owner = ownerClass;
  count = elementCount < 0 ? 0 : elementCount;
  const V *header = Doc::entry(attribute, 0);
  const V *body = Doc::entry(attribute, 1);

  typeInfo = TypePlain;
  if (lookupPath<Doc>(header, ">options:type.")) {
    const char *t = textAt<Doc>(header, ">options:type:value.");
    if (!t || !*t)
      typeInfo = TypePlain;
    else if (!std::strcmp(t, "normal"))
      typeInfo = TypeNormal;
    else if (!std::strcmp(t, "hpoint"))
      typeInfo = TypeHPoint;
    else if (!std::strcmp(t, "color"))
      typeInfo = TypeColor;
    else if (!std::strcmp(t, "vector"))
      typeInfo = TypeVector;
    else if (const char *n = textAt<Doc>(header, ">name."); !std::strcmp(t, "point") && n && !std::strcmp(n, "P"))
      typeInfo = TypePlain; // later file versions type the position "point"
    else
      return false;
  }
  const char *st = textAt<Doc>(body, ">storage.");
  if (!st || (std::strcmp(st, "fpreal32") != 0 && std::strcmp(st, "fpreal64") != 0))
    return false;
  storage = 1;
  const char *nm = textAt<Doc>(header, ">name.");
  std::memset(name, 0, sizeof name);
  if (nm)
    std::strncpy(name, nm, sizeof name - 1);
  const V *sizeValue = lookupPath<Doc>(body, ">size.");
  tupleSize = Doc::intOf(sizeValue);
  // A tuple size below 1 holds no component: such an attribute decodes to
  // no values (and has no 3-component reading when it is used).
  const int components = tupleSize < 0 ? 0 : tupleSize;
  const uint64_t reals = static_cast<uint64_t>(count) * static_cast<uint64_t>(components);
  if (reals > kMaxAttributeReals || (budget && reals > *budget))
    throw FileFormatError("Attribute '%s' is too large (%d elements of %d)", name, count, tupleSize);
  if (budget)
    *budget -= reals;

  const V *values = lookupPath<Doc>(body, ">values.");
  if (const V *raw = lookupPath<Doc>(body, ">values>rawpagedata.")) {
    decodePaged(values, raw);
  } else if (const V *tuples = lookupPath<Doc>(body, ">values>tuples.")) {
    if (elementCount < 0 || Doc::size(tuples) != static_cast<uint64_t>(elementCount))
      throw FileFormatError("Provided attribute element count doesn't match the actual vlaue!");
    data.assign(static_cast<size_t>(reals), 0.0f);
    for (int e = 0; e < count; ++e) {
      const V *t = Doc::entry(tuples, static_cast<uint64_t>(e));
      for (int c = 0; c < components; ++c)
        at(static_cast<uint64_t>(e), static_cast<uint64_t>(c)) = Doc::realAt(t, static_cast<uint64_t>(c));
    }
  } else if (const V *arrays = lookupPath<Doc>(body, ">values>arrays.")) {
    if (tupleSize < 0 || Doc::size(arrays) != static_cast<uint64_t>(tupleSize))
      throw FileFormatError("Unknown array type storage!");
    for (int c = 0; c < components; ++c)
      if (Doc::size(Doc::entry(arrays, static_cast<uint64_t>(c))) < static_cast<uint64_t>(count))
        throw FileFormatError("Attribute '%s' has fewer values than elements", name);
    data.assign(static_cast<size_t>(reals), 0.0f);
    for (int c = 0; c < components; ++c) {
      const V *a = Doc::entry(arrays, static_cast<uint64_t>(c));
      for (int e = 0; e < count; ++e)
        at(static_cast<uint64_t>(e), static_cast<uint64_t>(c)) = Doc::realAt(a, static_cast<uint64_t>(e));
    }
  } else {
    std::printf("Skipping attribute '%s' unknown data storage!\n", name);
    return false;
  }
  return true;
}

template <class Doc>
void GAAttribute<Doc>::decodePaged(const V *values, const V *raw) {
  // Sub-vector layout: the packing when given, else one sub-vector. Its
  // component counts must add up to the tuple size, so that no page writes
  // past its element; a sub-vector of no component reads nothing and is
  // left out of the walk.
  const int components = tupleSize < 0 ? 0 : tupleSize;
  std::vector<int> packing;
  if (const V *pk = lookupPath<Doc>(values, ">packing.")) {
    const uint64_t n = Doc::size(pk);
    int64_t sum = 0;
    for (uint64_t k = 0; k < n; ++k) {
      const int s = Doc::intAt(pk, k);
      if (s < 0 || s > components - sum)
        throw FileFormatError("Attribute '%s' has an invalid packing", name);
      sum += s;
      if (s > 0)
        packing.push_back(s);
    }
    if (sum != tupleSize)
      throw FileFormatError("Attribute '%s' has an invalid packing", name);
  } else if (components > 0) {
    packing.push_back(components);
  }
  int64_t pageSize = Doc::int64Of(lookupPath<Doc>(values, ">pagesize."));
  if (pageSize > count)
    pageSize = count;
  if (pageSize <= 0) {
    if (count > 0)
      throw FileFormatError("Attribute '%s' has an invalid page size", name);
    pageSize = 1;
  }
  const V *flags = lookupPath<Doc>(values, ">constantpageflags.");
  const uint64_t pages = packing.empty() ? 0 : (static_cast<uint64_t>(count) + static_cast<uint64_t>(pageSize) - 1) / static_cast<uint64_t>(pageSize);
  auto isConstant = [&](size_t k, uint64_t page) {
    const V *f = Doc::entry(flags, k);
    return Doc::size(f) > 0 && Doc::flagAt(f, page);
  };
  // The raw list must hold every value the pages read; the walk is bounded
  // by the decoded size, which the budget bounds.
  const uint64_t available = Doc::size(raw);
  uint64_t needed = 0;
  for (uint64_t j = 0; j < pages && needed <= available; ++j) {
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(pageSize), static_cast<uint64_t>(count) - j * static_cast<uint64_t>(pageSize));
    for (size_t k = 0; k < packing.size(); ++k)
      needed += static_cast<uint64_t>(packing[k]) * (isConstant(k, j) ? 1 : n);
  }
  if (available < needed)
    throw FileFormatError("Attribute '%s' has fewer paged values than its pages need", name);
  data.assign(static_cast<size_t>(static_cast<uint64_t>(count) * static_cast<uint64_t>(components)), 0.0f);
  uint64_t r = 0;
  for (uint64_t j = 0; j < pages; ++j) {
    const uint64_t first = j * static_cast<uint64_t>(pageSize);
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(pageSize), static_cast<uint64_t>(count) - first);
    uint64_t c = 0;
    for (size_t k = 0; k < packing.size(); ++k) {
      const uint64_t s = static_cast<uint64_t>(packing[k]);
      const bool constant = isConstant(k, j);
      for (uint64_t e = 0; e < n; ++e) {
        for (uint64_t m = 0; m < s; ++m)
          at(first + e, c + m) = Doc::realAt(raw, r + m);
        if (!constant)
          r += s;
      }
      if (constant)
        r += s;
      c += s;
    }
  }
}

} // namespace ZnUtils::GADetail
