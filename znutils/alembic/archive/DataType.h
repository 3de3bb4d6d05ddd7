#pragma once
// The element type of a scalar or array property: a POD code and an extent
// (number of PODs per element, 1..255).

#include <cstddef>
#include <cstdint>
#include <string>

#include "znutils/alembic/archive/Foundation.h"

namespace ZnAbc {

class DataType {
public:
  DataType() = default;
  DataType(PlainOldDataType pod, uint8_t extent = 1) : pod_(pod), extent_(extent) {}

  PlainOldDataType getPod() const { return pod_; }
  uint8_t getExtent() const { return extent_; }
  /// Bytes of one element; 0 for strings.
  size_t getNumBytes() const { return PODNumBytes(pod_) * extent_; }
  bool operator==(const DataType &) const = default;
  std::string str() const;  ///< e.g. "float32_t[3]"

private:
  PlainOldDataType pod_ = kUnknownPOD;
  uint8_t extent_ = 0;
};

}  // namespace ZnAbc
