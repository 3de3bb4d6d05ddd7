#pragma once
// One decoded sample of a scalar or array property: the element type, the
// dimensions and the values (strings as std::string, wide strings as
// std::u32string), with the sample's 16-byte key. The values sit in an
// aligned buffer of their own, or in place in the archive's mapped file,
// which the sample then keeps alive. Samples are immutable and shared
// through ArraySamplePtr.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "znutils/alembic/archive/DataType.h"
#include "znutils/alembic/archive/Foundation.h"

namespace ZnAbc {

class Dimensions {
public:
  Dimensions() = default;
  explicit Dimensions(uint64_t n) : extents_{n} {}
  explicit Dimensions(std::vector<uint64_t> extents) : extents_(std::move(extents)) {}

  size_t rank() const { return extents_.size(); }
  uint64_t operator[](size_t i) const { return extents_[i]; }
  /// Product of the extents; 0 for rank 0.
  uint64_t numPoints() const;
  bool operator==(const Dimensions &) const = default;

private:
  std::vector<uint64_t> extents_;
};

namespace detail {
class BufferPool;
}

/// Frees a sample buffer, or hands it back to the pool it came from.
struct SampleDeleter {
  std::shared_ptr<detail::BufferPool> pool;
  size_t capacity = 0;
  void operator()(uint8_t *p) const;
};
/// Owned bytes of a sample.
using SampleStorage = std::unique_ptr<uint8_t, SampleDeleter>;
/// A buffer of n bytes (16-byte aligned; buffers of several megabytes are
/// 2 MiB aligned and asked to use huge pages, which makes filling them from
/// the file several times cheaper). Throws std::bad_alloc.
SampleStorage allocateSampleStorage(size_t n);

class ArraySample {
public:
  ArraySample(DataType type, Dimensions dims, Digest key, SampleStorage storage, const uint8_t *values);
  /// Values that `owner` holds (aligned for their type) and keeps alive.
  ArraySample(DataType type, Dimensions dims, Digest key, std::shared_ptr<const void> owner, const uint8_t *values);
  ArraySample(DataType type, Dimensions dims, Digest key, std::vector<std::string> strings);
  ArraySample(DataType type, Dimensions dims, Digest key, std::vector<std::u32string> strings);

  const DataType &getDataType() const { return type_; }
  const Dimensions &getDimensions() const { return dims_; }
  /// Number of elements (product of the dimensions).
  size_t size() const { return static_cast<size_t>(dims_.numPoints()); }
  /// The values: size() * extent PODs (std::string / std::u32string for strings).
  const void *getData() const;
  /// Key of the stored sample (all zero for an empty array).
  const Digest &getKey() const { return key_; }

private:
  DataType type_;
  Dimensions dims_;
  Digest key_;
  SampleStorage storage_;
  std::shared_ptr<const void> owner_;
  const uint8_t *values_ = nullptr;
  std::vector<std::string> strings_;
  std::vector<std::u32string> wstrings_;
};

using ArraySamplePtr = std::shared_ptr<const ArraySample>;

}  // namespace ZnAbc
