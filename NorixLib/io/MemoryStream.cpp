/*
 * Binary streams over memory: two work on a caller's fixed block, two on a byte array they own.
 * The fixed-block streams do not copy or free the block, so it must outlive their use. Reading
 * past the end gives a short count, whereas writing past a fixed block throws; the owning output
 * stream grows instead.
 */
#include "NorixLib/io/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "NorixLib/common/Exception.h"

namespace Norix::Io {

MemoryInputStream::~MemoryInputStream() = default;

void MemoryInputStream::set(const void* data, int64_t size) {
    m_data = static_cast<const std::byte*>(data);
    m_size = size < 0 ? 0 : size;
    m_position = 0;
    m_end = false;
    // Records that set was called, so an empty block, even a null one of size 0, counts as
    // initialised.
    m_initialised = true;
}

void MemoryInputStream::check() const {
    if (!m_initialised) throw Exception(u"Using uninitialized MemoryInputStream");
}

int64_t MemoryInputStream::readImpl(void* dst, int64_t n) {
    check();
    int64_t k = std::min(n, m_size - m_position);
    if (k > 0) {
        std::memcpy(dst, m_data + m_position, size_t(k));
        m_position += k;
    } else {
        k = 0;
    }
    // Set only when a read falls short. With 10 bytes and position 8, reading 2 leaves it false;
    // reading 4 returns 2 and sets it.
    if (k < n) m_end = true;
    return k;
}

bool MemoryInputStream::eofImpl() const {
    check();
    return m_end;
}

// Gives a view of the unread bytes without moving the position; being noexcept, it answers an
// unset stream with an empty result instead of calling check.
BinaryInputStream::Held MemoryInputStream::peekImpl() noexcept {
    if (m_data == nullptr || m_position >= m_size) return {};
    return {m_data + m_position, m_size - m_position};
}

int64_t MemoryInputStream::tellg() const {
    check();
    return m_position;
}

void MemoryInputStream::seekgImpl(int64_t offset, SeekOrigin origin) {
    check();
    int64_t target = seekTarget(offset, origin, m_position, m_size);
    // The end itself is a valid target; a refused seek leaves position and end flag as they were.
    if (target < 0 || target > m_size)
        throw Exception(u"MemoryInputStream: seeking outside memory boundaries.");
    m_position = target;
    m_end = false;
}

// The bytes are moved into the member first, since set keeps a pointer to the member's storage.
ArrayInputStream::ArrayInputStream(Stack<std::byte>&& bytes) : m_bytes(std::move(bytes)) {
    set(m_bytes.data(), m_bytes.size());
}

ArrayInputStream::~ArrayInputStream() = default;

MemoryOutputStream::MemoryOutputStream(void* data, int64_t capacity)
    : m_data(static_cast<std::byte*>(data)), m_capacity(capacity < 0 ? 0 : capacity) {
    check();
}

MemoryOutputStream::~MemoryOutputStream() = default;

void MemoryOutputStream::check() const {
    if (m_data == nullptr) throw Exception(u"Using uninitialized MemoryOutputStream");
}

void MemoryOutputStream::flush() { check(); }

void MemoryOutputStream::writeImpl(const void* data, int64_t n) {
    check();
    // What fits is written before the throw: with 3 bytes left, a write of 5 stores 3 and leaves
    // the position at the capacity.
    int64_t k = std::max<int64_t>(0, std::min(n, m_capacity - m_position));
    if (k > 0) std::memcpy(m_data + m_position, data, size_t(k));
    m_position += k;
    if (k < n) throw Exception(u"MemoryOutputStream: writing outside memory boundaries.");
}

int64_t MemoryOutputStream::tellp() const {
    check();
    return m_position;
}

void MemoryOutputStream::seekpImpl(int64_t offset, SeekOrigin origin) {
    check();
    int64_t target = seekTarget(offset, origin, m_position, m_capacity);
    if (target < 0 || target > m_capacity)
        throw Exception(u"MemoryOutputStream: seeking outside memory boundaries.");
    m_position = target;
}

// The source's position returns to 0 along with the loss of its bytes.
ArrayOutputStream::ArrayOutputStream(ArrayOutputStream&& other) noexcept
    : m_bytes(std::move(other.m_bytes)), m_position(std::exchange(other.m_position, 0)) {}

ArrayOutputStream::~ArrayOutputStream() = default;

void ArrayOutputStream::writeImpl(const void* data, int64_t n) {
    constexpr int64_t kLimit = 2147483647;
    int64_t end = m_position + n;
    // Seeking does not check its target, so a negative position is caught here. The upper limit
    // keeps the int32_t casts below in range.
    if (m_position < 0 || end > kLimit) throw Exception(u"ArrayOutputStream: writing outside its limits.");
    if (end > m_bytes.size()) {
        if (end > m_bytes.capacity())
            m_bytes.setCapacity(int32_t(std::min<int64_t>(kLimit, std::max<int64_t>(end, m_bytes.capacity() + m_bytes.capacity() / 2))));
        m_bytes.resize(int32_t(end));
    }
    std::memcpy(m_bytes.data() + m_position, data, size_t(n));
    m_position = end;
}

void ArrayOutputStream::seekpImpl(int64_t offset, SeekOrigin origin) {
    switch (origin) {
    case SeekOrigin::Begin: m_position = offset; break;
    case SeekOrigin::Current: m_position += offset; break;
    // The offset counts back from the end: size 10 and offset 3 give position 7.
    case SeekOrigin::End: m_position = m_bytes.size() - offset; break;
    default: seekTarget(offset, origin, 0, 0);
    }
}

// The view points into the stream's own storage, so a later write that reallocates invalidates it.
ArrayView<const std::byte> ArrayOutputStream::data() const noexcept {
    if (m_bytes.size() == 0) return {};
    return ArrayView<const std::byte>(m_bytes.data(), m_bytes.size());
}

// Hands over the bytes and leaves an empty stream at position 0, ready for writing again.
Stack<std::byte> ArrayOutputStream::takeData() {
    m_position = 0;
    return std::exchange(m_bytes, Stack<std::byte>());
}

} // namespace Norix::Io
