#pragma once
// The read window of a deserializer: bytes of the current group that the
// back end already holds in memory, in the binary encoding, and lets the
// inline reads of IDeserializer take without a virtual call. Taking n bytes
// from `next` is the same as the back end reading them: it sees the window
// again on its next call. Only a back end that reads the binary encoding
// opens one; every other window stays empty, so the inline reads go to the
// virtual ones.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "NorixLib/base/Export.h"

namespace Norix {
class String;
}

namespace Norix::Detail {

struct ReadWindow {
    const std::byte* next = nullptr;
    const std::byte* end = nullptr;

    int64_t size() const noexcept { return end - next; }

    /// A little-endian value of sizeof(U) bytes from the front, consumed;
    /// false (nothing consumed) when fewer bytes are left.
    template <class U>
    bool take(U& value) noexcept {
        if (end - next < static_cast<std::ptrdiff_t>(sizeof(U))) {
            return false;
        }
        std::memcpy(&value, next, sizeof(U));
        if constexpr (std::endian::native == std::endian::big && sizeof(U) > 1) {
            value = byteSwapped(value);
        }
        next += sizeof(U);
        return true;
    }

    /// An unsigned value of `width` bytes (1, 2, 4 or 8), zero-extended.
    bool takeUInt(int32_t width, uint64_t& value) noexcept {
        switch (width) {
        case 1: return takeWidened<uint8_t>(value);
        case 2: return takeWidened<uint16_t>(value);
        case 4: return takeWidened<uint32_t>(value);
        case 8: return take(value);
        default: return false;
        }
    }

    /// A string whose varint length is one byte and whose bytes are ASCII,
    /// every byte of it in the window: `text` gets it, reusing its block
    /// (an empty one keeps it). False, with nothing consumed, for anything
    /// else (longer or non-ASCII strings, or a string running past the
    /// window); `text` may then be changed, and the caller must assign it by
    /// the full read.
    NORIX_API bool takeShortAsciiString(String& text);
    /// A varint whose every byte is in the window (at most nine), consumed;
    /// false, with nothing consumed, otherwise. The reader's full read
    /// judges what it does not take.
    NORIX_API bool takeVarint(int64_t& value) noexcept;

private:
    template <class U>
    static U byteSwapped(U value) noexcept {
        if constexpr (sizeof(U) == 2) {
            return static_cast<U>(__builtin_bswap16(static_cast<uint16_t>(value)));
        } else if constexpr (sizeof(U) == 4) {
            return static_cast<U>(__builtin_bswap32(static_cast<uint32_t>(value)));
        } else {
            return static_cast<U>(__builtin_bswap64(static_cast<uint64_t>(value)));
        }
    }
    template <class U>
    bool takeWidened(uint64_t& value) noexcept {
        U narrow;
        if (!take(narrow)) {
            return false;
        }
        value = narrow;
        return true;
    }
};

} // namespace Norix::Detail
