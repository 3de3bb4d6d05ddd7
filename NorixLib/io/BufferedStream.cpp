/*
 * Gathers small reads and writes in a block of memory, so that the virtual unbuffered calls are
 * made less often. Reads use up the buffered bytes before fetching more; writes collect until the
 * block fills, a large write comes or a flush is requested. With a size of zero or less nothing is
 * allocated and requests go straight through.
 */
#include "NorixLib/io/BufferedStream.h"

#include <algorithm>
#include <cstring>

namespace Norix::Io {

BufferedInputStream::BufferedInputStream(int64_t bufferSize) {
    if (bufferSize > 0) {
        m_buffer = std::make_unique_for_overwrite<char[]>(size_t(bufferSize));
        m_bufferSize = bufferSize;
    }
}

BufferedInputStream::~BufferedInputStream() = default;

int64_t BufferedInputStream::readImpl(void* dst, int64_t n) {
    char* out = static_cast<char*>(dst);
    if (m_remaining >= n) {
        std::memcpy(out, m_buffer.get() + m_position, size_t(n));
        m_position += n;
        m_remaining -= n;
        return n;
    }
    int64_t r = m_remaining;
    if (r > 0) std::memcpy(out, m_buffer.get() + m_position, size_t(r));
    m_position = m_remaining = 0;
    int64_t m = n - r;
    if (m >= m_bufferSize) return r + readUnbuffered(out + r, m);
    // With size 8, 3 bytes left and 5 wanted, 3 were copied above, up to 8 are fetched, 2 are
    // handed out and 6 stay.
    m_remaining = std::max<int64_t>(0, readUnbuffered(m_buffer.get(), m_bufferSize));
    int64_t k = std::min(m, m_remaining);
    std::memcpy(out + r, m_buffer.get(), size_t(k));
    m_position = k;
    m_remaining -= k;
    return r + k;
}

bool BufferedInputStream::eofImpl() const { return m_remaining == 0 && eofUnbuffered(); }

BufferedOutputStream::BufferedOutputStream(int64_t bufferSize) {
    if (bufferSize > 0) {
        m_buffer = std::make_unique_for_overwrite<char[]>(size_t(bufferSize));
        m_bufferSize = bufferSize;
    }
}

BufferedOutputStream::~BufferedOutputStream() = default;

void BufferedOutputStream::flushBuffer() {
    if (m_pending > 0) {
        int64_t pending = m_pending;
        // Cleared first, so bytes whose write throws are not sent again by a later flush or the
        // destructor.
        m_pending = 0;
        writeUnbuffered(m_buffer.get(), pending);
    }
}

void BufferedOutputStream::flush() {
    flushBuffer();
    flushUnbuffered();
}

void BufferedOutputStream::writeImpl(const void* data, int64_t n) {
    const char* in = static_cast<const char*>(data);
    if (m_pending + n < m_bufferSize) {
        std::memcpy(m_buffer.get() + m_pending, in, size_t(n));
        m_pending += n;
    } else if (n >= m_bufferSize) {
        flushBuffer();
        writeUnbuffered(in, n);
    } else {
        // Size 8 with 6 pending and 5 new: 2 complete the block, 8 go out and 3 stay pending.
        int64_t fill = m_bufferSize - m_pending;
        std::memcpy(m_buffer.get() + m_pending, in, size_t(fill));
        m_pending = 0;
        writeUnbuffered(m_buffer.get(), m_bufferSize);
        std::memcpy(m_buffer.get(), in + fill, size_t(n - fill));
        m_pending = n - fill;
    }
}

// The write must happen here: the base destructor can no longer reach this class's
// writeUnbuffered.
ForwardingBufferedOutputStream::~ForwardingBufferedOutputStream() {
    try {
        flushBuffer();
    } catch (...) {
        // A destructor cannot report a failed write.
    }
}

} // namespace Norix::Io
