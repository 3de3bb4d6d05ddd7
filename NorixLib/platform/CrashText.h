#pragma once
// Text built in a fixed buffer without allocating: the crash path formats its
// report with it, since the heap may be the thing that broke.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "NorixLib/base/Export.h"

namespace Norix::Detail {

class NORIX_API CrashText {
public:
    CrashText(char* buffer, size_t capacity) : m_data(buffer), m_capacity(capacity) {}

    CrashText& add(std::string_view text);
    /// "0x" and lower-case digits without leading zeros.
    CrashText& addHex(uint64_t value);
    /// "0x" and sixteen lower-case digits.
    CrashText& addPointer(uint64_t value);
    CrashText& addDecimal(uint64_t value);
    /// Zero-padded to the width.
    CrashText& addDecimal(uint64_t value, int width);
    /// Between double quotes, as it is: nothing inside is escaped, so the
    /// report shows a message exactly as it was thrown.
    CrashText& addQuoted(std::string_view text);

    std::string_view view() const { return {m_data, m_size}; }
    void clear() { m_size = 0; }
    size_t size() const { return m_size; }

private:
    char* m_data;
    size_t m_capacity;
    size_t m_size = 0;
};

} // namespace Norix::Detail

namespace Norix::Detail {
/// "512 B", "1.5 kB", "12 MB", "7.8 GB": one decimal, a trailing ".0" dropped.
NORIX_API void addMemorySize(CrashText& out, uint64_t bytes);
} // namespace Norix::Detail
