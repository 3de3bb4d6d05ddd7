#pragma once
// A seekable stream of a chosen size whose bytes repeat the fuzz input: the
// loaders see a file of (nearly) their layout's size without one being
// written. The first bytes of the input choose the size and the cell.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "NorixLib/io/BinaryStream.h"

namespace SkyFuzz {

class SliceStream final : public Norix::Io::SeekableBinaryInputStream {
public:
    SliceStream(const uint8_t* data, size_t size, int64_t length) : m_data(data), m_size(size), m_length(length) {}

    int64_t readImpl(void* dst, int64_t n) override {
        int64_t count = n < m_length - m_position ? n : m_length - m_position;
        if (count <= 0) {
            return 0;
        }
        auto* out = static_cast<uint8_t*>(dst);
        if (m_size == 0) {
            std::memset(out, 0, size_t(count));
        } else {
            for (int64_t done = 0; done < count;) {
                const size_t at = size_t((m_position + done) % int64_t(m_size));
                const size_t piece = std::min(size_t(count - done), m_size - at);
                std::memcpy(out + done, m_data + at, piece);
                done += int64_t(piece);
            }
        }
        m_position += count;
        return count;
    }
    bool eofImpl() const override { return m_position >= m_length; }
    int64_t tellg() const override { return m_position; }
    void seekgImpl(int64_t offset, Norix::Io::SeekOrigin origin) override {
        const int64_t base = origin == Norix::Io::SeekOrigin::Begin ? 0
                             : origin == Norix::Io::SeekOrigin::Current ? m_position
                                                                        : m_length;
        const int64_t target = base + offset;
        if (target < 0 || target > m_length) {
            throw std::runtime_error("seek beyond the stream");
        }
        m_position = target;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    int64_t m_length;
    int64_t m_position = 0;
};

/// Takes one byte of the header (0 when the input is used up).
inline uint8_t take(const uint8_t*& data, size_t& size) {
    if (size == 0) {
        return 0;
    }
    --size;
    return *data++;
}

/// The layout's size, or, for a header byte with the top bit set, that size
/// moved by a small signed amount.
inline int64_t chooseLength(const uint8_t*& data, size_t& size, int64_t layoutBytes) {
    const uint8_t choice = take(data, size);
    if ((choice & 0x80) == 0) {
        return layoutBytes;
    }
    const int delta = int(choice & 0x3f) * ((choice & 0x40) ? -1 : 1);
    return layoutBytes + delta;
}

} // namespace SkyFuzz
