#include "znutils/alembic/archive/ArraySample.h"

namespace ZnAbc {

uint64_t Dimensions::numPoints() const {
  if (extents_.empty()) return 0;
  uint64_t n = 1;
  for (uint64_t e : extents_) n *= e;
  return n;
}

ArraySample::ArraySample(DataType type, Dimensions dims, Digest key, std::unique_ptr<uint8_t[]> storage,
                         const uint8_t *values)
    : type_(type), dims_(std::move(dims)), key_(key), storage_(std::move(storage)), values_(values) {}

ArraySample::ArraySample(DataType type, Dimensions dims, Digest key, std::vector<std::string> strings)
    : type_(type), dims_(std::move(dims)), key_(key), strings_(std::move(strings)) {}

ArraySample::ArraySample(DataType type, Dimensions dims, Digest key, std::vector<std::u32string> strings)
    : type_(type), dims_(std::move(dims)), key_(key), wstrings_(std::move(strings)) {}

const void *ArraySample::getData() const {
  if (type_.getPod() == kStringPOD) return strings_.data();
  if (type_.getPod() == kWstringPOD) return wstrings_.data();
  return values_;
}

}  // namespace ZnAbc
