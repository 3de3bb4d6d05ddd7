/*
 * Builds, grows, edits and converts owned UTF-16 text held as a block, a length and a capacity
 * that counts the terminator. The UTF-8 and UTF-16 conversions decode or check their input first
 * and end in fromWCharUnsafe, which allocates and copies. Edits that lengthen the text in place go
 * through reserve or growFor to setCapacity, which replaces the block, so pointers into the old
 * one are dead afterwards. Those edits raise m_length only once there is room, because setCapacity
 * copies m_length units out of the old block, and then write the terminator at the new end.
 */
#include "NorixLib/string/String.h"

#include <cstring>
#include <cwctype>
#include <istream>
#include <ostream>
#include <string>
#include <string>

#include "NorixLib/base/Raise.h"
#include "NorixLib/string/StringInternal.h"
#include "NorixLib/string/Utf.h"

namespace Norix {

namespace Detail {

const char16_t EMPTY_STRING_LITERAL[1] = {0};

// Takes 64 bits so that callers can pass a sum or a size_t before narrowing it. The limit leaves
// room for the terminator: 2147483646 units need a capacity of 2147483647, the largest int32_t, so
// a length of 2147483647 is refused.
void checkStringLength(int64_t length) {
    if (length > String::MAX_LENGTH) {
        raiseException(u"String length limit exceeded");
    }
}

} // namespace Detail

namespace {

// `text` must be non-null and zero-terminated. Counting in 64 bits lets fromUtf16 check the true
// length before it is cast to int.
int64_t measure(const char16_t* text) noexcept {
    int64_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    return n;
}

// memmove, not memcpy, because erase shifts a tail within one block and an assigned view may lie
// in the destination's own text. The count test also keeps the null block of an empty String out
// of the call.
void copyUnits(char16_t* destination, const char16_t* source, int64_t count) noexcept {
    if (count > 0) {
        std::memmove(destination, source, size_t(count) * sizeof(char16_t));
    }
}

} // namespace

// Copies only the text, not spare capacity: a source of 5 units with capacity 100 gives a copy
// with capacity 6. An empty source allocates nothing, even if it still holds a block.
String::String(const String& other) {
    if (other.m_length > 0) {
        m_data = Detail::allocateUnits(other.m_length + 1);
        copyUnits(m_data, other.m_data, other.m_length);
        m_length = other.m_length;
        m_capacity = other.m_length + 1;
        m_data[m_length] = 0;
    }
}

String::String(String&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_length(std::exchange(other.m_length, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)) {
    // Capacity above length implies that there is a block, so this test also skips the write for a
    // String that never allocated (0 > 0 is false).
    if (m_capacity > m_length) {
        m_data[m_length] = 0;
    }
}

String::String(StringView text) {
    if (text.length() > 0) {
        *this = fromWCharUnsafe(text.data(), static_cast<int>(text.length()));
    }
}

String::String(const char16_t* text) : String(fromUtf16(text, 0)) {}

String::String(const char16_t* text, int length) : String(fromUtf16(text, length, 0)) {}

String::String(const std::u16string& text) {
    Detail::checkStringLength(int64_t(text.size()));
    *this = fromUtf16(text.data(), static_cast<int>(text.size()), 0);
}

String::String(const char8_t* text, char replacement)
    : String(fromUtf8(reinterpret_cast<const char*>(text), replacement)) {}

String::String(const char8_t* text, int length, char replacement)
    : String(fromUtf8(reinterpret_cast<const char*>(text), length, replacement)) {}

String::String(char16_t character, int count) {
    if (count > 0) {
        Detail::checkStringLength(count);
        m_data = Detail::allocateUnits(int64_t(count) + 1);
        for (int i = 0; i < count; ++i) {
            m_data[i] = character;
        }
        m_length = count;
        m_capacity = count + 1;
        m_data[m_length] = 0;
    }
}

String::~String() {
    m_length = 0;
    dealloc();
}

String String::fromAscii(const char* text) {
    if (text == nullptr) {
        return String();
    }
    const size_t length = std::strlen(text);
    Detail::checkStringLength(int64_t(length));
    return fromAscii(text, static_cast<int>(length));
}

// One byte gives one unit, so the exact block is known before the loop. Zero bytes within `length`
// are kept as units, whereas the overload without a length stops at the first one.
String String::fromAscii(const char* text, int length) {
    String result;
    if (text == nullptr || length <= 0) {
        return result;
    }
    Detail::checkStringLength(length);
    result.m_data = Detail::allocateUnits(int64_t(length) + 1);
    for (int i = 0; i < length; ++i) {
        result.m_data[i] = Detail::widenByte(text[i]);
    }
    result.m_length = length;
    result.m_capacity = length + 1;
    result.m_data[length] = 0;
    return result;
}

String String::fromUtf8(const char* text, char replacement) {
    if (text == nullptr) {
        return String();
    }
    const size_t length = std::strlen(text);
    Detail::checkStringLength(int64_t(length));
    return fromUtf8(text, static_cast<int>(length), replacement);
}

String String::fromUtf8(const char* text, int length, char replacement) {
    if (text == nullptr || length <= 0) {
        return String();
    }
    // The number of units is unknown until the bytes are decoded, so they are gathered here first
    // and then copied into a block of the exact size.
    Detail::UnitStack units;
    Detail::decodeUtf8(reinterpret_cast<const unsigned char*>(text), length, replacement, units);
    return fromWCharUnsafe(units.data(), units.size());
}

String String::fromUtf16(const char16_t* text, char replacement) {
    if (text == nullptr) {
        return String();
    }
    const int64_t length = measure(text);
    Detail::checkStringLength(length);
    return fromUtf16(text, static_cast<int>(length), replacement);
}

String String::fromUtf16(const char16_t* text, int length, char replacement) {
    if (text == nullptr || length <= 0) {
        return String();
    }
    // Well-formed input (the usual case) is copied once, straight into the
    // String; only a corrected copy goes through a block of its own.
    const Detail::CheckedUtf16 checked = Detail::convertUtf16(text, length, replacement);
    if (!checked.corrected) {
        return fromWCharUnsafe(text, length);
    }
    // If every unit was dropped the size is 0, and fromWCharUnsafe returns an empty String without
    // a block.
    return fromWCharUnsafe(checked.units.data(), checked.units.size());
}

// Length and terminator are set before any text exists, so the caller must write all `length`
// units before the String is read. StringBuilder::str fills it part by part.
String String::uninitialized(int32_t length) {
    String result;
    if (length <= 0) {
        return result;
    }
    Detail::checkStringLength(length);
    result.m_data = Detail::allocateUnits(int64_t(length) + 1);
    result.m_length = length;
    result.m_capacity = length + 1;
    result.m_data[length] = 0;
    return result;
}

String String::fromWCharUnsafe(const char16_t* text) {
    return text != nullptr ? fromWCharUnsafe(text, static_cast<int>(measure(text))) : String();
}

// Copies the units as they are, without looking at surrogates; a caller that needs well-formed
// text must check it first, as fromUtf16 does.
String String::fromWCharUnsafe(const char16_t* text, int length) {
    String result;
    if (text == nullptr || length <= 0) {
        return result;
    }
    Detail::checkStringLength(length);
    result.m_data = Detail::allocateUnits(int64_t(length) + 1);
    copyUnits(result.m_data, text, length);
    result.m_length = length;
    result.m_capacity = length + 1;
    result.m_data[length] = 0;
    return result;
}

// Swaps instead of freeing, so `other` leaves with the old block and releases it in its own
// destructor. That also makes self-assignment harmless.
String& String::operator=(String&& other) noexcept {
    std::swap(m_data, other.m_data);
    std::swap(m_length, other.m_length);
    std::swap(m_capacity, other.m_capacity);
    if (m_capacity > m_length) {
        m_data[m_length] = 0;
    }
    return *this;
}

String& String::operator=(const String& other) {
    if (this == &other) {
        return *this;
    }
    // The present block is reused when it is large enough. Assigning an empty String only sets the
    // length to 0 and keeps the block for later text.
    if (other.m_length > 0) {
        growFor(other.m_length + 1);
        copyUnits(m_data, other.m_data, other.m_length);
    }
    m_length = other.m_length;
    if (m_length > 0) {
        m_data[m_length] = 0;
    }
    return *this;
}

String& String::operator=(StringView text) {
    if (text.isEmpty()) {
        m_length = 0;
        return *this;
    }
    const int32_t length = static_cast<int32_t>(text.length());
    // A view of the own text needs no growth (it is not longer than the text).
    reserve(length);
    copyUnits(m_data, text.data(), length);
    m_length = length;
    m_data[m_length] = 0;
    return *this;
}

void String::appendUnits(const char16_t* units, int32_t count) {
    if (count <= 0) {
        return;
    }
    // The sum is formed in 64 bits because two valid int32_t lengths can overflow when added;
    // after this check the 32-bit additions below are in range.
    Detail::checkStringLength(int64_t(m_length) + count);
    // Appending a view of the own text: keep its position across a move of the block.
    const bool aliased = m_data != nullptr && units >= m_data && units < m_data + m_capacity;
    const ptrdiff_t offset = aliased ? units - m_data : 0;
    // m_length must still be the old length here: growth copies that many units, and a larger
    // value would read past the old text.
    reserve(m_length + count);
    if (aliased) {
        units = m_data + offset;
    }
    copyUnits(m_data + m_length, units, count);
    m_length += count;
    m_data[m_length] = 0;
}

String& String::operator<<(StringView text) {
    appendUnits(text.data(), static_cast<int32_t>(text.length()));
    return *this;
}

// Widens straight into the spare room, so no temporary String is needed. The length is raised
// after the loop, which keeps m_data[m_length + i] counting from the old end.
String& String::operator<<(NarrowStringView text) {
    const int64_t count = text.length();
    if (count <= 0) {
        return *this;
    }
    Detail::checkStringLength(int64_t(m_length) + count);
    reserve(m_length + static_cast<int32_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        m_data[m_length + i] = Detail::widenByte(text.data()[i]);
    }
    m_length += static_cast<int32_t>(count);
    m_data[m_length] = 0;
    return *this;
}

String& String::operator<<(char16_t unit) {
    appendUnits(&unit, 1);
    return *this;
}

// `n` must be at least m_length. The terminator is not copied, so the caller has to write it into
// the new block afterwards.
void String::setCapacity(int32_t n) {
    char16_t* block = Detail::allocateUnits(n);
    copyUnits(block, m_data, m_length);
    Detail::norixFree(m_data);
    m_data = block;
    m_capacity = n;
}

// `units` includes the terminator. With capacity 10, a request for 11 gives 15 and a request for
// 40 gives 40; with capacity 0 the request itself always wins. The sum is taken in 64 bits and
// capped so that it fits int32_t again.
void String::growFor(int32_t units) {
    if (m_capacity < units) {
        int64_t grown = int64_t(m_capacity) + m_capacity / 2;
        if (grown > int64_t(MAX_LENGTH) + 1) {
            grown = int64_t(MAX_LENGTH) + 1;
        }
        setCapacity(units > grown ? units : static_cast<int32_t>(grown));
    }
}

// Restores the terminator after an edit has changed m_length. An empty text needs none, since
// text() then returns the shared literal.
void String::afterUpdate() {
    if (m_length > 0) {
        growFor(m_length + 1);
        m_data[m_length] = 0;
    }
}

// `count` excludes the terminator, while growFor expects it included, hence the + 1. A count of
// zero or less never shrinks the block.
void String::reserve(int count) {
    if (count > 0) {
        Detail::checkStringLength(count);
        if (m_capacity < count + 1) {
            growFor(count + 1);
        }
    }
    // Needed after growth, because setCapacity moves only the units and leaves the slot behind
    // them unwritten.
    if (m_length > 0) {
        m_data[m_length] = 0;
    }
}

// Slow path of resizeForOverwrite. For length 0 the block is kept, and the returned pointer is
// null if there never was one.
char16_t* String::resizeForOverwriteGrowing(int32_t length) {
    if (length <= 0) {
        m_length = 0;
        return m_data;
    }
    // Comes before the new length is stored, so that growth copies the old text only.
    reserve(length);
    m_length = length;
    m_data[length] = 0;
    return m_data;
}

void String::dealloc() noexcept {
    Detail::norixFree(m_data);
    m_data = nullptr;
    m_length = 0;
    m_capacity = 0;
}

// A position outside the text is clamped, and a missing or too large count means up to the end.
// For "abcdef", index 2 and count 2, n is 2, the two units from position 4 move to position 2, and
// "abef" remains.
void String::erase(int index, Optional<int> count) {
    const int start = index < 0 ? 0 : (index < m_length ? index : m_length);
    int n = m_length - start;
    if (count.hasValue() && *count < n) {
        n = *count;
    }
    if (n <= 0 || start == m_length) {
        return;
    }
    copyUnits(m_data + start, m_data + start + n, m_length - start - n);
    m_length -= n;
    afterUpdate();
}

void String::replace(StringView text, int start, int end) {
    // Out-of-range positions are clamped rather than reaching outside the block.
    start = start < 0 ? 0 : (start > m_length ? m_length : start);
    end = end < start ? start : (end > m_length ? m_length : end);
    // The steps below overwrite or move the own block, so text lying in it is copied first. The
    // copy has its own block, so the second call does not come back here.
    if (m_data != nullptr && text.data() >= m_data && text.data() < m_data + m_capacity) {
        const String copy(text);
        replace(copy.view(), start, end);
        return;
    }
    const int32_t textLength = static_cast<int32_t>(text.length());
    const int32_t range = end - start;
    if (textLength == range) {
        copyUnits(m_data + start, text.data(), textLength);
        return;
    }
    // Makes all the room before the text is changed. The appends below then need no allocation, so
    // they cannot fail halfway and leave `tail` unfreed.
    if (textLength > range) {
        reserve(m_length - range + textLength);
    }
    const int32_t tailLength = m_length - end;
    if (tailLength > 0) {
        // The tail is set aside because a longer text would overwrite it. Replacing [1, 3) of
        // "abcdef" by "XYZ" saves "def", cuts the length to 1, and appends "XYZ" and "def" to give
        // "aXYZdef".
        char16_t* tail = Detail::allocateUnits(tailLength);
        copyUnits(tail, m_data + end, tailLength);
        m_length = start;
        appendUnits(text.data(), textLength);
        appendUnits(tail, tailLength);
        Detail::norixFreeNonNull(tail);
    } else {
        m_length = start;
        appendUnits(text.data(), textLength);
    }
    afterUpdate();
}

String String::getWithReplacement(StringView text, int start, int end) const {
    start = start < 0 ? 0 : (start > m_length ? m_length : start);
    end = end < start ? start : (end > m_length ? m_length : end);
    // With 10 units, a text of 3 and the range [2, 6), this is 10 + 3 + 2 - 6 = 9.
    const int64_t total = int64_t(m_length) + text.length() + start - end;
    Detail::checkStringLength(total);
    String result;
    result.reserve(static_cast<int32_t>(total));
    result.appendUnits(this->text(), start);
    result << text;
    if (end < m_length) {
        result.appendUnits(m_data + end, m_length - end);
    }
    return result;
}

// Returns the number of replacements; it is 0 without searching when both texts are equal. The
// result is built aside, so `from` and `to` may be views of this String: its block stays untouched
// until the final move.
int String::replaceAll(StringView from, StringView to) {
    if (from.isEmpty()) {
        return 0;
    }
    if (from == to) {
        return 0;
    }
    const StringView own = view();
    Optional<int> hit = own.find(from, 0);
    if (!hit) {
        return 0;
    }
    String result;
    result.reserve(m_length);
    int count = 0;
    int position = 0;
    // Each search resumes behind the last match, never inside inserted text. For "aaa" with "aa"
    // replaced by "b", the hit at 0 moves position to 2, nothing more is found, and the rest "a"
    // gives "ba".
    while (hit) {
        result.appendUnits(own.data() + position, *hit - position);
        result << to;
        ++count;
        position = *hit + static_cast<int>(from.length());
        hit = own.find(from, position);
    }
    result.appendUnits(own.data() + position, m_length - position);
    *this = std::move(result);
    return count;
}

// On an empty text j starts at -1, so the loop never touches the null block.
void String::reverse() noexcept {
    for (int32_t i = 0, j = m_length - 1; i < j; ++i, --j) {
        std::swap(m_data[i], m_data[j]);
    }
}

// Maps unit by unit under the current C locale, so the length never changes and the halves of a
// surrogate pair are looked up separately.
void String::toLowerCase() noexcept {
    for (int32_t i = 0; i < m_length; ++i) {
        m_data[i] = static_cast<char16_t>(std::towlower(static_cast<wint_t>(m_data[i])));
    }
}

void String::toUpperCase() noexcept {
    for (int32_t i = 0; i < m_length; ++i) {
        m_data[i] = static_cast<char16_t>(std::towupper(static_cast<wint_t>(m_data[i])));
    }
}

void String::toFilename() noexcept {
    static constexpr char16_t kRemoved[] = u"\t\n\r/\\?%*:|\"<>";
    int32_t kept = 0;
    for (int32_t i = 0; i < m_length; ++i) {
        bool remove = false;
        for (char16_t unit : StringView(kRemoved)) {
            remove = remove || m_data[i] == unit;
        }
        if (!remove) {
            // `kept` never runs ahead of `i`, so compacting in place overwrites only units already
            // examined: "a/b:c" becomes "abc".
            m_data[kept++] = m_data[i];
        }
    }
    m_length = kept;
    if (m_length > 0) {
        m_data[m_length] = 0;
    }
}

// Each unit that is not an ASCII letter, digit or underscore becomes one underscore, so "my-file
// 1" gives "my_file_1". A surrogate pair yields two, and a leading digit stays.
void String::toIdentifier() {
    if (m_length == 0) {
        *this = u"BLANK";
        return;
    }
    for (int32_t i = 0; i < m_length; ++i) {
        const char16_t unit = m_data[i];
        const bool keep = (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'z') ||
                          (unit >= u'A' && unit <= u'Z') || unit == u'_';
        if (!keep) {
            m_data[i] = u'_';
        }
    }
}

String::CharBuffer<char> String::toAscii(char replacement) const {
    return Str::toAscii(view(), replacement);
}

String::CharBuffer<char> String::toUtf8(char replacement) const {
    return Str::toUtf8(view(), replacement);
}

String::CharBuffer<char16_t> String::toUtf16(char replacement) const {
    return Str::toUtf16(view(), replacement);
}

std::string String::toStdString() const {
    const CharBuffer<char> utf8 = toUtf8(0);
    return std::string(utf8.text(), size_t(utf8.characterCount()));
}

String operator+(String&& a, StringView b) {
    a.reserve(static_cast<int>(a.length() + b.length()));
    a << b;
    return std::move(a);
}

String operator+(String&& a, NarrowStringView b) {
    a.reserve(static_cast<int>(a.length() + b.length()));
    a << b;
    return std::move(a);
}

String operator+(StringView a, StringView b) {
    String result;
    const int64_t total = a.length() + b.length();
    Detail::checkStringLength(total);
    result.reserve(static_cast<int>(total));
    result << a << b;
    return result;
}

String operator+(StringView a, NarrowStringView b) {
    String result;
    const int64_t total = a.length() + b.length();
    Detail::checkStringLength(total);
    result.reserve(static_cast<int>(total));
    result << a << b;
    return result;
}

std::ostream& operator<<(std::ostream& stream, const String& text) {
    return stream << text.toUtf8(0).text();
}

// If extraction fails, `text` keeps its old value.
std::istream& operator>>(std::istream& stream, String& text) {
    std::string word;
    if (stream >> word) {
        text = String::fromAscii(word.data(), static_cast<int>(word.size()));
    }
    return stream;
}

std::wostream& operator<<(std::wostream& stream, const String& text) {
    std::wstring wide;
    const StringView units = text.view();
    wide.reserve(size_t(units.size()));
    for (int i = 0; i < units.size() && units[i] != 0; ++i) {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // Joins a pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra ++i steps over the low half.
            wide.push_back(wchar_t(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00)));
            ++i;
        } else {
            wide.push_back(wchar_t(unit));
        }
    }
    return stream << wide;
}

std::wistream& operator>>(std::wistream& stream, String& text) {
    std::wstring word;
    if (stream >> word) {
        std::u16string units;
        units.reserve(word.size());
        for (const wchar_t character : word) {
            const char32_t code = char32_t(character);
            if (code < 0x10000) {
                units.push_back(char16_t(code));
            } else if (code <= 0x10FFFF) {
                // The reverse split: 0x1F600 - 0x10000 is 0xF600, whose upper bits 0x3D give D83D
                // and whose low ten bits 0x200 give DE00.
                units.push_back(char16_t(0xD800 + ((code - 0x10000) >> 10)));
                units.push_back(char16_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
            }
        }
        text = String::fromUtf16(units.data(), int(units.size()), 0);
    }
    return stream;
}

} // namespace Norix
