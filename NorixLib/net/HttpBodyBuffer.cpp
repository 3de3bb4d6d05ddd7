/*
 * Stores a response body in a list of blocks and copies ranges back out of it. append adds a block
 * only when the last one is full, and read finds a position by summing the used counts in order.
 */
#include "NorixLib/net/HttpBodyBuffer.h"

#include <algorithm>
#include <cstring>

namespace Norix::Detail {

namespace {
constexpr int64_t kMinBlock = 16 << 10;
constexpr int64_t kMaxBlock = 16 << 20;
} // namespace

void HttpBodyBuffer::addBlock(int64_t capacity) {
    Block block;
    block.bytes.reset(new char[size_t(capacity)]);
    block.capacity = capacity;
    m_blocks.push_back(std::move(block));
    m_capacity += capacity;
}

void HttpBodyBuffer::expect(int64_t length) {
    if (m_blocks.empty() && length > 0 && length <= m_limit) {
        addBlock(length);
    }
}

bool HttpBodyBuffer::append(const char* data, size_t length) {
    // Tested before any copy, so a refused part leaves the body as it was. Subtracting avoids the
    // overflow that adding length to m_size could bring.
    if (int64_t(length) > m_limit - m_size) {
        return false;
    }
    while (length > 0) {
        if (m_blocks.empty() || m_blocks.back().used == m_blocks.back().capacity) {
            // With 1 MiB held this wants 128 KiB; the next line trims it to what the cap leaves.
            int64_t wanted = std::clamp<int64_t>(m_size / 8, kMinBlock, kMaxBlock);
            addBlock(std::max<int64_t>(1, std::min(wanted, m_limit - m_size)));
        }
        Block& block = m_blocks.back();
        size_t count = size_t(std::min<int64_t>(int64_t(length), block.capacity - block.used));
        std::memcpy(block.bytes.get() + block.used, data, count);
        block.used += int64_t(count);
        m_size += int64_t(count);
        data += count;
        length -= count;
    }
    return true;
}

int64_t HttpBodyBuffer::read(int64_t position, void* out, int64_t length) const {
    int64_t copied = 0;
    int64_t blockStart = 0;
    char* target = static_cast<char*>(out);
    for (const Block& block : m_blocks) {
        if (copied == length) {
            break;
        }
        int64_t blockEnd = blockStart + block.used;
        if (position + copied < blockEnd) {
            // With blocks of 10 and 5 bytes, reading 4 at position 8 takes 2 from offset 8 of the
            // first and 2 from offset 0 of the second.
            int64_t from = position + copied - blockStart;
            int64_t count = std::min(length - copied, block.used - from);
            std::memcpy(target + copied, block.bytes.get() + from, size_t(count));
            copied += count;
        }
        blockStart = blockEnd;
    }
    return copied;
}

} // namespace Norix::Detail
