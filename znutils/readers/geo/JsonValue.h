#pragma once
// One node of a binary JSON document. Nodes live in the pool of their
// JsonValueTree and are never allocated alone; every pointer handed out stays
// valid until the tree is cleared, parsed again or destroyed.

#include <cstdint>
#include <vector>

#include "znutils/core/CharString.h"

namespace ZnUtils {

class JsonValueTree;

class JsonValue {
public:
  struct MapEntry {
    CharString key;
    const JsonValue *value = nullptr;
  };

  bool isArray() const noexcept { return kind == 0x5B; }
  bool isUniformArray() const noexcept { return kind == 0x40; }
  bool isString() const noexcept { return kind == 0x27; }
  bool isMap() const noexcept { return kind == 0x7B; }
  bool isNull() const noexcept { return kind == 0; }

  /// Element count of an array or uniform array; 0 for every other kind.
  uint64_t size() const noexcept;
  /// Array element i, or the shared empty node (never null).
  const JsonValue *at(uint64_t index) const noexcept;
  /// First member with this key, or the shared empty node.
  const JsonValue *get(const CharString &key) const noexcept;
  const JsonValue *get(const char *key) const noexcept;

  bool asBool() const noexcept;
  int32_t asInt() const noexcept;
  int64_t asInt64() const noexcept;
  float asFloat() const noexcept;
  /// The text of a string, null for any other kind.
  const char *asCString() const noexcept;
  CharString asCharString() const;
  bool equals(const char *text) const noexcept;

  bool uniformAsBool(uint64_t i) const noexcept;
  int32_t uniformAsInt(uint64_t i) const noexcept;
  float uniformAsFloat(uint64_t i) const noexcept;

  /// Numeric element i of an array or uniform array; 0 / false otherwise.
  int32_t intAt(uint64_t i) const noexcept;
  float floatAt(uint64_t i) const noexcept;
  bool boolAt(uint64_t i) const noexcept;

  /// Byte width of a scalar element code; 0 for any other code.
  static int kindWidth(uint8_t code) noexcept;

  uint8_t getKind() const noexcept { return kind; }
  uint8_t getUniformKind() const noexcept { return uniformKind; }
  const std::vector<MapEntry> &getMembers() const noexcept { return members; }

private:
  friend class JsonValueTree;

  /// Scalar of the given kind whose payload bytes start at p.
  static int64_t scalarInt64(uint8_t code, const uint8_t *p) noexcept;
  static double scalarReal(uint8_t code, const uint8_t *p) noexcept;
  static bool scalarIsReal(uint8_t code) noexcept;
  static bool scalarBool(uint8_t code, const uint8_t *p) noexcept;
  const uint8_t *uniformElement(uint64_t i) const noexcept;

  uint8_t kind = 0;
  uint8_t uniformKind = 0;
  uint8_t scalar[8] = {};
  std::vector<uint8_t> bytes;
  std::vector<const JsonValue *> elements;
  std::vector<MapEntry> members;
};

} // namespace ZnUtils
