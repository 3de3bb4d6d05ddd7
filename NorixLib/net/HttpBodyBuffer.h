#pragma once
// The body of an HTTP response held in memory, within a cap. A body of
// announced length within the cap is stored in one block of that size; any
// other grows by blocks of an eighth of what it holds (16 KiB to 16 MiB), so
// nothing is ever copied to grow and the memory held stays within about 1.125
// times the bytes received, and never above the cap plus one block of slack.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "NorixLib/base/Export.h"

namespace Norix::Detail {

class NORIX_API HttpBodyBuffer {
public:
    explicit HttpBodyBuffer(int64_t limit) : m_limit(limit) {}

    /// The announced length: one block of that size when it is within the cap.
    void expect(int64_t length);
    /// False (nothing kept) when the bytes would take the body over the cap.
    bool append(const char* data, size_t length);

    int64_t size() const noexcept { return m_size; }
    int64_t limit() const noexcept { return m_limit; }
    /// Bytes reserved, for the memory bound's tests.
    int64_t capacity() const noexcept { return m_capacity; }
    /// Copies up to `length` bytes from `position` on; the count copied.
    int64_t read(int64_t position, void* out, int64_t length) const;

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        int64_t capacity = 0;
        int64_t used = 0;
    };
    void addBlock(int64_t capacity);

    int64_t m_limit;
    int64_t m_size = 0;
    int64_t m_capacity = 0;
    std::vector<Block> m_blocks;
};

} // namespace Norix::Detail
