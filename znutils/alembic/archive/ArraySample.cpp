#include "znutils/alembic/archive/ArraySample.h"

#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace ZnAbc {

uint64_t Dimensions::numPoints() const {
  if (extents_.empty()) return 0;
  uint64_t n = 1;
  for (uint64_t e : extents_) n *= e;
  return n;
}

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kHugeThreshold = size_t(8) << 20;

void freeStorage(uint8_t *p) { std::free(p); }

}  // namespace

SampleStorage allocateSampleStorage(size_t n) {
  void *p = nullptr;
  if (n >= kHugeThreshold) {
    size_t rounded = (n + kHugePage - 1) / kHugePage * kHugePage;
    if (posix_memalign(&p, kHugePage, rounded) != 0) throw std::bad_alloc();
    madvise(p, rounded, MADV_HUGEPAGE);  // advice only; failure is harmless
  } else {
    p = std::aligned_alloc(16, (n + 15) / 16 * 16 + 16);
    if (!p) throw std::bad_alloc();
  }
  return SampleStorage(static_cast<uint8_t *>(p), freeStorage);
}

ArraySample::ArraySample(DataType type, Dimensions dims, Digest key, SampleStorage storage, const uint8_t *values)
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
