/*
 * Collects pieces of text in order and joins them with a single allocation at the end. Each append
 * turns its argument into a Storage part, and addPart adds the part's length to m_totalLength and
 * moves it into m_parts. A part holds a single unit inline, points to text it does not own, or
 * owns a block without a terminator. str() relies on m_totalLength being the sum of the part
 * lengths, since it sizes the result from it and then lets copyTo fill it.
 */
#include "NorixLib/string/StringBuilder.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "NorixLib/string/StringInternal.h"

namespace Norix {

// Length 1 must be handled apart, because m_text then holds the unit itself and not a pointer.
// Returns the units written, which str() uses to advance.
uint64_t StringBuilder::Storage::copyTo(char16_t* destination) const noexcept {
    if (m_length == 1) {
        destination[0] = m_text.unit;
    } else if (m_length > 1) {
        std::memcpy(destination, m_text.pointer, size_t(m_length) * sizeof(char16_t));
    }
    return m_length;
}

// A single unit is stored by value, so its source may vanish at once; append(char16_t) relies on
// this when it passes its parameter's address. Longer text is only pointed to and must outlive the
// part.
void StringBuilder::Storage::initializeAsView(const char16_t* text, uint64_t length) noexcept {
    m_length = length;
    m_owned = false;
    if (length == 1) {
        m_text.unit = text[0];
    } else {
        m_text.pointer = length > 0 ? text : nullptr;
    }
}

// Zero or one unit needs no block and takes the view path. Otherwise m_owned is set only after the
// allocation succeeded, so a failed part has nothing to free.
void StringBuilder::Storage::initializeCopy(const char16_t* text, uint64_t length) {
    if (length <= 1) {
        initializeAsView(text, length);
        return;
    }
    Detail::checkStringLength(int64_t(length));
    char16_t* block = Detail::allocateUnits(int64_t(length));
    std::memcpy(block, text, size_t(length) * sizeof(char16_t));
    m_text.pointer = block;
    m_length = length;
    m_owned = true;
}

void StringBuilder::Storage::initializeCopyFromAscii(const char* text, uint64_t length) {
    if (length == 1) {
        m_text.unit = Detail::widenByte(text[0]);
        m_length = 1;
        m_owned = false;
        return;
    }
    if (length == 0) {
        initializeAsView(nullptr, 0);
        return;
    }
    Detail::checkStringLength(int64_t(length));
    char16_t* block = Detail::allocateUnits(int64_t(length));
    for (uint64_t i = 0; i < length; ++i) {
        block[i] = Detail::widenByte(text[i]);
    }
    m_text.pointer = block;
    m_length = length;
    m_owned = true;
}

void StringBuilder::Storage::initializeCopyFromUtf8(const char* text, uint64_t length) {
    Detail::UnitStack units;
    Detail::checkStringLength(int64_t(length));
    // Replacement 0 drops invalid input. The unit count can be below the byte count: the two bytes
    // of U+00E9 become one unit, which initializeCopy then stores inline.
    Detail::decodeUtf8(reinterpret_cast<const unsigned char*>(text), int64_t(length), 0, units);
    initializeCopy(units.data(), uint64_t(units.size()));
}

StringBuilder& StringBuilder::addPart(Storage&& part) {
    m_totalLength += part.m_length;
    if (m_parts.size() + 1 > m_parts.capacity()) {
        const int32_t capacity = m_parts.capacity();
        // Grows by half: a full capacity of 4 becomes 6. At capacity 1 the half rounds to 0, so
        // size + 1 has to win or there would be no room for the new part.
        const int32_t grown = capacity + capacity / 2;
        // On failure the part is destroyed on the way out (its copy freed).
        m_parts.setCapacity(m_parts.size() + 1 > grown ? m_parts.size() + 1 : grown);
    }
    m_parts.emplace(std::move(part));
    return *this;
}

StringBuilder& StringBuilder::append(StringView text) {
    Storage part;
    part.initializeCopy(text.data(), uint64_t(text.length()));
    return addPart(std::move(part));
}

StringBuilder& StringBuilder::appendZeroTerminated(const char16_t* text) {
    Storage part;
    // A null text still adds a part, an empty one, because stringSize must not be given null.
    if (text != nullptr) {
        part.initializeCopy(text, stringSize(text));
    }
    return addPart(std::move(part));
}

StringBuilder& StringBuilder::append(char16_t unit) {
    Storage part;
    part.initializeAsView(&unit, 1);
    return addPart(std::move(part));
}

StringBuilder& StringBuilder::append(NarrowStringView text) {
    Storage part;
    // A negative length is turned into 0 before the unsigned conversion, which would otherwise
    // make it huge.
    part.initializeCopyFromAscii(text.data(), text.length() > 0 ? uint64_t(text.length()) : 0);
    return addPart(std::move(part));
}

StringBuilder& StringBuilder::appendUtf8(const char* text, uint64_t length) {
    Storage part;
    part.initializeCopyFromUtf8(text, length);
    return addPart(std::move(part));
}

namespace {

// Handles the values formatGeneral is not meant for and returns true once it has appended one. NaN
// gives "nan" whatever its sign bit.
template <class F>
bool appendSpecial(StringBuilder& builder, F value) {
    if (std::isnan(value)) {
        builder.append(u"nan");
        return true;
    }
    if (std::isinf(value)) {
        if (value < 0) {
            builder.append(u"-inf");
        } else {
            builder.append(u"inf");
        }
        return true;
    }
    return false;
}

// The %.<precision>g text of a finite value with the sign written first, so
// negative zero gives "-0". std::to_chars never consults the process locale.
template <class F>
int formatGeneral(F value, int precision, char* buffer, int size) {
    char* out = buffer;
    if (std::signbit(value)) {
        *out++ = '-';
        value = -value;
    }
    const std::to_chars_result result = std::to_chars(out, buffer + size, value, std::chars_format::general, precision);
    // The length counts the sign as well; to_chars writes no terminator, so callers must use this
    // count.
    return static_cast<int>(result.ptr - buffer);
}

} // namespace

StringBuilder& StringBuilder::append(float value) {
    if (appendSpecial(*this, value)) {
        return *this;
    }
    char buffer[48];
    // Nine significant digits are enough to read any float back exactly; 0.1f gives "0.100000001".
    // A double needs 17, as in the overload below.
    const int length = formatGeneral(value, 9, buffer, sizeof buffer);
    Storage part;
    part.initializeCopyFromAscii(buffer, uint64_t(length));
    return addPart(std::move(part));
}

StringBuilder& StringBuilder::append(double value) {
    if (appendSpecial(*this, value)) {
        return *this;
    }
    char buffer[64];
    const int length = formatGeneral(value, 17, buffer, sizeof buffer);
    Storage part;
    part.initializeCopyFromAscii(buffer, uint64_t(length));
    return addPart(std::move(part));
}

StringBuilder& StringBuilder::append(const void* pointer) {
    static constexpr char16_t kNull[] = u"0x0000000000000000";
    if (pointer == nullptr) {
        return append(kNull);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    auto value = reinterpret_cast<uintptr_t>(pointer);
    char reversed[16];
    int n = 0;
    while (value != 0) {
        reversed[n++] = kDigits[value & 0xF];
        value >>= 4;
    }
    char digits[16];
    for (int i = 0; i < n; ++i) {
        digits[i] = reversed[n - 1 - i];
    }
    // The prefix is a view of the zero literal: "0x" and 16 - n zeros.
    Storage prefix;
    // For the address 0x1234, n is 4, so the prefix takes 14 units, "0x" and twelve zeros, and the
    // digits make it 18. The literal is static, so the view stays valid for as long as the
    // builder.
    prefix.initializeAsView(kNull, uint64_t(2 + 16 - n));
    addPart(std::move(prefix));
    Storage part;
    part.initializeCopyFromAscii(digits, uint64_t(n));
    return addPart(std::move(part));
}

StringBuilder::Storage StringBuilder::numberToString(int64_t value) {
    char buffer[24];
    int position = sizeof buffer;
    // Negating in unsigned arithmetic also covers the smallest int64_t, whose magnitude
    // 9223372036854775808 has no signed counterpart.
    uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    // Digits are written backwards from the buffer's end: 305 stores 5, 0, 3. Testing after the
    // body makes 0 print as "0".
    do {
        buffer[--position] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        buffer[--position] = '-';
    }
    Storage part;
    part.initializeCopyFromAscii(buffer + position, uint64_t(sizeof buffer - position));
    return part;
}

StringBuilder::Storage StringBuilder::numberToString(uint64_t value) {
    char buffer[24];
    int position = sizeof buffer;
    do {
        buffer[--position] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    Storage part;
    part.initializeCopyFromAscii(buffer + position, uint64_t(sizeof buffer - position));
    return part;
}

uint64_t StringBuilder::stringSize(const char16_t* text) noexcept {
    uint64_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    return n;
}

// Tells whether the parts lie inside this object rather than in a separate block, by comparing
// addresses.
bool StringBuilder::partsInline() const noexcept {
    const auto* self = reinterpret_cast<const unsigned char*>(this);
    const auto* parts = reinterpret_cast<const unsigned char*>(m_parts.data());
    return parts != nullptr && parts >= self && parts < self + sizeof(*this);
}

// Leaves the parts untouched, so it can be called again after further appends. Parts of 3, 1 and 2
// units are written at offsets 0, 3 and 4 of a 6-unit String, whose terminator uninitialized has
// already set.
String StringBuilder::str() const {
    if (m_totalLength == 0) {
        return String();
    }
    Detail::checkStringLength(int64_t(m_totalLength));
    String result = String::uninitialized(static_cast<int32_t>(m_totalLength));
    char16_t* out = result.begin();
    for (const Storage& part : m_parts) {
        out += part.copyTo(out);
    }
    return result;
}

} // namespace Norix
