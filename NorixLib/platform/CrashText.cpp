/*
 * Appends text, numbers and sizes to a fixed buffer owned by the caller, without touching the
 * heap. The formatters build their digits on the stack and pass them to the plain string append,
 * the one place that writes to the buffer. Text that does not fit is cut there without a signal,
 * and no terminating zero is written.
 */
#include "NorixLib/platform/CrashText.h"

#include <cstring>

namespace Norix::Detail {

CrashText& CrashText::add(std::string_view text) {
    // Compared with the room left, not with a sum, so a huge length cannot wrap around.
    size_t n = text.size() < m_capacity - m_size ? text.size() : m_capacity - m_size;
    std::memcpy(m_data + m_size, text.data(), n);
    m_size += n;
    return *this;
}

CrashText& CrashText::addHex(uint64_t value) {
    char digits[16];
    int n = 0;
    // The body runs before the test so that zero still gets one digit; digits come out lowest
    // first and are reversed below.
    do {
        digits[n++] = "0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value != 0);
    char out[18] = {'0', 'x'};
    for (int i = 0; i < n; ++i) {
        out[2 + i] = digits[n - 1 - i];
    }
    return add({out, size_t(2 + n)});
}

CrashText& CrashText::addPointer(uint64_t value) {
    char out[18] = {'0', 'x'};
    for (int i = 0; i < 16; ++i) {
        out[17 - i] = "0123456789abcdef"[(value >> (4 * i)) & 15];
    }
    return add({out, 18});
}

CrashText& CrashText::addDecimal(uint64_t value) { return addDecimal(value, 1); }

CrashText& CrashText::addDecimal(uint64_t value, int width) {
    char digits[20];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    // Value 5 with width 2 gives "05"; 20 digits hold the largest 64-bit value.
    while (n < width && n < 20) {
        digits[n++] = '0';
    }
    char out[20];
    for (int i = 0; i < n; ++i) {
        out[i] = digits[n - 1 - i];
    }
    return add({out, size_t(n)});
}

CrashText& CrashText::addQuoted(std::string_view text) { return add("\"").add(text).add("\""); }

} // namespace Norix::Detail

namespace Norix::Detail {

void addMemorySize(CrashText& out, uint64_t bytes) {
    static constexpr const char* kUnits[] = {" kB", " MB", " GB"};
    if (bytes < 1024) {
        out.addDecimal(bytes).add(" B");
        return;
    }
    uint64_t unit = 1024;
    int index = 0;
    while (index < 2 && bytes >= unit * 1024) {
        unit *= 1024;
        ++index;
    }
    // Rounds to the nearest tenth: 1600 bytes give (16000 + 512) / 1024 = 16, shown as "1.6 kB".
    uint64_t tenths = (bytes * 10 + unit / 2) / unit;
    out.addDecimal(tenths / 10);
    if (tenths % 10 != 0) {
        out.add(".").addDecimal(tenths % 10);
    }
    out.add(kUnits[index]);
}

} // namespace Norix::Detail
