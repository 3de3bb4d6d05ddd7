/*
 * Serves archive bytes from a buffer in memory and holds the range check for reads. The in-memory
 * source runs every read through that check before it copies, and it does not override view, so
 * its bytes are copied and not lent in place.
 */
#include "znutils/alembic/archive/detail/ByteSource.h"

#include <cstring>

#include "znutils/alembic/archive/ErrorHandler.h"

namespace ZnAbc::detail {

void checkRange(const ByteSource &src, uint64_t offset, size_t n) {
  // Subtracting instead of adding offset + n cannot wrap: at offset 90 of 100 bytes, n may be at
  // most 10.
  if (offset > src.size() || n > src.size() - offset)
    throw Exception("read of " + std::to_string(n) + " bytes at offset " + std::to_string(offset) +
                    " runs past the end of \"" + src.name() + "\" (" + std::to_string(src.size()) + " bytes)");
}

namespace {

class MemorySource final : public ByteSource {
public:
  MemorySource(std::vector<uint8_t> bytes, std::string name) : bytes_(std::move(bytes)), name_(std::move(name)) {}
  uint64_t size() const override { return bytes_.size(); }
  const std::string &name() const override { return name_; }
  void read(uint64_t offset, void *dst, size_t n) const override {
    checkRange(*this, offset, n);
    if (n) std::memcpy(dst, bytes_.data() + offset, n);
  }

private:
  std::vector<uint8_t> bytes_;
  std::string name_;
};

}  // namespace

std::shared_ptr<ByteSource> memorySource(std::vector<uint8_t> bytes, std::string name) {
  return std::make_shared<MemorySource>(std::move(bytes), std::move(name));
}

}  // namespace ZnAbc::detail
