// Line reading, number parsing and format matching of the LUT readers.

#include "Tintwork/colorMappingOperators/LutTextScan.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace Norix {
namespace {

constexpr int32_t kLineCapacity = 1024;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool endsStrictPrimitive(char c) { return c == ' ' || c == '\r' || c == '\t' || c == '\n' || c == '\0'; }
bool endsNumber(char c) { return c == ' ' || c == '\n' || c == '\r'; }

struct SignedDigits {
    bool ok = false;
    bool negative = false;
    int32_t value = 0;
    std::string_view rest;
};

/// Optional sign, then digits; stops at the first non-digit.
SignedDigits readSignedDigits(std::string_view text) {
    SignedDigits out;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        out.negative = text[i] == '-';
        ++i;
        if (i == text.size()) {
            return out;
        }
    }
    const size_t first = i;
    int64_t value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > std::numeric_limits<int32_t>::max()) {
            return out; // too big for the variable
        }
    }
    if (i == first) {
        return out;
    }
    out.ok = true;
    out.value = int32_t(out.negative ? -value : value);
    out.rest = text.substr(i);
    return out;
}

std::string_view skipBlanks(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    return text.substr(i);
}

Parsed<int32_t> parseStrictInt(std::string_view text, bool prefix) {
    if (text.empty()) {
        return {};
    }
    const SignedDigits digits = readSignedDigits(text);
    if (!digits.ok || (!prefix && !digits.rest.empty() && !endsStrictPrimitive(digits.rest[0]))) {
        return {};
    }
    return {true, digits.value, digits.rest};
}

} // namespace

bool LutLineReader::fill() {
    if (m_position < m_filled) {
        return true;
    }
    m_position = 0;
    m_filled = int32_t(m_stream.read(m_buffer, sizeof m_buffer));
    return m_filled > 0;
}

LutLineResult LutLineReader::read(std::string& line) {
    line.clear();
    if (!fill()) {
        return LutLineResult::End;
    }
    int32_t stored = 0;
    bool zeroSeen = false;
    for (;;) {
        if (!fill()) {
            break;
        }
        const char c = m_buffer[m_position++];
        if (c == '\n' || c == '\r') {
            break;
        }
        ++stored;
        zeroSeen = zeroSeen || c == '\0';
        if (!zeroSeen) {
            line.push_back(c);
        }
        if (stored == kLineCapacity) {
            return LutLineResult::TooLong;
        }
    }
    if (line.empty() && !fill()) {
        return LutLineResult::End;
    }
    return LutLineResult::Line;
}

Parsed<int32_t> parseLutInt(std::string_view text) {
    text = skipBlanks(text);
    const SignedDigits digits = readSignedDigits(text);
    if (!digits.ok) {
        return {};
    }
    return {true, digits.value, digits.rest};
}

Parsed<float> parseLutFloat(std::string_view text, FloatForm form) {
    float value = 0;
    bool negative = false;
    std::string_view rest;
    if (const SignedDigits whole = readSignedDigits(skipBlanks(text)); whole.ok) {
        value = float(whole.value);
        negative = whole.negative;
        rest = whole.rest;
    } else if (!text.empty() && ((text[0] == '-' || text[0] == '+') ? text.size() >= 3 : (text[0] == '.' && text.size() >= 2))) {
        negative = text[0] == '-';
        rest = text[0] == '.' ? text : text.substr(1);
    } else {
        return {};
    }
    if (rest.empty()) {
        return {true, value, rest};
    }
    bool hadFraction = false;
    if (rest[0] == '.') {
        hadFraction = true;
        rest.remove_prefix(1);
        float fraction = 0, weight = 0.1f;
        while (!rest.empty() && isDigit(rest[0])) {
            fraction += float(rest[0] - '0') * weight;
            weight *= 0.1f;
            rest.remove_prefix(1);
        }
        if (form == FloatForm::Strict && !rest.empty() && !endsNumber(rest[0]) && rest[0] != 'e' && rest[0] != 'E') {
            return {};
        }
        value = negative ? value - fraction : value + fraction;
    }
    if (!rest.empty() && (rest[0] == 'e' || rest[0] == 'E')) {
        const Parsed<int32_t> exponent = parseStrictInt(rest.substr(1), form == FloatForm::Lenient);
        if (exponent.ok) {
            value = std::pow(10.0f, float(exponent.value)) * value;
            rest = exponent.rest;
        } else if (form == FloatForm::Strict) {
            return {};
        }
        return {true, value, rest};
    }
    if (form == FloatForm::Strict && !hadFraction && !rest.empty() && !endsNumber(rest[0])) {
        return {};
    }
    return {true, value, rest};
}

Parsed<Rgb> parseLutRgb(std::string_view text, FloatForm thirdForm) {
    const Parsed<float> r = parseLutFloat(text, FloatForm::Strict);
    if (!r.ok || r.rest.size() < 4 || r.rest[0] != ' ') {
        return {};
    }
    const Parsed<float> g = parseLutFloat(r.rest.substr(1), FloatForm::Strict);
    if (!g.ok || g.rest.size() < 2 || g.rest[0] != ' ') {
        return {};
    }
    const Parsed<float> b = parseLutFloat(g.rest.substr(1), thirdForm);
    if (!b.ok) {
        return {};
    }
    return {true, Rgb{r.value, g.value, b.value, 0.0f}, b.rest};
}

Parsed<std::string> parseLutString(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    if (text[0] == '"') {
        const size_t close = text.find('"', 1);
        if (close == std::string_view::npos) {
            return {};
        }
        return {true, std::string(text.substr(1, close - 1)), text.substr(close + 1)};
    }
    text = skipBlanks(text);
    if (text.empty()) {
        return {};
    }
    const size_t end = text.find_first_of(std::string_view(" \n\r\0", 4));
    const size_t length = end == std::string_view::npos ? text.size() : end;
    return {true, std::string(text.substr(0, length)), text.substr(length)};
}

ScanResult scanLine(std::string_view format, std::string_view line, std::initializer_list<ScanOutput> outputs) {
    const ScanOutput* output = outputs.begin();
    size_t f = 0;
    while (f < format.size()) {
        if (line.empty()) {
            return ScanResult::MissingText;
        }
        if (format[f] != '%') {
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
        std::visit(
            [&](auto* target) {
                using T = std::remove_pointer_t<decltype(target)>;
                if constexpr (std::is_same_v<T, int32_t>) {
                    const auto p = parseLutInt(line);
                    if ((ok = p.ok)) *target = p.value, line = p.rest;
                } else if constexpr (std::is_same_v<T, float>) {
                    const auto p = parseLutFloat(line, FloatForm::Lenient);
                    if ((ok = p.ok)) *target = p.value, line = p.rest;
                } else if constexpr (std::is_same_v<T, Rgb>) {
                    const auto p = parseLutRgb(line, FloatForm::Lenient);
                    if ((ok = p.ok)) *target = p.value, line = p.rest;
                } else {
                    auto p = parseLutString(line);
                    if ((ok = p.ok)) *target = std::move(p.value), line = p.rest;
                }
            },
            *output);
        if (!ok) {
            return ScanResult::ValueError;
        }
        ++output;
        f += 2;
    }
    return line.empty() ? ScanResult::Match : ScanResult::TrailingText;
}

} // namespace Norix
