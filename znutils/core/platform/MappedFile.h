#pragma once
// A regular file mapped read-only into memory, so that readers can hand out
// its bytes in place instead of copying them.
//
// A mapped file can lose bytes while it is mapped: when another process
// truncates it, touching a page past the new end raises SIGBUS, which would
// kill the process wherever the bytes are read, long after they were handed
// out. A process-wide SIGBUS handler therefore guards every live mapping:
// a fault inside one maps a page of zeros over the lost page, marks the
// mapping as damaged and lets the read go on. Readers ask `lostBytes()`
// after they used the bytes and refuse the result when it is true. Faults
// outside the guarded mappings go to the handler that was installed before
// (or the default action). At most 256 mappings are guarded at once; beyond
// that, and whenever the system refuses a mapping, `map` gives null and the
// caller reads the file instead.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ZnUtils::Platform {

class MappedFile {
public:
  /// Maps the first `size` bytes of the open file `fd` (which the caller
  /// keeps or closes, the mapping does not need it). Null when size is 0,
  /// when the system refuses the mapping or when no guard slot is free.
  static std::unique_ptr<MappedFile> map(int fd, uint64_t size) noexcept;

  MappedFile(const MappedFile &) = delete;
  MappedFile &operator=(const MappedFile &) = delete;
  ~MappedFile();

  const uint8_t *data() const noexcept { return data_; }
  uint64_t size() const noexcept { return size_; }
  /// True once a read met a page the file no longer holds (it read zeros).
  bool lostBytes() const noexcept;

private:
  MappedFile(const uint8_t *data, uint64_t size, size_t slot) noexcept : data_(data), size_(size), slot_(slot) {}

  const uint8_t *data_;
  uint64_t size_;
  size_t slot_;
};

} // namespace ZnUtils::Platform
