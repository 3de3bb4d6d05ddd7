// Line reading, number parsing and format matching of the LUT readers.

#include "Tintwork/colorMappingOperators/LutTextScan.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace Norix {
namespace {

// Reaching this count is already a failure: 1023 bytes before the line end pass, and a 1024th is
// refused.
constexpr int32_t kLineCapacity = 1024;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool endsStrictPrimitive(char c) { return c == ' ' || c == '\r' || c == '\t' || c == '\n' || c == '\0'; }
// Narrower than endsStrictPrimitive: a tab or a zero character does not end a strict float, though
// it may end its exponent.
bool endsNumber(char c) { return c == ' ' || c == '\n' || c == '\r'; }

constexpr char16_t kTooBig[] = u"Parsed number too big for given variable type";
constexpr char16_t kNoNumber[] = u"String does not contain any number";
constexpr char16_t kBadEnd[] = u"Invalid end of the primitive";
constexpr char16_t kEmpty[] = u"Parsing empty string";
constexpr char16_t kNoIntegerPart[] = u"No valid integer part";
constexpr char16_t kBadFraction[] = u"Invalid end of the fractional part";
constexpr char16_t kBadColor[] = u"Invalid color input";
constexpr char16_t kNoEndingQuotes[] = u"String is missing ending quotes";

template <class T>
LutScan::Parsed<T> failure(const char16_t* text) {
    // The rest is left empty on failure, so callers check ok() before they continue from it.
    return {Unexpected(String(text)), {}};
}

std::string_view skipBlanks(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    return text.substr(i);
}

} // namespace

// Refills only once every buffered byte has been consumed, so a line may span two blocks. False
// means the stream gave nothing more.
bool LutLineReader::fill() {
    if (m_position < m_filled) {
        return true;
    }
    m_position = 0;
    m_filled = int32_t(m_stream.read(m_buffer, sizeof m_buffer));
    return m_filled > 0;
}

// Each '\r' and each '\n' ends a line by itself, so "a\r\nb" reads as "a", an empty line and "b".
// Callers have to tolerate the empty ones.
LutLineResult LutLineReader::read(std::string& line) {
    line.clear();
    if (!fill()) {
        return LutLineResult::End;
    }
    int32_t stored = 0;
    bool zeroSeen = false;
    for (;;) {
        if (!fill()) {
            // A last line without a line end is still delivered.
            break;
        }
        const char c = m_buffer[m_position++];
        if (c == '\n' || c == '\r') {
            break;
        }
        // Counts bytes after a zero byte as well, although they are dropped from the text, so the
        // limit applies to the raw length.
        ++stored;
        zeroSeen = zeroSeen || c == '\0';
        if (!zeroSeen) {
            line.push_back(c);
        }
        if (stored == kLineCapacity) {
            // The remainder of the long line stays unread, and another call would continue in the
            // middle of it.
            return LutLineResult::TooLong;
        }
    }
    // An empty line at the very end of the stream is reported as End, so "a\r\n" yields a single
    // line.
    if (line.empty() && !fill()) {
        return LutLineResult::End;
    }
    return LutLineResult::Line;
}

namespace LutScan {

Parsed<int32_t> parseInt(std::string_view text, IntForm form) {
    if (form == IntForm::Scanning) {
        text = skipBlanks(text);
        if (text.empty()) {
            return failure<int32_t>(kNoNumber);
        }
    } else if (text.empty()) {
        return failure<int32_t>(kEmpty);
    }
    size_t i = 0;
    const bool negative = text[0] == '-';
    if (text[0] == '+' || text[0] == '-') {
        if (++i == text.size()) {
            return failure<int32_t>(kNoNumber);
        }
    }
    const size_t first = i;
    // Held in 64 bits and refused past the 32-bit range: a wrapped running
    // value could grow again and read as a wrong number.
    int64_t value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        // The limit is tested on the magnitude before the sign is applied, so the accepted range
        // is -2147483647 to 2147483647.
        if (value > std::numeric_limits<int32_t>::max()) {
            return failure<int32_t>(kTooBig);
        }
    }
    // Text such as ".5" or "-.5" fails here for want of a digit, which parseFloat relies on to try
    // its form without an integer part.
    if (i == first) {
        return failure<int32_t>(kBadEnd);
    }
    if (form == IntForm::Strict && i < text.size() && !endsStrictPrimitive(text[i])) {
        return failure<int32_t>(kBadEnd);
    }
    return {int32_t(negative ? -value : value), text.substr(i)};
}

Parsed<float> parseFloat(std::string_view text, FloatForm form) {
    float value = 0;
    bool negative = false;
    std::string_view rest;
    // The integer part is scanned first, which also skips leading blanks, in the strict form too.
    if (const Parsed<int32_t> whole = parseInt(text); whole.ok()) {
        value = float(*whole.value);
        // The sign of the integer part, "-0" included.
        const std::string_view digits = skipBlanks(text);
        negative = !digits.empty() && digits[0] == '-';
        rest = whole.rest;
    } else if (!text.empty() && ((text[0] == '-' || text[0] == '+') ? text.size() >= 3 : (text[0] == '.' && text.size() >= 2))) {
        negative = text[0] == '-';
        rest = text[0] == '.' ? text : text.substr(1);
    } else {
        return failure<float>(kNoIntegerPart);
    }
    if (rest.empty()) {
        return {value, rest};
    }
    bool hadFraction = false;
    if (rest[0] == '.') {
        hadFraction = true;
        rest.remove_prefix(1);
        // Digits are added with shrinking weights, so "25" becomes 2 * 0.1 + 5 * 0.01. Long
        // fractions cannot overflow, but the last bits may differ from a correctly rounded
        // conversion.
        float fraction = 0, weight = 0.1f;
        while (!rest.empty() && isDigit(rest[0])) {
            fraction += float(rest[0] - '0') * weight;
            weight *= 0.1f;
            rest.remove_prefix(1);
        }
        if (form == FloatForm::Strict && !rest.empty() && !endsNumber(rest[0]) && rest[0] != 'e' && rest[0] != 'E') {
            return failure<float>(kBadFraction);
        }
        // The fraction moves away from zero: "-1.25" is -1 - 0.25. For "-0.5" the integer value 0
        // has lost its sign, so only the flag makes the result negative.
        value = negative ? value - fraction : value + fraction;
    }
    if (!rest.empty() && (rest[0] == 'e' || rest[0] == 'E')) {
        // "1.5e2" gives 100 * 1.5 = 150. When no exponent can be read, the lenient form keeps the
        // value and leaves the letter in the rest, so "2em" gives 2 and "em"; the strict form
        // passes the error on.
        Parsed<int32_t> exponent =
            parseInt(rest.substr(1), form == FloatForm::Lenient ? IntForm::Prefix : IntForm::Strict);
        if (exponent.ok()) {
            value = std::pow(10.0f, float(*exponent.value)) * value;
            rest = exponent.rest;
        } else if (form == FloatForm::Strict) {
            return {Unexpected(std::move(exponent.value.error())), {}};
        }
        return {value, rest};
    }
    // Only whole numbers need this test, since a fraction has already had its end checked above.
    if (form == FloatForm::Strict && !hadFraction && !rest.empty() && !endsNumber(rest[0])) {
        return failure<float>(kBadEnd);
    }
    return {value, rest};
}

Parsed<Rgb> parseRgb(std::string_view text, FloatForm thirdForm) {
    const Parsed<float> r = parseFloat(text, FloatForm::Strict);
    // The shortest valid remainder is four characters, as in " 2 3"; after green it is two.
    // Whatever the parser's own error was, the caller sees kBadColor.
    if (!r.ok() || r.rest.size() < 4 || r.rest[0] != ' ') {
        return failure<Rgb>(kBadColor);
    }
    const Parsed<float> g = parseFloat(r.rest.substr(1), FloatForm::Strict);
    if (!g.ok() || g.rest.size() < 2 || g.rest[0] != ' ') {
        return failure<Rgb>(kBadColor);
    }
    const Parsed<float> b = parseFloat(g.rest.substr(1), thirdForm);
    if (!b.ok()) {
        return failure<Rgb>(kBadColor);
    }
    // Text after blue is handed back for the caller to judge.
    return {Rgb{*r.value, *g.value, *b.value, 0.0f}, b.rest};
}

Parsed<std::string> parseString(std::string_view text) {
    if (text.empty()) {
        return failure<std::string>(kEmpty);
    }
    // Quotes count only as the very first character. After a leading blank, the text is read as a
    // plain word that keeps its quotation mark.
    if (text[0] == '"') {
        const size_t close = text.find('"', 1);
        if (close == std::string_view::npos) {
            return failure<std::string>(kNoEndingQuotes);
        }
        return {std::string(text.substr(1, close - 1)), text.substr(close + 1)};
    }
    text = skipBlanks(text);
    if (text.empty()) {
        return failure<std::string>(kEmpty);
    }
    // The explicit length 4 keeps the zero character in the set; without it the literal would end
    // there. A tab does not end a word.
    const size_t end = text.find_first_of(std::string_view(" \n\r\0", 4));
    const size_t length = end == std::string_view::npos ? text.size() : end;
    return {std::string(text.substr(0, length)), text.substr(length)};
}

} // namespace LutScan

// With the format "A %d", the line "A 5" matches, "B 5" is a Mismatch, "A x" a ValueError, "A" has
// MissingText and "A 5 6" TrailingText.
ScanResult scanLine(std::string_view format, std::string_view line, std::initializer_list<ScanOutput> outputs) {
    const ScanOutput* output = outputs.begin();
    size_t f = 0;
    while (f < format.size()) {
        if (line.empty()) {
            return ScanResult::MissingText;
        }
        if (format[f] != '%') {
            // Literals, blanks included, match one character at a time; further blanks pass only
            // where the next conversion skips them.
            if (format[f] != line[0]) {
                return ScanResult::Mismatch;
            }
            ++f;
            line.remove_prefix(1);
            continue;
        }
        if (output == outputs.end() || f + 1 >= format.size()) {
            return ScanResult::ValueError;
        }
        bool ok = false;
        // The output's type chooses the parser and the letter after '%' is stepped over unread, so
        // the caller must keep the two in agreement.
        std::visit(
            [&](auto* target) {
                using T = std::remove_pointer_t<decltype(target)>;
                if constexpr (std::is_same_v<T, int32_t>) {
                    const auto p = LutScan::parseInt(line);
                    if ((ok = p.ok())) *target = *p.value, line = p.rest;
                } else if constexpr (std::is_same_v<T, float>) {
                    const auto p = LutScan::parseFloat(line, LutScan::FloatForm::Lenient);
                    if ((ok = p.ok())) *target = *p.value, line = p.rest;
                } else if constexpr (std::is_same_v<T, Rgb>) {
                    const auto p = LutScan::parseRgb(line, LutScan::FloatForm::Lenient);
                    if ((ok = p.ok())) *target = *p.value, line = p.rest;
                } else {
                    auto p = LutScan::parseString(line);
                    if ((ok = p.ok())) *target = std::move(*p.value), line = p.rest;
                }
            },
            *output);
        // A failed conversion leaves its own output alone, but earlier ones are already written,
        // so a result other than Match can come with some outputs changed.
        if (!ok) {
            return ScanResult::ValueError;
        }
        ++output;
        f += 2;
    }
    return line.empty() ? ScanResult::Match : ScanResult::TrailingText;
}

} // namespace Norix
