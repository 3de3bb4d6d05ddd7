#pragma once
// Norix::String: the owning, growable text of the library, UTF-16 code units
// in a block from norixMalloc (alignment 2). Every non-empty String is
// zero-terminated; an empty one hands out the shared empty literal. Growth
// for n units (terminator included) is max(n, capacity + capacity / 2);
// creation from a known text allocates exactly length + 1 units. The text is
// not validated; use the checked conversions for outside input. Not
// synchronised. Every operation allocates before it frees, so a BadAlloc
// leaves the previous text in place.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>

#include "NorixLib/base/Allocator.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/string/StringView.h"

namespace Norix {

class NORIX_API String {
public:
    /// Owned result of the outward conversions. A non-empty buffer ends with a
    /// zero T counted in rawLength(); an empty one has no block and its text is
    /// the inline zero.
    template <class T>
    class CharBuffer {
    public:
        CharBuffer() noexcept = default;
        CharBuffer(const CharBuffer&) = delete;
        CharBuffer& operator=(const CharBuffer&) = delete;
        CharBuffer(CharBuffer&& other) noexcept
            : m_data(std::exchange(other.m_data, nullptr)), m_length(std::exchange(other.m_length, 0)),
              m_capacity(std::exchange(other.m_capacity, 0)) {}
        CharBuffer& operator=(CharBuffer&& other) noexcept {
            if (this != &other) {
                Detail::norixFree(m_data);
                m_data = std::exchange(other.m_data, nullptr);
                m_length = std::exchange(other.m_length, 0);
                m_capacity = std::exchange(other.m_capacity, 0);
            }
            return *this;
        }
        ~CharBuffer() { Detail::norixFree(m_data); }

        /// Takes a norixMalloc block holding `length` Ts, the counted terminator included.
        static CharBuffer adopt(T* data, int32_t length, int32_t capacity) noexcept {
            CharBuffer buffer;
            buffer.m_data = data;
            buffer.m_length = length;
            buffer.m_capacity = capacity;
            return buffer;
        }

        const T* text() const noexcept { return m_length != 0 ? m_data : &m_inlineZero; }
        /// Characters before the counted terminator.
        int32_t characterCount() const noexcept { return m_length > 0 ? m_length - 1 : 0; }
        int32_t rawLength() const noexcept { return m_length; }
        int32_t capacity() const noexcept { return m_capacity; }
        bool hasBlock() const noexcept { return m_data != nullptr; }

    private:
        T* m_data = nullptr;
        int32_t m_length = 0;
        int32_t m_capacity = 0;
        T m_inlineZero = 0;
    };

    static constexpr int32_t MAX_LENGTH = 2147483646;

    String() noexcept = default;
    String(const String& other);
    String(String&& other) noexcept;
    explicit String(StringView text);
    /// Checked UTF-16 without replacement: unpaired surrogates are dropped.
    String(const char16_t* text);
    String(const char16_t* text, int length);
    String(const std::u16string& text);
    /// UTF-8 input, as fromUtf8.
    explicit String(const char8_t* text, char replacement = 0);
    String(const char8_t* text, int length, char replacement);
    /// `count` copies of the unit; empty for count <= 0.
    String(char16_t character, int count);
    ~String();

    /// From a narrow ASCII literal of N - 1 characters, not measured at run time.
    template <int N>
    static String fromLiteral(const char (&literal)[N]) {
        return fromAscii(literal, N - 1);
    }
    /// One unit per byte, widened as a signed 8-bit value (0xE9 gives 0xFFE9).
    static String fromAscii(const char* text);
    static String fromAscii(const char* text, int length);
    /// Decodes UTF-8; invalid input becomes `replacement`, or is dropped when it is 0.
    static String fromUtf8(const char* text, char replacement);
    static String fromUtf8(const char* text, int length, char replacement);
    /// Checks UTF-16; unpaired surrogates become `replacement`, or are dropped when it is 0.
    static String fromUtf16(const char16_t* text, char replacement);
    static String fromUtf16(const char16_t* text, int length, char replacement);

    String& operator=(String&& other) noexcept;
    String& operator=(const String& other);
    String& operator=(StringView text);
    String& operator=(const char16_t* text) { return *this = StringView(text); }

    String& operator<<(StringView text);
    String& operator<<(NarrowStringView text);
    String& operator<<(char16_t unit);
    String& operator<<(const String& text) { return *this << text.view(); }
    String& operator<<(const char16_t* text) { return *this << StringView(text); }
    String& operator<<(const char* text) { return *this << NarrowStringView(text); }

    // Accessors
    int32_t length() const noexcept { return m_length; }
    int32_t size() const noexcept { return m_length; }
    int32_t capacity() const noexcept { return m_capacity; }
    bool isEmpty() const noexcept { return m_length == 0; }
    /// Zero-terminated text; the shared empty literal when empty.
    const char16_t* text() const noexcept { return m_length > 0 ? m_data : Detail::EMPTY_STRING_LITERAL; }
    StringView view() const noexcept { return StringView(text(), m_length); }
    operator StringView() const noexcept { return view(); }
    char16_t& operator[](int32_t index) noexcept { return m_data[index]; }
    char16_t operator[](int32_t index) const noexcept { return m_data[index]; }
    char16_t* begin() noexcept { return m_data; }
    char16_t* end() noexcept { return m_data + m_length; }
    const char16_t* begin() const noexcept { return text(); }
    const char16_t* end() const noexcept { return text() + m_length; }

    // Editing
    /// Room for `count` units plus the terminator, by the growth rule.
    void reserve(int count);
    /// Length 0; the block stays.
    void clear() noexcept { m_length = 0; }
    /// Sets the length to `length` (0 <= length <= MAX_LENGTH) and returns
    /// the units for the caller to write, terminator already written: the
    /// block is kept when it has room, else grown by the growth rule. The
    /// first min(old length, length) units keep their text.
    char16_t* resizeForOverwrite(int32_t length) {
        if (length > 0 && length < m_capacity) {
            m_length = length;
            m_data[length] = 0;
            return m_data;
        }
        return resizeForOverwriteGrowing(length);
    }
    /// Frees the block.
    void dealloc() noexcept;
    void erase(int index, Optional<int> count = NONE);
    /// Replaces [start, end) by `text`. REQUIRES: 0 <= start <= end <= length.
    void replace(StringView text, int start, int end);
    String getWithReplacement(StringView text, int start, int end) const;
    /// Replaces every occurrence of a non-empty `from`, left to right without overlap.
    int replaceAll(StringView from, StringView to);
    void reverse() noexcept;
    void toLowerCase() noexcept;
    void toUpperCase() noexcept;
    void toFilename() noexcept;
    void toIdentifier();

    // Conversion out
    CharBuffer<char> toAscii(char replacement) const;
    CharBuffer<char> toUtf8(char replacement) const;
    CharBuffer<char16_t> toUtf16(char replacement) const;
    /// UTF-8 copy as a std::string (no replacement: invalid units are dropped).
    std::string toStdString() const;

private:
    friend class StringBuilder;
    /// A String of `length` units whose content the caller writes; exact capacity.
    static String uninitialized(int32_t length);
    static String fromWCharUnsafe(const char16_t* text);
    static String fromWCharUnsafe(const char16_t* text, int length);
    /// Moves the text into a block of exactly n units.
    void setCapacity(int32_t n);
    void growFor(int32_t units);
    void afterUpdate();
    void appendUnits(const char16_t* units, int32_t count);
    char16_t* resizeForOverwriteGrowing(int32_t length);

    char16_t* m_data = nullptr;
    int32_t m_length = 0;
    int32_t m_capacity = 0;
};

NORIX_API String operator+(String&& a, StringView b);
NORIX_API String operator+(String&& a, NarrowStringView b);
NORIX_API String operator+(StringView a, StringView b);
NORIX_API String operator+(StringView a, NarrowStringView b);

/// Writes the text as UTF-8 up to the first zero unit.
NORIX_API std::ostream& operator<<(std::ostream& stream, const String& text);
/// Extracts one white-space delimited word and assigns fromAscii of it.
NORIX_API std::istream& operator>>(std::istream& stream, String& text);
/// Writes the text up to the first zero unit as wide characters: one per
/// code point (wchar_t holds UTF-32 here), a lone surrogate as its unit.
NORIX_API std::wostream& operator<<(std::wostream& stream, const String& text);
/// Extracts one white-space delimited wide word and assigns it as UTF-16;
/// characters beyond U+10FFFF are dropped.
NORIX_API std::wistream& operator>>(std::wistream& stream, String& text);

} // namespace Norix
