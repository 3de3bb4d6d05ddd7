/*
 * Turns an archive entry that can only be read forward into a seekable stream of known size, by
 * counting the position and reopening the entry when a seek goes back. Reads and skips both draw
 * their bytes through one helper, which throws if the entry runs dry.
 */
#include "NorixLib/io/ArchiveEntryStream.h"

#include <algorithm>

#include "NorixLib/common/Exception.h"

namespace Norix::Io {

namespace {
constexpr int64_t kMaxInflateRatio = 1032;
constexpr int64_t kSmallEntry = 1 << 16;
} // namespace

bool ArchiveEntryInputStream::isPlausibleSize(int64_t size, int64_t stored) {
    // Dividing avoids an overflow of stored * ratio: a size of 1000000 needs at least 968 stored
    // bytes.
    return size >= 0 && stored >= 0 && (size <= kSmallEntry || size / kMaxInflateRatio <= stored);
}

ArchiveEntryInputStream::ArchiveEntryInputStream(Opener open, int64_t size, Path name, End end)
    : m_open(std::move(open)), m_size(size), m_checkedEnd(end == End::Ignore), m_name(std::move(name)) {
    m_inner = m_open();
}

void ArchiveEntryInputStream::take(void* dst, int64_t n) {
    char* out = static_cast<char*>(dst);
    int64_t filled = 0;
    while (filled < n) {
        const int64_t got = m_inner->read(out + filled, n - filled);
        if (got <= 0) throw Exception::fileAccess(m_name);
        filled += got;
    }
}

int64_t ArchiveEntryInputStream::readImpl(void* dst, int64_t n) {
    const int64_t k = std::max<int64_t>(0, std::min(n, m_size - m_position));
    if (k > 0) take(dst, k);
    m_position += k;
    // Runs once, at the first read that stands at the end, which for an empty entry is the first
    // read of all.
    if (m_position == m_size && !m_checkedEnd) {
        // The entry must end where its size says: one more byte is an error.
        char extra;
        if (m_inner->read(&extra, 1) != 0) throw Exception::fileAccess(m_name);
        m_checkedEnd = true;
    }
    // A read that ends exactly at the size does not set the end flag; the next one does.
    if (k < n) m_end = true;
    return k;
}

void ArchiveEntryInputStream::seekgImpl(int64_t offset, SeekOrigin origin) {
    const int64_t target = seekTarget(offset, origin, m_position, m_size);
    if (target < 0 || target > m_size) throw Exception(u"Error seeking archive entry stream");
    if (target < m_position) {
        m_inner = m_open();
        m_position = 0;
    }
    char buffer[16384];
    while (m_position < target) {
        const int64_t step = std::min<int64_t>(sizeof buffer, target - m_position);
        take(buffer, step);
        m_position += step;
    }
    m_end = false;
}

} // namespace Norix::Io
