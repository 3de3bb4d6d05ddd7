#pragma once
// A seekable byte source behind one preprocessor source: a scene file or a
// text in memory. Sources are kept after their parse so that literals left
// in them can be read back at evaluation time; a kept file is closed and
// opened again for such a read.

#include <cstdint>
#include <memory>

#include "znutils/core/CharString.h"

namespace ZnUtils {

class TextSource {
public:
  virtual ~TextSource() = default;
  /// Opens a source that is not open yet; false with a reason on failure.
  virtual bool open(CharString &errorText) = 0;
  virtual bool isOpen() const = 0;
  /// Reads up to n bytes at the current position: bytes read (0 at the end),
  /// or -1 with a reason.
  virtual int64_t read(char *buffer, int64_t n, CharString &errorText) = 0;
  /// Moves to an absolute position; false when it cannot.
  virtual bool seek(int64_t position) = 0;
  virtual int64_t position() const = 0;
  /// Byte size, -1 when unknown.
  virtual int64_t size() const = 0;
  virtual void close() = 0;
  /// The file behind the source, the same for every name of it (links,
  /// "./", ".."): false for memory.
  virtual bool identity(uint64_t &device, uint64_t &inode) const {
    (void)device, (void)inode;
    return false;
  }
};

/// Reads the characters of a shared text; the source keeps a reference, so
/// the text lives as long as the source.
std::unique_ptr<TextSource> makeMemorySource(const CharString &text);
/// Same over a caller's bytes, which must outlive the source.
std::unique_ptr<TextSource> makeBorrowedMemorySource(const char *data, int64_t size);

} // namespace ZnUtils
