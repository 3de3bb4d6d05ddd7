#pragma once
// Pellam::Buffer: the owner of one libevent evbuffer, so that bytes can be
// appended, prepended, moved between buffers and drained without copying.
// The evbuffer is made on the first write and freed by the destructor,
// freeBuffer, a full drain, or when its contents move to another buffer.
// Costs: moving a buffer into another hands over its blocks; addData with
// bytes, appendf, replaceWith and the pull-ups copy. A Buffer belongs to one
// thread at a time.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "pellam_err.h"

struct evbuffer;
namespace ZnUtils {
class PStream;
}

namespace Pellam {

PELLAM_API void internalEvbufferFree(evbuffer *buffer);

class PELLAM_API Buffer {
public:
  /// Callback of readBlocks: false stops the walk (which still succeeds).
  using BlockCallback = pmbool (*)(const unsigned char *data, unsigned length, void *user);

  Buffer() noexcept = default;
  Buffer(const Buffer &) = delete;
  Buffer &operator=(const Buffer &) = delete;
  Buffer(Buffer &&other) noexcept : ev_(other.ev_) { other.ev_ = nullptr; }
  ~Buffer() { freeBuffer(); }

  void append(const void *data, size_t length) { addData(true, data, length); }
  void prepend(const void *data, size_t length) { addData(false, data, length); }
  /// Moves all of other's bytes to the end; other is left empty.
  void appendBuf(Buffer &other) { addData(true, other); }
  /// Moves all of other's bytes to the front; other is left empty.
  void prependBuf(Buffer &other);
  /// Formatted bytes (no terminator) at the end: their count, -1 for a null
  /// format.
  int appendf(const char *format, ...) PELLAM_PRINTF(2, 3);
  /// SIZE_MAX frees the evbuffer; otherwise removes n bytes from the front.
  void drain(size_t n);
  /// Drops the contents and returns one fresh contiguous block of n bytes
  /// (counted in the length) for the caller to fill; null for n = 0.
  void *expandToContiguousBlock(size_t n);
  void freeBuffer();
  size_t getLength() const;
  pmbool isEmpty() const;
  /// Frees its own contents and takes other's; other becomes empty.
  void moveAssign(Buffer *other);
  /// The first n bytes made contiguous (SIZE_MAX: all); null when empty.
  void *pullup(size_t n);
  /// The whole buffer as a C text; a 0 is appended unless the last byte is
  /// one already (for 1 to 15 extents).
  char *pullupNullTerminated();
  /// Calls back with pieces of at most maxPiece bytes (0: 2 GiB) in order.
  /// False only when the extents cannot be listed.
  pmbool readBlocks(BlockCallback callback, void *user, unsigned maxPiece) const;
  /// Copy of other's bytes (other unchanged); null or empty leaves this empty.
  void replaceWith(const Buffer *other);
  /// Writes the bytes through the stream in pieces of at most 512 KiB.
  pmbool saveTo(Err &err, ZnUtils::PStream *stream) const;
  /// 0 on success, EINVAL when the extents cannot be listed, else errno.
  int saveTo(FILE *file) const;
  /// The same on a file descriptor at its current position.
  int saveToNative(int fd) const;

  /// The evbuffer (null while empty), for the library's own I/O code.
  evbuffer *evbuf() const { return ev_; }
  /// The evbuffer, made when there is none yet (null only when libevent
  /// cannot allocate), for I/O code that fills it directly.
  evbuffer *ensureEvbuf();

private:
  void addData(pmbool atEnd, const void *data, size_t length);
  void addData(pmbool atEnd, Buffer &other);
  evbuffer *ev_ = nullptr;
};

/// A Buffer shared between holders. The count is a plain integer: holders
/// on different threads take turns to change it (the pump changes it under
/// the session lock).
class PELLAM_API RefCountedBuffer {
public:
  static RefCountedBuffer *New();
  void addRefCount(int delta) { refCount_ += delta; }
  /// Drops one reference (freeing the object at 0) and nulls p.
  static void DeleteRef(RefCountedBuffer *&p) { DoDeleteRef(p); }
  int32_t refCount() const { return refCount_; }
  Buffer &buffer() { return buffer_; }

private:
  RefCountedBuffer() = default;
  static void DoDeleteRef(RefCountedBuffer *&p);
  int32_t refCount_ = 1;
  Buffer buffer_;
};

} // namespace Pellam
