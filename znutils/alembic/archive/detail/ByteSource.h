#pragma once
// Where the archive's bytes come from: a file read with positioned reads, or
// a buffer in memory (tests, fuzzing). Reads are thread-safe.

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
};

/// Throws Exception unless [offset, offset + n) lies inside the source.
void checkRange(const ByteSource &src, uint64_t offset, size_t n);

/// Throws Exception when the file cannot be opened.
std::shared_ptr<ByteSource> openFileSource(const std::string &path);
std::shared_ptr<ByteSource> memorySource(std::vector<uint8_t> bytes, std::string name);

}  // namespace ZnAbc::detail
