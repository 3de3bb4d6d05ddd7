#pragma once
// Where the archive's bytes come from: a file read with positioned reads, or
// a buffer in memory (tests, fuzzing). Reads are thread-safe. A file that
// could be mapped also lends its bytes in place.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZnAbc::detail {

class ByteSource {
public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const = 0;
  /// Reads exactly n bytes at offset; throws Exception when the range is not
  /// inside the source or the read fails.
  virtual void read(uint64_t offset, void *dst, size_t n) const = 0;
  virtual const std::string &name() const = 0;
  /// The bytes [offset, offset + n) in place, valid while the source lives;
  /// null when the source does not hold them in memory or the range is not
  /// inside it.
  virtual const uint8_t *view(uint64_t offset, size_t n) const {
    (void)offset;
    (void)n;
    return nullptr;
  }
  /// True once bytes lent in place were lost (the file was truncated while
  /// it was mapped, so they read as zeros): what was read from them since
  /// the file was opened cannot be trusted.
  virtual bool lostBytes() const { return false; }
};

/// Throws Exception unless [offset, offset + n) lies inside the source.
void checkRange(const ByteSource &src, uint64_t offset, size_t n);

/// Throws Exception when the file cannot be opened.
std::shared_ptr<ByteSource> openFileSource(const std::string &path);
std::shared_ptr<ByteSource> memorySource(std::vector<uint8_t> bytes, std::string name);

}  // namespace ZnAbc::detail
