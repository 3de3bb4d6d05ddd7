#include "NorixLib/io/SimpleTextSerialization.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "NorixLib/common/Exception.h"

namespace Norix {

namespace {

bool isSpace(char16_t c) noexcept { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r'; }

bool isAlnum(char16_t c) noexcept { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

/// A string the reader would not read back as one word: empty, holding
/// white space, or starting with a quote or the end-of-list mark.
bool needsQuotes(std::u16string_view text) noexcept {
    if (text.empty() || text[0] == u'"' || text[0] == u'}') {
        return true;
    }
    for (const char16_t c : text) {
        if (isSpace(c)) {
            return true;
        }
    }
    return false;
}

/// Index of the highest set bit; -1 for 0.
int32_t highestBit(uint64_t m) noexcept { return int32_t(std::bit_width(m)) - 1; }

/// General notation with `digits` significant digits; "inf", "-inf", "nan".
/// to_chars does not follow the C library's numeric locale: the point is
/// always ".".
std::string formatGeneral(double value, int digits) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    char buffer[40];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    return std::string(buffer, error == std::errc() ? end : buffer);
}

/// Unit for unit: a lone surrogate stays as it is (the checked UTF-16
/// constructors would drop it).
String unchecked(const char16_t* units, size_t count) { return String(StringView(units, int64_t(count))); }

} // namespace

// ---- writer ----------------------------------------------------------------

SimpleTextSerializer::SimpleTextSerializer(const char16_t* separator, VariableNames names)
    : m_separator(separator != nullptr ? separator : u""), m_names(names == VariableNames::Include) {
    if (m_separator.find(u' ') != std::u16string::npos) {
        m_listSpacing = u" ";
    }
}

SimpleTextSerializer::~SimpleTextSerializer() = default;

String SimpleTextSerializer::getResult() const { return unchecked(m_text.data(), m_text.size()); }

void SimpleTextSerializer::writeSeparator() {
    if (m_separatorPending) {
        m_text += m_separator;
        m_separatorPending = false;
    } else if (m_groups.size() > 0 && m_groups[m_groups.size() - 1] == GroupType::List) {
        m_text += m_listSpacing;
    }
}

void SimpleTextSerializer::appendAscii(const char* text) {
    for (; *text != 0; ++text) {
        m_text += static_cast<char16_t>(static_cast<unsigned char>(*text));
    }
}

void SimpleTextSerializer::openGroup(const char* name, GroupType type, const char16_t* mark) {
    writeSeparator();
    if (m_names && name != nullptr) {
        const String text = String::fromUtf8(name, '?');
        m_text.append(text.text(), static_cast<size_t>(text.length()));
        m_text += u'(';
    }
    m_text += mark;
    m_groups.add(type);
}

void SimpleTextSerializer::enterGroup(const char* name) { openGroup(name, GroupType::Group, u""); }

void SimpleTextSerializer::enterBlock(const char* name) { openGroup(name, GroupType::Block, u""); }

void SimpleTextSerializer::enterList(const char* name, int64_t) { openGroup(name, GroupType::List, u"{"); }

void SimpleTextSerializer::exitGroup(const char* name, GroupType type) {
    if (m_groups.size() > 0) {
        m_groups.removeAt(m_groups.size() - 1);
    }
    if (type == GroupType::List) {
        if (m_separatorPending) {
            m_text += m_listSpacing;
        }
        m_text += u'}';
    }
    if (m_names && name != nullptr) {
        m_text += u')';
    }
    m_separatorPending = true;
}

void SimpleTextSerializer::leaveGroup(const char*, GroupType) {
    if (m_groups.size() > 0) {
        m_groups.removeAt(m_groups.size() - 1);
    }
}

void SimpleTextSerializer::serializeBool(bool value) {
    writeSeparator();
    m_text += value ? u"true" : u"false";
    m_separatorPending = true;
}

void SimpleTextSerializer::serializeChar(char16_t c, int32_t width) {
    writeSeparator();
    m_text += width == 2 ? c : static_cast<char16_t>(static_cast<int16_t>(static_cast<int8_t>(c & 0xFF)));
    m_separatorPending = true;
}

void SimpleTextSerializer::serializeInt(int64_t value, int32_t) {
    writeSeparator();
    appendAscii(std::to_string(value).c_str());
    m_separatorPending = true;
}

void SimpleTextSerializer::serializeUInt(uint64_t value, int32_t) {
    writeSeparator();
    appendAscii(std::to_string(value).c_str());
    m_separatorPending = true;
}

void SimpleTextSerializer::serializeFloat(double value, int32_t width) {
    writeSeparator();
    appendAscii((width == 4 ? formatGeneral(static_cast<float>(value), 9) : formatGeneral(value, 17)).c_str());
    m_separatorPending = true;
}

void SimpleTextSerializer::serializeVerbatimString(const char16_t* text, int64_t length) {
    writeSeparator();
    if (text != nullptr) {
        if (length < 0) {
            m_text += text;
        } else {
            m_text.append(text, static_cast<size_t>(length));
        }
    }
    m_separatorPending = true;
}

void SimpleTextSerializer::serializeString(const char16_t* text, int64_t length) {
    const std::u16string_view view = text == nullptr      ? std::u16string_view()
                                     : length < 0         ? std::u16string_view(text)
                                                          : std::u16string_view(text, static_cast<size_t>(length));
    if (!needsQuotes(view)) {
        serializeVerbatimString(view.data(), int64_t(view.size()));
        return;
    }
    writeSeparator();
    m_text += u'"';
    for (const char16_t c : view) {
        if (c == u'"' || c == u'\\') {
            m_text += u'\\';
        }
        m_text += c;
    }
    m_text += u'"';
    m_separatorPending = true;
}


void SimpleTextSerializer::serializePtr(const void* pointer) {
    writeSeparator();
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%016llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
    appendAscii(buffer);
    m_separatorPending = true;
}

// ---- reader ----------------------------------------------------------------



// Inline: it starts every text the XML reader hands over.
inline void SimpleTextDeserializer::restart() {
    m_position = 0;
    m_failed = false;
    m_atEnd = false;
    while (!m_groups.isEmpty()) {
        m_groups.pop();
    }
}

SimpleTextDeserializer::SimpleTextDeserializer(const String& text) { reset(text.view()); }

void SimpleTextDeserializer::reset(StringView text) {
    const char16_t* units = text.data();
    int64_t n = 0;
    while (n < text.length() && units[n] != 0) {
        ++n;
    }
    m_own.assign(units, static_cast<size_t>(n));
    m_text = m_own;
    restart();
}

void SimpleTextDeserializer::adopt(std::u16string& text) {
    m_own.swap(text);
    m_text = m_own;
    text.clear();
    restart();
}

void SimpleTextDeserializer::borrow(const char16_t* text, size_t length) {
    m_text = std::u16string_view(text, length);
    restart();
}

void SimpleTextDeserializer::keepText() {
    if (m_text.data() == m_own.data()) return;
    m_own.assign(m_text);
    m_text = m_own;
}


SimpleTextDeserializer::~SimpleTextDeserializer() = default;

void SimpleTextDeserializer::fail(const char16_t* message) {
    m_failed = true;
    throw Exception(message);
}

// Inline (it is used in this file only): before most values there is
// nothing to skip, which a call would cost more than deciding.
inline void SimpleTextDeserializer::skipSpace() {
    while (m_position < m_text.size() && isSpace(m_text[m_position])) {
        ++m_position;
    }
    if (m_position >= m_text.size()) {
        m_atEnd = true;
    }
}

int32_t SimpleTextDeserializer::peekNonSpace() {
    if (m_failed) {
        return -1;
    }
    skipSpace();
    return m_position < m_text.size() ? m_text[m_position] : -1;
}

namespace {

/// An optional sign and 1 to 18 decimal digits, nothing else: the value
/// strtoll gives (it cannot overflow). Anything else is left to strtoll.
bool shortDecimal(const char* text, size_t size, long long& value) noexcept {
    size_t i = 0;
    const bool negative = size > 0 && text[0] == '-';
    if (size > 0 && (text[0] == '-' || text[0] == '+')) ++i;
    if (i == size || size - i > 18) return false;
    long long magnitude = 0;
    for (; i < size; ++i) {
        const unsigned digit = unsigned(text[i]) - unsigned('0');
        if (digit > 9) return false;
        magnitude = magnitude * 10 + digit;
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

/// The decimal number at the start of a token, as formatted extraction
/// reads it and whatever the C library's numeric locale: an optional sign,
/// digits with a "." and an exponent. `used` is the count of characters it
/// took. False when the token starts with no number, or with one outside
/// the range of a double (overflow, or underflow to zero); a subnormal
/// value is in range.
bool leadingFloat(const char* text, size_t size, double& value, size_t& used) noexcept {
    const size_t sign = size > 0 && text[0] == '+' ? 1 : 0;
    if (sign == 1 && size > 1 && text[1] == '-') return false;
    const auto [end, error] = std::from_chars(text + sign, text + size, value, std::chars_format::general);
    if (error != std::errc()) return false;
    used = size_t(end - text);
    return true;
}

} // namespace

bool SimpleTextDeserializer::beginToken(Token& out) {
    out.size = 0;
    out.text[0] = 0;
    out.spill.clear();
    if (m_failed) {
        return false;
    }
    skipSpace();
    return true;
}

void SimpleTextDeserializer::endToken(Token& out) {
    if (out.size <= 400) out.text[out.size] = 0;
    if (m_position >= m_text.size()) {
        m_atEnd = true;
    }
}

void SimpleTextDeserializer::token(const AsciiSet& allowed, Token& out) {
    if (!beginToken(out)) {
        return;
    }
    const size_t end = m_text.size();
    while (m_position < end && allowed.has(m_text[m_position])) {
        out.push(static_cast<char>(m_text[m_position++]));
    }
    endToken(out);
}

void SimpleTextDeserializer::integerToken(bool minus, Token& out) {
    if (!beginToken(out)) {
        return;
    }
    // As formatted extraction takes a decimal integer: a sign only in front,
    // then digits; the first unit that cannot continue it stays unread.
    const size_t end = m_text.size();
    if (m_position < end && (m_text[m_position] == u'+' || (minus && m_text[m_position] == u'-'))) {
        out.push(static_cast<char>(m_text[m_position++]));
    }
    while (m_position < end && unsigned(m_text[m_position]) - unsigned(u'0') <= 9) {
        out.push(static_cast<char>(m_text[m_position++]));
    }
    endToken(out);
}

std::u16string SimpleTextDeserializer::word(size_t limit) {
    std::u16string out;
    if (m_failed) {
        return out;
    }
    skipSpace();
    while (m_position < m_text.size() && !isSpace(m_text[m_position]) && out.size() < limit) {
        out += m_text[m_position++];
    }
    if (m_position >= m_text.size()) {
        m_atEnd = true;
    }
    return out;
}

String SimpleTextDeserializer::getRemainingData() const {
    if (m_failed || m_atEnd) {
        return String();
    }
    return unchecked(m_text.data() + m_position, m_text.size() - m_position);
}

bool SimpleTextDeserializer::hasMoreData() const {
    if (m_failed || m_atEnd) {
        return false;
    }
    for (size_t i = m_position; i < m_text.size(); ++i) {
        if (!isSpace(m_text[i])) {
            return true;
        }
    }
    return false;
}

void SimpleTextDeserializer::enterGroup(const char*) { m_groups.add(GroupType::Group); }

void SimpleTextDeserializer::enterBlock(const char*) { m_groups.add(GroupType::Block); }

int64_t SimpleTextDeserializer::enterList(const char*) {
    if (peekNonSpace() != u'{') {
        fail(u"Unsuccessfully tried to deserialize start-of-list mark");
    }
    ++m_position;
    m_groups.add(GroupType::List);
    return -1;
}

bool SimpleTextDeserializer::isEndOfGroup(const char*) { return peekNonSpace() == u'}'; }

void SimpleTextDeserializer::exitGroup(const char*, GroupType type) {
    if (m_groups.size() > 0) {
        m_groups.removeAt(m_groups.size() - 1);
    }
    if (type == GroupType::List) {
        if (peekNonSpace() != u'}') {
            fail(u"Unsuccessfully tried to deserialize end-of-list mark");
        }
        ++m_position;
    }
}

void SimpleTextDeserializer::leaveGroup(const char*, GroupType) {
    if (m_groups.size() > 0) {
        m_groups.removeAt(m_groups.size() - 1);
    }
}

bool SimpleTextDeserializer::deserializeBool() {
    const size_t start = m_failed ? m_position : (skipSpace(), m_position);
    std::u16string w = word(6);
    // no word at all (the end of the text) is a failed read; a word of
    // marks only, such as "}", is a word that is not allowed
    if (m_failed || w.empty()) {
        fail(u"Unsuccessfully tried to deserialize bool");
    }
    while (!w.empty() && !isAlnum(w.back())) {
        w.pop_back();
        --m_position;
        m_atEnd = false;
    }
    std::u16string lower = w;
    for (char16_t& c : lower) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    if (lower == u"true" || lower == u"1") {
        return true;
    }
    if (lower == u"false" || lower == u"0") {
        return false;
    }
    m_position = start;
    m_atEnd = false;
    throw Exception(String(u"Tried to deserialize bool: got ") + StringView(w.data(), static_cast<int32_t>(w.size())) +
                    StringView(u", but allowed values are true/false/0/1"));
}

char16_t SimpleTextDeserializer::deserializeChar(int32_t width) {
    if (peekNonSpace() < 0) {
        fail(u"Unsuccessfully tried to deserialize char");
    }
    const char16_t unit = m_text[m_position++];
    if (width == 1 && unit >= 128) {
        fail(u"The char value is out of range");
    }
    return unit;
}

// The two short forms below are read inline where they are used (once each,
// in this file): they are the usual value, which a call costs more than.
inline bool SimpleTextDeserializer::shortDecimalInPlace(long long& value) {
    const size_t end = m_text.size();
    size_t i = m_position;
    const bool negative = i < end && m_text[i] == u'-';
    if (i < end && (m_text[i] == u'-' || m_text[i] == u'+')) ++i;
    const size_t first = i;
    long long magnitude = 0;
    // one bound for the text's end and the 18 digits, checked once a digit
    const size_t limit = std::min(end, first + 18);
    for (unsigned digit; i < limit && (digit = unsigned(m_text[i]) - unsigned(u'0')) <= 9; ++i)
        magnitude = magnitude * 10 + digit;
    // The token must end here: at the end, or before a unit that is no
    // part of a number token (a sign, or a 19th digit).
    if (i == first ||
        (i < end && (m_text[i] == u'-' || m_text[i] == u'+' || unsigned(m_text[i]) - unsigned(u'0') <= 9)))
        return false;
    m_position = i;
    if (i >= end) m_atEnd = true;
    value = negative ? -magnitude : magnitude;
    return true;
}

inline bool SimpleTextDeserializer::shortFloatInPlace(double& value) {
    // Powers of ten up to 10^15: exact doubles, as are integers below 2^53.
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    constexpr size_t kMaxDigits = 15;
    const size_t end = m_text.size();
    size_t i = m_position;
    const bool negative = i < end && m_text[i] == u'-';
    if (negative) ++i;
    uint64_t mantissa = 0;
    size_t digits = 0;
    size_t fractionDigits = 0;
    // Up to one digit more than the short form holds (which then leaves
    // the token to the full parse): one bound for it and the text's end.
    const auto readDigits = [&] {
        const size_t first = i;
        const size_t limit = std::min(end, first + (kMaxDigits + 1 - digits));
        for (unsigned digit; i < limit && (digit = unsigned(m_text[i]) - unsigned(u'0')) <= 9; ++i) {
            mantissa = mantissa * 10 + digit;
        }
        digits += i - first;
        return i - first;
    };
    if (readDigits() == 0) return false;
    if (i < end && m_text[i] == u'.') {
        ++i;
        fractionDigits = readDigits();
        if (fractionDigits == 0) return false;
    }
    // The token must end here (a unit of a number token after it, a 16th
    // digit among them, leaves the whole token to the full parse).
    static constexpr AsciiSet kNumberUnits("+-0123456789.eE");
    if (digits > kMaxDigits || (i < end && kNumberUnits.has(m_text[i]))) return false;
    const double magnitude = double(mantissa) / kPowers[fractionDigits];
    value = negative ? -magnitude : magnitude;
    m_position = i;
    if (i >= end) m_atEnd = true;
    return true;
}

inline int64_t SimpleTextDeserializer::checkedIntWidth(long long value, int32_t width) {
    const uint64_t m = value >= 0 ? static_cast<uint64_t>(value) : ~static_cast<uint64_t>(value);
    if (highestBit(m) + 1 >= 8 * width) {
        fail(u"The int value is out of range");
    }
    return value;
}

int64_t SimpleTextDeserializer::deserializeInt(int32_t width) {
    long long value = 0;
    // The usual token, a short decimal, read in place; anything else as a
    // token copied out, out of line.
    if (!m_failed && (skipSpace(), shortDecimalInPlace(value)))
        return checkedIntWidth(value, width);
    return deserializeIntToken(width);
}

int64_t SimpleTextDeserializer::deserializeIntToken(int32_t width) {
    long long value = 0;
    Token digits;
    integerToken(true, digits);
    if (!shortDecimal(digits.c_str(), digits.size, value)) {
        errno = 0;
        char* end = nullptr;
        value = digits.empty() ? 0 : std::strtoll(digits.c_str(), &end, 10);
        if (digits.empty() || end != digits.c_str() + digits.size || errno == ERANGE) {
            fail(u"Unsuccessfully tried to deserialize int");
        }
    }
    return checkedIntWidth(value, width);
}

uint64_t SimpleTextDeserializer::deserializeUInt(int32_t width) {
    Token digits;
    integerToken(false, digits);
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = digits.empty() ? 0 : std::strtoull(digits.c_str(), &end, 10);
    if (digits.empty() || end != digits.c_str() + digits.size || errno == ERANGE) {
        fail(u"Unsuccessfully tried to deserialize unsigned int");
    }
    if (highestBit(value) >= 8 * width) {
        fail(u"The unsigned int value is out of range");
    }
    return value;
}

double SimpleTextDeserializer::deserializeFloat(int32_t) {
    constexpr const char16_t* kFailure = u"Unsuccessfully tried to deserialize floating point";
    if (m_failed) {
        fail(kFailure);
    }
    skipSpace();
    if (double quick = 0; shortFloatInPlace(quick)) {
        return quick;
    }
    return deserializeFloatToken();
}

double SimpleTextDeserializer::deserializeFloatToken() {
    constexpr const char16_t* kFailure = u"Unsuccessfully tried to deserialize floating point";
    const size_t start = m_position;
    static constexpr AsciiSet kAllowed("+-0123456789.eE");
    Token number;
    token(kAllowed, number);
    double value = 0;
    if (size_t used = 0; leadingFloat(number.c_str(), number.size, value, used)) {
        // a valid number may be followed by more sign or exponent characters: they stay unread
        m_position = start + used;
        m_atEnd = m_position >= m_text.size();
        return value;
    }
    m_position = start;
    m_atEnd = false;
    bool negative = false;
    if (m_position < m_text.size() && m_text[m_position] == u'-') {
        negative = true;
        ++m_position;
    }
    if (m_position + 3 <= m_text.size()) {
        const std::u16string_view three = m_text.substr(m_position, 3);
        if (three == u"nan") {
            m_position += 3;
            uint64_t bits = 0x7FF0000000000001ull;
            double nan;
            std::memcpy(&nan, &bits, 8);
            return nan;
        }
        if (three == u"inf") {
            m_position += 3;
            return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        }
        m_position = start;
        throw Exception(kFailure);
    }
    fail(kFailure);
}

bool SimpleTextDeserializer::quotedString(std::u16string& out) {
    skipSpace();
    if (m_position >= m_text.size() || m_text[m_position] != u'"') {
        return false;
    }
    std::u16string text;
    for (size_t i = m_position + 1; i < m_text.size(); ++i) {
        char16_t c = m_text[i];
        if (c == u'"') {
            m_position = i + 1;
            m_atEnd = m_position >= m_text.size();
            out = std::move(text);
            return true;
        }
        if (c == u'\\' && i + 1 < m_text.size()) {
            c = m_text[++i];
        }
        text += c;
    }
    return false; // no closing quote: a plain word that starts with one
}

void SimpleTextDeserializer::deserializeString(String& text) {
    std::u16string quoted;
    if (!m_failed && quotedString(quoted)) {
        text = unchecked(quoted.data(), quoted.size());
        return;
    }
    const std::u16string w = word(std::numeric_limits<size_t>::max());
    if (w.empty()) {
        fail(u"Unsuccessfully tried to deserialize string");
    }
    text = unchecked(w.data(), w.size());
}

void* SimpleTextDeserializer::deserializePtr() {
    static constexpr AsciiSet kAllowed("0123456789abcdefABCDEFxX");
    Token digits;
    token(kAllowed, digits);
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = digits.empty() ? 0 : std::strtoull(digits.c_str(), &end, 16);
    if (digits.empty() || end != digits.c_str() + digits.size || errno == ERANGE) {
        fail(u"Unsuccessfully tried to deserialize pointer");
    }
    return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}

} // namespace Norix
