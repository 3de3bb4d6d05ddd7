/*
 * Wraps a libevent evbuffer that is created on the first write, so an untouched or freed Buffer
 * holds a null ev_ and counts as empty. Joining and move-assigning buffers hand over the evbuffer
 * or its chains and leave the source empty. Output to callbacks, streams, files and descriptors
 * goes through listExtents, which exposes the stored pieces without first joining them into one
 * block.
 */
#include "pellam_buffer.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include <event2/buffer.h>

#include "znutils/core/PStream.h"
#include "znutils/core/TextBuffer.h"

namespace Pellam {

static const char kPnSourceFile[] = "pellam_networking/pellam_networking";

void internalEvbufferFree(evbuffer *buffer) {
  if (buffer) evbuffer_free(buffer);
}

evbuffer *Buffer::ensureEvbuf() {
  if (!ev_) ev_ = evbuffer_new();
  return ev_;
}

void Buffer::addData(pmbool atEnd, const void *data, size_t length) {
  if (length == 0 || !data) return;
  if (!ev_) ev_ = evbuffer_new();
  if (!ev_) return;
  if (atEnd) {
    evbuffer_add(ev_, data, length);
  } else {
    evbuffer_prepend(ev_, data, length);
  }
}

// Takes over all of other's bytes and leaves it empty; adding a buffer to itself does nothing.
// When this side has no evbuffer yet, other's is simply adopted.
void Buffer::addData(pmbool atEnd, Buffer &other) {
  if (!other.ev_ || &other == this) return;
  if (!ev_) {
    ev_ = other.ev_;
    other.ev_ = nullptr;
    return;
  }
  if (atEnd) {
    evbuffer_add_buffer(ev_, other.ev_);
  } else {
    evbuffer_prepend_buffer(ev_, other.ev_);
  }
  evbuffer_free(other.ev_);
  other.ev_ = nullptr;
}

void Buffer::prependBuf(Buffer &other) { addData(false, other); }

// Returns the formatted length, or -1 for a null format.
int Buffer::appendf(const char *format, ...) {
  if (!format) return -1;
  ZnUtils::TextBuffer text(1024);
  va_list args;
  va_start(args, format);
  text.appendFormatV(format, args);
  va_end(args);
  const int64_t n = text.getLength();
  if (n > 0) addData(true, text.getData(), static_cast<size_t>(n));
  return static_cast<int>(n);
}

void Buffer::drain(size_t n) {
  if (!ev_ || n == 0) return;
  // SIZE_MAX stands for everything, here as in pullup.
  if (n == SIZE_MAX) {
    freeBuffer();
    return;
  }
  evbuffer_drain(ev_, n);
}

// Discards the old contents and returns n writable bytes that already count towards the length.
// The caller must fill them all, as they are not initialised, and the pointer holds only until the
// buffer is next changed.
void *Buffer::expandToContiguousBlock(size_t n) {
  freeBuffer();
  if (n == 0) return nullptr;
  ev_ = evbuffer_new();
  if (!ev_) return nullptr;
  evbuffer_iovec vec;
  // Asking for a single extent is what makes the block contiguous.
  if (evbuffer_reserve_space(ev_, static_cast<ev_ssize_t>(n), &vec, 1) != 1 || vec.iov_len < n) return nullptr;
  // The reserved extent may be larger than asked for, so only n bytes are committed.
  vec.iov_len = n;
  if (evbuffer_commit_space(ev_, &vec, 1) != 0) return nullptr;
  return vec.iov_base;
}

void Buffer::freeBuffer() {
  if (ev_) {
    evbuffer_free(ev_);
    ev_ = nullptr;
  }
}

size_t Buffer::getLength() const { return ev_ ? evbuffer_get_length(ev_) : 0; }

pmbool Buffer::isEmpty() const { return getLength() == 0; }

void Buffer::moveAssign(Buffer *other) {
  if (!other || other == this) return;
  freeBuffer();
  ev_ = other->ev_;
  other->ev_ = nullptr;
}

void *Buffer::pullup(size_t n) {
  if (!ev_ || n == 0) return nullptr;
  return evbuffer_pullup(ev_, n == SIZE_MAX ? -1 : static_cast<ev_ssize_t>(n));
}

// Returns the contents as a C string, adding a zero byte only if the last byte is not one already.
// An added zero becomes part of the buffer and raises getLength by 1.
char *Buffer::pullupNullTerminated() {
  if (!ev_) return nullptr;
  evbuffer_iovec vecs[16];
  const size_t length = evbuffer_get_length(ev_);
  const int extents = length ? evbuffer_peek(ev_, -1, nullptr, vecs, 16) : 0;
  bool terminated = false;
  // The peek may report more extents than vecs can hold. With more than 15 the last byte is not
  // examined and a zero is simply added.
  if (extents >= 1 && extents <= 15) {
    const evbuffer_iovec &last = vecs[extents - 1];
    terminated = last.iov_len > 0 && static_cast<const char *>(last.iov_base)[last.iov_len - 1] == 0;
  }
  if (!terminated) {
    const char zero = 0;
    evbuffer_add(ev_, &zero, 1);
  }
  return reinterpret_cast<char *>(evbuffer_pullup(ev_, -1));
}

namespace {

// The extents covering the buffer's present length, each cut so that the
// sum never exceeds it. False when none can be listed.
bool listExtents(evbuffer *ev, std::vector<evbuffer_iovec> &out) {
  const size_t total = evbuffer_get_length(ev);
  // The first peek only counts the extents, so that the vector can be sized for the second.
  const int n = evbuffer_peek(ev, static_cast<ev_ssize_t>(total), nullptr, nullptr, 0);
  if (n <= 0) return false;
  out.resize(static_cast<size_t>(n));
  const int filled = evbuffer_peek(ev, static_cast<ev_ssize_t>(total), nullptr, out.data(), n);
  if (filled <= 0) return false;
  out.resize(static_cast<size_t>(std::min(filled, n)));
  size_t left = total;
  for (size_t i = 0; i < out.size(); ++i) {
    // The last extent can reach past the requested length: with 10 bytes in extents of 6 and 8,
    // the second is cut to 4.
    if (out[i].iov_len > left) out[i].iov_len = left;
    left -= out[i].iov_len;
    if (out[i].iov_len == 0) {
      out.resize(i);
      break;
    }
  }
  return true;
}

} // namespace

// Passes the bytes on in order, in pieces of at most maxPiece, where 0 means 2 GiB. A callback
// that returns false stops the walk, and the result is still true; false means only that the
// extents could not be listed.
pmbool Buffer::readBlocks(BlockCallback callback, void *user, unsigned maxPiece) const {
  if (!ev_ || evbuffer_get_length(ev_) == 0) return true;
  std::vector<evbuffer_iovec> extents;
  if (!listExtents(ev_, extents)) return false;
  const size_t piece = maxPiece ? maxPiece : 0x80000000u;
  for (const evbuffer_iovec &e : extents) {
    const unsigned char *p = static_cast<const unsigned char *>(e.iov_base);
    size_t left = e.iov_len;
    while (left > 0) {
      const size_t n = left < piece ? left : piece;
      if (!callback(p, static_cast<unsigned>(n), user)) return true;
      p += n;
      left -= n;
    }
  }
  return true;
}

// Makes a deep copy and leaves other unchanged. If memory runs out, this buffer ends up empty and
// no error is reported.
void Buffer::replaceWith(const Buffer *other) {
  if (other == this) return;
  freeBuffer();
  if (!other || other->isEmpty()) return;
  const size_t n = other->getLength();
  void *copy = std::malloc(n);
  if (!copy) return;
  evbuffer_copyout(other->ev_, copy, n);
  ev_ = evbuffer_new();
  if (ev_) evbuffer_add(ev_, copy, n);
  std::free(copy);
}

pmbool Buffer::saveTo(Err &err, ZnUtils::PStream *stream) const {
  if (err.code) return false;
  if (isEmpty()) return true;
  if (!stream) return PN_SET_ERROR(err, kErrInvalidArgument, "stream cannot be null");
  std::vector<evbuffer_iovec> extents;
  if (!listExtents(ev_, extents)) return PN_SET_ERROR(err, kErrSystem, "could not obtain all extents for buffer");
  // Pieces of 512 KiB keep each length well within the int32_t that WriteBuffer takes.
  constexpr size_t kPiece = 0x80000;
  for (const evbuffer_iovec &e : extents) {
    const char *p = static_cast<const char *>(e.iov_base);
    size_t left = e.iov_len;
    while (left > 0) {
      const size_t n = left < kPiece ? left : kPiece;
      ZnUtils::ErrorCode written = stream->WriteBuffer(p, static_cast<int32_t>(n));
      if (written.isError()) return err.setError(kErrSystem, written);
      p += n;
      left -= n;
    }
  }
  return true;
}

// Returns 0 or an errno value; EIO stands in when fwrite falls short without setting errno.
int Buffer::saveTo(FILE *file) const {
  if (isEmpty()) return 0;
  std::vector<evbuffer_iovec> extents;
  if (!listExtents(ev_, extents)) return EINVAL;
  for (const evbuffer_iovec &e : extents) {
    errno = 0;
    if (std::fwrite(e.iov_base, 1, e.iov_len, file) != e.iov_len) return errno ? errno : EIO;
  }
  return 0;
}

// Writes everything at the descriptor's current offset and leaves the buffer's contents in place.
// Returns 0 or an errno value; after a failure, part of the data may already be written.
int Buffer::saveToNative(int fd) const {
  if (isEmpty()) return 0;
  std::vector<evbuffer_iovec> extents;
  if (!listExtents(ev_, extents)) return EINVAL;
  for (const evbuffer_iovec &e : extents) {
    const char *p = static_cast<const char *>(e.iov_base);
    size_t left = e.iov_len;
    while (left > 0) {
      const ssize_t n = ::write(fd, p, left);
      // A signal interrupted the call before any byte was written, so the same piece is tried
      // again.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n < 0 ? errno : EIO;
      // write may accept fewer bytes than offered, so the loop goes on from where it stopped.
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  return 0;
}

RefCountedBuffer *RefCountedBuffer::New() { return new RefCountedBuffer(); }

// Gives up one reference, deletes the object with the last one, and clears the caller's pointer in
// either case.
void RefCountedBuffer::DoDeleteRef(RefCountedBuffer *&p) {
  if (p && --p->refCount_ == 0) delete p;
  p = nullptr;
}

} // namespace Pellam
