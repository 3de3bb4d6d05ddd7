/*
 * Presents the part of an input stream from its starting position to its end as a read-only stream
 * with bounds checks. The constructor measures that part, and Read and the seeks keep m_position
 * in step with the underlying stream. Read does not seek first, so nothing else may move that
 * stream between calls.
 */
#include "StreamAdapter.h"

#include <exception>

namespace Norix::ImageDecoding {

// Finds the size by seeking to the end and back. On failure m_size stays -1, which makes every
// Seek fail and Read deliver nothing.
StreamAdapter::StreamAdapter(Io::SeekableBinaryInputStream& stream) : m_stream(stream) {
    try {
        m_base = m_stream.tellg();
        m_stream.seekgImpl(0, Io::SeekOrigin::End);
        const int64_t end = m_stream.tellg();
        m_stream.seekgImpl(m_base, Io::SeekOrigin::Begin);
        if (m_base >= 0 && end >= m_base) {
            m_size = end - m_base;
        }
    } catch (const std::exception&) {
        m_size = -1;
    }
}

ZnUtils::ErrorCode StreamAdapter::Open() { return Seek(0); }

ZnUtils::ErrorCode StreamAdapter::Write(const void*, int32_t, int32_t* written) {
    if (written) {
        *written = 0;
    }
    return ZnUtils::ErrorCode("ImageStream::Write", -1, "Stream is read-only");
}

ZnUtils::ErrorCode StreamAdapter::WriteString(const char*) { return Write(nullptr, 0, nullptr); }

ZnUtils::ErrorCode StreamAdapter::Read(void* data, int32_t size, int32_t* read) {
    if (read) {
        *read = 0;
    }
    if (size < 0) {
        return ZnUtils::ErrorCode("ImageStream::Read", -1, "Invalid read size (%d)", size);
    }
    // Clamped to what is left: at position 90 of 100, a request for 20 reads 10. At the end the
    // call succeeds with 0 bytes.
    const int64_t wanted = size < m_size - m_position ? size : m_size - m_position;
    if (wanted <= 0) {
        return {};
    }
    try {
        const int64_t got = m_stream.read(data, wanted);
        // A count outside the request would push m_position out of range.
        if (got < 0 || got > wanted) {
            return ZnUtils::ErrorCode("ImageStream::Read", -1, "The stream reported %lld bytes read",
                                      static_cast<long long>(got));
        }
        m_position += got;
        if (read) {
            *read = static_cast<int32_t>(got);
        }
        return {};
    } catch (const std::exception& e) {
        return ZnUtils::ErrorCode("ImageStream::Read", -1, "%s", e.what());
    }
}

ZnUtils::ErrorCode StreamAdapter::Seek(int64_t position) {
    // A position equal to the size is allowed and means the end.
    if (position < 0 || position > m_size) {
        return ZnUtils::ErrorCode("ImageStream::Seek", -1, "Seek position=%lld, stream size=%lld",
                                  static_cast<long long>(position), static_cast<long long>(m_size));
    }
    try {
        m_stream.seekgImpl(m_base + position, Io::SeekOrigin::Begin);
        // Updated only once the underlying seek has returned without throwing.
        m_position = position;
        return {};
    } catch (const std::exception& e) {
        return ZnUtils::ErrorCode("ImageStream::Seek", -1, "%s", e.what());
    }
}

ZnUtils::ErrorCode StreamAdapter::SeekOff(int64_t offset) {
    // Compared with the remaining distances because m_position + offset could overflow. Seek(-1)
    // serves to produce the error.
    if (offset < -m_position || offset > m_size - m_position) {
        return Seek(-1);
    }
    return Seek(m_position + offset);
}

// The offset counts backwards from the end: 10 in a stream of 100 goes to 90.
ZnUtils::ErrorCode StreamAdapter::SeekEnd(int64_t offset) {
    if (offset < 0 || offset > m_size) {
        return Seek(-1);
    }
    return Seek(m_size - offset);
}

} // namespace Norix::ImageDecoding
