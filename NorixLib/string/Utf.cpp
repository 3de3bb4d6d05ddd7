/*
 * Converts between UTF-16 text and UTF-8, checked UTF-16 or ASCII, going on past malformed input.
 * Outward UTF-8 pairs surrogates, encodes each code point into a growing ByteOutput and hands that
 * block to a CharBuffer; the other two outward conversions fill a block of known size. Non-empty
 * results end in a zero that their length counts, while a result with no units left is a default
 * CharBuffer without one.
 */
#include "NorixLib/string/Utf.h"

#include "NorixLib/string/StringInternal.h"

namespace Norix {
namespace Detail {
namespace {

bool isContinuation(unsigned char byte) noexcept {
    return (byte & 0xC0) == 0x80;
}

void appendReplacement(char replacement, UnitStack& out) {
    if (replacement != 0) {
        out.add(widenReplacement(replacement));
    }
}

bool isHighSurrogate(char16_t unit) noexcept {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit) noexcept {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

bool isSurrogate(char16_t unit) noexcept {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

/// Bytes with the 1.5 growth rule; the block is handed to a CharBuffer.
class ByteOutput {
public:
    explicit ByteOutput(int64_t reserve) { grow(reserve); }
    ByteOutput(const ByteOutput&) = delete;
    ByteOutput& operator=(const ByteOutput&) = delete;
    ~ByteOutput() { norixFree(m_data); }

    // Growing by half does nothing for tiny blocks: at capacity 1 it gives 1 + 0 = 1, so the
    // needed length, 2, is taken instead. From capacity 10 it goes to 15.
    void put(char byte) {
        if (m_length + 1 > m_capacity) {
            const int64_t grown = m_capacity + m_capacity / 2;
            grow(grown > m_length + 1 ? grown : m_length + 1);
        }
        m_data[m_length++] = byte;
    }
    int64_t length() const noexcept { return m_length; }
    // Ownership of the block moves to the returned buffer, and clearing m_data keeps the
    // destructor from freeing it too. Length and capacity stay as they were, so nothing may be put
    // afterwards.
    String::CharBuffer<char> finish() {
        checkStringLength(m_length);
        auto buffer = String::CharBuffer<char>::adopt(m_data, static_cast<int32_t>(m_length),
                                                      static_cast<int32_t>(m_capacity));
        m_data = nullptr;
        return buffer;
    }

private:
    // The capacity must be at least m_length, since that many bytes are copied. On the first call
    // m_length is 0, so the null m_data is not read.
    void grow(int64_t capacity) {
        checkStringLength(capacity);
        auto* block = static_cast<char*>(norixMalloc(uint64_t(capacity), 1));
        for (int64_t i = 0; i < m_length; ++i) {
            block[i] = m_data[i];
        }
        norixFree(m_data);
        m_data = block;
        m_capacity = capacity;
    }
    char* m_data = nullptr;
    int64_t m_length = 0;
    int64_t m_capacity = 0;
};

void encodeCodePoint(uint32_t cp, ByteOutput& out) {
    if (cp >= 0x100000 && cp <= 0x1000FF) {
        // Plane-16 escape of one raw byte.
        out.put(static_cast<char>(cp & 0xFF));
        return;
    }
    if (cp <= 0x7F) {
        out.put(static_cast<char>(cp));
        return;
    }
    // k is the number of continuation bytes; the lead byte keeps the bits above them, masked to 6
    // - k bits. For U+20AC k is 2: the lead is 0x2 | 0xE0 = E2, then the loop writes 82 and AC.
    const int k = cp <= 0x7FF ? 1 : (cp <= 0xFFFF ? 2 : 3);
    static constexpr unsigned char kLeadMarks[4] = {0x00, 0xC0, 0xE0, 0xF0};  // by k
    out.put(static_cast<char>(((cp >> (6 * k)) & (0x3Fu >> k)) | kLeadMarks[k]));
    for (int j = k - 1; j >= 0; --j) {
        out.put(static_cast<char>(0x80 | ((cp >> (6 * j)) & 0x3F)));
    }
}

} // namespace

// Well-formed input is not copied: corrected stays false, units stays empty, and the caller must
// go on using its own text. Empty units with corrected set means that everything was dropped.
CheckedUtf16 convertUtf16(const char16_t* units, int64_t count, char replacement) {
    CheckedUtf16 result;
    for (int64_t i = 0; i < count; ++i) {
        const char16_t unit = units[i];
        if (isHighSurrogate(unit) && i + 1 < count && isLowSurrogate(units[i + 1])) {
            if (result.corrected) {
                result.units.add(unit);
                result.units.add(units[i + 1]);
            }
            ++i;
            continue;
        }
        if (!isSurrogate(unit)) {
            if (result.corrected) {
                result.units.add(unit);
            }
            continue;
        }
        // At the first unpaired surrogate the valid units before it are copied; from here on the
        // loop appends as it goes. No input unit yields more than one output unit, so reserving
        // count is enough.
        if (!result.corrected) {
            result.corrected = true;
            result.units.reserve(static_cast<int32_t>(count));
            for (int64_t j = 0; j < i; ++j) {
                result.units.add(units[j]);
            }
        }
        appendReplacement(replacement, result.units);
    }
    return result;
}

// Reserving one unit per byte suffices, as even a four-byte sequence yields just two units.
void decodeUtf8(const unsigned char* bytes, int64_t count, char replacement, UnitStack& out) {
    checkStringLength(count);
    out.reserve(static_cast<int32_t>(count));
    int64_t i = 0;
    while (i < count) {
        const unsigned char c = bytes[i];
        const int64_t left = count - i;
        uint32_t cp;
        int64_t used;
        if (c < 0x80) {
            out.add(c);
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0 && left >= 2 && isContinuation(bytes[i + 1])) {
            cp = (uint32_t(c & 0x1F) << 6) | (bytes[i + 1] & 0x3F);
            used = 2;
        } else if ((c & 0xF0) == 0xE0 && left >= 3 && isContinuation(bytes[i + 1]) &&
                   isContinuation(bytes[i + 2])) {
            cp = (uint32_t(c & 0x0F) << 12) | (uint32_t(bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F);
            used = 3;
        } else if ((c & 0xF8) == 0xF0 && left >= 4 && isContinuation(bytes[i + 1]) &&
                   isContinuation(bytes[i + 2]) && isContinuation(bytes[i + 3])) {
            cp = (uint32_t(c & 0x07) << 18) | (uint32_t(bytes[i + 1] & 0x3F) << 12) |
                 (uint32_t(bytes[i + 2] & 0x3F) << 6) | (bytes[i + 3] & 0x3F);
            used = 4;
        } else {
            // Only one byte is skipped, so decoding resumes at the very next one. A text ending in
            // the cut-off sequence E2 82 therefore gives two replacements, whereas the complete
            // but forbidden ED A0 80 gives one.
            appendReplacement(replacement, out);
            ++i;
            continue;
        }
        i += used;
        // An overlong form decodes to the value it encodes (C0 AF is "/").
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            appendReplacement(replacement, out);
        } else if (cp >= 0x10000) {
            // U+1F600 minus 0x10000 is 0xF600; its upper ten bits, 0x3D, give D83D. The low ten
            // bits need no subtraction, as 0x10000 has none set: 0x200 gives DE00.
            out.add(static_cast<char16_t>(0xD800 | ((cp - 0x10000) >> 10)));
            out.add(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
        } else {
            out.add(static_cast<char16_t>(cp));
        }
    }
}

} // namespace Detail

namespace Str {

String::CharBuffer<char> toUtf8(StringView text, char replacement) {
    if (text.isEmpty()) {
        return {};
    }
    const char16_t* units = text.data();
    const int64_t count = text.length();
    Detail::ByteOutput out(count);
    for (int64_t i = 0; i < count; ++i) {
        const char16_t unit = units[i];
        if (Detail::isSurrogate(unit)) {
            if (Detail::isHighSurrogate(unit) && i + 1 < count && Detail::isLowSurrogate(units[i + 1])) {
                // Reverses the split made in decodeUtf8: D83D DE00 gives 0x10000 + (0x3D << 10) +
                // 0x200 = 0x1F600.
                const uint32_t cp = 0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (uint32_t(units[i + 1]) - 0xDC00);
                Detail::encodeCodePoint(cp, out);
                ++i;
            } else if (replacement != 0) {
                out.put(replacement);
            }
            continue;
        }
        Detail::encodeCodePoint(unit, out);
    }
    // Reached when the text held nothing but unpaired surrogates and the replacement is 0. It must
    // be tested before the terminator is added, which would make the length 1.
    if (out.length() == 0) {
        return {};
    }
    out.put(0);
    return out.finish();
}

String::CharBuffer<char16_t> toUtf16(StringView text, char replacement) {
    if (text.isEmpty()) {
        return {};
    }
    Detail::CheckedUtf16 checked = Detail::convertUtf16(text.data(), text.length(), replacement);
    // Points either into the caller's text or into checked, which therefore has to outlive the
    // copy below.
    const char16_t* units = checked.corrected ? checked.units.data() : text.data();
    const int64_t count = checked.corrected ? checked.units.size() : text.length();
    if (count == 0) {
        return {};
    }
    Detail::checkStringLength(count + 1);
    char16_t* block = Detail::allocateUnits(count + 1);
    for (int64_t i = 0; i < count; ++i) {
        block[i] = units[i];
    }
    block[count] = 0;
    return String::CharBuffer<char16_t>::adopt(block, static_cast<int32_t>(count + 1),
                                               static_cast<int32_t>(count + 1));
}

// Output positions match input positions because each code unit gives exactly one byte. A
// surrogate pair thus becomes two replacements, and a replacement of 0 leaves zeros inside the
// text, so the end must be taken from the buffer's length.
String::CharBuffer<char> toAscii(StringView text, char replacement) {
    if (text.isEmpty()) {
        return {};
    }
    const int64_t count = text.length();
    Detail::checkStringLength(count + 1);
    auto* block = static_cast<char*>(norixMalloc(uint64_t(count) + 1, 1));
    for (int64_t i = 0; i < count; ++i) {
        const char16_t unit = text[i];
        block[i] = unit < 0x80 ? static_cast<char>(unit) : replacement;
    }
    block[count] = 0;
    return String::CharBuffer<char>::adopt(block, static_cast<int32_t>(count + 1), static_cast<int32_t>(count + 1));
}

} // namespace Str
} // namespace Norix
