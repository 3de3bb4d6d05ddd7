/*
 * Serves reads from put-back bytes first and from a derived class's source second, and copies
 * whole streams. A read records how much it delivered, and that figure limits what the buffering
 * putBack accepts until the next read. The exact-read and copy helpers set the same counters
 * themselves. Seekable sources move their position back instead of keeping bytes.
 */
#include "NorixLib/io/BinaryStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Exception.h"

namespace Norix::Io {

BinaryInputStream::~BinaryInputStream() { std::free(m_putBack); }

// The moved-from stream keeps a null buffer and zero counts, so its destructor frees nothing.
BinaryInputStream::BinaryInputStream(BinaryInputStream&& other) noexcept
    : m_putBack(std::exchange(other.m_putBack, nullptr)), m_putBackCount(std::exchange(other.m_putBackCount, 0)),
      m_putBackCapacity(std::exchange(other.m_putBackCapacity, 0)), m_putBackRead(std::exchange(other.m_putBackRead, 0)),
      m_lastRead(std::exchange(other.m_lastRead, 0)), m_givenBack(std::exchange(other.m_givenBack, 0)) {}

BinaryInputStream& BinaryInputStream::operator=(BinaryInputStream&& other) noexcept {
    // Without this test a self-assignment would free the buffer and then go on using it.
    if (this != &other) {
        std::free(m_putBack);
        m_putBack = std::exchange(other.m_putBack, nullptr);
        m_putBackCount = std::exchange(other.m_putBackCount, 0);
        m_putBackCapacity = std::exchange(other.m_putBackCapacity, 0);
        m_putBackRead = std::exchange(other.m_putBackRead, 0);
        m_lastRead = std::exchange(other.m_lastRead, 0);
        m_givenBack = std::exchange(other.m_givenBack, 0);
    }
    return *this;
}

int64_t BinaryInputStream::takePutBack(void* dst, int64_t n) {
    // With nothing pending k is 0, which returns before memcpy could be given a null buffer.
    int64_t k = std::min(n, m_putBackCount - m_putBackRead);
    if (k <= 0) return 0;
    std::memcpy(dst, m_putBack + m_putBackRead, size_t(k));
    m_putBackRead += k;
    if (m_putBackRead >= m_putBackCount) {
        // The buffer stays for the next put-back (a varint reader puts back
        // once per value): freed with the stream.
        m_putBackCount = m_putBackRead = 0;
    }
    return k;
}

int64_t BinaryInputStream::read(void* dst, int64_t n) {
    m_givenBack = 0;
    if (dst == nullptr || n <= 0) {
        m_lastRead = 0;
        return 0;
    }
    int64_t total = takePutBack(dst, n);
    // The source is asked only once, so the result can be short: 3 pending bytes and 5 from the
    // source answer a request for 10 with 8.
    if (total < n) total += readImpl(static_cast<char*>(dst) + total, n - total);
    m_lastRead = total;
    return total;
}

void BinaryInputStream::putBack(const void* data, int64_t n) {
    if (data == nullptr || n <= 0) return;
    // Only bytes of the last read can go back: after a read that delivered 4, putting back 5
    // throws before anything changes.
    if (n > m_lastRead - m_givenBack)
        throw Exception(u"Io::BinaryInputStream::putBack() - putting back more than acquired during the last read.");
    m_givenBack += n;
    if (m_putBackCount == 0) {
        if (n > m_putBackCapacity) {
            // Grows by half or to n, whichever is larger: from 8, a put-back of 9 gives 12 and one
            // of 20 gives 20.
            int64_t capacity = std::max(n, m_putBackCapacity + m_putBackCapacity / 2);
            void* grown = std::realloc(m_putBack, size_t(capacity));
            if (grown == nullptr) throw std::bad_alloc();
            m_putBack = static_cast<char*>(grown);
            m_putBackCapacity = capacity;
        }
        std::memcpy(m_putBack, data, size_t(n));
        m_putBackCount = n;
        m_putBackRead = 0;
    } else {
        m_putBackRead -= n;
    }
}

void SeekableBinaryInputStream::putBack(const void* data, int64_t n) {
    if (data != nullptr && n > 0) seekgImpl(-n, SeekOrigin::Current);
}

BinaryOutputStream::~BinaryOutputStream() = default;

void readRequired(BinaryInputStream& in, void* dst, int64_t n) {
    char* out = static_cast<char*>(dst);
    int64_t total = 0;
    while (total < n) {
        const int64_t got = in.read(out + total, n - total);
        total += std::max<int64_t>(got, 0);
        if (got <= 0 || (total < n && in.eof())) break;
    }
    // Each read above left only its own piece in m_lastRead; the sum lets putBack cover all the
    // pieces, also when the throw below follows.
    in.m_lastRead = total;
    in.m_givenBack = 0;
    if (total < n)
        throw Exception(u"Could not extract the required number of bytes from the input stream");
}

int64_t forwardStreamTo(BinaryInputStream& in, BinaryOutputStream& out, const Function<void(int64_t)>& progress) {
    constexpr int64_t kChunk = 65536;
    auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
    int64_t total = 0;
    do {
        int64_t chunk = in.takePutBack(buffer.get(), kChunk);
        if (chunk < kChunk) chunk += in.readImpl(buffer.get() + chunk, kChunk - chunk);
        in.m_lastRead = chunk;
        in.m_givenBack = 0;
        // A source that delivers nothing is at its end, whatever its flag says.
        if (chunk == 0) break;
        out.writeImpl(buffer.get(), chunk);
        total += chunk;
        if (progress) progress(total);
    } while (in.hasPutBack() || !in.eofImpl());
    return total;
}

int64_t forwardStreamTo(BinaryInputStream& in, BinaryOutputStream& out) {
    // An empty function tests false in the loop, so no progress is reported.
    return forwardStreamTo(in, out, Function<void(int64_t)>());
}

// The result is not limited to the range 0 to size: with size 100, End and offset -10 give 90, and
// offset 10 gives 110.
int64_t seekTarget(int64_t offset, SeekOrigin origin, int64_t current, int64_t size) {
    switch (origin) {
    case SeekOrigin::Begin: return offset;
    case SeekOrigin::Current: return current + offset;
    case SeekOrigin::End: return size + offset;
    }
    NORIX_STOP();
}

} // namespace Norix::Io
